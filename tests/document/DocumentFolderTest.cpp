// The folders a journaled document lives in: made private, locked while
// their run lives, found again when it is gone, refused when damaged, and
// cleaned of nothing but our own names.

#include "document/DocumentFolder.h"
#include "document/DocumentJournal.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using leafrun::DeadDocument;
using leafrun::DocumentFolder;
using leafrun::JournalContent;
using leafrun::JournalPage;
using leafrun::RefusedJournal;
using leafrun::StateFolder;
using leafrun::testing::TempDir;

namespace {

// A folder that cannot be opened gives an empty set, not an exception, so an empty result also
// fits a folder that is gone.
std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& name, const std::string& text) {
    // The temporary stream closes, and so writes everything out, at the end of this statement,
    // before chmod() sets the mode whatever the umask was.
    std::ofstream(name, std::ios::binary) << text;
    ::chmod(name.c_str(), 0600);
}

// lstat() looks at a link itself, not its target. The mask keeps the set-id and sticky bits, so
// comparing with 0700 also rules those out.
mode_t modeOf(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::lstat(name.c_str(), &st), 0) << name;
    return st.st_mode & 07777;
}

JournalContent pagesIn(const std::string& folder, const std::vector<std::string>& names) {
    JournalContent content;
    for (const std::string& name : names)
        content.Pages.push_back({folder + "/" + name, "Page", 24});
    return content;
}

