#pragma once
// The document engine: the one object that holds the user's output choices
// and carries out the page, output and session operations, on top of the
// scan controller it derives from. One instance, owned by the main window,
// made at its first activation. No widgets.

#include "scan/uScanTwain.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class tVuzAruv;

// Receives the engine and a percentage 0..100 (i * 100 / n, i counting
// pages from 0).
using tProgressHandler = std::function<void(tVuzAruv& sender, int percent)>;

class tVuzAruv : public tScanTwain {
public:
    // Constructs the controller (which attaches the image IO to `pages` and
    // keeps the localizer), then the fields below get their initial values.
    tVuzAruv(leafrun::PageList& pages, tLocalizer& localizer);
    ~tVuzAruv() override;

    // ---- Output choices ---------------------------------------------------
    std::unique_ptr<QStringList> FormatNames;
    // 0 PDF, 1 PostScript, 2 TIFF, 3 session file (only while one is written).
    std::int32_t OutputFormat = 0;
    bool CompressOutput = true;
    QString OutputFileName;
    std::unique_ptr<QStringList> OutputPaperNames;
    std::int32_t OutputPaperIndex = 4; // A4
    bool IndividualFiles = false;
    QString PageSuffix = QStringLiteral("_Pg_");
    QString SessionFileName;
    bool WriteCreatorInfo = true;
    tProgressHandler OnLoadProgress;
    tProgressHandler OnSaveProgress;

    // Each stores its argument and does nothing else.
    void SetOutputFormat(std::int32_t index);
    void SetCompressed(bool flag);
    void SetOutputFileName(const QString& text);
    void SetOutputPaperIndex(std::int32_t index);

    // ---- Document -----------------------------------------------------------

    // Removes every page file (failures ignored) and empties the page list.
    // The session file name is left to the caller.
    void ClearDocument();

protected:
    // Call the progress handlers when they are set.
    void DoLoadProgress(int percent);
    void DoSaveProgress(int percent);
};
