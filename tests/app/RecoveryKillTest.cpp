// Nothing lost: the program (leafrun_recovery_child, start-up as in main())
// is killed with SIGKILL at many points and started again on the same state
// folder. The kill point is a handshake: the child prints the grid's pages
// and waits; the test reads those page files with libtiff, then kills it.
// The next run must offer the document, give back exactly those pages pixel
// for pixel and in order on Yes, leave no page file on No, and leave the
// folders empty after a clean exit.

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Starts the child program on scripts, stops it with SIGKILL at a point it reports itself, and
// checks what a later start on the same folders offers and restores. Child owns one process and
// its two pipes, and turns the tab-separated lines it prints into a ChildState up to a marker
// line. RecoveryRuns holds what successive runs share: the folder tree, the fixture pictures, the
// environment and the numbered scripts. A test reads the page files while the child is paused at
// its marker, because they may be gone after the next start. Pictures are compared as decoded
// pixels, so a page may come back under another file name.
extern char** environ;

namespace fs = std::filesystem;
using leafrun::testing::TempDir;

namespace {

// ---- Pages as libtiff reads them --------------------------------------------

struct Picture {
    std::uint32_t width = 0, height = 0;
    // TIFFReadRGBAImage packs a pixel with red in the lowest byte and alpha in the highest, and
    // starts at the bottom row. Pictures that are compared all come through readPicture, so the
    // order cancels out.
    std::vector<std::uint32_t> abgr;
    // Compares the size as well as the pixels: 40 x 30 and 30 x 40 pictures with the same 1200
    // values are different.
    bool operator==(const Picture&) const = default;
};

// The directory counts from 0. A file that does not open, a directory that does not exist and
// pixels that do not decode all give nullopt, so callers check one result.
std::optional<Picture> readPicture(const std::string& name, int directory = 0) {
    // The handlers are global to the process. With both off libtiff prints nothing, and a failure
    // shows in the return value alone.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(name.c_str(), "r");
    if (tif == nullptr)
        return std::nullopt;
    Picture p;
    bool ok = TIFFSetDirectory(tif, static_cast<tdir_t>(directory)) != 0;
    ok = ok && TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width) &&
         TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
    if (ok) {
        // Widened before the multiplication, so that a large width and height do not wrap in 32
        // bits. A fixture page needs 40 * 30 = 1200 elements.
        p.abgr.resize(std::size_t(p.width) * p.height);
        // The last argument makes libtiff stop at the first read error; without it a damaged page
        // could count as read with part of its pixels missing.
        ok = TIFFReadRGBAImage(tif, p.width, p.height, p.abgr.data(), 1) != 0;
    }
    TIFFClose(tif);
    return ok ? std::optional<Picture>(std::move(p)) : std::nullopt;
}

// A file that does not open counts as 0 pages, so comparing with an expected count also catches a
// missing file.
int directories(const std::string& name) {
    TIFF* tif = TIFFOpen(name.c_str(), "r");
    if (tif == nullptr)
        return 0;
    const int count = TIFFNumberOfDirectories(tif);
    TIFFClose(tif);
    return count;
}

// Inverts the three colour bytes and keeps alpha, working on its own copy: 0xFF252525 becomes
// 0xFFDADADA.
Picture negated(Picture p) {
    for (std::uint32_t& v : p.abgr)
        v = (v & 0xFF000000u) | (~v & 0x00FFFFFFu);
    return p;
}

// 8-bit grey pages, 40 x 30, each with its own pattern.
void writeGreyPages(const std::string& name, int first, int count) {
    TIFF* tif = TIFFOpen(name.c_str(), "w");
    ASSERT_NE(tif, nullptr) << name;
    // The page number goes into the pattern, not the position in the file. Page 102 is therefore
    // the same picture as the second page of twenty.tif and as the first page of two.sis.
    for (int page = first; page < first + count; ++page) {
        // TIFFWriteDirectory begins an empty directory, so the tags have to be set again for the
        // next page.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 40);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 30);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 100.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 100.0);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (count > 1)
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // The top-left value is page * 37 modulo 256: 37 for page 1, 74 for page 2, and 3737 &
        // 0xFF = 153 for page 101. The step per column, page + 2, differs too, so swapped pages
        // show in the comparison.
        std::vector<std::uint8_t> row(40);
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x)
                row[x] = std::uint8_t((x * (page + 2) + y * 7 + page * 37) & 0xFF);
            ASSERT_EQ(TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0), 1);
        }
        ASSERT_TRUE(TIFFWriteDirectory(tif));
    }
    TIFFClose(tif);
}

