// Fuzz target for the readers of help file objects: the same bytes go to
// the /#SYSTEM reader, the sitemap reader and, split in two, the context
// map reader. They must never crash, hang or read outside the input.

#include "platform/htmlhelp/ChmParsers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace leafrun;

namespace {

std::size_t countEntries(const std::vector<SitemapEntry>& entries, int depth) {
    if (depth > 1000)
        std::abort(); // nesting must stay bounded
    std::size_t n = entries.size();
    for (const SitemapEntry& e : entries)
        n += countEntries(e.children, depth + 1);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ChmSystemInfo system = parseChmSystem(bytes);
    if (system.title.size() > bytes.size())
        std::abort();
    const std::vector<SitemapEntry> entries = parseSitemap(bytes);
    if (countEntries(entries, 0) > static_cast<std::size_t>(bytes.size()))
        std::abort(); // every entry needs its own tags
    const qsizetype half = bytes.size() / 2;
    const QMap<std::uint32_t, QString> contexts =
        parseContextMap(bytes.left(half), bytes.mid(half));
    if (contexts.size() > bytes.size() / 8 + 1)
        std::abort();
    return 0;
}
