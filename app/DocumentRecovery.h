#pragma once
// Keeps the open document over a crash, a killed session or a power cut.
// While the program runs, the document has a folder of its own in
// Leafrun's state folder (document/DocumentFolder.h) that holds its page
// files and a journal of its pages, rewritten after every change; a clean
// exit removes them. At the next start a document whose run is gone is
// offered back. No widgets: questions and errors go through the engine's
// Dialogs.

#include "document/DocumentFolder.h"

#include <QString>

#include <functional>
#include <memory>

class tVuzAruv;

namespace leafrun {

class DocumentRecovery {
public:
    // `engine` must outlive this object. Nothing happens before start().
    // `progress` (may be empty) gets 0..100 while pages are given back.
    explicit DocumentRecovery(tVuzAruv& engine, std::function<void(int percent)> progress = {});
    // Stops journaling and releases the document's lock; its folder and
    // journal stay for the next start unless finish() ran.
    ~DocumentRecovery();
    DocumentRecovery(const DocumentRecovery&) = delete;
    DocumentRecovery& operator=(const DocumentRecovery&) = delete;

    // Tells about journals that cannot be used (one error each; they are
    // set aside), then offers each document of a run that is gone, the
    // last written first, until the user takes one: Yes gives its pages
    // back in order (pages whose file is missing or damaged are listed in
    // one error box), with its session file name and PDF texts; No removes
    // it. Then the document of this run gets its folder, new page files go
    // there and every change is journaled (the engine's OnDocumentChanged).
    // True when a document was given back. A state folder that cannot be
    // used is told once; the program then runs without a journal.
    bool start();

    // Writes the journal of the document as it is now. A failure is told
    // once, until a write succeeds again; the document is not touched.
    void journal();

    // The clean end, once the page files are gone: the journal and the
    // document's folders are removed and journaling stops.
    void finish();

    // The document folder of this run (closed before start() or after
    // finish()); for tests.
    const DocumentFolder& folder() const { return m_folder; }

private:
    void restore(DeadDocument document);
    void error(const QString& text) const;

    tVuzAruv& m_engine;
    std::function<void(int)> m_progress;
    std::unique_ptr<StateFolder> m_state;
    DocumentFolder m_folder;
    bool m_writeFailed = false;
    bool m_hooked = false;
};

} // namespace leafrun
