/*
 * Changes the document held in the page list and keeps the numbering, the undo history and the
 * document's listeners in step with it. Operations on several pages first reduce the caller's
 * indexes to a sorted, valid set, then either rewrite page by page inside one history step or
 * build a complete new order for the page store. Changes of order, deletions and undo steps are
 * followed by RenumberPages and then DocumentChanged. The output choices are plain stored values
 * that nothing here checks.
 */
#include "app/uVuzAruv.h"

#include "document/PageHistory.h"
#include "document/PageList.h"
#include "document/PageStore.h"

#include <algorithm>
#include <vector>

namespace {

// Valid indexes ascending, once each.
std::vector<int> cleaned(const QList<int>& indexes, int count) {
    std::vector<int> out;
    for (int index : indexes)
        if (index >= 0 && index < count)
            out.push_back(index);
    // Sorting has to come first, because std::unique drops only neighbouring duplicates. With a
    // count of 5, the indexes 3, 1, 3, 9 become 1, 3.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace

#include <QFile>

// The position in each list is the value stored in OutputFormat or OutputPaperIndex, so the
// entries must keep their order: the default paper index 4 is A4.
tVuzAruv::tVuzAruv(leafrun::PageList& pages, tLocalizer& localizer)
    : tScanTwain(pages, localizer),
      FormatNames(std::make_unique<QStringList>(
          // Shown translated (the window translates them, in context tVuzAruv).
          QStringList{
              QStringLiteral(QT_TRANSLATE_NOOP("tVuzAruv", "PDF (Adobe Portable Document)")),
              QStringLiteral(QT_TRANSLATE_NOOP("tVuzAruv", "PS (Postscript)")),
              QStringLiteral(QT_TRANSLATE_NOOP("tVuzAruv", "TIFF image"))})),
      OutputPaperNames(std::make_unique<QStringList>(QStringList{
          QStringLiteral("A0"), QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"),
          QStringLiteral("A4"), QStringLiteral("A5"), QStringLiteral("A6"), QStringLiteral("B5"),
          QStringLiteral("Letter (8.5\" x 11\")"), QStringLiteral("Legal (8.5\" x 14\")"),
          QStringLiteral("Ledger (17\" x 11\")"), QStringLiteral("11\" x 17\"")})),
      Ocr(std::make_unique<leafrun::DocumentOcr>(pages)),
      m_history(std::make_unique<leafrun::PageHistory>(pages)) {}

tVuzAruv::~tVuzAruv() {
    // Both objects were built on the page list. Left to themselves, the members would go in
    // reverse order of declaration, the history before the recognition.
    Ocr.reset();
    m_history.reset();
    FormatNames.reset();
    OutputPaperNames.reset();
}

void tVuzAruv::SetOutputFormat(std::int32_t index) {
    OutputFormat = index;
}

void tVuzAruv::SetCompressed(bool flag) {
    CompressOutput = flag;
}

void tVuzAruv::SetOutputFileName(const QString& text) {
    OutputFileName = text;
}

void tVuzAruv::SetOutputPaperIndex(std::int32_t index) {
    OutputPaperIndex = index;
}

void tVuzAruv::ClearDocument() {
    // The entries go first, so that the document is told empty before the
    // files it named are removed.
    leafrun::PageList& pages = Pages();
    // The names are copied out now, since clearing the list takes away the entries they are read
    // from.
    QStringList files;
    for (int i = 0; i < pages.imageCount(); ++i)
        files << pages.fileName(i);
    pages.clear();
    DocumentChanged();
    for (const QString& file : files)
        if (!file.isEmpty())
            QFile::remove(file);
    m_history->clear();
}

bool tVuzAruv::CanUndo() const {
    return m_history->canUndo();
}

bool tVuzAruv::CanRedo() const {
    return m_history->canRedo();
}

bool tVuzAruv::Undo() {
    return StepHistory(true);
}

bool tVuzAruv::Redo() {
    return StepHistory(false);
}

// The document is renumbered and journaled also when a step failed halfway.
bool tVuzAruv::StepHistory(bool undo) {
    bool done = false;
    try {
        done = undo ? m_history->undo() : m_history->redo();
    } catch (...) {
        // A failed step may already have moved pages, so the numbers are brought up to date before
        // the exception goes on to the caller.
        RenumberPages();
        DocumentChanged();
        throw;
    }
    if (done) {
        RenumberPages();
        DocumentChanged();
    }
    return done;
}

void tVuzAruv::ClearHistory() {
    m_history->clear();
}

void tVuzAruv::DoLoadProgress(int percent) {
    // Calling an empty std::function would throw std::bad_function_call, so a handler that is not
    // set is skipped.
    if (OnLoadProgress)
        OnLoadProgress(*this, percent);
}

void tVuzAruv::DoSaveProgress(int percent) {
    if (OnSaveProgress)
        OnSaveProgress(*this, percent);
}

void tVuzAruv::NegatePages(const QList<int>& indexes) {
    // The step lasts until the function returns or throws, so all the rewrites in the loop fall
    // within it.
    leafrun::PageHistory::Step step(Pages());
    for (int index : cleaned(indexes, Pages().imageCount()))
        NegatePage(index);
}

void tVuzAruv::OrientPages(const QList<int>& indexes, int orientation) {
    leafrun::PageHistory::Step step(Pages());
    for (int index : cleaned(indexes, Pages().imageCount()))
        OrientPage(index, orientation);
}

int tVuzAruv::StraightenPages(const QList<int>& indexes, const leafrun::StraightenChoice& choice) {
    leafrun::PageHistory::Step step(Pages()); // one Undo for the whole selection
    int changed = 0;
    for (int index : cleaned(indexes, Pages().imageCount()))
        changed += StraightenPage(index, choice) ? 1 : 0;
    return changed;
}

void tVuzAruv::DeletePages(const QList<int>& indexes) {
    QList<int> valid;
    for (int index : cleaned(indexes, Pages().imageCount()))
        valid.append(index);
    leafrun::PageHistory::Step step(Pages());
    // Renumbering and reporting are passed in as a callback, so the store decides at which point
    // of the deletion they run.
    Store().deletePages(valid, [this] {
        RenumberPages();
        DocumentChanged();
    });
}

namespace {

// The whole document's order when `sub` reorders the pages at `places`
// (ascending) among themselves.
std::vector<int> within(const std::vector<int>& places, const std::vector<int>& sub, int count) {
    // Position i of the result holds the old index of the page that goes there. It starts as the
    // identity, so pages outside `places` stay put. With places 1, 3, 4, sub 2, 1, 0 and a count
    // of 5, the result is 0, 4, 2, 3, 1.
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        order[std::size_t(i)] = i;
    for (std::size_t k = 0; k < places.size(); ++k)
        order[std::size_t(places[k])] = places[std::size_t(sub[k])];
    return order;
}

std::vector<int> placesFor(const QList<int>& indexes, int count) {
    std::vector<int> places = cleaned(indexes, count);
    // One page cannot be reordered among itself, so a selection with fewer than two valid pages
    // means the whole document.
    if (places.size() < 2) {
        places.clear();
        for (int i = 0; i < count; ++i)
            places.push_back(i);
    }
    return places;
}

} // namespace

void tVuzAruv::ReversePages(const QList<int>& indexes) {
    const int count = Pages().imageCount();
    const std::vector<int> places = placesFor(indexes, count);
    Store().reorder(within(places, leafrun::PageStore::reversedOrder(int(places.size())), count));
    RenumberPages();
    DocumentChanged();
}

void tVuzAruv::InterleavePages(const QList<int>& indexes, bool backsReversed) {
    const int count = Pages().imageCount();
    const std::vector<int> places = placesFor(indexes, count);
    Store().reorder(within(
        places, leafrun::PageStore::interleavedOrder(int(places.size()), backsReversed), count));
    RenumberPages();
    DocumentChanged();
}

void tVuzAruv::MovePages(const QList<int>& indexes, int target) {
    const int count = Pages().imageCount();
    const std::vector<int> block = cleaned(indexes, count);
    // The binary searches here and in the loop rely on `block` being sorted. Returning at this
    // point leaves the order alone and reports no change.
    if (block.empty() || target < 0 || target >= count ||
        std::binary_search(block.begin(), block.end(), target))
        return;
    std::vector<int> order;
    // With six pages and block 1, 3, target 0 gives 1, 3, 0, 2, 4, 5, and target 4 gives 0, 2, 4,
    // 1, 3, 5. A target between the block's pages counts as after: target 2 gives 0, 2, 1, 3, 4,
    // 5.
    const bool before = target < block.front();
    for (int i = 0; i < count; ++i) {
        if (std::binary_search(block.begin(), block.end(), i))
            continue;
        // The target is inside the document and not in the block, so exactly one of the two
        // insertions happens and every page appears once in the order.
        if (i == target && before)
            order.insert(order.end(), block.begin(), block.end());
        order.push_back(i);
        if (i == target && !before)
            order.insert(order.end(), block.begin(), block.end());
    }
    Store().reorder(order);
    RenumberPages();
    DocumentChanged();
}