// ---- The child -------------------------------------------------------------------

struct ChildPage {
    // Taken from the third field of a PAGE line; the caption and the file name are the fourth and
    // fifth.
    int bits = 0;
    std::string caption;
    std::string file;
};

// What a child printed before a marker line.
struct ChildState {
    std::vector<ChildPage> pages;
    std::vector<std::pair<std::string, std::string>> dialogs; // kind, text
    // Stays -1 when the child printed no WIZARD line, which matches neither 0 nor 2, the values
    // the test expects.
    int wizard = -1;
    std::string session;
    std::string folder;
    // Stays empty when the child reported no spill file; the test then skips the check that it is
    // gone.
    std::string spill;
    // Keeps the order in which the dialogs came up. The result is empty when none was of this
    // kind, so the tests take element 0 only inside a failure message, which is evaluated only
    // when the check fails.
    std::vector<std::string> dialogTexts(const std::string& kind) const {
        std::vector<std::string> texts;
        for (const auto& [k, text] : dialogs)
            if (k == kind)
                texts.push_back(text);
        return texts;
    }
};

// Empty fields are kept and the result has at least one element, so f[0] exists even for an empty
// line. "CLOSED\tyes" gives "CLOSED" and "yes".
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// Owns the process and the test's ends of its pipes. Use goes readUntil, then either killHard, or
// send, readUntil and finish; a child still running at the end of its scope is killed and reaped
// by the destructor.
class Child {
public:
    // Runs the child on `script`; what it writes to stderr goes to a file
    // beside the script, shown when the child fails.
    Child(const std::string& script, const std::map<std::string, std::optional<std::string>>& env)
        : m_errors(script + ".err") {
        // Starts from this process's own environment. The map keeps one value per key, so an
        // override replaces the inherited entry instead of standing beside it.
        std::map<std::string, std::string> all;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::size_t eq = entry.find('=');
            if (eq != std::string::npos)
                all[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        // nullopt removes a variable, while an empty string leaves it set but empty; the program
        // can tell the two apart.
        for (const auto& [key, value] : env) {
            if (value)
                all[key] = *value;
            else
                all.erase(key);
        }
        std::vector<std::string> entries;
        for (const auto& [key, value] : all)
            entries.push_back(key + "=" + value);
        // Pointers are taken only after the last entry has been added, because a growing vector
        // moves its strings and would leave the earlier pointers dangling.
        std::vector<char*> envp;
        for (std::string& entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        int toChild[2], fromChild[2];
        // Close-on-exec keeps the test's pipe ends out of the children. Otherwise a second child
        // would inherit the ends that belong to one still running, and closing them here would not
        // end the pipe.
        EXPECT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copies made by dup2 lose the close-on-exec flag, so the child keeps exactly these as
        // its standard input and output.
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, m_errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string program = std::string(LEAFRUN_BIN_DIR) + "/leafrun_recovery_child";
        std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                                   const_cast<char*>(script.c_str()), nullptr};
        EXPECT_EQ(
            ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        // The child's two ends are closed next. As long as this process held the writing end, a
        // read from a dead child would wait instead of reporting the end of the stream.
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_in = toChild[1];
        m_out = fromChild[0];
    }
    // A positive pid means the process has not been reaped. killHard and finish reset it to -1,
    // since a reaped number may belong to another process by now, and kill with -1 would signal
    // every process this user may signal.
    ~Child() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_in);
        ::close(m_out);
    }
    // A copy would kill the same process and close the same descriptors a second time.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The state printed before `marker`; fails the test when the child ends
    // first (or, as a safety net only, when it says nothing for a minute).
    ChildState readUntil(const std::string& marker) {
        ChildState state;
        for (;;) {
            const std::optional<std::string> line = nextLine();
            if (!line) {
                std::ifstream errors(m_errors);
                // ADD_FAILURE marks the test as failed but does not leave it, so the caller goes
                // on with whatever had been read so far.
                ADD_FAILURE() << "the child ended before " << marker << ":\n"
                              << std::string(std::istreambuf_iterator<char>(errors), {});
                return state;
            }
            const std::vector<std::string> f = split(*line);
            // Only the first field is compared, so "CLOSED\tyes" ends a wait for "CLOSED". The
            // whole line is kept for lastMarker, where the test looks at the answer.
            if (f[0] == marker) {
                m_lastMarker = *line;
                return state;
            }
            // Dialog and page lines with another number of fields are skipped, as are lines of an
            // unknown kind. The other kinds use at(1), which throws if the value is missing.
            if (f[0] == "PAGE" && f.size() == 5)
                state.pages.push_back({std::stoi(f[2]), f[3], f[4]});
            else if (f[0] == "DIALOG" && f.size() == 3)
                state.dialogs.emplace_back(f[1], f[2]);
            else if (f[0] == "WIZARD")
                state.wizard = std::stoi(f.at(1));
            else if (f[0] == "SESSION")
                state.session = f.at(1);
            else if (f[0] == "FOLDER")
                state.folder = f.at(1);
            else if (f[0] == "SPILL")
                state.spill = f.at(1);
        }
    }
    const std::string& lastMarker() const { return m_lastMarker; }

