/*
 * Turns a scanner's option list into a Qt dialog with a preview area, and shows a progress window
 * while a page is read. A user's change goes from a control through one of the apply methods to
 * the device and ends in refresh(), which reads the options back into the controls. While it does
 * so m_refreshing is set, so that the signals it causes are not taken for user input. A rectangle
 * dragged on the preview arrives in millimetres and becomes the four corner options. Scan and
 * Cancel just notify the SourceControl, and the two wrapper classes at the end hold their windows
 * through QPointer, which turns null if Qt deletes the window first.
 */
#include "twaindsm/sane/SaneDialog.h"

#include <sane/saneopts.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace leafrun::sanesource {
namespace {

QString text(const std::string& s) {
    return QString::fromUtf8(s.c_str());
}

QString unitSuffix(SANE_Unit unit) {
    switch (unit) {
    case SANE_UNIT_PIXEL:
        return QStringLiteral(" px");
    case SANE_UNIT_BIT:
        return QStringLiteral(" bit");
    case SANE_UNIT_MM:
        return QStringLiteral(" mm");
    case SANE_UNIT_DPI:
        return QStringLiteral(" dpi");
    case SANE_UNIT_PERCENT:
        return QStringLiteral(" %");
    case SANE_UNIT_MICROSECOND:
        return QStringLiteral(" µs");
    default:
        return {};
    }
}

// The text is a label for people: with six significant digits 215.9 stays "215.9 mm", but 1234567
// would read "1.23457e+06". Code that needs the number takes it from the combo box item's data.
QString wordText(const OptionInfo& o, SANE_Word w) {
    return QString::number(o.wordValue(w), 'g', 6) + unitSuffix(o.unit);
}

// Millimetres of a geometry option's value.
double geometryMm(SaneDevice& device, const OptionInfo& o, double value) {
    if (o.unit != SANE_UNIT_PIXEL) {
        return value;
    }
    // Pixel positions become lengths through the current resolution: 600 px at 300 dpi is 600 /
    // 300 * 25.4 = 50.8 mm. Without a positive resolution the pixel count is returned unchanged.
    const OptionInfo* res = device.find(SANE_NAME_SCAN_RESOLUTION);
    const double dpi = res != nullptr ? res->number() : 0.0;
    return dpi > 0 ? value / dpi * 25.4 : value;
}

// Expands packed scanner rows to 32-bit pixels. The page must hold height times stride bytes, and
// a depth other than 1 or 8 is read as three bytes per pixel in the order red, green, blue.
QImage toImage(const ScannedPage& page) {
    QImage image(page.width, page.height, QImage::Format_RGB32);
    // Rows are padded to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
    const std::size_t stride = (static_cast<std::size_t>(page.width) * page.bitsPerPixel + 7) / 8;
    for (int y = 0; y < page.height; ++y) {
        const std::uint8_t* row = page.rows.data() + stride * static_cast<std::size_t>(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < page.width; ++x) {
            if (page.bitsPerPixel == 1) {
                // The leftmost pixel is the highest bit of its byte, so pixel 10 is tested in byte
                // 1 with mask 0x80 >> 2 = 0x20. A set bit is drawn white.
                const int v = (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 255 : 0;
                out[x] = qRgb(v, v, v);
            } else if (page.bitsPerPixel == 8) {
                out[x] = qRgb(row[x], row[x], row[x]);
            } else {
                out[x] = qRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
            }
        }
    }
    return image;
}

// The scrolling option pane. It asks for the whole width of its options, so
// the dialog opens with every value box in view; made narrower, it scrolls
// sideways.
class OptionPane : public QScrollArea {
public:
    explicit OptionPane(QWidget* parent) : QScrollArea(parent) {
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }

    // QScrollArea limits its own hint to a fixed multiple of the font height, which could cut off
    // wide options. The width is therefore worked out from the content plus room for the scroll
    // bar and both frame edges, while the height stays the base one, so a long list scrolls.
    QSize sizeHint() const override {
        const QSize base = QScrollArea::sizeHint();
        if (widget() == nullptr) {
            return base;
        }
        const int width = widget()->sizeHint().width() + verticalScrollBar()->sizeHint().width() +
                          2 * frameWidth();
        return {std::max(base.width(), width), base.height()};
    }
};

// Choices of one option in a list no wider than a few words; the open list
// shows long entries whole.
constexpr int kListBoxCharacters = 20;

} // namespace

// ------------------------------------------------------------ PreviewArea ---

PreviewArea::PreviewArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlPreview"));
    setMinimumSize(160, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::CrossCursor);
}

