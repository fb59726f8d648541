#pragma once
// Environment variables changed for one scope: each one touched goes back to
// what it was (its old value, or unset) when the object goes, so a test that
// fails half-way leaves nothing behind for the next.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace leafrun::testing {

class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv() { restore(); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const std::string& name, const std::string& value) {
        save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        save(name);
        ::unsetenv(name.c_str());
    }
    // Puts every variable back, the last touched first.
    void restore() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        m_saved.clear();
    }

private:
    void save(const std::string& name) {
        for (const auto& saved : m_saved)
            if (saved.first == name)
                return;
        const char* value = std::getenv(name.c_str());
        m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace leafrun::testing