    void send(const std::string& line) {
        const std::string text = line + "\n";
        EXPECT_EQ(::write(m_in, text.data(), text.size()), ssize_t(text.size()));
    }

    // SIGKILL, then the child's end; true when the signal ended it.
    bool killHard() {
        ::kill(m_pid, SIGKILL);
        // Waiting until the process is gone matters as much as the signal: the next start must
        // meet the files of a dead run, not of one still ending. A child that had already exited
        // by itself gives false.
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    // The exit status of a child that ends by itself.
    int finish() {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        // A child ended by a signal gives -1, so it cannot pass for a clean exit with 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // One read may bring several lines or half of one, so the rest stays in m_buffer. After
    // "PAGE...\nKILL" the PAGE line is returned, and the next call reads on until "POINT\n"
    // completes the marker.
    std::optional<std::string> nextLine() {
        for (;;) {
            const std::size_t newline = m_buffer.find('\n');
            if (newline != std::string::npos) {
                std::string line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                return line;
            }
            pollfd fd{m_out, POLLIN, 0};
            // The minute applies to one wait, not to the whole run; new output starts it again. A
            // timeout and an error both end the reading.
            if (::poll(&fd, 1, 60000) <= 0)
                return std::nullopt;
            char chunk[4096];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            // Zero is the end of the stream, after the child has closed its output. A last piece
            // without a newline is dropped.
            if (n <= 0)
                return std::nullopt;
            m_buffer.append(chunk, std::size_t(n));
        }
    }

    std::string m_errors;
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
    std::string m_lastMarker;
};

// ---- The table -----------------------------------------------------------------

// The virtual source's feeder, or the feeder of SANE's test device (through
// the SANE bridge and its worker).
enum class Scanner { None, Virtual, Sane };

// Fixture pictures: 1..4 the files p1..p4.tif, 101..120 the pages of the
// 20-page file; a negative number is that picture negated.
struct KillCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores. The test also compares it with three literal names to add checks; renaming such
    // a row drops them without a failure.
    const char* name;
    std::vector<std::string> script; // after "start" and "next"; ends at the kill point
    std::vector<int> expected;       // the pictures the grid shows; empty: not from fixtures
    bool tmpdir = false;             // TMPDIR set: page files in a folder there
    Scanner scan = Scanner::None;    // the source of a scan
};

void PrintTo(const KillCase& row, std::ostream* os) {
    *os << row.name;
}

// Positions in the scripts count from 1: "delete 2" turns 1 2 3 4 into 1 3 4, and "move 1 3" turns
// it into 2 3 1 4. "kill-at-save" stands before the command whose save it interrupts. In
// DuringASessionSave the first save holds three pages and the interrupted one would hold two.
const KillCase kCases[] = {
    {"FeederScanAfterPage1", {"kill-at-pages 1", "scan"}, {}, false, Scanner::Virtual},
    {"FeederScanAfterPage3", {"kill-at-pages 3", "scan"}, {}, false, Scanner::Virtual},
    {"FeederScanAfterPage5", {"kill-at-pages 5", "scan"}, {}, false, Scanner::Virtual},
    {"SaneFeederScanAfterPage1", {"kill-at-pages 1", "scan"}, {}, false, Scanner::Sane},
    {"SaneFeederScanAfterPage3", {"kill-at-pages 3", "scan"}, {}, false, Scanner::Sane},
    {"SaneFeederScanAfterPage5", {"kill-at-pages 5", "scan"}, {}, false, Scanner::Sane},
    {"ImportOf20PagesAfterPage10",
     {"kill-at-pages 10", "import {data}/twenty.tif"},
     {101, 102, 103, 104, 105, 106, 107, 108, 109, 110}},
    {"RightAfterADelete",
     {"import {data}/p1.tif {data}/p2.tif {data}/p3.tif {data}/p4.tif", "delete 2", "kill"},
     {1, 3, 4}},
    {"RightAfterAMove",
     {"import {data}/p1.tif {data}/p2.tif {data}/p3.tif {data}/p4.tif", "move 1 3", "kill"},
     {2, 3, 1, 4}},
    {"RightAfterANegative",
     {"import {data}/p1.tif {data}/p2.tif {data}/p3.tif", "negate 2", "kill"},
     {1, -2, 3}},
    {"RightAfterAViewerSave", {"import {data}/p1.tif {data}/p2.tif", "view-rotate 1", "kill"}, {}},
    {"DuringCreate",
     {"import {data}/p1.tif {data}/p2.tif {data}/p3.tif", "kill-at-save", "create {root}/out.pdf"},
     {1, 2, 3}},
    {"DuringASessionSave",
     {"import {data}/p1.tif {data}/p2.tif {data}/p3.tif", "session-save {root}/work.sis",
      "delete 1", "kill-at-save", "session-save {root}/work.sis"},
     {2, 3}},
    {"AfterASessionLoad", {"open-session {data}/two.sis", "kill"}, {102, 103}},
    {"WithTmpdirRightAfterAnImport", {"import {data}/p1.tif {data}/p2.tif", "kill"}, {1, 2}, true},
};

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again without end.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    // With the error code a missing folder gives an empty set instead of an exception, so "empty"
    // in the checks also covers a folder that was removed.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

// Must match the program's message word for word. The plural is fixed, so one page reads "(1
// pages)".
std::string offerText(std::size_t pages) {
    return "Leafrun did not close properly. Restore the document of the last run (" +
           std::to_string(pages) + " pages)?";
}

class RecoveryRuns : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"state", "config", "tmp", "sane", "data", "runtime"})
            fs::create_directory(m_root.path() / folder);
        // The XDG rules want the runtime folder open to its owner alone, and Qt checks its
        // permissions.
        fs::permissions(m_root.path() / "runtime", fs::perms::owner_all);
        writeGreyPages(data("p1.tif"), 1, 1);
        writeGreyPages(data("p2.tif"), 2, 1);
        writeGreyPages(data("p3.tif"), 3, 1);
        writeGreyPages(data("p4.tif"), 4, 1);
        writeGreyPages(data("twenty.tif"), 101, 20);
        // Pages 102 and 103 again, in a file of their own, so that a loaded session can be
        // compared with pictures of twenty.tif.
        writeGreyPages(data("two.sis"), 102, 2);
    }

    std::string data(const std::string& name) const {
        return (m_root.path() / "data" / name).string();
    }
    std::string stateFolder() const { return (m_root.path() / "state" / "leafrun").string(); }
    std::string tmpFolder() const { return (m_root.path() / "tmp").string(); }

    // Turns an id of the table into pixels: 103 is directory 2 of twenty.tif, and -2 is p2.tif
    // with its colours inverted. An unreadable fixture gives nullopt, which is unequal to a
    // picture that was read.
    std::optional<Picture> fixture(int id) const {
        const int picture = id < 0 ? -id : id;
        std::optional<Picture> p = picture > 100
                                       ? readPicture(data("twenty.tif"), picture - 101)
                                       : readPicture(data("p" + std::to_string(picture) + ".tif"));
        if (p && id < 0)
            p = negated(*p);
        return p;
    }

    // Both runs of a test get the same map, which is what lets the second find the state of the
    // first. Choosing a scanner also writes its configuration files here.
    std::map<std::string, std::optional<std::string>> environment(bool tmpdir, Scanner scan) const {
        std::map<std::string, std::optional<std::string>> env = {
            {"QT_QPA_PLATFORM", "offscreen"},
            {"XDG_RUNTIME_DIR", (m_root.path() / "runtime").string()},
            {"XDG_STATE_HOME", (m_root.path() / "state").string()},
            {"XDG_CONFIG_HOME", (m_root.path() / "config").string()},
            {"SANE_CONFIG_DIR", (m_root.path() / "sane").string()},
            {"LEAFRUN_TWAIN_DS_DIRS", ""},
            {"LEAFRUN_TWAIN_VIRTUAL_SCRIPT", std::nullopt},
            {"TMPDIR", std::nullopt},
        };
        if (tmpdir)
            env["TMPDIR"] = tmpFolder();
        if (scan == Scanner::Virtual)
            env["LEAFRUN_TWAIN_VIRTUAL_SCRIPT"] = feederScript();
        if (scan == Scanner::Sane)
            env["SANE_CONFIG_DIR"] = saneFeederConfig();
        return env;
    }

    // SANE's test device alone, its feeder of ten small sheets chosen; only
    // this folder is read (no trailing colon), never the system's.
    std::string saneFeederConfig() const {
        const fs::path dir = m_root.path() / "sane-feeder";
        fs::create_directories(dir);
        // Both temporary streams close at the end of their statements, so the files are complete
        // before a child reads them.
        std::ofstream(dir / "dll.conf") << "test\n";
        std::ofstream(dir / "test.conf")
            << "number_of_devices 1\nbr_x 20.0\nbr_y 20.0\n"
               "scan-source \"Automatic Document Feeder\"\nresolution 20.0\n";
        return dir.string();
    }

    // The virtual source with a feeder of six different sheets.
    std::string feederScript() const {
        const std::string name = (m_root.path() / "feeder.json").string();
        std::ofstream out(name);
        out << R"({"sources": [{"productName": "Feeder"}], "capabilities": {
                 "ICAP_PIXELTYPE": {"container": "ENUMERATION", "type": "UINT16",
                                    "values": [0, 1, 2], "current": 1},
                 "CAP_FEEDERENABLED": {"container": "ONEVALUE", "type": "BOOL", "value": true}},
                 "xferReady": "afterEnable", "images": [)";
        // Widths run from 50 to 65 in steps of 3 and the pattern alternates, so pages that were
        // swapped or repeated do not compare equal.
        for (int i = 0; i < 6; ++i)
            out << (i ? ", " : "") << R"({"width": )" << 50 + i * 3
                << R"(, "height": 40, "pixelType": "GRAY", "pattern": ")"
                << (i % 2 ? "checker" : "gradient") << R"("})";
        out << "]}";
        return name;
    }

    std::string script(const std::vector<std::string>& lines) {
        // The counter gives each script its own name. The file for the child's errors is named
        // after the script, so runs within one test do not overwrite each other's.
        const std::string name =
            (m_root.path() / ("script-" + std::to_string(++m_scripts) + ".txt")).string();
        std::ofstream out(name);
        for (const std::string& line : lines)
            out << replaceAll(replaceAll(line, "{data}", (m_root.path() / "data").string()),
                              "{root}", m_root.path().string())
                << "\n";
        return name;
    }

    TempDir m_root;
    int m_scripts = 0;
};