// A size of zero or less falls back to 210 x 297 mm (A4). That keeps both sizes positive, which
// bedRect() and toMm() rely on when they divide by them.
void PreviewArea::setBed(double widthMm, double heightMm) {
    m_widthMm = widthMm > 0 ? widthMm : 210;
    m_heightMm = heightMm > 0 ? heightMm : 297;
    update();
}

void PreviewArea::setSelection(const QRectF& mm) {
    m_selection = mm;
    update();
}

// The image is taken to show the whole bed, since paintEvent() stretches it over the full bed
// rectangle whatever its pixel size.
void PreviewArea::setImage(const QImage& image) {
    m_image = image;
    update();
}

// Uses the smaller of the two pixel-per-millimetre scales, so the whole bed fits and keeps its
// proportions. A 210 x 297 mm bed in a 212 x 596 widget gets min(1, 2) = 1 and so covers 210 x 297
// pixels. The one-pixel margin leaves room for the outline.
QRectF PreviewArea::bedRect() const {
    const double scale = std::min((width() - 2) / m_widthMm, (height() - 2) / m_heightMm);
    return {1, 1, m_widthMm * scale, m_heightMm * scale};
}

// Reverses the scaling of bedRect(). The clamp lets a drag that leaves the bed end at its edge, so
// a selection made with the mouse stays within the bed.
QPointF PreviewArea::toMm(const QPointF& point) const {
    const QRectF bed = bedRect();
    const double x = (point.x() - bed.left()) / bed.width() * m_widthMm;
    const double y = (point.y() - bed.top()) / bed.height() * m_heightMm;
    return {std::clamp(x, 0.0, m_widthMm), std::clamp(y, 0.0, m_heightMm)};
}

void PreviewArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bed = bedRect();
    painter.fillRect(bed, Qt::white);
    if (!m_image.isNull()) {
        painter.drawImage(bed, m_image);
    }
    painter.setPen(Qt::gray);
    painter.drawRect(bed);
    // QRectF::isNull() is true when width and height are both zero, so neither the initial
    // selection nor the bare point set by a mouse press is drawn.
    if (!m_selection.isNull()) {
        const double sx = bed.width() / m_widthMm;
        const double sy = bed.height() / m_heightMm;
        const QRectF area(bed.left() + m_selection.left() * sx, bed.top() + m_selection.top() * sy,
                          m_selection.width() * sx, m_selection.height() * sy);
        painter.setPen(QPen(Qt::blue, 1, Qt::DashLine));
        painter.drawRect(area);
    }
}

void PreviewArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // The fixed corner is kept in millimetres, so it stays right even if the widget is resized
        // during the drag.
        m_anchor = toMm(event->position());
        m_selection = QRectF(m_anchor, m_anchor);
        update();
    }
}

void PreviewArea::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging) {
        // Dragging up or to the left gives a negative width or height; normalized() swaps the
        // edges so that left stays below right and top below bottom.
        m_selection = QRectF(m_anchor, toMm(event->position())).normalized();
        update();
    }
}

void PreviewArea::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        m_selection = QRectF(m_anchor, toMm(event->position())).normalized();
        // Both sides must exceed half a millimetre before the selection is reported, so a plain
        // click does not set a tiny scan area on the device.
        if (m_selection.width() > 0.5 && m_selection.height() > 0.5) {
            Q_EMIT selectionChosen(m_selection);
        }
        update();
    }
}

