#include "canvasfixture.h"

#include <canvas/textpictures.h>

#include <document/laserparameter.h>

#include <QGraphicsRectItem>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTest>

#include <cmath>
#include <functional>

class TestCanvasGraphicsItem : public QObject
{
    Q_OBJECT

private slots:
    void kindsFollowTheArtwork_data();
    void kindsFollowTheArtwork();
    void disabledLaserSettingFadesAndLocks();
    void groupMembersNeverSelectable();
    void groupOutlineFollowsGroupAngle();
    void childItemListHoldsOnlyLeaves();
    void straightLineStillHasExtent();
    void fillAndStrokePens();
    void markerSitsOnCentreWhileSelected_data();
    void markerSitsOnCentreWhileSelected();
    void processOrderComparison();
    void textItemFollowsTextChanges();
    void hoverShowsGuide_data();
    void hoverShowsGuide();
    void paintsLikePathByPath_data();
    void paintsLikePathByPath();
    void smallOutlinePaintsLikeItsPath_data();
    void smallOutlinePaintsLikeItsPath();
    void largeArtworkOnAnyDevice_data();
    void largeArtworkOnAnyDevice();
    void artworkSharedAcrossPlacements();
    void largeTextPaintsLikeItsOutline_data();
    void largeTextPaintsLikeItsOutline();
    void perspectiveTextsPaintFromPictures_data();
    void perspectiveTextsPaintFromPictures();
    void outlinesPaintFromPictures_data();
    void outlinesPaintFromPictures();
    void textPicturesSharedAndKept_data();
    void textPicturesSharedAndKept();
    void manyPlacementsShareTiles();
    void textPictureFollowsZoomAndText_data();
    void textPictureFollowsZoomAndText();
    void textGoesWhileItsPicturesAreMade_data();
    void textGoesWhileItsPicturesAreMade();
    void tilesRepaintOnlyTheirSquares_data();
    void tilesRepaintOnlyTheirSquares();
};

namespace {

QPainterPath ellipse(const QPointF &centre, double rx, double ry)
{
    QPainterPath path;
    path.addEllipse(centre, rx, ry);
    return path;
}

// A ring: a circle with a hole under the odd-even rule, one filled disc under winding.
QPainterPath ring(const QPointF &centre, double outer, double inner, Qt::FillRule rule)
{
    QPainterPath path;
    path.addEllipse(centre, outer, outer);
    path.addEllipse(centre, inner, inner);
    path.setFillRule(rule);
    return path;
}

// Closed outlines of many points each, as a traced or exported drawing has: together far more
// points than pixels at the zoom that shows them whole. Curved: every third point is the end
// of a cubic whose control points lie on the outline too.
QList<QPainterPath> denseOutlines(bool curved = false)
{
    QList<QPainterPath> outlines;
    for (int i = 0; i < 400; ++i) {
        const QPointF centre(2 + (i % 20) * 0.65, 2 + (i / 20) * 0.5);
        const auto at = [&](int k) {
            const double angle = k * 2 * M_PI / 600;
            const double radius = 1 + 0.3 * std::sin(5 * angle + i);
            return centre + radius * QPointF(std::cos(angle), std::sin(angle));
        };
        QPainterPath path;
        path.moveTo(at(0));
        for (int k = 1; k <= 600; k += curved ? 3 : 1) {
            if (curved)
                path.cubicTo(at(k), at(k + 1), at(k + 2));
            else if (k < 600)
                path.lineTo(at(k));
        }
        path.closeSubpath();
        outlines.append(path);
    }
    return outlines;
}

// Pixels of `picture` other than white whose colour `other` shows nowhere within a pixel.
int pixelsWithoutMatch(const QImage &picture, const QImage &other)
{
    int alone = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb colour = picture.pixel(x, y);
            if (colour == qRgb(255, 255, 255))
                continue;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy) {
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const QPoint n(x + dx, y + dy);
                    found = other.rect().contains(n) && other.pixel(n) == colour;
                }
            }
            alone += !found;
        }
    }
    return alone;
}

// A white page of logical size on a device of the given pixel ratio whose viewport is moved by
// offset, painted by draw with world as the painter's transform, as a view with that device
// paints its items.
QImage paintOnDevice(QSize logical, double ratio, QPoint offset, const QTransform &world,
                     const std::function<void(QPainter &)> &draw)
{
    QImage image(logical * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setViewport(QRect(offset, logical));
    painter.setWindow(QRect(QPoint(), logical));
    painter.setWorldTransform(world);
    draw(painter);
    return image;
}

// How far a line stroked on a tile may be from the same line stroked on a layer of the device:
// the tile's coordinates are the device's less whole pixels, rounded apart in their last bits,
// and the stroke walks its pixels from them.
constexpr int StrokedLevels = 4;

// Draws text's outline, filled and stroked as the text is, with painter: as the canvas draws a
// text whose outline it strokes on pictures (onPictures), on a transparent layer of the device's
// pixels that is then blended onto the device, directly otherwise.
void drawOutline(QPainter &painter, const TextImageData *text, bool onPictures)
{
    if (!onPictures || !text->penDraws()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(text->pen());
        painter.setBrush(text->brush());
        painter.drawPath(text->painterPath());
        return;
    }
    const QPaintDevice *device = painter.device();
    const double ratio = device->devicePixelRatio();
    QImage layer(QSize(device->width(), device->height()) * ratio,
                 QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter onLayer(&layer);
    onLayer.setTransform(painter.deviceTransform());
    drawOutline(onLayer, text, false);
    onLayer.end();
    painter.save();
    // One layer pixel to a device pixel.
    painter.setWorldTransform(
            (painter.worldTransform().inverted() * painter.deviceTransform()).inverted());
    painter.drawImage(QPointF(0, 0), layer);
    painter.restore();
}

// Paints item as its scene would.
std::function<void(QPainter &)> itemPainter(QGraphicsItem *item)
{
    return [item](QPainter &painter) {
        QStyleOptionGraphicsItem option;
        item->paint(&painter, &option, nullptr);
    };
}

} // namespace

void TestCanvasGraphicsItem::paintsLikePathByPath_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<QPainterPath>>("paths");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QTransform>("view");

    QList<QPainterPath> apart;
    for (int i = 0; i < 12; ++i)
        apart.append(ellipse(QPointF(2 + (i % 4) * 3, 2 + (i / 4) * 3), 1.2, 0.8));
    QList<QPainterPath> overlapping;
    for (int i = 0; i < 12; ++i)
        overlapping.append(ellipse(QPointF(2 + (i % 4) * 1.5, 2 + (i / 4) * 1.5), 1.2, 0.9));
    QList<QPainterPath> touching;
    for (int i = 0; i < 6; ++i) {
        QPainterPath square;
        square.addRect(QRectF(1 + i * 2, 1, 2, 2)); // shares an edge with the next
        touching.append(square);
    }
    const QList<QPainterPath> rules
            = {ring(QPointF(4, 4), 3, 1.5, Qt::OddEvenFill),
               ring(QPointF(12, 4), 3, 1.5, Qt::WindingFill),
               ring(QPointF(8, 10), 3, 1.5, Qt::OddEvenFill), ellipse(QPointF(12, 5), 1, 1)};
    QPainterPath open;
    open.moveTo(1, 1);
    open.cubicTo(5, 12, 9, -4, 14, 8);
    const QList<QPainterPath> crossing
            = {open, ellipse(QPointF(8, 5), 4, 2), ellipse(QPointF(8, 5), 2, 4)};

    const int fill = ImageData::VectorFill;
    const int stroke = ImageData::VectorStroke;
    const QColor see(200, 30, 30, 120);
    const QTransform near = QTransform::fromScale(6.4, 6.4);
    const QTransform close = QTransform::fromScale(31, 31);
    QTransform turned = QTransform::fromScale(9, 9);
    turned.rotate(23);
    turned.translate(6, -3);
    const QTransform squeezed = QTransform::fromScale(20, 7);

    QTest::newRow("fill apart") << fill << apart << QColor(Qt::blue) << near;
    QTest::newRow("fill apart close") << fill << apart << see << close;
    QTest::newRow("fill overlapping") << fill << overlapping << see << near;
    QTest::newRow("fill overlapping turned") << fill << overlapping << see << turned;
    QTest::newRow("fill touching") << fill << touching << see << close;
    QTest::newRow("fill rules") << fill << rules << see << close;
    QTest::newRow("fill rules squeezed") << fill << rules << see << squeezed;
    QTest::newRow("fill crossing") << fill << crossing << see << turned;
    QTest::newRow("stroke crossing") << stroke << crossing << see << turned;
    QTest::newRow("stroke overlapping") << stroke << overlapping << QColor(Qt::red) << close;
    // Seen whole, the outlines are drawn at the detail of the zoom.
    const QList<QPainterPath> dense = denseOutlines();
    QTest::newRow("fill dense seen whole") << fill << dense << see << near;
    QTest::newRow("stroke dense seen whole") << stroke << dense << QColor(Qt::red) << near;
    // Close enough for every point to be a pixel from the next: all of them are drawn.
    // At every zoom up to that, the same within a pixel, turned or not, curved or not.
    const QTransform far = QTransform::fromScale(3, 3);
    const QTransform halfway = QTransform::fromScale(30, 30);
    const QList<QPainterPath> curved = denseOutlines(true);
    QTest::newRow("stroke dense far") << stroke << dense << QColor(Qt::red) << far;
    QTest::newRow("fill dense far") << fill << dense << see << far;
    QTest::newRow("stroke dense halfway") << stroke << dense << QColor(Qt::red) << halfway;
    QTest::newRow("fill dense halfway") << fill << dense << see << halfway;
    QTest::newRow("stroke dense turned") << stroke << dense << QColor(Qt::red) << turned;
    QTest::newRow("fill dense turned") << fill << dense << see << turned;
    QTest::newRow("stroke curved seen whole") << stroke << curved << QColor(Qt::red) << near;
    QTest::newRow("fill curved turned") << fill << curved << see << turned;
    // Close enough for points to be a few pixels apart: all of them are drawn (a corner of
    // the drawing, to keep the pictures small).
    const QTransform corner(300, 0, 0, 300, -4200, -3600);
    QTest::newRow("stroke dense closest") << stroke << dense << QColor(Qt::red) << corner;
    QTest::newRow("fill dense closest") << fill << dense << see << corner;
    QTest::newRow("fill curved closest") << fill << curved << see << corner;
    // Level lines have boxes without height, which must still be drawn where they show.
    QList<QPainterPath> level;
    for (int i = 0; i < 100000; ++i) {
        const double x = (i % 40) * 0.4;
        const double y = (i / 40) * 0.0056;
        QPainterPath line(QPointF(x, y));
        line.lineTo(x + 0.3, y);
        level.append(line);
    }
    QTest::newRow("stroke level lines closest") << stroke << level << QColor(Qt::red) << corner;
}

