/*
 * Exercises vector artwork, filled or stroked, from its plain accessors through its outline and
 * placed bounds to the thumbnails it paints. The helpers at the top build paths and artwork,
 * measure distances to a line, and paint a straightforward reference thumbnail to compare against.
 * Most tests are table driven: a data function fills rows with inputs and expected values, and the
 * test of the same name fetches them by column name. The thumbnail tests share one geometry, with
 * the larger side of the bounds spanning 128 pixels per unit of size and a margin of one pixel all
 * round. The later tests use outlines with far more points than pixels, checking both how they are
 * thinned out and that the resulting picture still matches.
 */
#include <document/vectorimagedata.h>

#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

QPainterPath rectPath(const QRectF &rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

// With equal end points this has no extent in either direction, which is how the tests make
// artwork that is a single point.
QPainterPath linePath(const QPointF &from, const QPointF &to)
{
    QPainterPath path(from);
    path.lineTo(to);
    return path;
}

// Picks the concrete class behind the common base. Only VectorFill gives filled artwork; whatever
// other type is passed gives stroked artwork, so a new kind of artwork needs its own branch here.
std::unique_ptr<VectorImageData> makeArtwork(int type, const QList<QPainterPath> &paths,
                                             const QColor &color = Qt::red)
{
    if (type == ImageData::VectorFill)
        return std::make_unique<VectorFillImageData>(paths, color);
    return std::make_unique<VectorStrokeImageData>(paths, color);
}

// Projects p on the line through a and b, clamps the projection to the segment, and measures from
// there. For a = (0, 0), b = (10, 0) and p = (13, 4), t is 1.3 clamped to 1, so the distance is 5
// from b and not 4 from the endless line.
double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    // A segment of no length would divide by zero; t = 0 then measures the distance to a itself.
    const double t
            = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    const QPointF d = p - (a + t * ab);
    return std::sqrt(QPointF::dotProduct(d, d));
}

// An open outline through the points, in order.
QPainterPath polyline(const QList<QPointF> &points)
{
    // The list must hold at least one point, since first() may not be called on an empty list.
    QPainterPath path(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points.at(i));
    return path;
}

// The thumbnail of a large artwork as drawing every line of it paints it: its paths at the
// detail of the thumbnail's pixels, each line drawn or each outline filled, onto unpremultiplied
// pixels.
QImage everyLineDrawn(const VectorImageData &artwork)
{
    const QRectF bounds = artwork.boundingRect();
    const double scale = 128 / std::max(bounds.width(), bounds.height());
    // The extra two pixels are the margin, one on each side. Bounds of 10 x 5 give a scale of 12.8
    // and an image of 130 x 66.
    QImage image(int(bounds.width() * scale + 2), int(bounds.height() * scale + 2),
                 QImage::Format_ARGB32);
    image.fill(QColor(255, 255, 255, 0));
    QTransform transform;
    // The translation is set before the scale but applies to points after it, so it is in pixels.
    // With bounds starting at x = 5 and a scale of 12.8, x = 5 goes to 64 + 1 - 64 = 1, just
    // inside the margin.
    transform.translate(1 - bounds.x() * scale, 1 - bounds.y() * scale);
    transform.scale(scale, scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // drawPath() both fills and strokes, so the half that the style doesn't use gets a transparent
    // brush or pen.
    if (artwork.style() == VectorImageData::StrokeStyle) {
        painter.setPen(QPen(artwork.color(), 1.0, Qt::SolidLine));
        painter.setBrush(QBrush(Qt::transparent, Qt::SolidPattern));
    } else {
        painter.setBrush(QBrush(artwork.color(), Qt::SolidPattern));
        painter.setPen(QColor(Qt::transparent));
    }
    // Only the scale is passed, because moving the picture doesn't change how much detail its
    // pixels can show. The paths come back in artwork coordinates and still need the full
    // transform.
    const QList<QPainterPath> paths = VectorImageData::atDeviceDetail(
            artwork.painterPaths(), QTransform::fromScale(scale, scale));
    // The paths are mapped, rather than the transform being set on the painter, so the pen stays
    // one pixel wide whatever the scale.
    for (const QPainterPath &path : paths)
        painter.drawPath(transform.map(path));
    return image;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data runs first and fills
// the table for its namesake, which is then called once for each row. The two must agree on column
// names and types, or QFETCH fails at run time.
class tst_VectorImageData : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void shapePath_data();
    void shapePath();
    void boundsUnderPlacement_data();
    void boundsUnderPlacement();
    void unitedPath_data();
    void unitedPath();
    void emptyPathList();
    void thumbnailSize_data();
    void thumbnailSize();
    void thumbnailContent_data();
    void thumbnailContent();
    void thumbnailOfPointArtwork();
    void thumbnailOfLargeArtwork_data();
    void thumbnailOfLargeArtwork();
    void deviceDetailStaysWithinAQuarterPixel_data();
    void deviceDetailStaysWithinAQuarterPixel();
    void thumbnailOfOverdrawnArtwork_data();
    void thumbnailOfOverdrawnArtwork();
};

void tst_VectorImageData::kinds_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("style");

    QTest::newRow("fill") << int(ImageData::VectorFill) << 0;
    QTest::newRow("stroke") << int(ImageData::VectorStroke) << 1;
}