// ------------------------------------------------------ SaneOptionsDialog ---

SaneOptionsDialog::SaneOptionsDialog(SourceControl& source) : m_source(source) {
    setObjectName(QStringLiteral("SaneSourceDialog"));
    setWindowTitle(text(source.title()));
    setModal(false);
    // build() has to run first, because refresh() fills the controls, preview and buttons that
    // build() creates.
    build();
    refresh();
}

void SaneOptionsDialog::build() {
    auto* outer = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    outer->addLayout(body);

    auto* scroll = new OptionPane(this);
    m_panel = scroll;
    auto* panel = new QWidget(scroll);
    auto* column = new QVBoxLayout(panel);
    scroll->setWidget(panel);
    // No stretch factors: each side first gets the width it asks for.
    body->addWidget(scroll);

    QGroupBox* group = nullptr;
    QFormLayout* form = nullptr;
    std::string groupTitle = "\x01";
    for (const OptionInfo& o : m_source.device().options()) {
        // A box is started whenever the group differs from that of the option before it. Options
        // share a box only if they follow one another: groups A, A, B, A give three boxes.
        if (o.group != groupTitle || group == nullptr) {
            groupTitle = o.group;
            group = new QGroupBox(text(o.group.empty() ? std::string("Options") : o.group), panel);
            form = new QFormLayout(group);
            column->addWidget(group);
        }
        QWidget* control = nullptr;
        // The lambdas below capture this copy of the name and look the option up again on each
        // signal, so no control keeps a reference into the device's option list.
        const std::string name = o.name;
        // The size is in bytes, so a 16-byte integer option holds four words. It is tested ahead
        // of the list and range cases so that such an option gets a read-only "(4 values)" label
        // and not an editor for a single number.
        const bool vector = o.size > static_cast<int>(sizeof(SANE_Word)) &&
                            (o.type == SANE_TYPE_INT || o.type == SANE_TYPE_FIXED);
        if (o.type == SANE_TYPE_BUTTON) {
            auto* button = new QPushButton(text(o.title), group);
            connect(button, &QPushButton::clicked, this, [this, name] { applyButton(name); });
            control = button;
        } else if (vector) {
            control = new QLabel(QStringLiteral("(%1 values)").arg(o.size / 4), group);
        } else if (o.type == SANE_TYPE_BOOL) {
            auto* box = new QCheckBox(group);
            connect(box, &QCheckBox::toggled, this,
                    [this, name](bool on) { applyNumber(name, on ? 1.0 : 0.0); });
            control = box;
        } else if (o.type == SANE_TYPE_STRING && o.constraint != SANE_CONSTRAINT_STRING_LIST) {
            auto* edit = new QLineEdit(group);
            // editingFinished comes on Enter or loss of focus, not on each key, but also when
            // nothing was changed; applyText() compares the text for that reason.
            connect(edit, &QLineEdit::editingFinished, this,
                    [this, name, edit] { applyText(name, edit->text()); });
            control = edit;
        } else if (o.constraint == SANE_CONSTRAINT_STRING_LIST ||
                   o.constraint == SANE_CONSTRAINT_WORD_LIST) {
            auto* combo = new QComboBox(group);
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            combo->setMinimumContentsLength(kListBoxCharacters);
            const bool isString = o.type == SANE_TYPE_STRING;
            // activated is sent for a choice by the user and not when code changes the index, so
            // refilling the list in refresh() does not trigger it.
            connect(combo, &QComboBox::activated, this, [this, name, combo, isString](int) {
                if (isString) {
                    applyText(name, combo->currentData().toString());
                } else {
                    applyNumber(name, combo->currentData().toDouble());
                }
            });
            control = combo;
        } else {
            auto* spin = new QDoubleSpinBox(group);
            // Without this, typing 300 would send 3, 30 and 300 to the device, with a refresh
            // after each that could overwrite the half-typed number.
            spin->setKeyboardTracking(false);
            spin->setDecimals(o.type == SANE_TYPE_FIXED ? 2 : 0);
            spin->setSuffix(unitSuffix(o.unit));
            connect(spin, &QDoubleSpinBox::valueChanged, this,
                    [this, name](double v) { applyNumber(name, v); });
            control = spin;
        }
        control->setObjectName(QStringLiteral("opt_") + text(name));
        control->setToolTip(text(o.description));
        // A push button already carries the title, so its row gets an empty label.
        form->addRow(o.type == SANE_TYPE_BUTTON ? QString() : text(o.title), control);
        // refresh() finds the control through this map, by option name.
        m_controls[name] = control;
    }
    column->addStretch(1);

    auto* side = new QVBoxLayout;
    m_preview = new PreviewArea(this);
    connect(m_preview, &PreviewArea::selectionChosen, this, &SaneOptionsDialog::areaChosen);
    side->addWidget(m_preview, 1);
    m_btnPreview = new QPushButton(QStringLiteral("Preview"), this);
    m_btnPreview->setObjectName(QStringLiteral("btnPreview"));
    connect(m_btnPreview, &QPushButton::clicked, this, &SaneOptionsDialog::btnPreviewClick);
    side->addWidget(m_btnPreview);
    body->addLayout(side);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_btnScan = new QPushButton(QStringLiteral("Scan"), this);
    m_btnScan->setObjectName(QStringLiteral("btnScan"));
    m_btnScan->setDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_btnScan, &QPushButton::clicked, this, &SaneOptionsDialog::btnScanClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &SaneOptionsDialog::btnCancelClick);
    buttons->addWidget(m_btnScan);
    buttons->addWidget(m_btnCancel);
    outer->addLayout(buttons);
    // Measured after the layouts are filled, since the hint depends on them. The width is at least
    // 720 but no more than nine tenths of the usable screen: controls asking for 2000 on a 1920
    // wide screen give 1728, and the option pane then scrolls sideways.
    int width = std::max(720, sizeHint().width());
    if (const QScreen* shown = screen()) {
        width = std::min(width, shown->availableGeometry().width() * 9 / 10);
    }
    resize(width, 520);
}

