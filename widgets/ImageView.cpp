/*
 * Displays a page bitmap with zoom, scrolling, a selection rectangle and one floating layer.
 * contentOrigin() and scale() link page pixels to the viewport, and painting, hit tests and drags
 * all go through them. Painting picks a halved copy of the page suited to the zoom, cuts it into
 * tiles and keeps these in a cache with a byte limit. setBitmap() replaces the page and drops
 * everything derived from it; selection changes pass through changeSelection(), which clips them
 * and signals.
 */
#include "widgets/ImageView.h"

#include "imaging/TIEConvert.h"
#include "imaging/qt/TIEBitmapQt.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace leafrun {

namespace {

// Converts the tile (x, y, w, h) of `page` to 32-bit screen pixels.
QImage convertTile(const TIEBitmap& page, int x, int y, int w, int h) {
    QImage out(w, h, QImage::Format_RGB32);
    // Byte position of column x within a row: column 256 is byte 32 at 1 bit and byte 768 at 24
    // bits. It is exact only if x times the bit count is a multiple of 8. The view keeps the
    // page's row length, so its rows still step through the full page.
    const std::size_t offset = std::size_t(x) * std::size_t(page.bitCount()) / 8;
    const TIEBitmapView view(w, h, page.pixelFormat(), page.scanline(y) + offset, page.rowLength());
    std::vector<std::uint8_t> rgb(std::size_t(w) * 3 + 4);
    for (int row = 0; row < h; ++row) {
        auto* d = reinterpret_cast<QRgb*>(out.scanLine(row));
        const std::uint8_t* s = view.scanline(row);
        switch (page.pixelFormat()) {
        // The bytes lie in the order blue, green, red: 10, 20, 30 becomes 0xFF1E140A.
        case TIEPixelFormat::ie24RGB:
            for (int i = 0; i < w; ++i)
                d[i] = 0xFF000000u | std::uint32_t(s[3 * i + 2]) << 16 |
                       std::uint32_t(s[3 * i + 1]) << 8 | s[3 * i];
            break;
        // The multiplication copies the grey value into all three channels: 0x80 becomes 0x808080.
        case TIEPixelFormat::ie8g:
            for (int i = 0; i < w; ++i)
                d[i] = 0xFF000000u | std::uint32_t(s[i]) * 0x010101u;
            break;
        // The highest bit is the leftmost pixel, and a set bit is white. Pixel 10 is in byte 1
        // under the mask 0x20.
        case TIEPixelFormat::ie1g:
            for (int i = 0; i < w; ++i)
                d[i] = (s[i >> 3] & (0x80 >> (i & 7))) ? 0xFFFFFFFFu : 0xFF000000u;
            break;
        default:
            rowToRgb8(view, row, rgb.data());
            for (int i = 0; i < w; ++i)
                d[i] = qRgb(rgb[std::size_t(3 * i)], rgb[std::size_t(3 * i + 1)],
                            rgb[std::size_t(3 * i + 2)]);
            break;
        }
    }
    return out;
}

} // namespace