void TestCanvasGraphicsItem::paintsLikePathByPath()
{
    QFETCH(int, kind);
    QFETCH(QList<QPainterPath>, paths);
    QFETCH(QColor, colour);
    QFETCH(QTransform, view);

    CanvasFixture canvas;
    ImageData *art = nullptr;
    if (kind == ImageData::VectorStroke)
        art = new VectorStrokeImageData(paths, colour);
    else
        art = new VectorFillImageData(paths, colour);
    const GraphicDataPtr data = canvas.place(SymbolPtr::create(art, QStringLiteral("a")));
    canvas.rebuild();
    auto *item = static_cast<GraphicsPathItem *>(canvas.itemOf(data.data()));
    QVERIFY(item);
    bool hasCurves = false;
    int points = 0;
    for (const QPainterPath &path : paths) {
        for (int i = 0; i < path.elementCount(); ++i)
            hasCurves = hasCurves || path.elementAt(i).type == QPainterPath::CurveToElement;
        points += path.elementCount();
    }
    // A drawing this large is drawn at the detail of the zoom until its points lie a few
    // pixels apart.
    const bool detailed = points < 200000 || view.m11() > 280;

    const QRectF target = view.mapRect(QRectF(0, 0, 16, 14));
    const QSize size(int(std::ceil(target.right())) + 2, int(std::ceil(target.bottom())) + 2);
    QImage reference(size, QImage::Format_ARGB32_Premultiplied);
    reference.fill(Qt::white);
    {
        // The artwork drawn the plain way: every path by itself with the item's pen and brush.
        QPainter painter(&reference);
        painter.setWorldTransform(view);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(item->pen());
        painter.setBrush(item->brush());
        for (const QPainterPath &path : paths)
            painter.drawPath(path);
    }
    QImage painted(size, QImage::Format_ARGB32_Premultiplied);
    for (int pass = 0; pass < 2; ++pass) { // the second paint comes from what the first kept
        painted.fill(Qt::white);
        QPainter painter(&painted);
        painter.setWorldTransform(view);
        QStyleOptionGraphicsItem option;
        item->paint(&painter, &option, nullptr);
        painter.end();
        // Curves of fills are flattened ahead to a quarter pixel, finer than the outline can
        // show but not in the engine's own steps: a pixel may differ only where the reference
        // has an edge. Everything else, and every stroke, is the same to the pixel.
        const bool exact = (kind == ImageData::VectorStroke || !hasCurves) && detailed;
        int differing = 0;
        int inside = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb want = reference.pixel(x, y);
                inside += want != qRgb(255, 255, 255);
                if (painted.pixel(x, y) == want)
                    continue;
                ++differing;
                // At an edge of the reference; at the zoom's detail, also where the reference's
                // colour lies a pixel away in the painting (a line moved by under a pixel).
                bool edge = false;
                for (int dy = -1; dy <= 1 && !edge; ++dy) {
                    for (int dx = -1; dx <= 1 && !edge; ++dx) {
                        const QPoint n(x + dx, y + dy);
                        edge = reference.rect().contains(n)
                               && (reference.pixel(n) != want
                                   || (!detailed && painted.pixel(n) == want));
                    }
                }
                QVERIFY2(edge && !exact,
                         qPrintable(
                                 QStringLiteral("pass %1: pixel %2, %3").arg(pass).arg(x).arg(y)));
            }
        }
        if (!detailed) {
            // Lines and edges may move by a pixel, but none goes missing or shows up elsewhere:
            // every pixel of either picture finds its colour within a pixel in the other, but
            // for the odd sliver where a pixel's centre falls in one more outline than any
            // pixel next to it does in the other.
            const int alone = pixelsWithoutMatch(painted, reference)
                              + pixelsWithoutMatch(reference, painted);
            QVERIFY2(alone * 1000 <= inside, qPrintable(QString::number(alone)));
        }
        // Outlines at the zoom's detail move by less than a pixel, which shows on many edges.
        QVERIFY2(differing * (detailed ? 20 : 3) <= inside,
                 qPrintable(QStringLiteral("pass %1: %2 of %3 differ")
                                    .arg(pass)
                                    .arg(differing)
                                    .arg(inside)));
    }
}