void SaneOptionsDialog::refresh() {
    // setChecked() and setValue() below emit the same signals as a user's change. While this flag
    // is set, applyNumber() and applyText() return at once; without it, filling the controls would
    // write to the device and call refresh() again from within itself.
    m_refreshing = true;
    SaneDevice& device = m_source.device();
    for (const OptionInfo& o : device.options()) {
        const auto found = m_controls.find(o.name);
        // An option that had no control when the dialog was built is passed over; controls are not
        // added later.
        if (found == m_controls.end()) {
            continue;
        }
        QWidget* control = found->second;
        control->setEnabled(o.active() && SANE_OPTION_IS_SETTABLE(o.cap));
        // The widget's class decides how it is filled. The labels of multi-value options and the
        // push buttons match no branch and just get their enabled state.
        if (auto* box = qobject_cast<QCheckBox*>(control)) {
            box->setChecked(o.number() != 0);
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            edit->setText(text(o.text));
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            // The entries are rebuilt on each refresh because a change to one option may alter the
            // choices of another.
            combo->clear();
            if (o.constraint == SANE_CONSTRAINT_STRING_LIST) {
                for (const std::string& s : o.stringList) {
                    combo->addItem(text(s), text(s));
                }
                // findData() returns -1 if the current text is not among the choices, and the box
                // then shows no selection.
                combo->setCurrentIndex(combo->findData(text(o.text)));
            } else {
                for (SANE_Word w : o.wordList) {
                    combo->addItem(wordText(o, w), o.wordValue(w));
                    // Raw words are compared, not the converted numbers, so the match is exact and
                    // free of rounding.
                    if (!o.words.empty() && w == o.words.front()) {
                        combo->setCurrentIndex(combo->count() - 1);
                    }
                }
            }
            // The closed box is sized for about 20 characters; the popup is widened separately to
            // its longest entry.
            combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) +
                                           2 * combo->view()->frameWidth());
        } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(control)) {
            if (o.constraint == SANE_CONSTRAINT_RANGE) {
                // The range has to be set before the value, because a spin box clamps a new value
                // to the range it has at that moment. A step size of 0 means the device names
                // none, and the arrows then move by 1.
                spin->setRange(o.wordValue(o.rangeMin), o.wordValue(o.rangeMax));
                spin->setSingleStep(o.rangeQuant > 0 ? o.wordValue(o.rangeQuant) : 1.0);
            } else {
                // The default range of a QDoubleSpinBox ends at 99.99 and would cut off larger
                // values.
                spin->setRange(-1e9, 1e9);
            }
            spin->setValue(o.number());
        }
    }
    const OptionInfo* brx = device.find(SANE_NAME_SCAN_BR_X);
    const OptionInfo* bry = device.find(SANE_NAME_SCAN_BR_Y);
    const OptionInfo* tlx = device.find(SANE_NAME_SCAN_TL_X);
    const OptionInfo* tly = device.find(SANE_NAME_SCAN_TL_Y);
    // The upper limits of the bottom-right corner serve as the size of the bed. Without a range on
    // both axes that size is unknown and the preview area is disabled. A missing top-left option
    // merely counts as 0.
    if (brx && bry && brx->constraint == SANE_CONSTRAINT_RANGE &&
        bry->constraint == SANE_CONSTRAINT_RANGE) {
        m_preview->setBed(geometryMm(device, *brx, brx->wordValue(brx->rangeMax)),
                          geometryMm(device, *bry, bry->wordValue(bry->rangeMax)));
        const double left = tlx ? geometryMm(device, *tlx, tlx->number()) : 0.0;
        const double top = tly ? geometryMm(device, *tly, tly->number()) : 0.0;
        m_preview->setSelection(
            QRectF(QPointF(left, top), QPointF(geometryMm(device, *brx, brx->number()),
                                               geometryMm(device, *bry, bry->number()))));
        m_preview->setEnabled(brx->settable() && bry->settable());
    } else {
        m_preview->setEnabled(false);
    }
    // Comes last so that the buttons follow the transfer state; this is also what unlocks the
    // window after btnPreviewClick() has locked it.
    setBusy(m_source.transferring());
    m_refreshing = false;
}