// Checks that the constructor arguments come back unchanged and that type and style agree: 0 is
// the style of a fill, 1 that of a stroke. The bounds must span both paths, from the rectangle's
// corner at (0, 0) to the line's end at (30, 25).
void tst_VectorImageData::kinds()
{
    QFETCH(int, type);
    QFETCH(int, style);

    const QList<QPainterPath> paths{rectPath(QRectF(0, 0, 10, 5)),
                                    linePath(QPointF(20, 20), QPointF(30, 25))};
    const auto artwork = makeArtwork(type, paths, QColor(10, 20, 30));
    QCOMPARE(artwork->type(), type);
    QCOMPARE(artwork->style(), style);
    QCOMPARE(artwork->color(), QColor(10, 20, 30));
    QCOMPARE(artwork->painterPaths(), paths);
    QCOMPARE(artwork->boundingRect(), QRectF(0, 0, 30, 25));
}

void tst_VectorImageData::shapePath_data()
{
    QTest::addColumn<QPainterPath>("path");
    QTest::addColumn<bool>("outlined");

    QTest::newRow("large-square-outlined") << rectPath(QRectF(0, 0, 10, 10)) << true;
    QTest::newRow("open-line-outlined") << linePath(QPointF(0, 0), QPointF(5, 0)) << true;
    QTest::newRow("wide-but-flat-outlined") << linePath(QPointF(0, 0), QPointF(0.02, 0)) << true;
    QTest::newRow("tiny-keeps-union") << rectPath(QRectF(1, 1, 0.005, 0.005)) << false;
    QTest::newRow("point-keeps-union") << linePath(QPointF(2, 2), QPointF(2, 2)) << false;
}

// Tiny artwork must return its united path untouched. Larger artwork must return a different path,
// not empty, whose left and right sides stay within a millionth of the original's.
void tst_VectorImageData::shapePath()
{
    QFETCH(QPainterPath, path);
    QFETCH(bool, outlined);

    const VectorStrokeImageData artwork({path}, Qt::black);
    QPainterPath united;
    united.addPath(path);
    QCOMPARE(artwork.boundingRect(), united.boundingRect());
    if (!outlined) {
        QCOMPARE(artwork.shapePath(), united);
        return;
    }
    // The hairline outline follows every segment, so its bounds stay those of the artwork
    // and an open line gets an area that selection can hit.
    const QRectF outline = artwork.shapePath().boundingRect();
    QVERIFY(qAbs(outline.left() - path.boundingRect().left()) < 1e-6);
    QVERIFY(qAbs(outline.right() - path.boundingRect().right()) < 1e-6);
    QVERIFY(artwork.shapePath() != path);
    QVERIFY(!artwork.shapePath().isEmpty());
}