void TestCanvasGraphicsItem::smallOutlinePaintsLikeItsPath_data()
{
    QTest::addColumn<QPainterPath>("outline");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QTransform>("view");

    const auto through = [](const QList<QPointF> &points) {
        QPainterPath path(points.first());
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(points.at(i));
        return path;
    };
    const QTransform near = QTransform::fromScale(6.4, 6.4);
    QTransform turned = QTransform::fromScale(9, 9);
    turned.rotate(23);
    turned.translate(6, -3);
    const QTransform flipped(-7, 0, 0, 5, 150, 10);
    const QTransform sheared(6, 1.5, -2, 6, 20, 10);
    const QTransform fractional(6.4, 0, 0, 6.4, 0.37, 0.61);
    const QTransform partlyOut
            = QTransform::fromScale(10, 10) * QTransform::fromTranslate(-60, -40);
    const QColor see(200, 30, 30, 120);

    QTest::newRow("segment") << through({{0, 0}, {7, 4}}) << QColor(Qt::black) << near;
    QTest::newRow("level") << through({{1, 2}, {6, 2}}) << see << near;
    QTest::newRow("upright") << through({{2, 1}, {2, 9}}) << see << near;
    QTest::newRow("backwards") << through({{9, 8}, {1, 3}}) << see << near;
    QTest::newRow("no length") << through({{2, 2}, {2, 2}}) << see << near;
    QTest::newRow("within a pixel") << through({{0.13, 0.37}, {0.21, 0.41}}) << see << near;
    QTest::newRow("fractions") << through({{0.13, 0.37}, {5.51, 3.41}}) << see << fractional;
    QTest::newRow("turned") << through({{0, 0}, {7, 4}}) << see << turned;
    QTest::newRow("flipped") << through({{1, 1}, {7, 4}}) << see << flipped;
    QTest::newRow("sheared") << through({{1, 1}, {7, 4}}) << see << sheared;
    QTest::newRow("partly outside") << through({{0, 0}, {30, 20}}) << see << partlyOut;
    QTest::newRow("far outside") << through({{-1e6, 5}, {1e6, 7}}) << see << near;
    // Segments of every direction and length at every fraction of a pixel, under each view.
    const QList<QTransform> views = {near, turned, flipped, sheared, fractional};
    quint32 seed = 1;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    for (int i = 0; i < 60; ++i) {
        const QPointF from(next() * 16, next() * 12);
        const double length = i % 3 == 0 ? next() * 0.3 : next() * 12;
        const double angle = next() * 2 * M_PI;
        const QPointF to = from + length * QPointF(std::cos(angle), std::sin(angle));
        QTest::addRow("segment %d", i) << through({from, to}) << see << views.at(i % views.size());
    }
    // More than one segment: drawn as a path.
    const QList<QPointF> zigzag = {{1, 1}, {4, 6}, {6, 1}, {8, 7}, {8, 7}, {11, 2}};
    QTest::newRow("polyline") << through(zigzag) << see << near;
    QTest::newRow("polyline turned") << through(zigzag) << see << turned;
    // Ends where it began: the line meets itself, and no pixel may be drawn twice.
    const QList<QPointF> loop = {{1, 1}, {9, 2}, {5, 8}, {1, 1}};
    QTest::newRow("back to the start") << through(loop) << see << near;
    QPainterPath closed = through(loop.first(3));
    closed.closeSubpath();
    QTest::newRow("closed") << closed << see << turned;
    QList<QPointF> many;
    for (int i = 0; i < 256; ++i)
        many.append(QPointF(1 + i * 0.05, 5 + 4 * std::sin(i * 0.2)));
    QTest::newRow("many points") << through(many) << see << near;
    many.append(QPointF(14, 1));
    QTest::newRow("more points") << through(many) << see << near;
    // Not one line of points: drawn as a path.
    QPainterPath twoLines = through({{1, 1}, {5, 5}});
    twoLines.moveTo(6, 1);
    twoLines.lineTo(9, 7);
    QTest::newRow("two lines") << twoLines << see << near;
    QPainterPath curved(QPointF(1, 1));
    curved.cubicTo(5, 12, 9, -4, 14, 8);
    QTest::newRow("curve") << curved << see << turned;
}

void TestCanvasGraphicsItem::smallOutlinePaintsLikeItsPath()
{
    QFETCH(QPainterPath, outline);
    QFETCH(QColor, colour);
    QFETCH(QTransform, view);

    CanvasFixture canvas;
    const GraphicDataPtr data = canvas.place(
            SymbolPtr::create(new VectorStrokeImageData({outline}, colour), QStringLiteral("a")));
    canvas.rebuild();
    auto *item = static_cast<GraphicsPathItem *>(canvas.itemOf(data.data()));
    QVERIFY(item);
    const auto paintWith = [&](const std::function<void(QPainter &)> &draw) {
        QImage image(160, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setWorldTransform(view);
        draw(painter);
        return image;
    };
    const QImage reference = paintWith([&](QPainter &painter) {
        painter.setPen(item->pen());
        painter.drawPath(outline);
    });
    for (int pass = 0; pass < 2; ++pass) {
        const QImage painted = paintWith([&](QPainter &painter) {
            QStyleOptionGraphicsItem option;
            item->paint(&painter, &option, nullptr);
        });
        QCOMPARE(painted, reference);
    }
}

void TestCanvasGraphicsItem::largeArtworkOnAnyDevice_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QPointF>("moved"); // after a first paint, in device pixels
    const int fill = ImageData::VectorFill;
    const int stroke = ImageData::VectorStroke;
    const QPointF still;
    QTest::newRow("fill on a double-density screen") << fill << 2.0 << QPoint() << still;
    QTest::newRow("stroke on a double-density screen") << stroke << 2.0 << QPoint() << still;
    QTest::newRow("stroke in a moved viewport") << stroke << 1.0 << QPoint(37, 21) << still;
    QTest::newRow("fill in a moved viewport, double density")
            << fill << 2.0 << QPoint(-13, 9) << still;
    // The picture of the first paint, placed to the nearest pixel.
    QTest::newRow("stroke moved by whole pixels") << stroke << 1.0 << QPoint() << QPointF(7, -3);
    QTest::newRow("stroke moved by part of a pixel")
            << stroke << 1.0 << QPoint() << QPointF(3.4, 0.3);
    QTest::newRow("fill moved by part of a pixel") << fill << 1.0 << QPoint() << QPointF(-0.6, 5.5);
    QTest::newRow("fill moved by a little more than whole pixels")
            << fill << 1.0 << QPoint() << QPointF(2.2, -0.15);
    QTest::newRow("stroke moved by a little less than whole pixels, double density")
            << stroke << 2.0 << QPoint() << QPointF(-3.8, 1.9);
}

void TestCanvasGraphicsItem::largeArtworkOnAnyDevice()
{
    // A large artwork seen whole lands where the engine would draw it, whatever the device
    // adds to the painter's own transform.
    QFETCH(int, kind);
    QFETCH(double, ratio);
    QFETCH(QPoint, offset);
    QFETCH(QPointF, moved);
    CanvasFixture canvas;
    const QList<QPainterPath> paths = denseOutlines();
    const QColor colour(Qt::red);
    ImageData *art = kind == ImageData::VectorStroke
                             ? static_cast<ImageData *>(new VectorStrokeImageData(paths, colour))
                             : new VectorFillImageData(paths, colour);
    const GraphicDataPtr data = canvas.place(SymbolPtr::create(art, QStringLiteral("a")));
    canvas.rebuild();
    auto *item = static_cast<GraphicsPathItem *>(canvas.itemOf(data.data()));
    QVERIFY(item);
    const QSize logical(130, 110);
    QTransform world = QTransform::fromScale(7, 7);
    const auto paintWith = [&](const std::function<void(QPainter &)> &draw) {
        return paintOnDevice(logical, ratio, offset, world, draw);
    };
    const auto paintItem = itemPainter(item);
    if (!moved.isNull()) {
        paintWith(paintItem);
        world *= QTransform::fromTranslate(moved.x() / ratio, moved.y() / ratio);
    }
    const QImage reference = paintWith([&](QPainter &painter) {
        painter.setPen(item->pen());
        painter.setBrush(item->brush());
        for (const QPainterPath &path : paths)
            painter.drawPath(path);
    });
    const QImage painted = paintWith(paintItem);
    int inside = 0;
    for (int y = 0; y < reference.height(); ++y) {
        for (int x = 0; x < reference.width(); ++x)
            inside += reference.pixel(x, y) != qRgb(255, 255, 255);
    }
    QVERIFY(inside > 1000);
    const int alone
            = pixelsWithoutMatch(painted, reference) + pixelsWithoutMatch(reference, painted);
    // Moved by part of a pixel, the first picture may land up to a quarter pixel off, which
    // leaves a few more slivers of overlapping fills without their colour nearby.
    const bool whole = moved == QPointF(moved.toPoint());
    QVERIFY2(alone * (whole ? 1000 : 250) <= inside,
             qPrintable(QStringLiteral("%1 of %2").arg(alone).arg(inside)));
}

void TestCanvasGraphicsItem::artworkSharedAcrossPlacements()
{
    CanvasFixture canvas;
    QList<QPainterPath> paths;
    for (int i = 0; i < 5; ++i)
        paths.append(ellipse(QPointF(i * 3, 0), 1, 1));
    const SymbolPtr symbol = SymbolPtr::create(new VectorFillImageData(paths, Qt::blue), "s");
    const GraphicDataPtr a = canvas.place(symbol);
    const GraphicDataPtr b = canvas.place(symbol, QTransform::fromTranslate(50, 0));
    canvas.rebuild();
    auto *first = static_cast<GraphicsPathItem *>(canvas.itemOf(a.data()));
    auto *second = static_cast<GraphicsPathItem *>(canvas.itemOf(b.data()));
    // Both keep the whole outline for their guide and bounds, whatever they draw with.
    QCOMPARE(first->guidePath(), second->guidePath());
    QCOMPARE(first->guidePath().elementCount(), 5 * paths.first().elementCount());
    QCOMPARE(second->confrontationBoundingRect(),
             QTransform::fromTranslate(50, 0).mapRect(first->confrontationBoundingRect()));
}