// Disabling the pane blocks the controls inside it without changing their own enabled flags, so
// inactive options are still grey afterwards. Cancel stays usable while busy.
void SaneOptionsDialog::setBusy(bool busy) {
    // No option changes while the device scans.
    m_panel->setEnabled(!busy);
    m_btnScan->setEnabled(!busy);
    m_btnPreview->setEnabled(!busy);
}

void SaneOptionsDialog::applyNumber(const std::string& name, double value) {
    if (m_refreshing) {
        return;
    }
    if (const OptionInfo* o = m_source.device().find(name); o && o->settable()) {
        m_source.device().setNumber(o->index, value);
    }
    // Runs even if nothing was written, so the control goes back to what the device really holds.
    // If the device rounds 301 to 300, the box shows 300.
    refresh();
}

void SaneOptionsDialog::applyText(const std::string& name, const QString& value) {
    if (m_refreshing) {
        return;
    }
    if (const OptionInfo* o = m_source.device().find(name); o && o->settable()) {
        // Skips the write when the field was merely left, as setting an option can make a device
        // change others.
        if (o->text != value.toStdString()) {
            m_source.device().setText(o->index, value.toStdString());
        }
    }
    refresh();
}

// Needs no m_refreshing test, since refresh() never causes a clicked signal.
void SaneOptionsDialog::applyButton(const std::string& name) {
    if (const OptionInfo* o = m_source.device().find(name); o && o->settable()) {
        m_source.device().press(o->index);
    }
    refresh();
}