// The placements cover what could upset bounds taken from the paths: a mirrored axis, where y
// becomes 7 - 3y and top and bottom change places, a turn after an uneven scale, and a shear that
// mixes x and y.
void tst_VectorImageData::boundsUnderPlacement_data()
{
    QTest::addColumn<QTransform>("placement");

    QTest::newRow("none") << QTransform();
    QTest::newRow("moved-and-scaled") << QTransform(2, 0, 0, -3, 40, 7);
    QTest::newRow("turned") << QTransform().rotate(30).scale(1.5, 0.5);
    QTest::newRow("sheared") << QTransform(1, 0.4, 0.2, 1, -5, 3);
}

// Placed bounds come from the paths without the outline being made, and are the outline's
// bounds but for its hairline width, curves and open lines included.
void tst_VectorImageData::boundsUnderPlacement()
{
    QFETCH(QTransform, placement);

    // The control points lie at y = 20 and y = -20, but the curve itself stays within about 5.8 of
    // zero. Bounds taken from the control points would therefore be far too large and fail the
    // comparison.
    QPainterPath curve;
    curve.moveTo(0, 0);
    curve.cubicTo(10, 20, 30, -20, 40, 0);
    const VectorStrokeImageData artwork(
            {curve, linePath(QPointF(5, -8), QPointF(25, -8)), rectPath(QRectF(12, 3, 6, 4))},
            Qt::black);
    const QRectF fromPaths = artwork.boundsUnder(placement);
    const QRectF fromOutline = placement.map(artwork.shapePath()).boundingRect();
    // The margin of a thousandth absorbs the width of the hairline outline, which the bounds made
    // from the paths don't include.
    const auto near = [](double a, double b) {
        return std::abs(a - b) < 1e-3;
    };
    QVERIFY2(near(fromPaths.left(), fromOutline.left()) && near(fromPaths.top(), fromOutline.top())
                     && near(fromPaths.right(), fromOutline.right())
                     && near(fromPaths.bottom(), fromOutline.bottom()),
             qPrintable(QStringLiteral("%1 %2 %3 %4 / %5 %6 %7 %8")
                                .arg(fromPaths.left())
                                .arg(fromPaths.top())
                                .arg(fromPaths.right())
                                .arg(fromPaths.bottom())
                                .arg(fromOutline.left())
                                .arg(fromOutline.top())
                                .arg(fromOutline.right())
                                .arg(fromOutline.bottom())));
}

// Two squares of the same turn overlapping in one path: the overlap is inside under the winding
// rule and outside under the odd-even rule.
QPainterPath overlappingSquares(Qt::FillRule rule)
{
    // The overlap runs from 5 to 10 in both directions. Both squares turn the same way, so their
    // windings add up to two there: not zero, hence inside for winding, but even, hence outside
    // for odd-even.
    QPainterPath path;
    path.addRect(QRectF(0, 0, 10, 10));
    path.addRect(QRectF(5, 5, 10, 10));
    path.setFillRule(rule);
    return path;
}

void tst_VectorImageData::unitedPath_data()
{
    QTest::addColumn<QList<QPainterPath>>("paths");
    QTest::addColumn<int>("rule");
    QTest::addColumn<bool>("unionHoldsOverlap");
    QTest::addColumn<bool>("overlapFilled");

    QTest::newRow("one-winding-path") << QList<QPainterPath>{overlappingSquares(Qt::WindingFill)}
                                      << int(Qt::WindingFill) << true << true;
    QTest::newRow("one-odd-even-path") << QList<QPainterPath>{overlappingSquares(Qt::OddEvenFill)}
                                       << int(Qt::OddEvenFill) << false << false;
    // The two answers differ in this row. The union of several paths is odd-even and leaves the
    // overlap out, but the thumbnail fills the first path by itself under its winding rule, so the
    // overlap is painted.
    QTest::newRow("two-paths-joined") << QList<QPainterPath>{overlappingSquares(Qt::WindingFill),
                                                             rectPath(QRectF(20, 0, 5, 5))}
                                      << int(Qt::OddEvenFill) << false << true;
}

