#pragma once

#include "imaging/ImageProcessing.h"
#include "imaging/TIEBitmap.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace leafrun {

// A scrolling, zooming view of one page image with a rectangle selection and
// at most one floating layer over it.
//
// Layer 0 is the page; layer 1, when present, floats over it until it is
// merged or removed. Both keep their own pixel format (a bilevel A4 page
// stays 1 MB). Painting converts and scales only what is visible: converted
// tiles live in a bounded cache, and below 50 % zoom the view draws from
// reduced copies (box-filtered halvings) built once per image change. No
// paint, zoom step or scroll converts the whole page.
//
// Coordinates: the selection and the layer position are in page pixels.
class ImageView : public QAbstractScrollArea {
    Q_OBJECT

public:
    enum class MouseMode { selectRectangle, moveLayers };

    explicit ImageView(QWidget* parent = nullptr);
    ~ImageView() override;

    // The page (layer 0). Assigning removes the layer, the selection and
    // every cached tile.
    void setBitmap(TIEBitmap bitmap);
    const TIEBitmap& bitmap() const { return m_page; }
    // No image at all (nothing is drawn but the background).
    void blank();
    bool isBlank() const { return m_page.isEmpty(); }

    // The current layer: the floating layer while there is one, else the
    // page. Replacing it keeps a layer's position; replacing the page drops
    // the selection and the cached tiles.
    const TIEBitmap& currentBitmap() const;
    void setCurrentBitmap(TIEBitmap bitmap);
    int imageWidth() const { return currentBitmap().width(); }
    int imageHeight() const { return currentBitmap().height(); }
    int bitsPerPixel() const { return currentBitmap().isEmpty() ? 0 : currentBitmap().bitCount(); }

    // Zoom in percent; values not greater than 0 are ignored. setZoom keeps
    // the image point at the centre of the view in place, zoomAt the one
    // under `viewportPoint`.
    double zoom() const { return m_zoom; }
    void setZoom(double percent);
    void zoomAt(double percent, const QPoint& viewportPoint);
    // Zoom so the image fills the view's width (height); the scroll bar of
    // that direction is hidden until the zoom is set otherwise.
    void fitToWidth();
    void fitToHeight();

    // Selection, in page pixels, clipped to the page. A rectangle of no
    // area is no selection. selectionChanged is emitted on every change.
    bool hasSelection() const { return !m_selection.isEmpty(); }
    QRect selection() const { return m_selection; }
    void setSelection(const QRect& rect);
    void removeSelection();
    // The selection's bounding rectangle of the current layer as a new
    // bitmap (empty without a selection).
    TIEBitmap copySelection() const;

    // Layers: 1 (the page) or 2 (page and floating layer).
    int layerCount() const { return m_layer ? 2 : 1; }
    int currentLayer() const { return m_layer ? 1 : 0; }
    // Adds a floating layer, which becomes current, at the top left of the
    // visible area. `alpha` is one byte per pixel (empty: opaque). Replaces
    // a layer that already floats.
    void addLayer(TIEBitmap bitmap, std::vector<std::uint8_t> alpha = {});
    // Draws the floating layer into the page where it is (clipped, alpha
    // composited; the page takes the wider pixel kind) and removes it.
    void mergeLayers();
    // Removes the floating layer, if any.
    void removeLayer();
    QPoint layerPosition() const;
    void setLayerPosition(const QPoint& position);

    // Switching the mode ends a drag in progress; setting the mode the view
    // already has changes nothing.
    MouseMode mouseMode() const { return m_mouseMode; }
    void setMouseMode(MouseMode mode);

    // Page point under a viewport point (not clipped).
    QPointF viewportToImage(const QPointF& p) const;
    QPointF imageToViewport(const QPointF& p) const;

    // Bytes of converted tiles kept (bounded by kTileCacheBytes minus the
    // reduced copies) and the number of tiles converted since the image
    // changed; for tests and benchmarks.
    std::size_t cachedTileBytes() const { return m_cacheBytes; }
    int tilesConverted() const { return m_tilesConverted; }
    std::size_t reducedCopyBytes() const;

    static constexpr std::size_t kTileCacheBytes = 64u << 20;
    static constexpr int kTileSize = 256;

Q_SIGNALS:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    enum class Fit { none, width, height };
    struct Tile {
        QImage image;
        std::list<std::tuple<int, int, int>>::iterator lru;
    };

    double scale() const { return m_zoom / 100.0; }
    QSize contentSize() const;
    QPointF contentOrigin() const;
    void updateScrollBars();
    void applyFit();
    void setZoomKeeping(double percent, const QPointF& viewportPoint);
    void dropPageCaches();
    const TIEBitmap& level(int index);
    const QImage& tile(int levelIndex, int tx, int ty);
    void paintPage(QPainter& painter, const QRect& exposed);
    QRectF layerRectInViewport() const;
    const QImage& layerImage();
    void changeSelection(const QRect& rect);

    TIEBitmap m_page;
    std::unique_ptr<FloatingLayer> m_layer;
    QImage m_layerImage;             // converted once per layer change
    std::vector<TIEBitmap> m_levels; // m_levels[i] is the page halved i + 1 times
    std::map<std::tuple<int, int, int>, Tile> m_tiles;
    std::list<std::tuple<int, int, int>> m_lru; // front = most recently used
    std::size_t m_cacheBytes = 0;
    int m_tilesConverted = 0;

    double m_zoom = 100.0;
    Fit m_fit = Fit::none;
    QRect m_selection;
    MouseMode m_mouseMode = MouseMode::selectRectangle;
    std::optional<QPointF> m_dragStart; // page point where a selection drag began
    std::optional<QPoint> m_layerDrag;  // viewport point of the last layer-drag step
    QPointF m_layerDragOrigin;          // layer position (fractional) while dragging
};

} // namespace leafrun
