// Draws the pictures of the main window (welcome illustration, header
// pictures, button glyphs) into this folder. Not part of the build; run by
// hand after changing a drawing:
//   g++ -std=c++20 -fPIC drawpictures.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw
//   QT_QPA_PLATFORM=offscreen /tmp/draw .
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

namespace {

// Target folder, read by draw() for each file path, so main has to set it before the first picture
// is drawn.
QString g_dir;

// Paints one picture in memory and writes it as a file of that name. The body gets a painter with
// antialiasing already on, working in pixels from the top left corner with y growing downward;
// what it draws outside w by h is cut off.
void draw(const char* name, int w, int h, const std::function<void(QPainter&)>& body) {
    QImage image(w, h, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Clearing them first keeps everything the body leaves
    // unpainted see-through.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    body(p);
    p.end();
    image.save(g_dir + QLatin1Char('/') + QLatin1String(name));
}

// Two quadratic curves between the same two ends bulge to opposite sides of the axis. Such a curve
// gets only halfway to its control point, so control points 16 away give 8 on each side and a leaf
// 16 wide in the middle. Base and tip must differ, because their distance is a divisor.
QPainterPath leaf(QPointF base, QPointF tip, double width) {
    QPointF mid = (base + tip) / 2;
    QPointF d = tip - base;
    // Swapping the coordinates and negating one turns the axis by a right angle. From (52, 332) to
    // (118, 288) the axis is (66, -44) and this vector is (44, 66), which is then scaled to the
    // wanted width.
    QPointF n(-d.y(), d.x());
    double len = std::hypot(n.x(), n.y());
    n = n / len * width;
    QPainterPath path(base);
    path.quadTo(mid + n, tip);
    path.quadTo(mid - n, base);
    return path;
}

// The sheet turns about its own centre: the origin moves there first and the rectangle is then
// drawn around zero. The save and restore pair also gives the caller back its pen and brush.
void sheet(QPainter& p, QRectF r, double angle) {
    p.save();
    p.translate(r.center());
    p.rotate(angle);
    QRectF local(-r.width() / 2, -r.height() / 2, r.width(), r.height());
    p.setPen(QPen(QColor(90, 100, 120), 1));
    p.setBrush(Qt::white);
    p.drawRect(local);
    p.setPen(QPen(QColor(170, 180, 195), 1));
    // Text lines start 8 below the top and stop 6 before the bottom. A sheet 20 high runs from -10
    // to 10 and gets lines at -2 and 3; one 13 high would start at 1.5, already past its limit of
    // 0.5, and stays blank.
    for (double y = local.top() + 8; y < local.bottom() - 6; y += 5)
        p.drawLine(QPointF(local.left() + 6, y), QPointF(local.right() - 6, y));
    p.restore();
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    g_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();

    draw("welcome.png", 164, 380, [](QPainter& p) {
        QLinearGradient sky(0, 0, 0, 380);
        sky.setColorAt(0, QColor(38, 92, 64));
        sky.setColorAt(1, QColor(120, 180, 110));
        p.fillRect(0, 0, 164, 380, sky);
        sheet(p, QRectF(30, 90, 70, 92), -12);
        // Drawn second, so it lies over the tilted sheet before it.
        sheet(p, QRectF(50, 100, 70, 92), 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 250, 240, 220));
        QPainterPath arrow;
        arrow.moveTo(72, 220);
        arrow.lineTo(92, 220);
        arrow.lineTo(92, 242);
        arrow.lineTo(104, 242);
        arrow.lineTo(82, 266);
        arrow.lineTo(60, 242);
        arrow.lineTo(72, 242);
        arrow.closeSubpath();
        p.drawPath(arrow);
        p.setBrush(QColor(200, 230, 120));
        p.drawPath(leaf(QPointF(52, 332), QPointF(118, 288), 16));
        p.setPen(QPen(QColor(38, 92, 64), 1.5));
        // The midrib uses the same two points as the leaf above; move them together.
        p.drawLine(QPointF(52, 332), QPointF(118, 288));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40));
        // With its centre at (140, 30) and a radius of 40, the faint disc runs over the top and
        // right edges, and only the part inside the picture shows.
        p.drawEllipse(QPointF(140, 30), 40, 40);
    });

    draw("header_source.png", 48, 48, [](QPainter& p) {
        // A flatbed scanner with a sheet on its glass.
        p.setPen(QPen(QColor(60, 60, 70), 1.5));
        p.setBrush(QColor(200, 205, 215));
        p.drawRoundedRect(QRectF(4, 24, 40, 16), 3, 3);
        p.setBrush(QColor(120, 170, 220));
        p.drawRect(QRectF(8, 27, 32, 5));
        // Painted after the scanner body, so the lower edge of the sheet covers a little of the
        // glass.
        sheet(p, QRectF(14, 4, 20, 24), -8);
        p.setBrush(QColor(90, 200, 90));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(38, 36), 2, 2);
    });

    draw("header_pages.png", 48, 48, [](QPainter& p) {
        // Four thumbnails in a grid, one framed as selected.
        for (int i = 0; i < 4; ++i) {
            // The remainder picks the column and the quotient the row. Thumbnail 3 therefore
            // starts at (4 + 22, 3 + 23), which is (26, 26).
            QRectF r(4 + (i % 2) * 22, 3 + (i / 2) * 23, 18, 20);
            sheet(p, r, 0);
        }
        p.setPen(QPen(QColor(220, 30, 30), 2));
        p.setBrush(Qt::NoBrush);
        // Encloses thumbnail 3 with a margin of 1.5 on each side: it starts at 24.5 rather than 26
        // and is 21 by 23 rather than 18 by 20. It has to follow if the grid above changes.
        p.drawRect(QRectF(24.5, 24.5, 21, 23));
    });

    draw("header_output.png", 48, 48, [](QPainter& p) {
        // A finished document with a folded corner and a leaf.
        QPainterPath page;
        page.moveTo(10, 3);
        page.lineTo(30, 3);
        page.lineTo(40, 13);
        page.lineTo(40, 45);
        page.lineTo(10, 45);
        page.closeSubpath();
        p.setPen(QPen(QColor(60, 60, 70), 1.5));
        p.setBrush(Qt::white);
        p.drawPath(page);
        // The page outline already cuts the corner diagonally from (30, 3) to (40, 13); these two
        // lines complete the triangle of the fold.
        p.drawLine(QPointF(30, 3), QPointF(30, 13));
        p.drawLine(QPointF(30, 13), QPointF(40, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(70, 150, 70));
        p.drawPath(leaf(QPointF(16, 38), QPointF(34, 20), 6));
    });

    draw("help.png", 16, 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 100, 200));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        QPainterPath q;
        q.moveTo(5.5, 6);
        q.cubicTo(5.5, 3, 10.5, 3, 10.5, 6);
        q.cubicTo(10.5, 8, 8, 8, 8, 10);
        p.setBrush(Qt::NoBrush);
        p.drawPath(q);
        // A point takes the shape of the pen, so the round cap and width of 2 make this the dot of
        // the question mark.
        p.drawPoint(QPointF(8, 12.5));
    });

    draw("update.png", 16, 16, [](QPainter& p) {
        // Globe with a circular arrow.
        p.setPen(QPen(QColor(30, 120, 60), 1.2));
        p.setBrush(QColor(180, 225, 255));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        p.drawEllipse(QRectF(5, 1.5, 6, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 150, 60));
        QPainterPath head;
        head.moveTo(10, 11);
        head.lineTo(16, 11);
        head.lineTo(13, 15.5);
        head.closeSubpath();
        p.drawPath(head);
    });

    draw("language.png", 16, 16, [](QPainter& p) {
        // Speech bubble with a letter.
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(1, 1, 14, 10), 3, 3);
        bubble.moveTo(4, 10);
        bubble.lineTo(4, 15);
        bubble.lineTo(8, 10);
        p.setPen(QPen(QColor(150, 90, 20), 1));
        p.setBrush(QColor(255, 220, 120));
        // The tail begins at y 10, inside the rounded box that ends at 11. Merging the two shapes
        // removes the inner edges, so the pen draws one continuous outline.
        p.drawPath(bubble.simplified());
        p.setPen(QPen(QColor(120, 60, 10), 1.4));
        p.drawLine(QPointF(5, 9), QPointF(8, 3));
        p.drawLine(QPointF(8, 3), QPointF(11, 9));
        p.drawLine(QPointF(6.2, 7), QPointF(9.8, 7));
    });

    draw("open.png", 16, 16, [](QPainter& p) {
        // Open folder.
        p.setPen(QPen(QColor(150, 110, 20), 1));
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(QRectF(1.5, 3.5, 12, 10));
        p.setBrush(QColor(255, 225, 130));
        QPainterPath front;
        front.moveTo(1.5, 13.5);
        front.lineTo(4.5, 7.5);
        front.lineTo(15.5, 7.5);
        front.lineTo(12.5, 13.5);
        front.closeSubpath();
        p.drawPath(front);
    });

    draw("browse.png", 16, 16, [](QPainter& p) {
        // Folder with three dots: pick a file.
        p.setPen(QPen(QColor(150, 110, 20), 1));
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.drawRect(QRectF(1.5, 2.5, 5, 2));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(80, 60, 10));
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(5 + i * 3, 9.5), 1, 1);
    });

    draw("suffix.png", 16, 16, [](QPainter& p) {
        // Page with a numbered tag.
        sheet(p, QRectF(2, 1, 10, 13), 0);
        p.setPen(QPen(QColor(20, 80, 160), 1));
        p.setBrush(QColor(120, 180, 240));
        p.drawRoundedRect(QRectF(7, 8, 8.5, 7), 1.5, 1.5);
        p.setPen(QPen(Qt::white, 1));
        p.drawLine(QPointF(9.5, 9.5), QPointF(9.5, 13.5));
        p.drawLine(QPointF(12.5, 9.5), QPointF(12.5, 13.5));
        p.drawLine(QPointF(8.5, 10.5), QPointF(14, 10.5));
        p.drawLine(QPointF(8.5, 12.5), QPointF(14, 12.5));
    });

    // Page-turning glyphs: a small sheet with an arrow bent round it.
    const auto turnArrow = [](QPainter& p, bool clockwise, double sweep) {
        sheet(p, QRectF(4.5, 4.5, 7, 9), 0);
        p.setPen(QPen(QColor(30, 150, 60), 1.6));
        p.setBrush(Qt::NoBrush);
        QRectF arc(1.5, 1.5, 13, 13);
        const double start = clockwise ? 150 : 30;
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock, hence
        // the factor 16 and the negative sweep for clockwise. A sweep of 110 ends at 150 - 110 =
        // 40 degrees clockwise and at 30 + 110 = 140 the other way, a mirror image.
        p.drawArc(arc, int(start * 16), int((clockwise ? -sweep : sweep) * 16));
        const double end = (start + (clockwise ? -sweep : sweep)) * M_PI / 180;
        // The arc has its centre at (8, 8) and a radius of 6.5, half of 13. The sine is subtracted
        // because y grows downward: an end at 40 degrees lies near (13.0, 3.8).
        QPointF tip(8 + 6.5 * std::cos(end), 8 - 6.5 * std::sin(end));
        // The head points along the arc's direction at its end.
        QPointF along = clockwise ? QPointF(std::sin(end), std::cos(end))
                                  : QPointF(-std::sin(end), -std::cos(end));
        QPointF side(-along.y(), along.x());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 150, 60));
        QPainterPath head;
        head.moveTo(tip + along * 3);
        head.lineTo(tip + side * 2.6);
        head.lineTo(tip - side * 2.6);
        head.closeSubpath();
        p.drawPath(head);
    };
    draw("rotate_left.png", 16, 16, [&](QPainter& p) { turnArrow(p, false, 110); });
    draw("rotate_right.png", 16, 16, [&](QPainter& p) { turnArrow(p, true, 110); });
    draw("rotate_180.png", 16, 16, [&](QPainter& p) { turnArrow(p, true, 220); });

    // Undo and redo: an arrow bending back over the page.
    const auto backArrow = [](QPainter& p, bool forward) {
        // Forward is the same drawing mirrored, each x becoming 16 - x, so the arrow point at 1
        // lands at 15. The shift has to come before the scaling; the other way round the picture
        // would fall outside the image.
        if (forward) {
            p.translate(16, 0);
            p.scale(-1, 1);
        }
        const QColor ink(40, 90, 170);
        p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        QPainterPath bend(QPointF(5, 6));
        bend.cubicTo(QPointF(11, 6), QPointF(14, 8.5), QPointF(13.5, 11.5));
        bend.cubicTo(QPointF(13, 13.5), QPointF(10.5, 14), QPointF(8.5, 14));
        p.drawPath(bend);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        QPainterPath head;
        head.moveTo(1, 6);
        head.lineTo(6, 2);
        head.lineTo(6, 10);
        head.closeSubpath();
        p.drawPath(head);
    };
    draw("undo.png", 16, 16, [&](QPainter& p) { backArrow(p, false); });
    draw("redo.png", 16, 16, [&](QPainter& p) { backArrow(p, true); });
    return 0;
}