void TestCanvasGraphicsItem::largeTextPaintsLikeItsOutline_data()
{
    QTest::addColumn<int>("process");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QPointF>("moved"); // after a first paint, in device pixels
    QTest::addColumn<bool>("changed");  // the text changed after a first paint
    QTest::addColumn<double>("zoom");
    const int fill = int(ProcessType::Fill);
    const int stroke = int(ProcessType::Stroke);
    const int both = int(ProcessType::FillAndStroke);
    const QPointF still;
    QTest::newRow("fill") << fill << 1.0 << QPoint() << still << false << 1.0;
    QTest::newRow("stroke") << stroke << 1.0 << QPoint() << still << false << 1.0;
    QTest::newRow("fill and stroke") << both << 1.0 << QPoint() << still << false << 1.0;
    QTest::newRow("fill on a double-density screen")
            << fill << 2.0 << QPoint() << still << false << 1.0;
    QTest::newRow("stroke on a double-density screen, moved viewport")
            << stroke << 2.0 << QPoint(-13, 9) << still << false << 1.0;
    QTest::newRow("fill in a moved viewport")
            << fill << 1.0 << QPoint(37, 21) << still << false << 1.0;
    QTest::newRow("fill moved by whole pixels")
            << fill << 1.0 << QPoint() << QPointF(7, -3) << false << 1.0;
    QTest::newRow("fill and stroke moved by part of a pixel")
            << both << 1.0 << QPoint() << QPointF(3.4, 0.3) << false << 1.0;
    QTest::newRow("fill moved by part of a pixel, double density")
            << fill << 2.0 << QPoint() << QPointF(-0.6, 5.5) << false << 1.0;
    QTest::newRow("fill after the text changed") << fill << 1.0 << QPoint() << still << true << 1.0;
    QTest::newRow("stroke after the text changed, moved")
            << stroke << 1.0 << QPoint() << QPointF(2, 1) << true << 1.0;
    // Too large for a picture at this zoom: only what the device shows is filled.
    QTest::newRow("fill zoomed in past its picture")
            << fill << 1.0 << QPoint() << still << false << 60.0;
    QTest::newRow("fill and stroke zoomed in past its picture, double density, moved")
            << both << 2.0 << QPoint(-13, 9) << QPointF(-0.6, 5.5) << false << 40.0;
}

void TestCanvasGraphicsItem::largeTextPaintsLikeItsOutline()
{
    // However a text of many glyphs is drawn, it has the pixels of its outline drawn by the
    // engine, at every paint after the first too.
    QFETCH(int, process);
    QFETCH(double, ratio);
    QFETCH(QPoint, offset);
    QFETCH(QPointF, moved);
    QFETCH(bool, changed);
    QFETCH(double, zoom);
    CanvasFixture canvas;
    TextLayout layout;
    layout.font = QFont(QStringLiteral("DejaVu Sans"));
    layout.font.setPixelSize(12);
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("Line %1 of engraved text, quick brown fox").arg(i);
    auto *text = new TextImageData(lines.join(QLatin1Char('\n')), layout, ProcessType(process));
    QVERIFY(text->painterPath().elementCount() > 50000);
    const GraphicDataPtr data = canvas.place(SymbolPtr::create(text, QStringLiteral("t")));
    canvas.rebuild();
    GraphicsItem *item = canvas.itemOf(data.data());
    QVERIFY(item);
    const QSize logical(260, 120);
    QTransform world
            = QTransform::fromScale(0.9 * zoom, 0.9 * zoom) * QTransform::fromTranslate(3.3, 14.7);
    const auto paintWith = [&](const std::function<void(QPainter &)> &draw) {
        return paintOnDevice(logical, ratio, offset, world, draw);
    };
    const auto paintItem = itemPainter(item);
    paintWith(paintItem);
    QTRY_COMPARE(TextPictures::instance()->beingMade(), 0);
    if (changed)
        text->setText(lines.mid(3).join(QLatin1Char('\n')) + QStringLiteral("\nchanged"));
    world *= QTransform::fromTranslate(moved.x() / ratio, moved.y() / ratio);
    // The pictures are made away from the window's thread: the paint that asks for them shows
    // what it has, and the one after they are made shows them.
    paintWith(paintItem);
    QTRY_COMPARE(TextPictures::instance()->beingMade(), 0);
    // Seen through a picture, the outline is stroked on it; zoomed in past one, by the engine.
    const QImage reference
            = paintWith([&](QPainter &painter) { drawOutline(painter, text, zoom < 10); });
    const int levels = text->penDraws() && zoom < 10 ? StrokedLevels : 2;
    for (int paint = 0; paint < 2; ++paint) {
        const QImage painted = paintWith(paintItem);
        int inked = 0;
        int differing = 0;
        for (int y = 0; y < reference.height(); ++y) {
            for (int x = 0; x < reference.width(); ++x) {
                const QRgb a = reference.pixel(x, y);
                const QRgb b = painted.pixel(x, y);
                inked += a != qRgb(255, 255, 255);
                // A picture blended onto the page rounds twice, a level or two either way.
                differing += std::abs(qRed(a) - qRed(b)) > levels
                             || std::abs(qGreen(a) - qGreen(b)) > levels
                             || std::abs(qBlue(a) - qBlue(b)) > levels;
            }
        }
        QVERIFY(inked > 2000);
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 of %2").arg(differing).arg(inked)));
    }
}

void TestCanvasGraphicsItem::kindsFollowTheArtwork_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("itemType");
    QTest::newRow("raster") << int(ImageData::Raster) << int(GraphicsItem::RasterItemType);
    QTest::newRow("fill") << int(ImageData::VectorFill) << int(GraphicsItem::PathItemType);
    QTest::newRow("stroke") << int(ImageData::VectorStroke) << int(GraphicsItem::PathItemType);
    QTest::newRow("text") << int(ImageData::Text) << int(GraphicsItem::TextItemType);
}

void TestCanvasGraphicsItem::kindsFollowTheArtwork()
{
    QFETCH(int, kind);
    QFETCH(int, itemType);
    CanvasFixture canvas;
    SymbolPtr symbol;
    if (kind == ImageData::Raster) {
        QImage picture(20, 10, QImage::Format_ARGB32);
        picture.fill(Qt::black);
        symbol = SymbolPtr::create(new RasterImageData(picture), QStringLiteral("r"));
    } else if (kind == ImageData::Text) {
        symbol = SymbolPtr::create(
                new TextImageData(QStringLiteral("Ab"), TextLayout(), ProcessType::Fill),
                QStringLiteral("t"));
    } else {
        symbol = CanvasFixture::rectSymbol(QRectF(0, 0, 10, 5), kind);
    }
    const QTransform placement = QTransform::fromTranslate(7, 3);
    auto data = canvas.place(symbol, placement);
    canvas.rebuild();
    GraphicsItem *item = canvas.itemOf(data.data());
    QVERIFY(item);
    QCOMPARE(item->type(), QGraphicsItem::UserType + 500);
    QCOMPARE(item->itemType(), itemType);
    QCOMPARE(item->sceneTransform(), placement);
    QCOMPARE(item->symbol(), symbol.data());
    QVERIFY(item->flags() & QGraphicsItem::ItemIsSelectable);
    QCOMPARE(item->opacity(), 1.0);
}

void TestCanvasGraphicsItem::disabledLaserSettingFadesAndLocks()
{
    CanvasFixture canvas;
    auto symbol = CanvasFixture::rectSymbol(QRectF(0, 0, 10, 10));
    auto data = canvas.place(symbol);
    symbol->laserParameter()->setEnable(false);
    canvas.rebuild();
    GraphicsItem *item = canvas.itemOf(data.data());
    QVERIFY(!(item->flags() & QGraphicsItem::ItemIsSelectable));
    item->setDrawMode(GraphicsItem::HighLight);
    QCOMPARE(item->opacity(), 0.1);
    item->setItemSelectable(true);
    QVERIFY(!(item->flags() & QGraphicsItem::ItemIsSelectable));
    item->setDrawGuideEnable(true);
    QVERIFY(!item->drawGuide());

    // Re-enabling reaches the very same item: no rebuild is needed.
    symbol->laserParameter()->setEnable(true);
    QCOMPARE(canvas.itemOf(data.data()), item);
    QVERIFY(item->flags() & QGraphicsItem::ItemIsSelectable);
    QCOMPARE(item->opacity(), 1.0);
    item->setDrawMode(GraphicsItem::LowLight);
    QCOMPARE(item->opacity(), 0.2);
    item->setDrawGuideEnable(true);
    QVERIFY(item->drawGuide());
}