// A single path is its own union, held once and filled under its own rule; several are joined
// under the odd-even rule. Thumbnails fill each path under its own rule either way.
void tst_VectorImageData::unitedPath()
{
    QFETCH(QList<QPainterPath>, paths);
    QFETCH(int, rule);
    QFETCH(bool, unionHoldsOverlap);
    QFETCH(bool, overlapFilled);

    const VectorFillImageData artwork(paths, QColor(200, 0, 0));
    const QPainterPath united = artwork.unitedPath();
    QCOMPARE(int(united.fillRule()), rule);
    QPainterPath joined;
    // Rebuilds the expected union by appending the paths in order. Its fill rule is left at the
    // default and isn't compared; only elements and bounds are.
    for (const QPainterPath &path : paths)
        joined.addPath(path);
    // The union must be a plain concatenation, element by element, and not a merged shape with the
    // overlaps cut away. The counts are compared first because the loop reads both paths by the
    // same index.
    QCOMPARE(united.elementCount(), joined.elementCount());
    for (int i = 0; i < united.elementCount(); ++i)
        QCOMPARE(QPointF(united.elementAt(i)), QPointF(joined.elementAt(i)));
    QCOMPARE(artwork.boundingRect(), joined.boundingRect());
    QCOMPARE(united.contains(QPointF(7.5, 7.5)), unionHoldsOverlap);

    // The middle of the squares' overlap, (7.5, 7.5), on the thumbnail: the larger side spans
    // 128 pixels after a one-pixel margin.
    const QImage thumbnail = artwork.createThumbnail(1);
    const QRectF bounds = artwork.boundingRect();
    const double scale = 128 / std::max(bounds.width(), bounds.height());
    // For the lone pair of squares the scale is 128 / 15, so 7.5 lands on pixel 1 + 64 = 65. With
    // the third square the bounds are 25 wide, the scale is 5.12, and the pixel is 39.
    const QPoint middle(int(1 + (7.5 - bounds.x()) * scale), int(1 + (7.5 - bounds.y()) * scale));
    QCOMPARE(qAlpha(thumbnail.pixel(middle)) > 100, overlapFilled);
}

// Artwork without paths has bounds of no size, so there is no larger side to scale by. It must
// still give an empty shape and a thumbnail that isn't null.
void tst_VectorImageData::emptyPathList()
{
    const VectorFillImageData artwork({}, Qt::black);
    QVERIFY(artwork.shapePath().isEmpty());
    QCOMPARE(artwork.boundingRect(), QRectF(0, 0, 0, 0));
    QVERIFY(!artwork.createThumbnail(1).isNull());
}

// The larger side is 128 pixels times the size, plus two for the margin, and the other side
// follows in proportion: 10 x 5 at size two is 256 + 2 by 128 + 2. Sizes below one count as one,
// and an offset of the rectangle must not change the result.
void tst_VectorImageData::thumbnailSize_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<int>("size");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("wide") << QRectF(0, 0, 10, 5) << 1 << QSize(130, 66);
    QTest::newRow("wide-offset") << QRectF(-3, 7, 10, 5) << 1 << QSize(130, 66);
    QTest::newRow("size-zero-as-one") << QRectF(0, 0, 10, 5) << 0 << QSize(130, 66);
    QTest::newRow("size-negative-as-one") << QRectF(0, 0, 10, 5) << -4 << QSize(130, 66);
    QTest::newRow("size-two") << QRectF(0, 0, 10, 5) << 2 << QSize(258, 130);
    QTest::newRow("tall") << QRectF(0, 0, 5, 10) << 1 << QSize(66, 130);
    QTest::newRow("square") << QRectF(0, 0, 4, 4) << 1 << QSize(130, 130);
}

void tst_VectorImageData::thumbnailSize()
{
    QFETCH(QRectF, rect);
    QFETCH(int, size);
    QFETCH(QSize, expected);

    const VectorFillImageData artwork({rectPath(rect)}, Qt::blue);
    const QImage thumbnail = artwork.createThumbnail(size);
    QCOMPARE(thumbnail.size(), expected);
    QCOMPARE(thumbnail.format(), QImage::Format_ARGB32);
}