class RecoveryKillTest : public RecoveryRuns,
                         public ::testing::WithParamInterface<std::tuple<KillCase, bool>> {};

TEST_P(RecoveryKillTest, TheNextStartGivesBackWhatTheGridShowed) {
    const KillCase& row = std::get<0>(GetParam());
    const bool yes = std::get<1>(GetParam());
    const auto env = environment(row.tmpdir, row.scan);

    // The first run, killed at its point.
    std::vector<std::string> lines;
    // The stored settings have to be there before the window starts, so this command goes ahead of
    // "start".
    if (row.scan != Scanner::None)
        lines.push_back("scan-settings");
    lines.insert(lines.end(), {"start", "next"});
    lines.insert(lines.end(), row.script.begin(), row.script.end());
    std::vector<Picture> shown;
    ChildState killed;
    std::optional<Picture> sessionBefore;
    {
        Child first(script(lines), env);
        killed = first.readUntil("KILLPOINT");
        ASSERT_FALSE(killed.pages.empty());
        EXPECT_TRUE(killed.dialogTexts("error").empty()) << killed.dialogTexts("error")[0];
        for (const ChildPage& page : killed.pages) {
            // Decoded into memory now, while the child is paused. After the kill, the next start
            // may replace or remove these files.
            const std::optional<Picture> picture = readPicture(page.file);
            ASSERT_TRUE(picture) << page.file;
            shown.push_back(*picture);
        }
        ASSERT_TRUE(first.killHard());
    }
    // Scans and the viewer's save have no fixture to compare with; for them the pictures just read
    // are the reference for the second run.
    if (!row.expected.empty()) {
        ASSERT_EQ(shown.size(), row.expected.size());
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_TRUE(shown[i] == fixture(row.expected[i])) << "page " << i + 1;
    }
    // Killed in the middle of creating, the run must not have left a file under the final name.
    if (std::string(row.name) == "DuringCreate") {
        EXPECT_FALSE(fs::exists(m_root.path() / "out.pdf"));
    }
    if (std::string(row.name) == "DuringASessionSave") {
        // The session as it was saved before, whole.
        const std::string session = (m_root.path() / "work.sis").string();
        // Three pages mean the old session is still in place; two would mean the interrupted save
        // had already replaced it.
        ASSERT_EQ(directories(session), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(readPicture(session, i) == fixture(i + 1)) << "session page " << i + 1;
    }

    // The next start on the same folders.
    Child second(script({yes ? "offer yes" : "offer no", "start", "report", "wait", "exit"}), env);
    const ChildState after = second.readUntil("READY");
    // Comparing the whole list also proves that the question came exactly once, with the right
    // number of pages, whichever answer follows.
    ASSERT_EQ(after.dialogTexts("confirmation"), std::vector<std::string>{offerText(shown.size())});
    if (!killed.spill.empty()) {
        EXPECT_FALSE(fs::exists(killed.spill)) << "a stale spill file stays";
    }
    if (yes) {
        EXPECT_TRUE(after.dialogTexts("error").empty()) << after.dialogTexts("error")[0];
        ASSERT_EQ(after.pages.size(), shown.size());
        std::set<std::string> kept;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            const ChildPage& page = after.pages[i];
            EXPECT_EQ(page.caption, "Page " + std::to_string(i + 1));
            // The pictures compare as RGBA, where a one-bit and an eight-bit page can look the
            // same, so the depth is checked on its own.
            EXPECT_EQ(page.bits, killed.pages[i].bits);
            const std::optional<Picture> picture = readPicture(page.file);
            ASSERT_TRUE(picture) << page.file;
            EXPECT_TRUE(*picture == shown[i]);
            struct stat st {};
            ASSERT_EQ(::stat(page.file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            kept.insert(fs::path(page.file).filename().string());
        }
        EXPECT_EQ(after.wizard, 2);
        EXPECT_EQ(after.session, killed.session);
        // The document folder holds the pages shown and nothing an
        // interrupted operation left.
        const fs::path pageFolder = fs::path(after.pages[0].file).parent_path();
        // The three bookkeeping files are taken out; what remains must be the names of the
        // restored pages and nothing else.
        std::set<std::string> left = entries(pageFolder);
        left.erase("journal");
        left.erase("lock");
        left.erase("owner");
        EXPECT_EQ(left, kept);
    } else {
        EXPECT_TRUE(after.pages.empty());
        EXPECT_EQ(after.wizard, 0);
        EXPECT_FALSE(fs::exists(killed.folder));
        for (const ChildPage& page : killed.pages)
            EXPECT_FALSE(fs::exists(page.file)) << page.file;
        // Only the new run's own document is there, without a page.
        const std::set<std::string> documents = entries(stateFolder());
        ASSERT_EQ(documents.size(), 1u);
        // The fresh document has a journal and a lock but no "owner" file, and no page of the
        // refused one.
        EXPECT_EQ(entries(fs::path(stateFolder()) / *documents.begin()),
                  (std::set<std::string>{"journal", "lock"}));
    }

    // A clean exit leaves nothing.
    second.send("go");
    const ChildState closing = second.readUntil("CLOSED");
    EXPECT_EQ(second.lastMarker(), "CLOSED\tyes");
    EXPECT_TRUE(closing.dialogTexts("error").empty()) << closing.dialogTexts("error")[0];
    EXPECT_EQ(second.finish(), 0);
    EXPECT_TRUE(entries(stateFolder()).empty());
    EXPECT_TRUE(entries(tmpFolder()).empty()) << *entries(tmpFolder()).begin();
    if (yes && std::string(row.name) == "AfterASessionLoad") {
        EXPECT_EQ(after.session, data("two.sis"));
    }
}

// Each row runs twice, once per answer, under names such as "DuringCreate_Yes" and
// "DuringCreate_No".
INSTANTIATE_TEST_SUITE_P(Killed, RecoveryKillTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) +
                                    (std::get<1>(param.param) ? "_Yes" : "_No");
                         });