void TestCanvasGraphicsItem::groupMembersNeverSelectable()
{
    CanvasFixture canvas;
    auto a = canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 10, 10)));
    auto b = canvas.place(CanvasFixture::rectSymbol(QRectF(20, 0, 10, 10)));
    auto group = GraphicGroup::createGroup(nullptr, {a, b});
    canvas.project.addGraphicData(group);
    canvas.rebuild();
    auto *groupItem = static_cast<GraphicsItemGroup *>(canvas.itemOf(group.data()));
    QCOMPARE(groupItem->itemType(), int(GraphicsItem::GroupItemType));
    QVERIFY(groupItem->flags() & QGraphicsItem::ItemIsSelectable);
    for (GraphicsItem *member : groupItem->groupItems()) {
        member->setItemSelectable(true);
        QVERIFY(!(member->flags() & QGraphicsItem::ItemIsSelectable));
        QVERIFY(!member->acceptHoverEvents());
        QCOMPARE(member->parentItem(), groupItem);
        // A disabled member does not make the group unselectable, but fades on its own.
    }
    a->symbol()->laserParameter()->setEnable(false);
    QVERIFY(!(canvas.itemOf(a.data())->flags() & QGraphicsItem::ItemIsSelectable));
    QCOMPARE(canvas.itemOf(a.data())->opacity(), 0.1);
    QVERIFY(groupItem->flags() & QGraphicsItem::ItemIsSelectable);
}

void TestCanvasGraphicsItem::groupOutlineFollowsGroupAngle()
{
    CanvasFixture canvas;
    auto a = canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 10, 10)));
    auto b = canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 10, 10)),
                          QTransform::fromTranslate(20, 5));
    auto group = GraphicGroup::createGroup(nullptr, {a, b});
    canvas.project.addGraphicData(group);
    canvas.rebuild();
    auto *item = static_cast<GraphicsItemGroup *>(canvas.itemOf(group.data()));
    QCOMPARE(item->boundingRect(), QRectF(0, 0, 30, 15));
    QCOMPARE(item->confrontationBoundingRect(), QRectF(0, 0, 30, 15));

    // Turn the group by 30 degrees about the origin.
    QTransform turn;
    turn.rotate(30);
    group->setSceneTransform(group->sceneTransform() * turn);
    group->addRotateAngle(30);
    canvas.rebuild();
    item = static_cast<GraphicsItemGroup *>(canvas.itemOf(group.data()));
    const QPainterPath guide = item->guidePath();
    // The guide is the upright 30 x 15 extent turned with the group.
    const QPolygonF outline = guide.toFillPolygon();
    QVERIFY(outline.size() >= 4);
    const QLineF top(outline.at(0), outline.at(1));
    QVERIFY(std::abs(top.length() - 30.0) < 1e-9);
    QVERIFY(std::abs(std::fmod(360.0 - top.angle(), 360.0) - 30.0) < 1e-9);
    for (const QPointF &corner : {QPointF(0, 0), QPointF(30, 15)})
        QVERIFY(guide.controlPointRect()
                        .adjusted(-1e-9, -1e-9, 1e-9, 1e-9)
                        .contains(turn.map(corner)));
    QCOMPARE(item->boundingRect(), guide.boundingRect());
}

void TestCanvasGraphicsItem::childItemListHoldsOnlyLeaves()
{
    CanvasFixture canvas;
    auto a = canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 1, 1)));
    auto b = canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 1, 1)));
    auto c = canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 1, 1)));
    auto inner = GraphicGroup::createGroup(nullptr, {b, c});
    auto outer = GraphicGroup::createGroup(nullptr, {a, inner});
    canvas.project.addGraphicData(outer);
    canvas.rebuild();
    auto *item = static_cast<GraphicsItemGroup *>(canvas.itemOf(outer.data()));
    QCOMPARE(item->getChildItemList(false).size(), 2);
    const QList<GraphicsItem *> leaves = item->getChildItemList(true);
    QCOMPARE(leaves.size(), 3);
    QCOMPARE(leaves.at(0)->graphicNode(), a.data());
    QCOMPARE(leaves.at(1)->graphicNode(), b.data());
    QCOMPARE(leaves.at(2)->graphicNode(), c.data());
    for (GraphicsItem *leaf : leaves)
        QVERIFY(leaf->itemType() != GraphicsItem::GroupItemType);
}

void TestCanvasGraphicsItem::straightLineStillHasExtent()
{
    CanvasFixture canvas;
    QPainterPath line;
    line.moveTo(0, 5);
    line.lineTo(10, 5);
    auto symbol = SymbolPtr::create(new VectorStrokeImageData({line}, Qt::black),
                                    QStringLiteral("line"));
    auto data = canvas.place(symbol);
    canvas.rebuild();
    GraphicsItem *item = canvas.itemOf(data.data());
    QCOMPARE(item->boundingRect().height(), 1e-7);
    QCOMPARE(item->boundingRect().width(), 10.0);
    QCOMPARE(item->confrontationBoundingRect().height(), 1e-7);
}

void TestCanvasGraphicsItem::fillAndStrokePens()
{
    CanvasFixture canvas;
    auto fill = canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 5, 5), ImageData::VectorFill));
    auto stroke
            = canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 5, 5), ImageData::VectorStroke));
    canvas.rebuild();
    auto *fillItem = static_cast<GraphicsPathItem *>(canvas.itemOf(fill.data()));
    QCOMPARE(fillItem->pen().color().alpha(), 0);
    QCOMPARE(fillItem->brush().style(), Qt::SolidPattern);
    QVERIFY(std::abs(fillItem->brush().color().alphaF() - 0.8) < 0.01);
    QCOMPARE(fillItem->brush().color().red(), 255);
    auto *strokeItem = static_cast<GraphicsPathItem *>(canvas.itemOf(stroke.data()));
    QVERIFY(strokeItem->pen().isCosmetic());
    QCOMPARE(strokeItem->pen().widthF(), 1.0);
    QCOMPARE(strokeItem->pen().color(), QColor(Qt::blue));
    QCOMPARE(strokeItem->brush().color().alpha(), 0);
}

void TestCanvasGraphicsItem::markerSitsOnCentreWhileSelected_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("viewTurn");
    QTest::addColumn<double>("selectionTurn");
    QTest::addColumn<bool>("both");
    QTest::newRow("one") << 1.0 << 0.0 << 0.0 << false;
    QTest::newRow("both") << 1.0 << 0.0 << 0.0 << true;
    QTest::newRow("zoomed in") << 4.0 << 0.0 << 0.0 << false;
    QTest::newRow("zoomed out") << 0.25 << 0.0 << 0.0 << true;
    QTest::newRow("turned view") << 1.5 << 30.0 << 0.0 << true;
    QTest::newRow("turned selection") << 1.0 << 0.0 << 45.0 << true;
}

// A selected item shows a square of four device pixels on its centre, at any zoom and turn;
// an item that is not selected shows none.
void TestCanvasGraphicsItem::markerSitsOnCentreWhileSelected()
{
    QFETCH(double, zoom);
    QFETCH(double, viewTurn);
    QFETCH(double, selectionTurn);
    QFETCH(bool, both);
    CanvasFixture canvas;
    auto first = canvas.place(CanvasFixture::rectSymbol(QRectF(10, 20, 30, 40)));
    auto second = canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 30, 40)),
                               QTransform::fromTranslate(70, 20));
    canvas.rebuild();
    GraphicsItem *one = canvas.itemOf(first.data());
    GraphicsItem *other = canvas.itemOf(second.data());
    QCOMPARE(one->markerCentre(), QPointF(25, 40));
    canvas.view.setTransform(QTransform().rotate(viewTurn).scale(zoom, zoom));
    canvas.view.centerOn(60, 40);
    canvas.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas.view));

    QList<GraphicsItem *> chosen = {one};
    if (both)
        chosen.append(other);
    canvas.controller->selectItems(chosen);
    if (selectionTurn != 0.0)
        canvas.controller->setSelectedItemRotation(selectionTurn);
    QVERIFY(one->isSelectedByController());
    QCOMPARE(other->isSelectedByController(), both);

    const QColor marker = GraphicsItem::ShapeDrawColor;
    const auto centreOf = [&](GraphicsItem *item) {
        return canvas.view.mapFromScene(item->mapToScene(item->markerCentre()));
    };
    const auto check = [&](GraphicsItem *item, bool marked) {
        const QImage shot = canvas.view.viewport()->grab().toImage();
        const QPoint at = centreOf(item);
        QVERIFY(shot.rect().contains(at));
        QCOMPARE(shot.pixelColor(at) == marker, marked);
        if (!marked)
            return;
        // Four device pixels wide whatever the zoom: a pixel three away is not the marker's.
        for (const QPoint &step : {QPoint(3, 0), QPoint(-3, 0), QPoint(0, 3), QPoint(0, -3)})
            QVERIFY(shot.pixelColor(at + step) != marker);
    };
    check(one, true);
    check(other, both);
    QList<QPointF> expected;
    for (GraphicsItem *item : std::as_const(chosen))
        expected.append(item->mapToScene(item->markerCentre()));
    QCOMPARE(canvas.controller->markerPositions(), expected);

    canvas.controller->removeItems();
    QVERIFY(!one->isSelectedByController());
    QVERIFY(canvas.controller->markerPositions().isEmpty());
    check(one, false);
    check(other, false);
    canvas.controller->selectItems({other});
    check(one, false);
    check(other, true);
}