// Each test has its own state folder and temporary folder; TMPDIR is set
// only where a test asks for it.
class DocumentFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* saved = std::getenv("TMPDIR"))
            m_savedTmp = std::make_unique<std::string>(saved);
        ::unsetenv("TMPDIR");
    }
    void TearDown() override {
        if (m_savedTmp)
            ::setenv("TMPDIR", m_savedTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    // Call before createDocument(), which picks the place of the pages: with TMPDIR set, a folder
    // below it; otherwise the document folder itself.
    void useTmpdir() { ::setenv("TMPDIR", m_tmp.path().c_str(), 1); }

    // Two levels below the root, neither there at first, so the first StateFolder has to make
    // both.
    std::string state() const { return (m_root.path() / "state" / "leafrun").string(); }

    // A document of a run that died: made, journaled, its lock let go.
    std::string deadDocument(const std::vector<std::string>& pages) {
        // The lock goes when doc is destroyed on return, while the files stay; the returned path
        // is copied out before that. With no names given, the journal lists no pages, which is the
        // case take() clears away.
        StateFolder folder(state());
        DocumentFolder doc = folder.createDocument();
        for (const std::string& name : pages)
            writeFile(doc.pageFolder() + "/" + name, "page " + name);
        doc.writeJournal(pagesIn(doc.pageFolder(), pages));
        return doc.folder();
    }

    // Looks for dead documents as a new start of the program would, with a StateFolder of its own.
    // If the caller passes no place for refusals, a refusal fails the test. The documents returned
    // stay locked, so the caller decides how long they are held.
    std::vector<DeadDocument> take(std::vector<RefusedJournal>* refused = nullptr) {
        StateFolder folder(state());
        std::vector<RefusedJournal> told;
        std::vector<DeadDocument> found = folder.takeDeadDocuments(told);
        if (refused != nullptr)
            *refused = told;
        else
            EXPECT_TRUE(told.empty()) << told.front().Reason;
        return found;
    }

    TempDir m_root;
    TempDir m_tmp;
    std::unique_ptr<std::string> m_savedTmp;
};

TEST_F(DocumentFolderTest, TheStateFolderIsMadePrivateAndAnOpenDocumentToo) {
    StateFolder folder(state());
    EXPECT_EQ(modeOf(state()), 0700u);
    EXPECT_EQ(modeOf((m_root.path() / "state").string()), 0700u);
    DocumentFolder doc = folder.createDocument();
    ASSERT_TRUE(doc.isOpen());
    EXPECT_EQ(fs::path(doc.folder()).parent_path().string(), state());
    EXPECT_EQ(modeOf(doc.folder()), 0700u);
    EXPECT_EQ(doc.pageFolder(), doc.folder()); // without TMPDIR
    EXPECT_EQ(entries(doc.folder()), (std::set<std::string>{"journal", "lock"}));
    EXPECT_EQ(modeOf(doc.journalFile()), 0600u);
    EXPECT_EQ(modeOf(doc.folder() + "/lock"), 0600u);
    // createDocument() has already written a journal with no pages, so the folder can be read back
    // before its first page exists. The page folder is "." when it is the document folder itself.
    const JournalContent journal = leafrun::parseJournal(readFile(doc.journalFile()));
    EXPECT_EQ(journal.Pid, ::getpid());
    EXPECT_EQ(journal.BootId, leafrun::currentBootId());
    EXPECT_EQ(journal.PageFolder, ".");
    EXPECT_TRUE(journal.Pages.empty());

    doc.remove();
    EXPECT_TRUE(entries(state()).empty());
}

TEST_F(DocumentFolderTest, AWiderStateFolderIsNarrowedAndALinkRefused) {
    fs::create_directories(state());
    ::chmod(state().c_str(), 0755);
    // With parentheses this would declare a function called state; the braces make a temporary,
    // whose constructor does the narrowing.
    StateFolder{state()};
    EXPECT_EQ(modeOf(state()), 0700u);

    const std::string elsewhere = (m_root.path() / "elsewhere").string();
    fs::create_directory(elsewhere);
    const std::string link = (m_root.path() / "linked").string();
    fs::create_directory_symlink(elsewhere, link);
    EXPECT_THROW(StateFolder{link}, leafrun::RecoveryError);
    EXPECT_TRUE(entries(elsewhere).empty());
}

TEST_F(DocumentFolderTest, WithTmpdirThePagesGoToAFolderThereThatNamesItsDocument) {
    useTmpdir();
    StateFolder folder(state());
    DocumentFolder doc = folder.createDocument();
    EXPECT_EQ(fs::path(doc.pageFolder()).parent_path(), m_tmp.path());
    EXPECT_EQ(fs::path(doc.pageFolder()).filename().string().rfind("leafrun-pages-", 0), 0u);
    EXPECT_EQ(modeOf(doc.pageFolder()), 0700u);
    // This file leads back from the page folder to its document, which is how an orphaned page
    // folder can be recognised.
    EXPECT_EQ(readFile(doc.pageFolder() + "/owner"), doc.folder() + "\n");
    EXPECT_EQ(leafrun::parseJournal(readFile(doc.journalFile())).PageFolder, doc.pageFolder());

    // Pages must lie in the page folder.
    JournalContent outside = pagesIn(m_tmp.path().string(), {"~TM00000001.TMP"});
    EXPECT_THROW(doc.writeJournal(outside), leafrun::RecoveryError);

    doc.remove();
    EXPECT_TRUE(entries(state()).empty());
    EXPECT_TRUE(entries(m_tmp.path()).empty());
}

TEST_F(DocumentFolderTest, ADocumentIsTakenOnlyOnceItsRunIsGone) {
    std::string folderName;
    {
        // The end of this block destroys doc and lets go of its lock, which stands for the end of
        // the run. The journal still names this living process, so it is the lock, not the process
        // id, that tells a dead run from a live one.
        StateFolder folder(state());
        DocumentFolder doc = folder.createDocument();
        writeFile(doc.pageFolder() + "/~TM00000001.TMP", "a");
        doc.writeJournal(pagesIn(doc.pageFolder(), {"~TM00000001.TMP"}));
        folderName = doc.folder();
        // Alive: another look (its own open of the folders) leaves it.
        EXPECT_TRUE(take().empty());
        EXPECT_TRUE(fs::exists(doc.journalFile()));
    }
    std::vector<DeadDocument> dead = take();
    ASSERT_EQ(dead.size(), 1u);
    EXPECT_EQ(dead[0].journalFile(), folderName + "/journal");
    ASSERT_EQ(dead[0].journal().Pages.size(), 1u);
    EXPECT_EQ(dead[0].pageFile(0), folderName + "/~TM00000001.TMP");
    EXPECT_NO_THROW(dead[0].checkPageFile(0));
    // While one start holds it, a second start does not see it.
    EXPECT_TRUE(take().empty());
}

TEST_F(DocumentFolderTest, TheLastWrittenComesFirstAndEmptyOnesGoSilently) {
    const std::string older = deadDocument({"~TM00000001.TMP"});
    const std::string empty = deadDocument({});
    const std::string newer = deadDocument({"~TM00000002.TMP", "~TM00000003.TMP"});
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Files written one right after the other can have equal times, so the older journal is moved
    // back an hour. The page counts, two and one, then tell which document came first.
    fs::last_write_time(older + "/journal", past);
    std::vector<DeadDocument> dead = take();
    ASSERT_EQ(dead.size(), 2u);
    EXPECT_EQ(dead[0].journal().Pages.size(), 2u);
    EXPECT_EQ(dead[1].journal().Pages.size(), 1u);
    EXPECT_FALSE(fs::exists(empty));
}

TEST_F(DocumentFolderTest, DiscardRemovesOurNamesOnlyAndNeverFollowsALink) {
    const std::string outside = (m_root.path() / "precious.TMP").string();
    writeFile(outside, "not ours");
    const std::string folderName = deadDocument({"~TM00000001.TMP"});
    // No journal names this page, yet discard() removes it, because its name has the form of a
    // page file.
    writeFile(folderName + "/~TM0000000A.TMP", "unjournaled page");
    fs::create_symlink(outside, folderName + "/~TM0000000B.TMP");
    writeFile(folderName + "/notes.txt", "the user's");
    std::vector<DeadDocument> dead = take();
    ASSERT_EQ(dead.size(), 1u);
    // discard() cannot remove a folder that still holds notes.txt and says so by throwing, but
    // only after its own names are gone. The link goes too; its target does not.
    EXPECT_THROW(std::move(dead[0]).discard(), leafrun::RecoveryError); // notes.txt stays
    EXPECT_EQ(entries(folderName), std::set<std::string>{"notes.txt"});
    EXPECT_EQ(readFile(outside), "not ours");
}

TEST_F(DocumentFolderTest, APageThatIsALinkIsRefusedAndAMissingOneTold) {
    const std::string outside = (m_root.path() / "outside.tif").string();
    writeFile(outside, "elsewhere");
    const std::string folderName = deadDocument({"~TM00000001.TMP", "~TM00000002.TMP"});
    fs::remove(folderName + "/~TM00000001.TMP");
    // Page 0 becomes a link to a file that exists and page 1 goes missing, so each check below has
    // a single cause of refusal.
    fs::create_symlink(outside, folderName + "/~TM00000001.TMP");
    fs::remove(folderName + "/~TM00000002.TMP");
    std::vector<DeadDocument> dead = take();
    ASSERT_EQ(dead.size(), 1u);
    try {
        dead[0].checkPageFile(0);
        ADD_FAILURE() << "a link was accepted";
    } catch (const leafrun::RecoveryError& error) {
        EXPECT_STREQ(error.what(), "the page file is a symbolic link");
    }
    try {
        dead[0].checkPageFile(1);
        ADD_FAILURE() << "a missing page was accepted";
    } catch (const leafrun::RecoveryError& error) {
        EXPECT_STREQ(error.what(), "the page file is missing");
    }
    EXPECT_NO_THROW(std::move(dead[0]).discard());
    EXPECT_FALSE(fs::exists(folderName));
    EXPECT_EQ(readFile(outside), "elsewhere");
}

TEST_F(DocumentFolderTest, AnAdoptedDocumentKeepsItsLockAndLosesWhatItsJournalDoesNotName) {
    const std::string folderName = deadDocument({"~TM00000001.TMP", "~TM00000002.TMP"});
    writeFile(folderName + "/~TM0000000A.TMP", "a page being written when it died");
    writeFile(folderName + "/.journal.0123ABCD", "a journal being written");
    writeFile(folderName + "/notes.txt", "the user's");
    writeFile(folderName + "/leafrun-twain-Ab12Cd.bmp", "a scan's transfer cut short");
    writeFile(folderName + "/leafrun-twain-Ab12Cd.png", "not a name of ours");
    std::vector<DeadDocument> dead = take();
    ASSERT_EQ(dead.size(), 1u);
    DocumentFolder doc = std::move(dead[0]).adopt();
    EXPECT_EQ(doc.folder(), folderName);
    EXPECT_EQ(doc.pageFolder(), folderName);
    EXPECT_TRUE(take().empty()); // held by this run now
    // The new journal must come first, because the removal goes by what the journal names at that
    // moment. ~TM00000001.TMP, named until now, goes because this journal leaves it out.
    doc.writeJournal(pagesIn(folderName, {"~TM00000002.TMP"}));
    doc.removeUnjournaledFiles();
    // Gone are both pages not named, the half-written journal and the .bmp transfer file. The .png
    // and notes.txt match no form of ours and stay.
    EXPECT_EQ(entries(folderName), (std::set<std::string>{"journal", "leafrun-twain-Ab12Cd.png",
                                                          "lock", "notes.txt", "~TM00000002.TMP"}));
    EXPECT_EQ(leafrun::parseJournal(readFile(doc.journalFile())).Pid, ::getpid());
}

struct DamageCase {
    const char* name;
    // Damages the journal of the document folder `folder`, with `outside`
    // a folder outside Leafrun's that holds a good journal and a page.
    void (*damage)(const std::string& folder, const std::string& outside);
    const char* reason;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of DamageCase.
// Without it a failing row would be shown as raw bytes.
void PrintTo(const DamageCase& row, std::ostream* os) {
    *os << row.name;
}

void replaceJournal(const std::string& folder, const std::string& text) {
    fs::remove(folder + "/journal");
    writeFile(folder + "/journal", text);
}

const DamageCase kDamages[] = {
    {"Truncated",
     [](const std::string& folder, const std::string&) {
         const std::string text = readFile(folder + "/journal");
         replaceJournal(folder, text.substr(0, text.size() - 10));
     },
     "the journal ends"},
    {"Garbage",
     [](const std::string& folder, const std::string&) {
         // The literal is split because E is a hex digit and would be read into the escape before
         // it. The length is given because a plain C string would end at the first zero: 11
         // characters are written, and the literal's own closing zero makes 12.
         replaceJournal(folder, std::string("\x7f"
                                            "ELF\x02\x01\x01\0\0\0\0",
                                            12));
     },
     "line 1:"},
    {"PageNameWithAFolder",
     [](const std::string& folder, const std::string&) {
         std::string text = readFile(folder + "/journal");
         // 15 is the length of the page name. If the journal did not hold it, find() would give
         // npos and replace() would throw, so this row cannot pass on an undamaged journal.
         text.replace(text.find("~TM00000001.TMP"), 15, "../../../etc/x");
         replaceJournal(folder, text);
     },
     "is not the name of a page file"},
    {"PagesOutsideOurFolders",
     [](const std::string& folder, const std::string& outside) {
         std::string text = readFile(folder + "/journal");
         // Replaces the 8 characters of "folder .", the form used without TMPDIR. The folder put
         // there does hold a page of the right name, so only its place can be refused.
         text.replace(text.find("folder ."), 8, "folder " + outside);
         replaceJournal(folder, text);
     },
     "its page files lie outside Leafrun's folders"},
    {"JournalIsALink",
     [](const std::string& folder, const std::string& outside) {
         fs::remove(folder + "/journal");
         // The target is a copy of the good journal, so nothing but the link is wrong.
         fs::create_symlink(outside + "/journal", folder + "/journal");
     },
     "the journal is a symbolic link"},
    {"DocumentFolderIsALink",
     [](const std::string& folder, const std::string& outside) {
         fs::remove_all(folder);
         fs::create_directory_symlink(outside, folder);
     },
     "the document folder is a symbolic link"},
    {"JournalIsAFolder",
     [](const std::string& folder, const std::string&) {
         fs::remove(folder + "/journal");
         fs::create_directory(folder + "/journal");
     },
     "the journal is not a regular file"},
};

class DamagedJournal : public DocumentFolderTest,
                       public ::testing::WithParamInterface<DamageCase> {};

// A journal that cannot be used is refused with its file and reason, its
// folder set aside (never removed), nothing outside touched or taken.
TEST_P(DamagedJournal, IsRefusedSetAsideAndNeverFollowed) {
    const DamageCase& row = GetParam();
    const std::string outside = (m_root.path() / "outside").string();
    fs::create_directory(outside);
    writeFile(outside + "/~TM00000001.TMP", "outside page");
    const std::string folderName = deadDocument({"~TM00000001.TMP"});
    // Copied before the damage, so outside has a good journal, and code that followed a link would
    // find a document to take.
    fs::copy_file(folderName + "/journal", outside + "/journal");
    row.damage(folderName, outside);

    std::vector<RefusedJournal> refused;
    EXPECT_TRUE(take(&refused).empty());
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].JournalFile, folderName + "/journal");
    EXPECT_NE(refused[0].Reason.find(row.reason), std::string::npos) << refused[0].Reason;
    // Drops the four characters of "doc-": doc-0000EEEE is set aside as damaged-0000EEEE.
    const std::string suffix = fs::path(folderName).filename().string().substr(4);
    EXPECT_EQ(refused[0].MovedTo, state() + "/damaged-" + suffix);
    // symlink_status() does not follow links, so in the row that turns the folder into a link this
    // asks about the link itself, which has to move as a folder would.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folderName)));
    EXPECT_TRUE(fs::exists(fs::symlink_status(refused[0].MovedTo)));
    EXPECT_EQ(readFile(outside + "/~TM00000001.TMP"), "outside page");
    EXPECT_TRUE(fs::exists(outside + "/journal"));
    // Set aside once: the next start says nothing.
    EXPECT_TRUE(take().empty());
}

