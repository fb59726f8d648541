/*
 * Gives a document back after an unclean end and journals the current one. start collects the
 * documents of dead runs, restores at most one, makes sure m_folder is open, directs new page
 * files there and hooks journal to the engine's change callback. From then on a change writes the
 * whole page list, the session name and the PDF texts anew. finish unhooks and removes the folder,
 * while the destructor only unhooks and so leaves the journal for the next start. m_hooked records
 * whether the callback and the page file location have been set here.
 */
#include "app/DocumentRecovery.h"

#include "app/uVuzAruv.h"
#include "document/PageList.h"
#include "document/PageStore.h"
#include "document/TempFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <exception>

namespace leafrun {

namespace {

// File names use the file system's encoding in both directions, while captions and PDF texts use
// UTF-8. Mixing the two pairs could make a name with non-ASCII letters point to no file.
std::string encoded(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

QString decoded(const std::string& name) {
    return QFile::decodeName(QByteArray::fromStdString(name));
}

QString utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

} // namespace

DocumentRecovery::DocumentRecovery(tVuzAruv& engine, std::function<void(int)> progress)
    : m_engine(engine), m_progress(std::move(progress)) {}

DocumentRecovery::~DocumentRecovery() {
    // The engine outlives this object and its callback captures this, so it must be cleared here
    // unless finish has already done so.
    if (m_hooked) {
        m_engine.OnDocumentChanged = nullptr;
        setPageFileLocation({}, false);
    }
}

void DocumentRecovery::error(const QString& text) const {
    if (m_engine.Dialogs)
        m_engine.Dialogs->Error(text);
}

bool DocumentRecovery::start() {
    std::vector<DeadDocument> dead;
    try {
        m_state = std::make_unique<StateFolder>(stateFolder());
        std::vector<RefusedJournal> refused;
        dead = m_state->takeDeadDocuments(refused);
        for (const RefusedJournal& journal : refused) {
            QString text = QCoreApplication::translate(
                               "DocumentRecovery",
                               "The journal of an earlier run, \"%1\", cannot be used: %2.")
                               .arg(decoded(journal.JournalFile), decoded(journal.Reason));
            if (!journal.MovedTo.empty())
                text += QCoreApplication::translate("DocumentRecovery", " It was moved to \"%1\".")
                            .arg(decoded(journal.MovedTo));
            error(text + QCoreApplication::translate("DocumentRecovery",
                                                     " Leafrun starts with a new document."));
        }
    } catch (const std::exception& failure) {
        error(QCoreApplication::translate(
                  "DocumentRecovery",
                  "Leafrun cannot keep the document for recovery after a crash: ") +
              decoded(failure.what()));
        // Returning here leaves nothing hooked and m_folder closed, so journal does nothing for
        // the rest of the run. Past this point m_state is set.
        m_state.reset();
        return false;
    }

    bool restored = false;
    for (DeadDocument& document : dead) {
        // Without a way to ask, or once one is back, the others wait for a
        // later start.
        if (restored || m_engine.Dialogs == nullptr)
            break;
        const QString question =
            QCoreApplication::translate(
                "DocumentRecovery",
                "Leafrun did not close properly. Restore the document of the last "
                "run (%1 pages)?")
                .arg(document.journal().Pages.size());
        if (m_engine.Dialogs->Confirm(question)) {
            restore(std::move(document));
            restored = true;
            continue;
        }
        try {
            std::move(document).discard();
        } catch (const std::exception& failure) {
            error(decoded(failure.what()));
        }
    }
    dead.clear();

    try {
        // After a restore, m_folder is normally the old document's folder, taken over by adopt. A
        // new one is made when nothing was restored or when adopt failed.
        if (!m_folder.isOpen())
            m_folder = m_state->createDocument();
    } catch (const std::exception& failure) {
        error(QCoreApplication::translate(
                  "DocumentRecovery",
                  "Leafrun cannot keep the document for recovery after a crash: ") +
              decoded(failure.what()));
        // The restored pages stay in the open document even though it has no folder to be
        // journaled in.
        return restored;
    }
    setPageFileLocation(m_folder.pageFolder(), true);
    // Hooked only after restore, so that giving back a long document does not write a journal for
    // each page added.
    m_engine.OnDocumentChanged = [this] { journal(); };
    m_hooked = true;
    if (restored) {
        journal();
        // The journal must describe the restored document before files it does not name are
        // removed. If that write failed, the clean-up is skipped, because the journal on disk may
        // still name files that would be deleted.
        if (!m_writeFailed)
            m_folder.removeUnjournaledFiles();
    }
    return restored;
}

void DocumentRecovery::restore(DeadDocument document) {
    const JournalContent journal = document.journal();
    PageStore store(m_engine.Pages());
    QStringList failures;
    const std::size_t count = journal.Pages.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (m_progress)
            m_progress(static_cast<int>(i * 100 / count));
        // One page's failure does not stop the others: its text is collected for a single box at
        // the end, and the remaining pages keep their order.
        const QString caption = utf8(journal.Pages[i].Caption);
        const QString file = decoded(document.pageFile(i));
        try {
            // Throws for a file that cannot be used, which keeps the page out of the list.
            document.checkPageFile(i);
            store.addExistingPageFile(file, caption, journal.Pages[i].BitDepth);
        } catch (const PageFileError& failure) {
            failures << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(failure.what()), file);
        } catch (const std::exception& failure) {
            failures << QStringLiteral("%1: %2 (%3)")
                            .arg(caption, QString::fromUtf8(failure.what()), file);
        }
    }
    if (m_progress)
        m_progress(100);
    m_engine.SessionFileName = decoded(journal.SessionFileName);
    m_engine.PdfInfo.Title = utf8(journal.PdfTitle);
    m_engine.PdfInfo.Author = utf8(journal.PdfAuthor);
    m_engine.PdfInfo.Subject = utf8(journal.PdfSubject);
    m_engine.PdfInfo.Keywords = utf8(journal.PdfKeywords);
    m_engine.RenumberPages();
    m_engine.LimitImageCache();
    try {
        // Comes after the loop because adopt consumes the document, whose page files are checked
        // and located through it until then. If it throws, m_folder stays closed and start creates
        // a fresh folder.
        m_folder = std::move(document).adopt();
    } catch (const std::exception& failure) {
        error(QCoreApplication::translate(
                  "DocumentRecovery",
                  "Leafrun cannot keep the document for recovery after a crash: ") +
              decoded(failure.what()));
    }
    if (!failures.isEmpty())
        error(QCoreApplication::translate("DocumentRecovery",
                                          "These pages could not be restored:\n") +
              failures.join(QLatin1Char('\n')));
}