void TestCanvasGraphicsItem::processOrderComparison()
{
    CanvasFixture canvas;
    auto a = canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 1, 1)));
    auto b = canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 1, 1)));
    auto group = GraphicGroup::createGroup(nullptr, {});
    canvas.rebuild();
    GraphicsItem *first = canvas.itemOf(a.data());
    GraphicsItem *second = canvas.itemOf(b.data());
    GraphicsItemGroup groupItem(group.data(), {});
    QVERIFY(GraphicsItem::compareOreder(first, second));
    QVERIFY(!GraphicsItem::compareOreder(second, first));
    QVERIFY(!GraphicsItem::compareOreder(first, first));
    QVERIFY(GraphicsItem::compareOreder(first, &groupItem));
    QVERIFY(!GraphicsItem::compareOreder(&groupItem, first));
    // An empty group can be neither seen nor hit.
    QVERIFY(groupItem.boundingRect().isEmpty());
}

void TestCanvasGraphicsItem::textItemFollowsTextChanges()
{
    CanvasFixture canvas;
    auto *text = new TextImageData(QStringLiteral("A"), TextLayout(), ProcessType::Fill);
    auto data = canvas.place(SymbolPtr::create(text, QStringLiteral("t")));
    canvas.rebuild();
    GraphicsItem *item = canvas.itemOf(data.data());
    const double narrow = item->boundingRect().width();
    text->setText(QStringLiteral("AAAA"));
    QVERIFY(item->boundingRect().width() > narrow);
    QCOMPARE(item->boundingRect(), text->boundingRect());
}

void TestCanvasGraphicsItem::hoverShowsGuide_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<bool>("guide");
    QTest::newRow("enabled") << true << false << true;
    QTest::newRow("disabled") << false << false << false;
    QTest::newRow("group of a disabled item") << false << true << true;
}

void TestCanvasGraphicsItem::hoverShowsGuide()
{
    QFETCH(bool, enabled);
    QFETCH(bool, grouped);
    QFETCH(bool, guide);
    CanvasFixture canvas;
    auto data = canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 100, 100)),
                             QTransform::fromTranslate(50, 50));
    data->symbol()->laserParameter()->setEnable(enabled);
    GraphicNode *hovered = data.data();
    GraphicGroupPtr group;
    if (grouped) {
        group = GraphicGroup::createGroup(nullptr, {data});
        canvas.project.addGraphicData(group);
        hovered = group.data();
    }
    canvas.rebuild();
    canvas.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas.view));
    GraphicsItem *item = canvas.itemOf(hovered);
    QWidget *viewport = canvas.view.viewport();
    QTest::mouseMove(viewport, canvas.view.mapFromScene(QPointF(100, 100)));
    QTRY_COMPARE(item->drawGuide(), guide);
    QTest::mouseMove(viewport, canvas.view.mapFromScene(QPointF(300, 300)));
    QTRY_VERIFY(!item->drawGuide());
}

QTEST_MAIN(TestCanvasGraphicsItem)
#include "tst_canvasgraphicsitem.moc"

namespace {

// A text of many glyphs, unlike any other of the run: no picture of it is kept yet.
TextImageData *largeText(const QString &tag, const QString &family = QStringLiteral("DejaVu Sans"),
                         ProcessType process = ProcessType::Fill)
{
    TextLayout layout;
    layout.font = QFont(family);
    layout.font.setPixelSize(12);
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("Line %1 of engraved text, quick brown fox").arg(i);
    lines << tag;
    return new TextImageData(lines.join(QLatin1Char('\n')), layout, process);
}

// Pixels of painted more than levels away from reference, and those reference inks.
QPair<int, int> differingAndInked(const QImage &reference, const QImage &painted, int levels = 2)
{
    int inked = 0;
    int differing = 0;
    for (int y = 0; y < reference.height(); ++y) {
        for (int x = 0; x < reference.width(); ++x) {
            const QRgb a = reference.pixel(x, y);
            const QRgb b = painted.pixel(x, y);
            inked += a != qRgb(255, 255, 255);
            differing += std::abs(qRed(a) - qRed(b)) > levels
                         || std::abs(qGreen(a) - qGreen(b)) > levels
                         || std::abs(qBlue(a) - qBlue(b)) > levels;
        }
    }
    return {differing, inked};
}

int inkedPixels(const QImage &image)
{
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            inked += image.pixel(x, y) != qRgb(255, 255, 255);
    }
    return inked;
}

QImage paintText(const TextImageData *text, const QTransform &world)
{
    return paintOnDevice(QSize(260, 140), 1.0, QPoint(), world,
                         [&](QPainter &painter) { drawOutline(painter, text, true); });
}

QImage paintItem(GraphicsItem *item, const QTransform &world)
{
    return paintOnDevice(QSize(260, 140), 1.0, QPoint(), world, itemPainter(item));
}

} // namespace

void TestCanvasGraphicsItem::perspectiveTextsPaintFromPictures_data()
{
    QTest::addColumn<int>("process");
    QTest::addColumn<QTransform>("view");
    const QTransform view = QTransform::fromScale(0.9, 0.9) * QTransform::fromTranslate(3.3, 14.7);
    // Farther away to the right and below, as a camera sees a page.
    const QTransform perspective(1, 0, 0.0009, 0, 1, 0.0005, 0, 0, 1);
    QTest::newRow("fill") << int(ProcessType::Fill) << view * perspective;
    QTest::newRow("fill and outline") << int(ProcessType::FillAndStroke) << view * perspective;
    QTest::newRow("fill, turned") << int(ProcessType::Fill)
                                  << QTransform().rotate(30) * QTransform::fromTranslate(60, 0)
                                             * perspective;
}

void TestCanvasGraphicsItem::perspectiveTextsPaintFromPictures()
{
    // A text seen in perspective is filled away from the window's thread as one seen straight
    // is: the paint asks for pictures, the next shows the pixels the engine gives the outline,
    // and a repaint starts nothing.
    QFETCH(int, process);
    QFETCH(QTransform, view);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    CanvasFixture canvas;
    TextImageData *text = largeText(tag, QStringLiteral("DejaVu Sans"), ProcessType(process));
    const GraphicDataPtr data = canvas.place(SymbolPtr::create(text, QStringLiteral("t")));
    canvas.rebuild();
    GraphicsItem *item = canvas.itemOf(data.data());
    QVERIFY(item);
    TextPictures *pictures = TextPictures::instance();

    const quint64 before = pictures->started();
    paintItem(item, view);
    QVERIFY(pictures->started() > before);
    QTRY_COMPARE(pictures->beingMade(), 0);
    const quint64 made = pictures->started();
    const auto [differing, inked] = differingAndInked(paintText(text, view), paintItem(item, view));
    QVERIFY(inked > 2000);
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 of %2").arg(differing).arg(inked)));
    QCOMPARE(pictures->started(), made);
}

