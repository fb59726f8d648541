// The upgrade-found dialog shows the whole announcement, however long the
// version name the server sent.

#include "support/fCheckUpgrade.h"

#include "i18n/utLocalizer.h"
#include "support/LinkLabel.h"
#include "tests/common/WindowFixture.h"
#include "widgets/FakeDialogService.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// How the dialog has to differ from its standard 385 by 129: not at all, taller at the same width,
// or wider and at least as tall.
enum class Size { Standard, Taller, Wider };

struct AnnouncementRow {
    const char* name;
    const char* text;
    Size size;
};

void PrintTo(const AnnouncementRow& row, std::ostream* out) {
    *out << row.name;
}

class UpgradeDialog : public leafrun::testing::WindowFixture,
                      public ::testing::WithParamInterface<AnnouncementRow> {
protected:
    void TearDown() override {
        // The base class cleans up first, so calls recorded during its teardown are checked too.
        // Showing an announcement must not bring up any other dialog.
        WindowFixture::TearDown();
        EXPECT_TRUE(m_fake.calls().empty());
    }

    tLocalizer m_localizer;
};

// Whether `widget` lies inside the dialog's client area.
bool insideDialog(const QWidget& dialog, const QWidget& widget) {
    // Maps the widget's corner to dialog coordinates, so nested widgets work as well. Touching the
    // edge still counts as inside.
    return dialog.rect().contains(QRect(widget.mapTo(&dialog, QPoint(0, 0)), widget.size()));
}

TEST_P(UpgradeDialog, ShowsTheWholeAnnouncementTheLinkAndOk) {
    // The one dialog is reused: an earlier announcement leaves no trace.
    TfrmUpgradeChecker dialog;
    // The long name has no spaces to wrap at. If the dialog only ever grew, the Short row would
    // not come back to 385 by 129 afterwards.
    dialog.lblUpgrade().setText(QStringLiteral(
        "Leafrun Version_2_0_with_an_earlier_name_far_too_long_for_one_line and more words "
        "(build 400) is available for download."));
    dialog.URLlabel().setHyperLink(QStringLiteral("www.leafrun.org/download"));
    dialog.show();
    // Delivers the pending show and layout events, so that the first announcement really is laid
    // out before the dialog closes.
    QCoreApplication::processEvents();
    dialog.close();
    const QString text = QString::fromUtf8(GetParam().text);
    // Set while the dialog is closed, so the new size has to be in effect once it is shown again.
    dialog.lblUpgrade().setText(text);
    dialog.show();
    QCoreApplication::processEvents();

    switch (GetParam().size) {
    case Size::Standard:
        EXPECT_EQ(dialog.size(), QSize(385, 129));
        break;
    case Size::Taller:
        EXPECT_EQ(dialog.width(), 385);
        EXPECT_GT(dialog.height(), 129);
        break;
    case Size::Wider:
        EXPECT_GT(dialog.width(), 385);
        EXPECT_GE(dialog.height(), 129);
        break;
    }
    // Not resizable by the user.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    const QLabel& label = dialog.lblUpgrade();
    EXPECT_EQ(label.text(), text);
    ASSERT_TRUE(insideDialog(dialog, label));
    // The wrapped text needs no more room than the label has.
    const QRect room = label.contentsRect();
    // Measures the text independently, with the label's own font, width and alignment. 10000 is
    // merely a height that no announcement reaches, so it doesn't limit the result.
    const QRect needed = QFontMetrics(label.font())
                             .boundingRect(room.x(), room.y(), room.width(), 10000,
                                           Qt::TextWordWrap | int(label.alignment()), text);
    EXPECT_LE(needed.height(), room.height());
    // Word wrap can't split a single long word, which then comes out wider than the room given.
    // This check catches that case.
    EXPECT_LE(needed.width(), room.width());

    const auto& link = static_cast<const QWidget&>(dialog.URLlabel());
    EXPECT_TRUE(insideDialog(dialog, link));
    // Lying inside the dialog is not enough: a link squeezed below its size hint would be cut off.
    EXPECT_GE(link.height(), link.sizeHint().height());
    // Found by object name, so the button has to keep the name btnOK.
    const auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("btnOK"));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(insideDialog(dialog, *ok));
    EXPECT_GE(ok->height(), ok->sizeHint().height());
    dialog.close();
}

// VersionNameWithBreaks has hyphens where a line can be broken, so extra height is enough.
// UnbreakableVersionName is joined by underscores and offers no such place, so the dialog has to
// widen.
INSTANTIATE_TEST_SUITE_P(
    Announcements, UpgradeDialog,
    ::testing::Values(
        AnnouncementRow{"Short", "Leafrun 1.9 (build 399) is available for download.",
                        Size::Standard},
        AnnouncementRow{"LongVersionName",
                        "Leafrun Version 2.0 beta with the new scanner drivers (build 401) is "
                        "available for download.",
                        Size::Taller},
        AnnouncementRow{"VeryLongVersionName",
                        "Leafrun Version 2.0 beta 3 with the new scanner drivers, OCR in twelve "
                        "languages and a faster PDF writer (build 401) is available for "
                        "download.",
                        Size::Taller},
        AnnouncementRow{"VersionNameWithBreaks",
                        "Leafrun 2.0.0-beta.3+build.20250101.linux-x86_64-with-everything-on "
                        "(build 401) is available for download.",
                        Size::Taller},
        AnnouncementRow{"UnbreakableVersionName",
                        "Leafrun Version_2_0_beta_3_with_the_new_scanner_drivers_and_OCR "
                        "(build 401) is available for download.",
                        Size::Wider}),
    [](const ::testing::TestParamInfo<AnnouncementRow>& row) {
        return std::string(row.param.name);
    });

} // namespace