void tst_VectorImageData::thumbnailContent_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QPoint>("painted");
    QTest::addColumn<QPoint>("blank");

    // A 10 x 10 square scaled by 12.8 lands on pixels 1 to 129.
    QTest::newRow("fill-paints-inside")
            << int(ImageData::VectorFill) << QPoint(65, 65) << QPoint(0, 0);
    // The top edge lies at y = 1, so a line one pixel wide covers half of row 0 and half of row 1.
    // The middle of the square must stay blank, as strokes aren't filled.
    QTest::newRow("stroke-paints-edge")
            << int(ImageData::VectorStroke) << QPoint(65, 1) << QPoint(65, 65);
}

// The square starts at (5, 5), so the offset of the bounds has to be taken off before scaling, or
// the sampled pixels would miss it.
void tst_VectorImageData::thumbnailContent()
{
    QFETCH(int, type);
    QFETCH(QPoint, painted);
    QFETCH(QPoint, blank);

    const auto artwork = makeArtwork(type, {rectPath(QRectF(5, 5, 10, 10))}, QColor(200, 0, 0));
    const QImage thumbnail = artwork->createThumbnail(1);
    QCOMPARE(thumbnail.size(), QSize(130, 130));
    const QRgb hit = thumbnail.pixel(painted);
    // An antialiased edge covers only about half of its pixel, an alpha near 128, so the threshold
    // is 100 rather than full opacity.
    QVERIFY2(qAlpha(hit) > 100, qPrintable(QString::number(qAlpha(hit))));
    QVERIFY(qRed(hit) > qGreen(hit));
    QCOMPARE(qAlpha(thumbnail.pixel(blank)), 0);
}

// A point can't be stretched to 128 pixels, since its larger side is zero. The thumbnail must then
// stay a few pixels in size, with its corner transparent.
void tst_VectorImageData::thumbnailOfPointArtwork()
{
    const VectorStrokeImageData artwork({linePath(QPointF(3, 3), QPointF(3, 3))}, Qt::black);
    const QImage thumbnail = artwork.createThumbnail(1);
    QVERIFY(!thumbnail.isNull());
    QVERIFY(thumbnail.width() <= 4 && thumbnail.height() <= 4);
    QCOMPARE(qAlpha(thumbnail.pixel(0, 0)), 0);
}

void tst_VectorImageData::thumbnailOfLargeArtwork_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("stroke") << int(ImageData::VectorStroke);
    QTest::newRow("fill") << int(ImageData::VectorFill);
}

void tst_VectorImageData::thumbnailOfLargeArtwork()
{
    // 40 x 40 rings of 60 points, far more points than the thumbnail has pixels, so it is drawn
    // at the detail of its pixels: every ring must still show where it is and nowhere else.
    QFETCH(int, type);
    QList<QPainterPath> rings;
    for (int row = 0; row < 40; ++row) {
        for (int column = 0; column < 40; ++column) {
            if ((row + column) % 3 == 0)
                continue; // gaps that must stay blank
            QPainterPath ring;
            for (int i = 0; i < 60; ++i) {
                const double angle = i * 2 * M_PI / 60;
                const QPointF p(10 * column + 5 + 3 * std::cos(angle),
                                10 * row + 5 + 3 * std::sin(angle));
                if (i == 0)
                    ring.moveTo(p);
                else
                    ring.lineTo(p);
            }
            ring.closeSubpath();
            rings.append(ring);
        }
    }
    const auto artwork = makeArtwork(type, rings, QColor(200, 0, 0));
    // Of the 1,600 places 534 are gaps, which leaves 1,066 rings of at least 60 elements, or
    // 63,960 and more. This makes sure that the artwork is as large as the test means it to be.
    QVERIFY(artwork->unitedPath().elementCount() > 60000);
    const QImage thumbnail = artwork->createThumbnail(1);
    // Bounds 2..398 scaled by 128 / 396 and moved by one pixel.
    const double scale = 128.0 / 396.0;
    // Maps artwork coordinates to the pixel that holds them. The ring centre at x = 15 gives 1 +
    // 13 * 0.323 = 5.2, so pixel 5.
    const auto pixelOf = [&](double x, double y) {
        return QPoint(int(1 + (x - 2) * scale), int(1 + (y - 2) * scale));
    };
    for (int row = 0; row < 40; ++row) {
        for (int column = 0; column < 40; ++column) {
            const QPoint centre = pixelOf(10 * column + 5, 10 * row + 5);
            if ((row + column) % 3 == 0) {
                // The nearest ring passes over two pixels away.
                QVERIFY2(qAlpha(thumbnail.pixel(centre)) == 0,
                         qPrintable(QStringLiteral("gap %1 %2").arg(row).arg(column)));
                continue;
            }
            // A ring's radius of 3 is about one pixel here, so a stroked ring runs around its
            // centre pixel rather than through it. The strongest alpha of the 3 x 3 pixels around
            // the centre finds it for strokes and fills alike.
            int alpha = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx)
                    alpha = std::max(alpha, qAlpha(thumbnail.pixel(centre + QPoint(dx, dy))));
            }
            if ((row + column) % 3 == 0)
                QVERIFY2(alpha == 0, qPrintable(QStringLiteral("gap %1 %2").arg(row).arg(column)));
            else
                QVERIFY2(alpha > 100,
                         qPrintable(QStringLiteral("ring %1 %2").arg(row).arg(column)));
        }
    }
}