void TestCanvasGraphicsItem::outlinesPaintFromPictures_data()
{
    QTest::addColumn<QString>("words"); // empty: the many lines of largeText()
    QTest::addColumn<int>("process");
    QTest::addColumn<QTransform>("view");
    const QTransform view = QTransform::fromScale(0.9, 0.9) * QTransform::fromTranslate(3.3, 14.7);
    const QTransform close
            = QTransform::fromScale(6.5, 6.5) * QTransform::fromTranslate(-4.6, 80.2);
    QTest::newRow("many glyphs") << QString() << int(ProcessType::Stroke) << view;
    QTest::newRow("a few glyphs, close")
            << QStringLiteral("Cut") << int(ProcessType::Stroke) << close;
    QTest::newRow("a few glyphs filled too, close, turned")
            << QStringLiteral("Cut") << int(ProcessType::FillAndStroke)
            << QTransform().rotate(12) * close;
}

void TestCanvasGraphicsItem::outlinesPaintFromPictures()
{
    // An outline is stroked away from the window's thread, however few its glyphs: the paint
    // that asks for its pictures shows none of it, the next the pixels of the stroke, and a
    // repaint starts nothing.
    QFETCH(QString, words);
    QFETCH(int, process);
    QFETCH(QTransform, view);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    CanvasFixture canvas;
    TextImageData *text = largeText(tag, QStringLiteral("DejaVu Sans"), ProcessType(process));
    if (!words.isEmpty())
        text->setText(words + QLatin1Char(' ') + tag.left(1));
    const GraphicDataPtr data = canvas.place(SymbolPtr::create(text, QStringLiteral("t")));
    canvas.rebuild();
    GraphicsItem *item = canvas.itemOf(data.data());
    QVERIFY(item);
    TextPictures *pictures = TextPictures::instance();

    const quint64 before = pictures->started();
    QCOMPARE(inkedPixels(paintItem(item, view)), 0);
    QVERIFY(pictures->started() > before);
    QTRY_COMPARE(pictures->beingMade(), 0);
    const quint64 made = pictures->started();
    const auto [differing, inked]
            = differingAndInked(paintText(text, view), paintItem(item, view), StrokedLevels);
    QVERIFY(inked > 1000);
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 of %2").arg(differing).arg(inked)));
    QCOMPARE(pictures->started(), made);
}

void TestCanvasGraphicsItem::textPicturesSharedAndKept_data()
{
    QTest::addColumn<int>(
            "second"); // 0: the same text placed again, 1: an equal text, 2: another font
    QTest::addColumn<QTransform>("placement");
    QTest::newRow("same text placed again, whole pixels away")
            << 0 << QTransform::fromTranslate(50, 20);
    QTest::newRow("equal text of its own") << 1 << QTransform::fromTranslate(-30, 70);
    QTest::newRow("same words in another font") << 2 << QTransform::fromTranslate(50, 20);
}

void TestCanvasGraphicsItem::textPicturesSharedAndKept()
{
    // Placements of one text at one zoom share its pictures, and a repaint, at this zoom or
    // back at one shown before, starts no new picture.
    QFETCH(int, second);
    QFETCH(QTransform, placement);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    CanvasFixture canvas;
    TextImageData *text = largeText(tag);
    const SymbolPtr symbol = SymbolPtr::create(text, QStringLiteral("t"));
    const GraphicDataPtr a = canvas.place(symbol);
    const SymbolPtr otherSymbol
            = second == 0 ? symbol
                          : SymbolPtr::create(
                                  largeText(tag, second == 1 ? QStringLiteral("DejaVu Sans")
                                                             : QStringLiteral("DejaVu Serif")),
                                  QStringLiteral("u"));
    const GraphicDataPtr b = canvas.place(otherSymbol, placement);
    canvas.rebuild();
    GraphicsItem *first = canvas.itemOf(a.data());
    GraphicsItem *other = canvas.itemOf(b.data());
    QVERIFY(first && other);
    TextPictures *pictures = TextPictures::instance();
    const QTransform view = QTransform::fromScale(0.9, 0.9) * QTransform::fromTranslate(3.3, 14.7);
    const QTransform zoomed = QTransform::fromScale(1.7, 1.7) * QTransform::fromTranslate(-8, 2);

    const quint64 before = pictures->started();
    paintItem(first, view);
    const quint64 ofFirst = pictures->started() - before;
    QVERIFY(ofFirst > 0);
    paintItem(other, placement.inverted() * view);
    QCOMPARE(pictures->started() - before, second == 2 ? 2 * ofFirst : ofFirst);
    QTRY_COMPARE(pictures->beingMade(), 0);
    const quint64 made = pictures->started();

    // Kept: both placements find their pictures, also when the zoom comes back to this one.
    const auto [differing, inked]
            = differingAndInked(paintText(text, view), paintItem(first, view));
    QVERIFY(inked > 2000);
    QCOMPARE(differing, 0);
    paintItem(other, placement.inverted() * view);
    QCOMPARE(pictures->started(), made);
    paintItem(first, zoomed);
    QVERIFY(pictures->started() > made);
    QTRY_COMPARE(pictures->beingMade(), 0);
    const quint64 afterZoom = pictures->started();
    paintItem(first, view);
    paintItem(other, placement.inverted() * view);
    paintItem(first, zoomed);
    QCOMPARE(pictures->started(), afterZoom);
}

void TestCanvasGraphicsItem::manyPlacementsShareTiles()
{
    // A text placed many times, each placement a little apart from a whole pixel, has its tiles
    // made for a few fractions of a pixel, not once for every placement; each placement shows
    // its text, and a repaint starts nothing.
    const QString tag = QStringLiteral("placed many times");
    CanvasFixture canvas;
    TextImageData *text = largeText(tag);
    const SymbolPtr symbol = SymbolPtr::create(text, QStringLiteral("t"));
    const int count = 3 * TextPictures::ManyPlacements;
    QList<GraphicDataPtr> placements;
    QList<QTransform> shown;
    for (int i = 0; i < count; ++i) {
        placements.append(canvas.place(symbol, QTransform::fromTranslate(i * 300, 0)));
        // Origins 0.42 to 0.58 of a pixel past a whole one on the device, each its own.
        shown.append(QTransform::fromTranslate(3.42 + i * 0.16 / count, 14));
    }
    canvas.rebuild();
    QList<GraphicsItem *> items;
    for (const GraphicDataPtr &placement : std::as_const(placements))
        items.append(canvas.itemOf(placement.data()));
    QVERIFY(!items.contains(nullptr));
    TextPictures *pictures = TextPictures::instance();

    const quint64 before = pictures->started();
    paintItem(items.first(), shown.first());
    const quint64 ofOne = pictures->started() - before;
    QVERIFY(ofOne > 0);
    for (int i = 1; i < count; ++i)
        paintItem(items.at(i), shown.at(i));
    QVERIFY2(pictures->started() - before <= (TextPictures::ManyPlacements + 1) * ofOne,
             qPrintable(QStringLiteral("%1 tiles for %2 placements of %3 tiles")
                                .arg(pictures->started() - before)
                                .arg(count)
                                .arg(ofOne)));
    QTRY_COMPARE(pictures->beingMade(), 0);

    const quint64 made = pictures->started();
    for (int i = 0; i < count; ++i) {
        const int inkedThere = inkedPixels(paintText(text, shown.at(i)));
        QVERIFY(inkedThere > 2000);
        paintItem(items.at(i), shown.at(i));
        QTRY_COMPARE(pictures->beingMade(), 0);
        // Placed within an eighth of a pixel: edge pixels differ, their count does not much.
        const int inked = inkedPixels(paintItem(items.at(i), shown.at(i)));
        QVERIFY2(std::abs(inked - inkedThere) < inkedThere / 20,
                 qPrintable(QStringLiteral("%1: %2 of %3").arg(i).arg(inked).arg(inkedThere)));
    }
    const quint64 settled = pictures->started();
    QVERIFY(settled - made <= quint64(TextPictures::ManyPlacements) * ofOne);
    for (int i = 0; i < count; ++i)
        paintItem(items.at(i), shown.at(i));
    QCOMPARE(pictures->started(), settled);
}

