#include "app/uVuzAruv.h"

#include "document/PageList.h"

#include <QFile>

tVuzAruv::tVuzAruv(leafrun::PageList& pages, tLocalizer& localizer)
    : tScanTwain(pages, localizer),
      FormatNames(std::make_unique<QStringList>(
          QStringList{QStringLiteral("PDF (Adobe Portable Document)"),
                      QStringLiteral("PS (Postscript)"), QStringLiteral("TIFF image")})),
      OutputPaperNames(std::make_unique<QStringList>(QStringList{
          QStringLiteral("A0"), QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"),
          QStringLiteral("A4"), QStringLiteral("A5"), QStringLiteral("A6"), QStringLiteral("B5"),
          QStringLiteral("Letter (8.5\" x 11\")"), QStringLiteral("Legal (8.5\" x 14\")"),
          QStringLiteral("Ledger (17\" x 11\")"), QStringLiteral("11\" x 17\"")})) {}

tVuzAruv::~tVuzAruv() {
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
    QStringList files;
    for (int i = 0; i < pages.imageCount(); ++i)
        files << pages.fileName(i);
    pages.clear();
    DocumentChanged();
    for (const QString& file : files)
        if (!file.isEmpty())
            QFile::remove(file);
}

void tVuzAruv::DoLoadProgress(int percent) {
    if (OnLoadProgress)
        OnLoadProgress(*this, percent);
}

void tVuzAruv::DoSaveProgress(int percent) {
    if (OnSaveProgress)
        OnSaveProgress(*this, percent);
}
