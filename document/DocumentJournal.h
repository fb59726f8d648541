#pragma once
// The journal of the open document: what the next start needs to give the
// document back after a crash, a killed session or a power cut. Plain C++,
// no Qt.
//
// The journal is a versioned, line-based text. Every line is "key value"
// ended by a line feed, in this fixed order:
//
//   leafrun-journal 1
//   pid 4242
//   boot 0c4f1ad2-5d2b-4f3e-a1b9-1f0e2d3c4b5a   (empty when unknown)
//   folder .                 (the journal's own folder, or an absolute one)
//   session /home/user/work.sis
//   title ...                (the PDF information texts)
//   author ...
//   subject ...
//   keywords ...
//   pages 2
//   page 1 ~TM0A1B2C3D.TMP Page 1        (bit depth, page file, caption)
//   page 24 ~TM99AA77BB.TMP Page 2
//   end
//
// Values are bytes; a backslash, a control character or DEL is written as
// \xHH, a backslash may also be written as \\. A value runs to the end of
// its line, so it may hold blanks. The journal lives outside the program:
// the reader checks every line and refuses the whole journal at the first
// fault, naming the line.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace leafrun {

// A journal that cannot be read or written. The message says why.
class JournalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kJournalVersion = 1;
// Larger journals are refused unread; a 1,000-page document takes 40 KB.
inline constexpr std::size_t kMaxJournalBytes = 16u << 20;

struct JournalPage {
    std::string FileName; // a page file name of ours, without folder
    std::string Caption;
    int BitDepth = 0; // 1, 8, 16, 24 or 48; 0 for an entry without a picture
};

struct JournalContent {
    long Pid = 0;
    std::string BootId;
    // "." for the folder that holds the journal, else an absolute folder.
    std::string PageFolder = ".";
    std::string SessionFileName;
    std::string PdfTitle;
    std::string PdfAuthor;
    std::string PdfSubject;
    std::string PdfKeywords;
    std::vector<JournalPage> Pages;
};

// True for the names page files get: "~TM", eight hexadecimal digits in
// capitals, ".TMP".
bool isPageFileName(std::string_view name);
// True for the bit depths a page can have.
bool isPageBitDepth(int depth);

// The journal text of `content`. Throws JournalError when a page file name
// is not one of ours, a bit depth is not a page's, or a value holds a NUL.
std::string formatJournal(const JournalContent& content);

// Reads a journal text. Throws JournalError ("line N: ...") on anything
// that is not exactly the form above: another version, a missing or extra
// line, a bad escape, a page name that is not one of ours (no folder, no
// link, nothing else), a page named twice, a page count that does not
// match, a text that ends before "end".
JournalContent parseJournal(std::string_view text);

// This boot's id (/proc/sys/kernel/random/boot_id), "" when unknown.
std::string currentBootId();

// Writes `bytes` as the file `name` of the open folder `folder`: a new
// exclusive file (mode 0600) beside it gets every byte, is flushed to disk,
// renamed over `name`, then the folder is flushed. A crash leaves the old
// file or the new one, never a mix. Throws JournalError with the system's
// reason; no temporary is left then.
void writeFileAtomically(int folder, const std::string& name, std::string_view bytes);

// True for the temporaries writeFileAtomically makes for `name`.
bool isAtomicTemporaryOf(std::string_view entry, std::string_view name);

} // namespace leafrun
