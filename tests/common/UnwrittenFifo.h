#pragma once
// A named pipe that no program writes to. Opening it for reading the
// ordinary way waits for a writer; call() runs the code under test and, if
// it is still busy after a while, opens the writing end for a moment so a
// reader stuck in open() goes on, and reports that it had to.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace leafrun::testing {

class UnwrittenFifo {
public:
    explicit UnwrittenFifo(std::string path) : m_path(std::move(path)) {
        EXPECT_EQ(::mkfifo(m_path.c_str(), 0600), 0) << m_path;
    }
    ~UnwrittenFifo() { ::unlink(m_path.c_str()); }
    UnwrittenFifo(const UnwrittenFifo&) = delete;
    UnwrittenFifo& operator=(const UnwrittenFifo&) = delete;

    const std::string& path() const { return m_path; }

    // Runs `code` on the calling thread; true when it waited for a writer.
    bool call(const std::function<void()>& code) const {
        std::promise<void> finished;
        std::atomic<bool> released{false};
        std::thread watchdog([this, &released, done = finished.get_future()] {
            // Long enough for a loaded machine: code that does not wait
            // ends in far less; this only tells waiting from not waiting.
            if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
                return;
            released = true;
            while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
                const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        });
        struct Join {
            std::promise<void>& finished;
            std::thread& watchdog;
            ~Join() {
                finished.set_value();
                watchdog.join();
            }
        };
        {
            Join join{finished, watchdog};
            code();
        }
        return released;
    }

private:
    std::string m_path;
};

} // namespace leafrun::testing