INSTANTIATE_TEST_SUITE_P(Journal, DamagedJournal, ::testing::ValuesIn(kDamages),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(DocumentFolderTest, StaleSpillFilesGoButHeldOnesAndLinksStay) {
    const std::string folder = m_tmp.path().string();
    // This name, the next one and the link end in six letters or digits; long-name does not, and
    // so is not taken for a spill file.
    writeFile(folder + "/leafrun-thumbs-AbC123", "stale");
    writeFile(folder + "/leafrun-thumbs-HeLd99", "held");
    writeFile(folder + "/leafrun-thumbs-long-name", "not our name");
    const std::string target = (m_root.path() / "target").string();
    writeFile(target, "target");
    fs::create_symlink(target, folder + "/leafrun-thumbs-LiNk00");
    const int held = ::open((folder + "/leafrun-thumbs-HeLd99").c_str(), O_RDONLY);
    // flock() belongs to the open file, not to the process, so it also stands against another open
    // of the file in this same process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // The count covers only AbC123. The lock must be held until after this call, or HeLd99 would
    // be stale too.
    EXPECT_EQ(leafrun::removeStaleSpillFiles(folder), 1);
    ::close(held);
    EXPECT_EQ(entries(folder),
              (std::set<std::string>{"leafrun-thumbs-HeLd99", "leafrun-thumbs-LiNk00",
                                     "leafrun-thumbs-long-name"}));
    EXPECT_EQ(readFile(target), "target");
}

TEST_F(DocumentFolderTest, APageFolderWhoseDocumentIsGoneIsRemovedOthersStay) {
    useTmpdir();
    std::string livePages;
    std::string deadPages;
    {
        StateFolder folder(state());
        DocumentFolder dead = folder.createDocument();
        deadPages = dead.pageFolder();
        writeFile(deadPages + "/~TM00000001.TMP", "page");
        dead.writeJournal(pagesIn(deadPages, {"~TM00000001.TMP"}));
        // Its document folder goes (a crash in the middle of a clean end).
        fs::remove_all(dead.folder());
    }
    // A page folder of another state folder, and one of a document that
    // is set aside, are not ours to judge.
    const std::string foreign = m_tmp.file("leafrun-pages-0000FFFF");
    fs::create_directory(foreign);
    // This document is missing as well, but its path lies outside state(), so its absence proves
    // nothing to this state folder.
    writeFile(foreign + "/owner", "/somewhere/else/doc-0000FFFF\n");
    const std::string setAside = m_tmp.file("leafrun-pages-0000EEEE");
    fs::create_directory(setAside);
    writeFile(setAside + "/owner", state() + "/doc-0000EEEE\n");
    // doc-0000EEEE is missing only because it was set aside under this name, and its pages are
    // kept with it.
    fs::create_directory(state() + "/damaged-0000EEEE");

    StateFolder folder(state());
    DocumentFolder live = folder.createDocument();
    livePages = live.pageFolder();
    EXPECT_TRUE(take().empty());
    EXPECT_FALSE(fs::exists(deadPages));
    EXPECT_TRUE(fs::exists(livePages + "/owner"));
    EXPECT_TRUE(fs::exists(foreign + "/owner"));
    EXPECT_TRUE(fs::exists(setAside + "/owner"));
}

TEST_F(DocumentFolderTest, WithTmpdirADeadDocumentIsAdoptedWithItsPageFolder) {
    useTmpdir();
    const std::string folderName = deadDocument({"~TM00000001.TMP"});
    std::vector<DeadDocument> dead = take();
    ASSERT_EQ(dead.size(), 1u);
    const std::string pages = fs::path(dead[0].pageFile(0)).parent_path().string();
    EXPECT_EQ(fs::path(pages).parent_path(), m_tmp.path());
    EXPECT_NO_THROW(dead[0].checkPageFile(0));
    DocumentFolder doc = std::move(dead[0]).adopt();
    EXPECT_EQ(doc.pageFolder(), pages);
    // An adopted document removes both folders just as one made by this run does, page folder and
    // owner file included.
    doc.remove();
    EXPECT_TRUE(entries(state()).empty());
    EXPECT_TRUE(entries(m_tmp.path()).empty());
}

} // namespace