ImageView::ImageView(QWidget* parent) : QAbstractScrollArea(parent) {
    setBackgroundRole(QPalette::Button);
    viewport()->setBackgroundRole(QPalette::Button);
    // paintEvent() fills the exposed area itself, so Qt need not clear it first.
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(false);
    viewport()->setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

ImageView::~ImageView() = default;

// The new page must be in place before changeSelection(), because its listeners may read it. An
// unmerged layer is discarded. A fit mode survives and is computed again for the new page size.
void ImageView::setBitmap(TIEBitmap bitmap) {
    m_layer.reset();
    m_layerImage = QImage();
    m_page = std::move(bitmap);
    dropPageCaches();
    changeSelection(QRect());
    if (m_fit != Fit::none)
        applyFit();
    updateScrollBars();
    viewport()->update();
}

void ImageView::blank() {
    setBitmap(TIEBitmap());
}

// While a layer floats it is the current bitmap; setCurrentBitmap() makes the same choice, so
// reading, editing and writing back act on the same target.
const TIEBitmap& ImageView::currentBitmap() const {
    return m_layer ? m_layer->bitmap : m_page;
}

void ImageView::setCurrentBitmap(TIEBitmap bitmap) {
    if (!m_layer) {
        setBitmap(std::move(bitmap));
        return;
    }
    m_layer->bitmap = std::move(bitmap);
    m_layer->alpha.clear(); // the plane no longer matches the pixels
    m_layerImage = QImage();
    viewport()->update();
}

// Tiles hold positions in m_lru, so the map and the list have to be cleared together, and the byte
// count with them.
void ImageView::dropPageCaches() {
    m_levels.clear();
    m_tiles.clear();
    m_lru.clear();
    m_cacheBytes = 0;
    m_tilesConverted = 0;
}

std::size_t ImageView::reducedCopyBytes() const {
    std::size_t n = 0;
    for (const TIEBitmap& b : m_levels)
        n += b.byteSize();
    return n;
}

// Rounds up so that a partly covered last pixel still gets room: a width of 101 at scale 0.5 takes
// 51 pixels.
QSize ImageView::contentSize() const {
    if (m_page.isEmpty())
        return {0, 0};
    return {int(std::ceil(m_page.width() * scale())), int(std::ceil(m_page.height() * scale()))};
}

// Content smaller than the viewport is centred, otherwise the scroll position shifts it. Each axis
// is decided separately. Rounding down keeps the origin on whole pixels: width 100 in a viewport
// of 301 starts at 100, not 100.5.
QPointF ImageView::contentOrigin() const {
    const QSize c = contentSize();
    const QSize v = viewport()->size();
    const double x =
        c.width() < v.width() ? (v.width() - c.width()) / 2.0 : -horizontalScrollBar()->value();
    const double y =
        c.height() < v.height() ? (v.height() - c.height()) / 2.0 : -verticalScrollBar()->value();
    return {std::floor(x), std::floor(y)};
}

// Points outside the page give coordinates outside it; callers clamp where it matters. The
// division relies on the zoom being above zero.
QPointF ImageView::viewportToImage(const QPointF& p) const {
    const QPointF o = contentOrigin();
    return {(p.x() - o.x()) / scale(), (p.y() - o.y()) / scale()};
}

QPointF ImageView::imageToViewport(const QPointF& p) const {
    const QPointF o = contentOrigin();
    return {o.x() + p.x() * scale(), o.y() + p.y() * scale()};
}

void ImageView::updateScrollBars() {
    const QSize c = contentSize();
    const QSize v = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, c.width() - v.width()));
    horizontalScrollBar()->setPageStep(std::max(1, v.width()));
    verticalScrollBar()->setRange(0, std::max(0, c.height() - v.height()));
    verticalScrollBar()->setPageStep(std::max(1, v.height()));
}

void ImageView::setZoomKeeping(double percent, const QPointF& viewportPoint) {
    // Written this way round so that NaN is refused along with zero and negative values.
    if (!(percent > 0))
        return;
    // The image point under the given position must be taken while the old zoom still holds. The
    // scroll ranges are then updated before the values are set, as a value is cut to its range.
    // Going from scale 1 to 2 with image column 300 at viewport column 100 gives a scroll value of
    // 300 * 2 - 100 = 500.
    const QPointF anchor = viewportToImage(viewportPoint);
    m_zoom = percent;
    updateScrollBars();
    horizontalScrollBar()->setValue(int(std::lround(anchor.x() * scale() - viewportPoint.x())));
    verticalScrollBar()->setValue(int(std::lround(anchor.y() * scale() - viewportPoint.y())));
    viewport()->update();
}

// An explicit zoom ends fit mode, so later resizes no longer change it, and restores the scroll
// bar that fitting had switched off.
void ImageView::setZoom(double percent) {
    if (!(percent > 0))
        return;
    m_fit = Fit::none;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setZoomKeeping(percent, QRectF(viewport()->rect()).center());
}

void ImageView::zoomAt(double percent, const QPoint& viewportPoint) {
    if (!(percent > 0))
        return;
    m_fit = Fit::none;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setZoomKeeping(percent, viewportPoint);
}

void ImageView::fitToWidth() {
    m_fit = Fit::width;
    // contentSize() rounds up, so a fitted page could come out one pixel too wide; without this, a
    // needless scroll bar might appear.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    applyFit();
}

void ImageView::fitToHeight() {
    m_fit = Fit::height;
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    applyFit();
}

// Measures the whole widget less its frame, not the viewport, whose size depends on the scroll
// bars this calculation brings up. A 1000 x 3000 page in 500 x 800 first gets 0.5; its height of
// 1500 needs a bar, and with a bar 20 pixels wide the scale becomes 480 / 1000 = 0.48.
void ImageView::applyFit() {
    if (m_page.isEmpty() || m_fit == Fit::none)
        return;
    const int frame = 2 * frameWidth();
    const int fullW = std::max(1, width() - frame), fullH = std::max(1, height() - frame);
    double z;
    if (m_fit == Fit::width) {
        z = double(fullW) / m_page.width();
        // The vertical scroll bar takes room when the page is taller.
        if (m_page.height() * z > fullH)
            z = double(std::max(1, fullW - verticalScrollBar()->sizeHint().width())) /
                m_page.width();
    } else {
        z = double(fullH) / m_page.height();
        if (m_page.width() * z > fullW)
            z = double(std::max(1, fullH - horizontalScrollBar()->sizeHint().height())) /
                m_page.height();
    }
    m_zoom = z * 100.0;
    updateScrollBars();
    viewport()->update();
}