void tst_VectorImageData::deviceDetailStaysWithinAQuarterPixel_data()
{
    QTest::addColumn<QPainterPath>("path");
    QTest::addColumn<QTransform>("linear");
    // An upper limit on the elements left after reduction. It may exceed the number that went in,
    // as for the curve, whose 4 elements may become up to 100 when it is flattened into lines.
    QTest::addColumn<int>("mostElements");

    // The radius of 1 becomes 20 pixels under a scale of 20. A chord there strays a quarter of a
    // pixel from the arc when it spans about 18 degrees, so some 20 chords suffice and a limit of
    // 40 leaves room.
    QList<QPointF> circle;
    for (int k = 0; k <= 600; ++k)
        circle.append(QPointF(std::cos(k * 2 * M_PI / 600), std::sin(k * 2 * M_PI / 600)));
    QList<QPointF> fine;
    QList<QPointF> coarse;
    // The fine zigzag strays at most 0.2 from the line between its ends, under the tolerance of
    // 0.25, so two points can stand for it. The coarse one swings by 2, so its corners have to
    // stay.
    for (int k = 0; k < 500; ++k) {
        fine.append(QPointF(k * 0.3, k % 2 ? 0.1 : -0.1));
        coarse.append(QPointF(k * 0.3, k % 2 ? 1.0 : -1.0));
    }
    // Runs from 0 to 10 and back to 5. Its ends alone would give a line from 0 to 5 and leave the
    // far end five pixels away, so the turning point must be kept as a third element.
    QList<QPointF> back;
    for (int k = 0; k <= 20; ++k)
        back.append(QPointF(k * 0.5, 0));
    for (int k = 19; k >= 10; --k)
        back.append(QPointF(k * 0.5, 0));
    QPainterPath curve(QPointF(0, 0));
    curve.cubicTo(1, 3, 4, -2, 5, 1);
    QPainterPath two = polyline(circle);
    two.addPath(polyline(circle).translated(3, 0));
    // The rotation applies to the points first and the uneven scale after it, so the tolerance has
    // to be measured in pixels and not in the path's own units.
    QTransform turned = QTransform::fromScale(40, 9);
    turned.rotate(31);

    // Twenty pixels across: a few dozen points where there were 600.
    QTest::newRow("dense circle") << polyline(circle) << QTransform::fromScale(20, 20) << 40;
    QTest::newRow("dense circle turned and squeezed") << polyline(circle) << turned << 60;
    QTest::newRow("two outlines") << two << QTransform::fromScale(20, 20) << 80;
    // A wiggle finer than the tolerance is a straight line, a coarser one stays.
    QTest::newRow("fine zigzag") << polyline(fine) << QTransform() << 2;
    QTest::newRow("coarse zigzag") << polyline(coarse) << QTransform() << 500;
    // Going back over itself, the line still reaches its far end.
    QTest::newRow("turning back") << polyline(back) << QTransform() << 3;
    QTest::newRow("curve") << curve << QTransform::fromScale(50, 50) << 100;
    // An outline smaller than the tolerance still shows.
    QTest::newRow("tiny square") << rectPath(QRectF(0, 0, 0.1, 0.1)) << QTransform() << 3;
}