// Two runs at once keep their own documents; the journal of a run that is
// alive is never offered.
class TwoRunsTest : public RecoveryRuns {};

TEST_F(TwoRunsTest, EachKeepsItsOwnDocumentAndALiveOneIsNeverOffered) {
    const auto env = environment(false, Scanner::None);
    // Stays paused at its kill point, and so alive, while the second and the third run come and
    // go.
    Child first(script({"start", "next", "import {data}/p1.tif {data}/p2.tif", "kill"}), env);
    const ChildState a = first.readUntil("KILLPOINT");
    ASSERT_EQ(a.pages.size(), 2u);

    // While the first one runs: no offer, a document of its own.
    ChildState b;
    {
        Child second(script({"start", "next", "import {data}/p3.tif", "kill"}), env);
        b = second.readUntil("KILLPOINT");
        EXPECT_TRUE(b.dialogTexts("confirmation").empty());
        ASSERT_EQ(b.pages.size(), 1u);
        EXPECT_NE(b.folder, a.folder);
        ASSERT_TRUE(second.killHard());
    }
    // Only the dead one is offered while the first is alive.
    {
        Child third(script({"offer yes", "start", "report", "wait", "exit"}), env);
        const ChildState c = third.readUntil("READY");
        // The page count tells whose document is offered: one page is the dead second run's, two
        // would be the live first run's.
        EXPECT_EQ(c.dialogTexts("confirmation"), std::vector<std::string>{offerText(1)});
        ASSERT_EQ(c.pages.size(), 1u);
        EXPECT_TRUE(readPicture(c.pages[0].file) == fixture(3));
        third.send("go");
        third.readUntil("CLOSED");
        EXPECT_EQ(third.finish(), 0);
    }
    // The third run has closed cleanly by now, and its tidying must not have touched the folder of
    // a run still alive.
    for (const ChildPage& page : a.pages)
        EXPECT_TRUE(fs::exists(page.file)) << "the live run lost " << page.file;
    ASSERT_TRUE(first.killHard());
    {
        Child fourth(script({"offer yes", "start", "report", "wait", "exit"}), env);
        const ChildState d = fourth.readUntil("READY");
        // The same document that was passed over before is offered now, because its process is
        // dead.
        EXPECT_EQ(d.dialogTexts("confirmation"), std::vector<std::string>{offerText(2)});
        ASSERT_EQ(d.pages.size(), 2u);
        EXPECT_TRUE(readPicture(d.pages[0].file) == fixture(1));
        EXPECT_TRUE(readPicture(d.pages[1].file) == fixture(2));
        fourth.send("go");
        fourth.readUntil("CLOSED");
        EXPECT_EQ(fourth.finish(), 0);
    }
    EXPECT_TRUE(entries(stateFolder()).empty());
}

} // namespace