void DocumentRecovery::journal() {
    // Closed before start and after finish; a call then has no effect.
    if (!m_folder.isOpen())
        return;
    try {
        JournalContent content;
        PageList& pages = m_engine.Pages();
        content.Pages.reserve(static_cast<std::size_t>(pages.imageCount()));
        for (int i = 0; i < pages.imageCount(); ++i) {
            JournalPage page;
            page.FileName = encoded(pages.fileName(i));
            page.Caption = utf8(pages.topText(i));
            page.BitDepth = pages.bitCount(i);
            content.Pages.push_back(std::move(page));
        }
        content.SessionFileName = encoded(m_engine.SessionFileName);
        content.PdfTitle = utf8(m_engine.PdfInfo.Title);
        content.PdfAuthor = utf8(m_engine.PdfInfo.Author);
        content.PdfSubject = utf8(m_engine.PdfInfo.Subject);
        content.PdfKeywords = utf8(m_engine.PdfInfo.Keywords);
        m_folder.writeJournal(std::move(content));
        // Lets a later failure be told again after a success in between.
        m_writeFailed = false;
    } catch (const std::exception& failure) {
        // Every later change would fail the same way; one box says it.
        if (!m_writeFailed)
            error(QCoreApplication::translate(
                      "DocumentRecovery",
                      "Leafrun cannot keep a copy of the document for recovery after "
                      "a crash: ") +
                  decoded(failure.what()));
        m_writeFailed = true;
    }
}

void DocumentRecovery::finish() {
    // Unhooking comes before the removal, so that no change can write a journal into a folder
    // being deleted.
    if (m_hooked) {
        m_engine.OnDocumentChanged = nullptr;
        setPageFileLocation({}, false);
        m_hooked = false;
    }
    try {
        m_folder.remove();
    } catch (const std::exception& failure) {
        error(decoded(failure.what()));
    }
    // Replaced even when remove threw, so that the folder counts as closed and later journal calls
    // return at once.
    m_folder = DocumentFolder();
}

} // namespace leafrun