// A scroll bar that appears or goes resizes the viewport and leads back here. applyFit() depends
// on the outer size, so the second pass finds the same zoom and the layout settles.
void ImageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (m_fit != Fit::none)
        applyFit();
    updateScrollBars();
}

// contentOrigin() reads the scroll bars while painting, so a repaint is all that scrolling needs.
void ImageView::scrollContentsBy(int, int) {
    viewport()->update();
}

// Level 0 is the page itself, and each further level is half the size of the one before. They are
// built on demand, each from its predecessor, and kept until the page changes.
const TIEBitmap& ImageView::level(int index) {
    if (index <= 0)
        return m_page;
    while (int(m_levels.size()) < index)
        m_levels.push_back(
            halveBitmap(m_levels.empty() ? TIEBitmapView(m_page) : TIEBitmapView(m_levels.back())));
    return m_levels[std::size_t(index - 1)];
}

// Returns a cached tile or converts it. The reference is good only until the next call, which may
// evict that tile, so draw it before asking for another.
const QImage& ImageView::tile(int levelIndex, int tx, int ty) {
    const auto key = std::make_tuple(levelIndex, tx, ty);
    auto it = m_tiles.find(key);
    if (it != m_tiles.end()) {
        // Moves the entry to the front as most recently used; splicing leaves the stored list
        // positions valid.
        m_lru.splice(m_lru.begin(), m_lru, it->second.lru);
        return it->second.image;
    }
    const TIEBitmap& b = level(levelIndex);
    const int x = tx * kTileSize, y = ty * kTileSize;
    // Tiles at the right and bottom edges are cut to what is left: with 256-pixel tiles a level
    // 600 wide ends in a tile 88 wide.
    QImage image = convertTile(b, x, y, std::min(kTileSize, b.width() - x),
                               std::min(kTileSize, b.height() - y));
    ++m_tilesConverted;
    const std::size_t bytes = std::size_t(image.sizeInBytes());
    // Make room first, so the new tile is never the one evicted.
    const std::size_t budget =
        kTileCacheBytes > reducedCopyBytes() ? kTileCacheBytes - reducedCopyBytes() : 0;
    // The halved copies count against the same limit. If they use it up, the budget is 0 and every
    // older tile goes, but the new one is still kept, so painting can go on.
    while (!m_lru.empty() && m_cacheBytes + bytes > budget) {
        auto victim = m_tiles.find(m_lru.back());
        m_cacheBytes -= std::size_t(victim->second.image.sizeInBytes());
        m_tiles.erase(victim);
        m_lru.pop_back();
    }
    // The key goes into the list first, because the tile stores its position there.
    m_lru.push_front(key);
    m_cacheBytes += bytes;
    auto inserted = m_tiles.emplace(key, Tile{std::move(image), m_lru.begin()});
    return inserted.first->second.image;
}

void ImageView::paintPage(QPainter& painter, const QRect& exposed) {
    const double s = scale();
    // Picks the smallest copy that need not be enlarged, stopping before a side would reach zero.
    // At scale 0.3 level 1 is drawn at 0.6, since level 2 would need 1.2; at 0.25 level 2 is drawn
    // at exactly 1.
    int levelIndex = 0;
    while (s * double(1 << (levelIndex + 1)) <= 1.0 && (m_page.width() >> (levelIndex + 1)) > 0 &&
           (m_page.height() >> (levelIndex + 1)) > 0)
        ++levelIndex;
    const TIEBitmap& b = level(levelIndex);
    const double ls = s * double(1 << levelIndex);
    const QPointF o = contentOrigin();
    // Turns the exposed area into pixels of the chosen level, rounding outwards so that partly
    // exposed ones are drawn too. QRect's right and bottom are inclusive, hence the + 1; x1 and y1
    // are exclusive.
    const int x0 = std::clamp(int(std::floor((exposed.left() - o.x()) / ls)), 0, b.width());
    const int x1 = std::clamp(int(std::ceil((exposed.right() + 1 - o.x()) / ls)), 0, b.width());
    const int y0 = std::clamp(int(std::floor((exposed.top() - o.y()) / ls)), 0, b.height());
    const int y1 = std::clamp(int(std::ceil((exposed.bottom() + 1 - o.y()) / ls)), 0, b.height());
    if (x1 <= x0 || y1 <= y0)
        return;
    // Smooths only when shrinking; at full size or larger the pixels keep hard edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, ls < 1.0);
    // The end is exclusive, so y1 - 1 is the last row needed. Without the - 1, an end on a tile
    // border would ask for a tile too many.
    for (int ty = y0 / kTileSize; ty <= (y1 - 1) / kTileSize; ++ty)
        for (int tx = x0 / kTileSize; tx <= (x1 - 1) / kTileSize; ++tx) {
            const QImage& t = tile(levelIndex, tx, ty);
            const QRect tileRect(tx * kTileSize, ty * kTileSize, t.width(), t.height());
            const QRect part = tileRect.intersected(QRect(x0, y0, x1 - x0, y1 - y0));
            const QRectF target(o.x() + part.x() * ls, o.y() + part.y() * ls, part.width() * ls,
                                part.height() * ls);
            painter.drawImage(target, t, QRectF(part.translated(-tileRect.topLeft())));
        }
}