void SaneOptionsDialog::areaChosen(const QRectF& mm) {
    SaneDevice& device = m_source.device();
    const double values[] = {mm.left(), mm.top(), mm.right(), mm.bottom()};
    const char* names[] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X,
                           SANE_NAME_SCAN_BR_Y};
    // The corners are written twice because a device may limit one by the other. Moving an area
    // from 0-50 to 100-150 can fail for the left edge while the right one is still at 50; in the
    // second pass the right edge has moved.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 4; ++i) {
            // Looked up anew before each write, since the previous write may have changed the
            // options.
            const OptionInfo* o = device.find(names[i]);
            if (o == nullptr || !o->settable()) {
                continue;
            }
            double v = values[i];
            if (o->unit == SANE_UNIT_PIXEL) {
                const OptionInfo* res = device.find(SANE_NAME_SCAN_RESOLUTION);
                // The reverse of geometryMm(): 50.8 mm at 300 dpi is 50.8 / 25.4 * 300 = 600 px.
                v = res != nullptr ? values[i] / 25.4 * res->number() : values[i];
            }
            if (o->constraint == SANE_CONSTRAINT_RANGE) {
                v = std::clamp(v, o->wordValue(o->rangeMin), o->wordValue(o->rangeMax));
            }
            device.setNumber(o->index, v);
        }
    }
    refresh();
}

void SaneOptionsDialog::btnPreviewClick() {
    SaneDevice& device = m_source.device();
    // Remember what the preview changes, scan the whole bed at low
    // resolution, then put everything back.
    std::vector<std::pair<int, std::vector<SANE_Word>>> saved;
    // The order matters for the restore: resolution goes back before the corners, and the top-left
    // corner before the bottom-right one, while the latter still stands at its maximum.
    const char* changed[] = {SANE_NAME_PREVIEW,   SANE_NAME_SCAN_RESOLUTION, SANE_NAME_SCAN_TL_X,
                             SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X,       SANE_NAME_SCAN_BR_Y};
    for (const char* name : changed) {
        if (const OptionInfo* o = device.find(name); o && o->settable() && !o->words.empty()) {
            // Raw words are kept, so the restore is exact. They are tied to the option's index,
            // which must therefore stay the same until they are written back.
            saved.emplace_back(o->index, o->words);
        }
    }
    if (const OptionInfo* o = device.find(SANE_NAME_PREVIEW); o && o->settable()) {
        device.setNumber(o->index, 1);
    }
    if (const OptionInfo* o = device.find(SANE_NAME_SCAN_RESOLUTION); o && o->settable()) {
        // Aims at 50 dpi. A range of 75 to 1200 raises that to 75, and a list of 100, 200 and 300
        // gives its smallest entry, 100.
        double low = 50;
        if (o->constraint == SANE_CONSTRAINT_RANGE) {
            low = std::clamp(low, o->wordValue(o->rangeMin), o->wordValue(o->rangeMax));
        } else if (o->constraint == SANE_CONSTRAINT_WORD_LIST && !o->wordList.empty()) {
            low = o->wordValue(*std::min_element(o->wordList.begin(), o->wordList.end()));
        }
        device.setNumber(o->index, low);
    }
    for (const char* name : {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y}) {
        if (const OptionInfo* o = device.find(name);
            o && o->settable() && o->constraint == SANE_CONSTRAINT_RANGE) {
            // The limits are already raw words in the option's own unit, so they are written
            // without conversion. Corners without a range stay where they are.
            device.setWords(o->index, {o->rangeMin});
        }
    }
    for (const char* name : {SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y}) {
        if (const OptionInfo* o = device.find(name);
            o && o->settable() && o->constraint == SANE_CONSTRAINT_RANGE) {
            device.setWords(o->index, {o->rangeMax});
        }
    }
    PageGeometry geometry;
    ScannedPage page;
    setBusy(true);
    // The page is read only if it could be started. If either step fails, the previous preview
    // image stays.
    if (device.startPage(geometry).ok() && device.readPage(page, {}).ok()) {
        m_preview->setImage(toImage(page));
    }
    // Stops the device after success and failure alike, and before the restore, because a SANE
    // device may refuse option changes during a scan.
    device.stop();
    for (const auto& [index, words] : saved) {
        device.setWords(index, words);
    }
    refresh();
}