void TestCanvasGraphicsItem::textPictureFollowsZoomAndText_data()
{
    QTest::addColumn<QTransform>("after"); // the view after the first pictures are made
    QTest::addColumn<int>("change");       // 0: none, 1: other words, 2: engraved as outline too
    const QTransform view = QTransform::fromScale(0.9, 0.9) * QTransform::fromTranslate(3.3, 14.7);
    QTest::newRow("zoomed in") << QTransform::fromScale(2.5, 2.5)
                                          * QTransform::fromTranslate(-40, -10)
                               << 0;
    QTest::newRow("zoomed out") << QTransform::fromScale(0.4, 0.4)
                                           * QTransform::fromTranslate(7.2, 3.1)
                                << 0;
    QTest::newRow("zoomed in past a tile")
            << QTransform::fromScale(30, 30) * QTransform::fromTranslate(-2500, -300) << 0;
    QTest::newRow("turned") << QTransform().rotate(30) * QTransform::fromTranslate(60, 0) << 0;
    QTest::newRow("moved by part of a pixel") << view * QTransform::fromTranslate(0.4, -0.3) << 0;
    QTest::newRow("other words") << view << 1;
    QTest::newRow("outlined too") << view << 2;
}

void TestCanvasGraphicsItem::textPictureFollowsZoomAndText()
{
    // After a change of zoom or text, the paint shows the pictures it had until the new ones
    // are made, and then the pixels the engine gives the outline.
    QFETCH(QTransform, after);
    QFETCH(int, change);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    CanvasFixture canvas;
    TextImageData *text = largeText(tag);
    const GraphicDataPtr data = canvas.place(SymbolPtr::create(text, QStringLiteral("t")));
    canvas.rebuild();
    GraphicsItem *item = canvas.itemOf(data.data());
    QVERIFY(item);
    TextPictures *pictures = TextPictures::instance();
    const QTransform view = QTransform::fromScale(0.9, 0.9) * QTransform::fromTranslate(3.3, 14.7);
    paintItem(item, view);
    QTRY_COMPARE(pictures->beingMade(), 0);
    QVERIFY(differingAndInked(paintText(text, view), paintItem(item, view)).first == 0);

    if (change == 1)
        text->setText(text->text().mid(40) + QStringLiteral("\nother words"));
    else if (change == 2)
        text->setProcessType(ProcessType::FillAndStroke);
    const quint64 before = pictures->started();
    const QImage meanwhile = paintItem(item, after);
    QVERIFY(pictures->started() > before);
    // Never blank while the new pictures are made.
    QVERIFY(inkedPixels(meanwhile) > 500);
    QTRY_COMPARE(pictures->beingMade(), 0);
    const auto [differing, inked]
            = differingAndInked(paintText(text, after), paintItem(item, after));
    QVERIFY(inked > 500);
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 of %2").arg(differing).arg(inked)));
}

void TestCanvasGraphicsItem::textGoesWhileItsPicturesAreMade_data()
{
    QTest::addColumn<bool>("changedFirst"); // the text changed before the item went
    QTest::addColumn<bool>("otherStays");   // another placement of the text stays
    QTest::newRow("item goes") << false << false;
    QTest::newRow("text changed, then its item goes") << true << false;
    QTest::newRow("one of two placements goes") << false << true;
}

void TestCanvasGraphicsItem::textGoesWhileItsPicturesAreMade()
{
    // An item, or its text, may go while its pictures are made: what nobody waits for any more
    // is dropped, and the placements that stay get theirs.
    QFETCH(bool, changedFirst);
    QFETCH(bool, otherStays);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    auto canvas = std::make_unique<CanvasFixture>();
    TextImageData *text = largeText(tag);
    const SymbolPtr symbol = SymbolPtr::create(text, QStringLiteral("t"));
    const GraphicDataPtr data = canvas->place(symbol);
    const GraphicDataPtr stays
            = otherStays ? canvas->place(symbol, QTransform::fromTranslate(0, 300)) : nullptr;
    canvas->rebuild();
    GraphicsItem *item = canvas->itemOf(data.data());
    QVERIFY(item);
    TextPictures *pictures = TextPictures::instance();
    QTRY_COMPARE(pictures->beingMade(), 0);
    const qsizetype keptBefore = pictures->keptBytes();
    const QTransform view = QTransform::fromScale(3, 3) * QTransform::fromTranslate(-20, -5);
    paintItem(item, view);
    QVERIFY(pictures->beingMade() > 0);
    GraphicsItem *other = stays ? canvas->itemOf(stays.data()) : nullptr;
    if (other)
        paintItem(other, QTransform::fromTranslate(0, -10) * view);
    if (changedFirst)
        text->setText(tag + QStringLiteral(" changed"));
    delete item;
    QTRY_COMPARE(pictures->beingMade(), 0);
    if (!other) {
        // Nothing wanted them: none of their pixels stay.
        QCOMPARE(pictures->keptBytes(), keptBefore);
        canvas.reset();
        return;
    }
    QVERIFY(pictures->keptBytes() > keptBefore);
    const QTransform otherView = QTransform::fromTranslate(0, -10) * view;
    const auto [differing, inked]
            = differingAndInked(paintText(text, otherView), paintItem(other, otherView));
    QVERIFY(inked > 500);
    QCOMPARE(differing, 0);
    canvas.reset();
}

void TestCanvasGraphicsItem::tilesRepaintOnlyTheirSquares_data()
{
    QTest::addColumn<bool>("zoomedFirst"); // the tiles of another zoom stand in meanwhile
    QTest::newRow("first pictures") << false;
    QTest::newRow("after a zoom") << true;
}

// In a view that repaints all it shows on any change of an item, as the canvas does, a tile that
// comes in repaints only the pixels of its square, not the view; and once all are in, the view
// shows what a whole paint gives, with nothing left of what stood in for them.
void TestCanvasGraphicsItem::tilesRepaintOnlyTheirSquares()
{
    QFETCH(bool, zoomedFirst);
    const QString tag = QStringLiteral("repainted squares ") + QTest::currentDataTag();
    CanvasFixture canvas;
    canvas.view.setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    canvas.view.setSceneRect(-2000, -2000, 6000, 6000);
    canvas.view.resize(1400, 1000);
    TextImageData *text = largeText(tag);
    const SymbolPtr symbol = SymbolPtr::create(text, QStringLiteral("t"));
    showActive(canvas.view);
    TextPictures *pictures = TextPictures::instance();

    struct Paints : QObject
    {
        QList<QRect> rects;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                rects.append(static_cast<QPaintEvent *>(event)->rect());
            return false;
        }
    } paints;
    canvas.view.viewport()->installEventFilter(&paints);
    const auto showAt = [&](double zoom) {
        canvas.view.setTransform(QTransform::fromScale(zoom, zoom));
        canvas.view.centerOn(text->boundingRect().center());
    };
    const auto placeText = [&] {
        canvas.place(symbol);
        canvas.rebuild();
    };
    if (zoomedFirst) {
        showAt(1.3);
        placeText();
        QTRY_VERIFY(!paints.rects.isEmpty());
        QTRY_COMPARE(pictures->beingMade(), 0);
    }
    const quint64 before = pictures->started();
    paints.rects.clear();
    showAt(2.5);
    if (!zoomedFirst)
        placeText();
    QTRY_VERIFY(!paints.rects.isEmpty());
    QVERIFY(pictures->started() > before + 1);
    const QRect whole = canvas.view.viewport()->rect();
    QCOMPARE(paints.rects.first(), whole);
    QTRY_COMPARE(pictures->beingMade(), 0);
    QTest::qWait(0);
    QCoreApplication::processEvents();

    // The text's box on the view, with the tiles' margin.
    const QRect textArea
            = canvas.view.mapFromScene(text->boundingRect()).boundingRect().adjusted(-4, -4, 4, 4);
    QVERIFY(whole.contains(textArea) && textArea != whole);
    const QList<QRect> later = paints.rects.mid(1);
    QVERIFY(!later.isEmpty());
    for (qsizetype i = 0; i < later.size(); ++i) {
        // The last repaint takes the stand-ins away from the whole item.
        if (zoomedFirst && i == later.size() - 1)
            continue;
        QVERIFY2(textArea.contains(later.at(i)),
                 qPrintable(QStringLiteral("repaint %1: %2,%3 %4x%5")
                                    .arg(i)
                                    .arg(later.at(i).x())
                                    .arg(later.at(i).y())
                                    .arg(later.at(i).width())
                                    .arg(later.at(i).height())));
        QVERIFY(later.at(i).width() <= TextPictures::TileSide + 4
                || later.at(i).height() <= TextPictures::TileSide + 4);
    }

    // What the window shows is what a whole paint now gives.
    const QImage shown = canvas.view.screen()
                                 ->grabWindow(canvas.view.winId())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
    const QImage painted
            = canvas.view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), painted.size());
    QCOMPARE(differingAndInked(painted, shown).first, 0);
    QVERIFY(differingAndInked(painted, shown).second > 2000);
}
