// libFuzzer entry for the document journal's reader: arbitrary bytes must
// give a journal or a JournalError, nothing else, and a journal that was
// read must be written back to the same journal. The same function runs
// over the seed corpus in the ordinary tests.

#include "document/DocumentJournal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    leafrun::JournalContent content;
    try {
        content = leafrun::parseJournal(text);
    } catch (const leafrun::JournalError&) {
        return 0;
    }
    const leafrun::JournalContent again = leafrun::parseJournal(leafrun::formatJournal(content));
    if (again.Pages.size() != content.Pages.size() ||
        again.SessionFileName != content.SessionFileName || again.PageFolder != content.PageFolder)
        std::abort();
    return 0;
}