void SaneOptionsDialog::btnScanClick() {
    // Locks the controls before the source is told; batchEnded() unlocks them through refresh().
    setBusy(true);
    m_source.scanRequested();
}

void SaneOptionsDialog::btnCancelClick() {
    m_source.closeRequested();
}

// QDialog calls this on Escape. The base version is not called, as it would hide the window while
// the source is still open.
void SaneOptionsDialog::reject() {
    btnCancelClick();
}

void SaneOptionsDialog::closeEvent(QCloseEvent* event) {
    // The application closes the source, which then closes this window.
    event->ignore();
    btnCancelClick();
}

// ----------------------------------------------------------- SourceDialog ---

bool SourceDialog::available() {
    // The running instance may be missing or be a plain QCoreApplication; widgets need a
    // QApplication, and the cast yields null in both other cases.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

SourceDialog::SourceDialog(SourceControl& source) : m_dialog(new SaneOptionsDialog(source)) {}

SourceDialog::~SourceDialog() {
    close();
}

void SourceDialog::show() {
    if (m_dialog) {
        m_dialog->show();
        m_dialog->raise();
    }
}

void SourceDialog::close() {
    if (m_dialog) {
        m_dialog->hide();
        // Deletion waits for the event loop, since this may be reached while a handler such as
        // btnCancelClick() is still running. Clearing the pointer makes a second call, such as the
        // one from the destructor, do nothing.
        m_dialog->deleteLater();
        m_dialog = nullptr;
    }
}

void SourceDialog::batchStarted() {
    if (m_dialog) {
        m_dialog->setBusy(true);
    }
}

void SourceDialog::batchEnded() {
    if (m_dialog) {
        // refresh() takes the busy state from transferring(), so the source must have left its
        // transfer state before it calls this.
        m_dialog->refresh();
    }
}

// ------------------------------------------------------ ProgressIndicator ---

ProgressIndicator::ProgressIndicator(int page, std::uint64_t expectedBytes)
    : m_dialog(new QProgressDialog), m_expected(std::max<std::uint64_t>(1, expectedBytes)) {
    m_dialog->setObjectName(QStringLiteral("SaneProgressDialog"));
    m_dialog->setWindowTitle(QStringLiteral("Scanning"));
    m_dialog->setLabelText(QStringLiteral("Scanning page %1…").arg(page));
    m_dialog->setCancelButtonText(QStringLiteral("Cancel"));
    m_dialog->setRange(0, 100);
    // Shows the window at once; by default QProgressDialog waits a few seconds.
    m_dialog->setMinimumDuration(0);
    // Together with the next line this keeps the window open at the end of the range, so that the
    // destructor decides when it goes.
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setValue(0);
    m_dialog->show();
    // Draws the window now, before the caller starts reading the page.
    QCoreApplication::processEvents();
}

ProgressIndicator::~ProgressIndicator() {
    if (m_dialog) {
        m_dialog->hide();
        m_dialog->deleteLater();
    }
}

bool ProgressIndicator::cancelled() const {
    // A window that has already been destroyed counts as cancelled.
    return !m_dialog || m_dialog->wasCanceled();
}

bool ProgressIndicator::update(std::uint64_t bytes) {
    if (!m_dialog) {
        return false;
    }
    // Multiplying first keeps the integer division useful: 500 of 2000 bytes is 25. The cap holds
    // the bar at 99 if more arrives than expected, and m_expected is at least 1, so the division
    // is defined.
    const auto percent = static_cast<int>(std::min<std::uint64_t>(99, bytes * 100 / m_expected));
    if (percent != m_dialog->value()) {
        m_dialog->setValue(percent);
    }
    // Delivers a click on Cancel while the page is being read. The window may be destroyed in
    // these events, so the pointer is tested again below.
    QCoreApplication::processEvents();
    return m_dialog && !m_dialog->wasCanceled();
}

} // namespace leafrun::sanesource
