// Fuzz target for the registry file reader. Feeds arbitrary bytes as the
// settings file and checks the store's promises: reads never fail, a write
// either succeeds and keeps every value it did not touch, or refuses and
// leaves the file exactly as it was.

#include "platform/registry/RegistryStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace leafrun;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    if (!dir.isValid()) {
        std::abort();
    }
    const QString path = dir.path() + QStringLiteral("/registry.txt");
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(input) != input.size()) {
            std::abort();
        }
    }

    constexpr RegistryRoot root = RegistryRoot::CurrentUser;
    const QString scan = QStringLiteral("\\Software\\Quillane\\Leafrun\\1.8\\Scan");
    const QString output = QStringLiteral("Software\\Quillane\\Leafrun\\1.8\\Output");
    RegistryStore store(path);
    const RegistryReadResult dpi = store.readValue(root, scan, QStringLiteral("DPI"));
    const RegistryReadResult name = store.readValue(root, output, QStringLiteral("Filename"));
    store.keyExists(root, QStringLiteral("Software"));

    try {
        store.writeValue(root, scan, QStringLiteral("ScanType"), RegistryValue::fromDword(7));
    } catch (const RegistryError&) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != input) {
            std::abort(); // a refused write must not touch the file
        }
        return 0;
    }
    const RegistryReadResult written = store.readValue(root, scan, QStringLiteral("ScanType"));
    if (!written.value || *written.value != RegistryValue::fromDword(7)) {
        std::abort();
    }
    if (store.readValue(root, scan, QStringLiteral("DPI")).value != dpi.value ||
        store.readValue(root, output, QStringLiteral("Filename")).value != name.value) {
        std::abort(); // a rewrite must keep what it did not change
    }
    return 0;
}