// Flattens the path before and after reduction under the same transform, so that distances are in
// pixels, and measures how far each original point lies from the reduced line.
void tst_VectorImageData::deviceDetailStaysWithinAQuarterPixel()
{
    QFETCH(QPainterPath, path);
    QFETCH(QTransform, linear);
    QFETCH(int, mostElements);

    const QList<QPainterPath> reduced = VectorImageData::atDeviceDetail({path}, linear);
    QCOMPARE(reduced.size(), 1);
    QVERIFY2(reduced.first().elementCount() <= mostElements,
             qPrintable(QString::number(reduced.first().elementCount())));
    // An outline may shrink to two elements but not vanish, and a path that had fewer than two
    // keeps what it had.
    QVERIFY(reduced.first().elementCount() >= std::min(path.elementCount(), 2));
    const QList<QPolygonF> before = path.toSubpathPolygons(linear);
    const QList<QPolygonF> after = reduced.first().toSubpathPolygons(linear);
    // Subpaths must be neither dropped nor merged, and the loop below relies on this to pair them
    // by index.
    QCOMPARE(after.size(), before.size());
    for (qsizetype s = 0; s < before.size(); ++s) {
        const QPolygonF &was = before.at(s);
        const QPolygonF &kept = after.at(s);
        // Both ends must stay in place, so that a closed outline remains closed and an open one
        // keeps its reach.
        QVERIFY(QLineF(was.first(), kept.first()).length() < 1e-9);
        QVERIFY(QLineF(was.last(), kept.last()).length() < 1e-9);
        // The tolerance, and a tenth of a pixel for curves flattened another way.
        for (const QPointF &p : was) {
            // Starting from the distance to the first kept point gives a valid result even if only
            // that point is left.
            double nearest = QLineF(p, kept.first()).length();
            for (qsizetype i = 1; i < kept.size(); ++i)
                nearest = std::min(nearest, distanceToSegment(p, kept.at(i - 1), kept.at(i)));
            QVERIFY2(nearest <= 0.25 + 0.1 + 1e-9, qPrintable(QStringLiteral("%1, %2 is %3 px away")
                                                                      .arg(p.x())
                                                                      .arg(p.y())
                                                                      .arg(nearest)));
        }
    }
}

void tst_VectorImageData::thumbnailOfOverdrawnArtwork_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<QPainterPath>>("paths");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("tolerance");

    constexpr int Lines = 120000;
    // Back and forth over a 10 x 10 square: a hundred lines, each drawn 1,200 times.
    QPainterPath zigzag(QPointF(0, 0));
    // Lines between random points of the same square's grid: each of its ten thousand lines
    // drawn a dozen times.
    QPainterPath grid(QPointF(0, 0));
    // A spiral in steps finer than a pixel: no line drawn twice.
    QPainterPath spiral(QPointF(50, 50));
    quint32 seed = 12345;
    // The zigzag repeats after 100 steps: i = 9 goes to (9, 0), i = 10 to (0, 1), and i = 100 is
    // back at (0, 0).
    for (int i = 1; i <= Lines; ++i) {
        zigzag.lineTo(i % 10, i / 10 % 10);
        // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same lines on each
        // run. The coordinates come from the upper bits, because the low bits of such a generator
        // repeat after short cycles.
        seed = seed * 1103515245u + 12345u;
        grid.lineTo((seed >> 16) % 10, (seed >> 24) % 10);
        // The radius grows evenly to 50 while the angle reaches 120 radians, about 19 turns.
        // Neighbouring turns are thus some 2.6 units apart, and a step is at most about 0.05 units
        // long.
        const double r = 50.0 * i / Lines;
        spiral.lineTo(50 + r * std::cos(i * 1e-3), 50 + r * std::sin(i * 1e-3));
    }
    // Closed squares one over another, a path each.
    QList<QPainterPath> squares;
    // A quarter as many squares, since each has four sides. The offsets repeat after 3 * 5 = 15
    // squares, so each of the 15 positions is drawn 2,000 times.
    for (int i = 0; i < Lines / 4; ++i)
        squares.append(rectPath(QRectF(i % 3, i % 5, 4, 4)));

    const QColor blue(30, 144, 255);
    // Premultiplied channels are rounded otherwise where the colour is not all or nothing.
    const int stroke = ImageData::VectorStroke;
    QTest::newRow("zigzag black") << stroke << QList<QPainterPath>{zigzag} << QColor(Qt::black)
                                  << 0;
    QTest::newRow("zigzag red") << stroke << QList<QPainterPath>{zigzag} << QColor(200, 0, 0) << 1;
    QTest::newRow("zigzag blue") << stroke << QList<QPainterPath>{zigzag} << blue << 1;
    QTest::newRow("grid blue") << stroke << QList<QPainterPath>{grid} << blue << 1;
    QTest::newRow("spiral blue") << stroke << QList<QPainterPath>{spiral} << blue << 1;
    QTest::newRow("squares red") << stroke << squares << QColor(200, 0, 0) << 1;
    // Filled, every square over the others.
    QTest::newRow("filled squares blue") << int(ImageData::VectorFill) << squares << blue << 1;
}

