#include "TwainTestSupport.h"

#include "twaindsm/VirtualSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <fstream>

namespace leafrun::test {

// QCoreApplication keeps references to argc and argv, so both are static and outlive this call.
// The object is not deleted here and serves later tests in the same process.
void ensureApplication() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "twain_test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

QString managerLibrary() {
    return QStringLiteral(LEAFRUN_BIN_DIR "/libleafrun-twaindsm.so");
}

void VirtualSourceFixture::SetUp() {
    ensureApplication();
    ASSERT_TRUE(m_dir.isValid());
    QDir(m_dir.path()).mkdir(QStringLiteral("no-sources"));
    QDir(m_dir.path()).mkdir(QStringLiteral("sane"));
    QDir(m_dir.path()).mkdir(QStringLiteral("tmp"));
    // Only the virtual source: no standard TWAIN folder, no SANE device.
    m_env.set("LEAFRUN_TWAIN_DS_DIRS", path(QStringLiteral("no-sources")).toStdString());
    m_env.set("SANE_CONFIG_DIR", path(QStringLiteral("sane")).toStdString());
    m_env.set("TMPDIR", path(QStringLiteral("tmp")).toStdString());
    m_env.unset(virtualsource::kScriptVariable);
    m_logPath = path(QStringLiteral("triplets.log"));
    m_env.set(virtualsource::kLogVariable, m_logPath.toStdString());

    WindowHooks recording;
    recording.disableTopLevelWindows = [this]() {
        ++m_windows.disableCalls;
        std::vector<WindowRef> disabled;
        for (auto& [window, enabled] : m_windows.enabled) {
            if (enabled) {
                enabled = false;
                disabled.push_back(window);
            }
        }
        return disabled;
    };
    recording.enableWindows = [this](const std::vector<WindowRef>& windows) {
        ++m_windows.enableCalls;
        for (WindowRef window : windows) {
            m_windows.enabled[window] = true;
        }
    };
    m_previousHooks = setWindowHooks(std::move(recording));
}

void VirtualSourceFixture::TearDown() {
    setWindowHooks(std::move(m_previousHooks));
    m_env.restore();
}

void VirtualSourceFixture::useScript(const std::string& json) {
    // A new file per script, so the source starts afresh.
    const QString file = path(QStringLiteral("script-%1.json").arg(++m_scriptNumber));
    std::ofstream out(file.toStdString());
    out << json;
    out.close();
    m_env.set(virtualsource::kScriptVariable, file.toStdString());
}

std::vector<std::string> VirtualSourceFixture::logLines() const {
    std::vector<std::string> lines;
    std::ifstream in(m_logPath.toStdString());
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> VirtualSourceFixture::logLinesWith(const std::string& text) const {
    std::vector<std::string> lines;
    for (const std::string& line : logLines()) {
        if (line.find(text) != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Once a line matches, started stays true. For lines A, B, a DAT_STATUS line and C, asking from B
// gives B and C.
std::vector<std::string> VirtualSourceFixture::logFrom(const std::string& from) const {
    std::vector<std::string> lines;
    bool started = false;
    for (const std::string& line : logLines()) {
        started = started || line.find(from) != std::string::npos;
        if (started && line.find("DAT_STATUS") == std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

void VirtualSourceFixture::prepare(TIETWainParams& params) const {
    params.SessionShare.ManagerPath = managerLibrary();
    // The manager refuses an application without a ProductName.
    params.SetIdentityProduct(QStringLiteral("Leafrun"));
}

ImageHook ImageCollector::hook() {
    // The lambda captures the collector, which must stay in place while the hook is in use. Pixels
    // go in row by row, so (x, y) is at y * width + x.
    return [this](const TIEBitmap& bitmap) -> TwainImageParams* {
        ReceivedImage image;
        image.width = bitmap.width();
        image.height = bitmap.height();
        image.bitCount = bitmap.bitCount();
        for (int y = 0; y < bitmap.height(); ++y) {
            for (int x = 0; x < bitmap.width(); ++x) {
                image.pixels.push_back(bitmap.pixelRgb(x, y));
            }
        }
        images.push_back(std::move(image));
        // Each record has its own allocation, so the returned pointer stays valid when the vector
        // grows.
        records.push_back(std::make_unique<TwainImageParams>());
        return records.back().get();
    };
}

void ImageCollector::settle() {
    for (std::size_t i = 0; i < images.size() && i < records.size(); ++i) {
        images[i].params = *records[i];
    }
}

} // namespace leafrun::test