// Built on first use and kept until m_layerImage is cleared, so whatever changes the layer's
// pixels has to clear it.
const QImage& ImageView::layerImage() {
    if (m_layerImage.isNull() && m_layer && !m_layer->bitmap.isEmpty()) {
        QImage image = toQImage(m_layer->bitmap).convertToFormat(QImage::Format_ARGB32);
        const int w = m_layer->bitmap.width(), h = m_layer->bitmap.height();
        // The alpha plane is used only if it covers every pixel; a shorter or empty one is
        // ignored. Its bytes replace the top byte of each pixel and leave the colour as it is.
        if (m_layer->alpha.size() >= std::size_t(w) * std::size_t(h))
            for (int y = 0; y < h; ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < w; ++x)
                    row[x] = (row[x] & 0x00FFFFFFu) |
                             std::uint32_t(
                                 m_layer->alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)])
                                 << 24;
            }
        m_layerImage = std::move(image);
    }
    return m_layerImage;
}

QRectF ImageView::layerRectInViewport() const {
    if (!m_layer)
        return {};
    const QPointF tl = imageToViewport(QPointF(m_layer->x, m_layer->y));
    return {tl, QSizeF(m_layer->bitmap.width() * scale(), m_layer->bitmap.height() * scale())};
}

void ImageView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    painter.fillRect(exposed, palette().color(QPalette::Button));
    if (m_page.isEmpty())
        return;
    paintPage(painter, exposed);
    if (m_layer) {
        const QRectF r = layerRectInViewport();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, scale() < 1.0);
        painter.drawImage(r, layerImage());
        painter.setPen(QPen(QColor(0, 0, 255), 1));
        painter.setBrush(Qt::NoBrush);
        // The frame runs just outside the layer: one at columns 10 to 109 gets its lines at 9 and
        // 110, so no layer pixel is hidden.
        painter.drawRect(r.adjusted(-1, -1, 0, 0));
    }
    if (!m_selection.isEmpty()) {
        const QRectF r(imageToViewport(m_selection.topLeft()),
                       QSizeF(m_selection.width() * scale(), m_selection.height() * scale()));
        painter.setBrush(Qt::NoBrush);
        // Black dashes over a solid white line show up on light and dark pages alike. This frame
        // lies inside the selected area.
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

// Keeps m_selection either null or wholly inside the page. On a 100 x 100 page a rectangle at 90,
// 90 of size 50 x 50 becomes 10 x 10. Empty results become one null value, so clearing twice
// signals once; the signal goes out after the new value is stored.
void ImageView::changeSelection(const QRect& rect) {
    QRect clipped = rect.normalized().intersected(QRect(0, 0, m_page.width(), m_page.height()));
    if (clipped.isEmpty())
        clipped = QRect();
    if (clipped == m_selection)
        return;
    m_selection = clipped;
    viewport()->update();
    Q_EMIT selectionChanged();
}

void ImageView::setSelection(const QRect& rect) {
    changeSelection(rect);
}

void ImageView::removeSelection() {
    changeSelection(QRect());
}

TIEBitmap ImageView::copySelection() const {
    if (m_selection.isEmpty())
        return {};
    // The crop comes from the page alone; a floating layer above it is not included.
    return cropBitmap(m_page, m_selection.x(), m_selection.y(), m_selection.width(),
                      m_selection.height());
}

void ImageView::addLayer(TIEBitmap bitmap, std::vector<std::uint8_t> alpha) {
    auto layer = std::make_unique<FloatingLayer>();
    layer->bitmap = std::move(bitmap);
    layer->alpha = std::move(alpha);
    // The top left of the visible part of the page.
    const QPointF tl = viewportToImage(QPointF(0, 0));
    // Rounding up finds the first fully visible pixel: 12.3 gives 13. A centred page puts the
    // viewport corner at a negative position, which becomes 0. The inner max keeps the upper limit
    // valid for an empty page.
    layer->x = std::clamp(int(std::ceil(tl.x())), 0, std::max(0, m_page.width() - 1));
    layer->y = std::clamp(int(std::ceil(tl.y())), 0, std::max(0, m_page.height() - 1));
    m_layer = std::move(layer);
    m_layerImage = QImage();
    viewport()->update();
}

void ImageView::mergeLayers() {
    if (!m_layer)
        return;
    TIEBitmap merged = mergeLayer(m_page, *m_layer);
    // setBitmap() clears the selection and drops the layer, so the merge is done and the selection
    // saved beforehand.
    const QRect keep = m_selection;
    setBitmap(std::move(merged));
    changeSelection(keep);
}

void ImageView::removeLayer() {
    if (!m_layer)
        return;
    m_layer.reset();
    m_layerImage = QImage();
    viewport()->update();
}

// Without a layer this is (0, 0), the same as for a layer in the top left corner.
QPoint ImageView::layerPosition() const {
    return m_layer ? QPoint(m_layer->x, m_layer->y) : QPoint();
}

void ImageView::setLayerPosition(const QPoint& position) {
    if (!m_layer)
        return;
    // The position is not limited to the page, so a layer may hang over its edge.
    m_layer->x = position.x();
    m_layer->y = position.y();
    viewport()->update();
}

void ImageView::setMouseMode(MouseMode mode) {
    // Listeners of selectionChanged set the mode on every step of a drag;
    // only a real switch may end the drag.
    if (mode == m_mouseMode)
        return;
    m_mouseMode = mode;
    m_dragStart.reset();
    m_layerDrag.reset();
    viewport()->setCursor(mode == MouseMode::moveLayers ? Qt::SizeAllCursor : Qt::CrossCursor);
}

void ImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_page.isEmpty()) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPointF pos = event->position();
    if (m_mouseMode == MouseMode::moveLayers) {
        if (m_layer && layerRectInViewport().contains(pos)) {
            m_layerDrag = pos.toPoint();
            m_layerDragOrigin = QPointF(m_layer->x, m_layer->y);
        }
        return;
    }
    QPointF p = viewportToImage(pos);
    // A drag begun in the margin starts at the nearest page edge. The full width and height are
    // allowed so that a selection can include the last column and row.
    p.setX(std::clamp(p.x(), 0.0, double(m_page.width())));
    p.setY(std::clamp(p.y(), 0.0, double(m_page.height())));
    // Set before the selection signal, so that a listener that switches the mouse mode can still
    // end the drag.
    m_dragStart = p;
    changeSelection(QRect());
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    if (m_layerDrag && m_layer) {
        // Measured from the start of the drag, not from the last move, so rounding errors do not
        // add up. At scale 2 a move of 15 pixels shifts the layer by 7.5 before rounding.
        const QPointF delta = (pos - QPointF(*m_layerDrag)) / scale();
        setLayerPosition(QPoint(int(std::lround(m_layerDragOrigin.x() + delta.x())),
                                int(std::lround(m_layerDragOrigin.y() + delta.y()))));
        return;
    }
    if (!m_dragStart) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPointF p = viewportToImage(pos);
    // Sorting the two ends allows a drag in any direction. From 10.4 to 20.6 the columns 10 to 20
    // are chosen, 11 in all. The moving end may leave the page, as changeSelection() clips it.
    const int ax = int(std::lround(std::min(m_dragStart->x(), p.x())));
    const int bx = int(std::lround(std::max(m_dragStart->x(), p.x())));
    const int ay = int(std::lround(std::min(m_dragStart->y(), p.y())));
    const int by = int(std::lround(std::max(m_dragStart->y(), p.y())));
    changeSelection(QRect(ax, ay, bx - ax, by - ay));
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && (m_dragStart || m_layerDrag)) {
        // Takes in the final position before the drag state is cleared.
        mouseMoveEvent(event);
        m_dragStart.reset();
        m_layerDrag.reset();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void ImageView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // One wheel notch is 120 units and changes the zoom by 15 percentage points, so 100
        // becomes 115. Smaller movements are accepted without effect, and a result of zero or less
        // is refused by zoomAt().
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0)
            zoomAt(m_zoom + 15.0 * steps, event->position().toPoint());
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

} // namespace leafrun