// A line drawn again and again over the same pixels is drawn only as often as it changes
// them: the thumbnail is the same as drawing every line, to a step of a channel where the
// colour's channels round.
void tst_VectorImageData::thumbnailOfOverdrawnArtwork()
{
    QFETCH(int, type);
    QFETCH(QList<QPainterPath>, paths);
    QFETCH(QColor, color);
    QFETCH(int, tolerance);

    const auto made = makeArtwork(type, paths, color);
    const VectorImageData &artwork = *made;
    const std::function<QImage()> draw = artwork.costlyThumbnail(1);
    // For artwork this heavy costlyThumbnail() must hand back a callable drawing function; an
    // empty one would throw when called below.
    QVERIFY(draw);
    const QImage thumbnail = draw();
    const QImage expected = everyLineDrawn(artwork);
    QCOMPARE(thumbnail.size(), expected.size());
    QCOMPARE(thumbnail.format(), QImage::Format_ARGB32);
    int worst = 0;
    QPoint where;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb got = thumbnail.pixel(x, y);
            const QRgb want = expected.pixel(x, y);
            // Colour differences are weighted by the expected alpha, because a nearly transparent
            // pixel holds its colour only roughly. A red that is off by 20 at alpha 10 counts as
            // 20 * 10 / 255, which is 0 in whole numbers, while a difference in alpha counts in
            // full.
            const int difference
                    = std::max({std::abs(qAlpha(got) - qAlpha(want)),
                                std::abs(qRed(got) - qRed(want)) * qAlpha(want) / 255,
                                std::abs(qGreen(got) - qGreen(want)) * qAlpha(want) / 255,
                                std::abs(qBlue(got) - qBlue(want)) * qAlpha(want) / 255});
            // Remembers the worst pixel, so that a failure reports its place and both colours in
            // hexadecimal.
            if (difference > worst) {
                worst = difference;
                where = QPoint(x, y);
            }
            // The tolerance doesn't apply to blank pixels: where the reference painted nothing,
            // the thumbnail must have painted nothing either.
            if (qAlpha(want) == 0)
                QCOMPARE(qAlpha(got), 0);
        }
    }
    QVERIFY2(worst <= tolerance, qPrintable(QStringLiteral("%1 at %2, %3: %4 for %5")
                                                    .arg(worst)
                                                    .arg(where.x())
                                                    .arg(where.y())
                                                    .arg(thumbnail.pixel(where), 8, 16)
                                                    .arg(expected.pixel(where), 8, 16)));
}

// Supplies main() with the application object that the tests run under. The moc output is included
// after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_VectorImageData)
#include "tst_vectorimagedata.moc"
