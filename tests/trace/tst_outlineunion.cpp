/*
 * Checks unitedOutlines() against QPainterPath::simplified(): both must fill the same pixels,
 * while outlines clear of one another and of themselves come back element for element, curves
 * included. The helpers build circles and squares, rasterise two paths and count the pixels where
 * they part. Table rows state how many input outlines survive unchanged and whether a curve is
 * left. Two further tests cover a path under the winding rule and outlines traced from a drawn
 * picture, where no curve or outline may be lost.
 */
#include <trace/imagetracer.h>
#include <trace/outlineunion.h>

#include <QPainter>
#include <QTest>

using namespace ImageTracer;

namespace {

// A cubic is stored as one CurveToElement followed by two CurveToDataElement entries, so counting
// the first kind counts whole curves; a circle from addEllipse() gives 4.
int curveCount(const QPainterPath &path)
{
    int count = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        count += path.elementAt(i).type == QPainterPath::CurveToElement;
    return count;
}

int subpathCount(const QPainterPath &path)
{
    int count = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        count += path.elementAt(i).isMoveTo();
    return count;
}

// Without antialiasing a pixel is either 0 or 255, so two results can be compared byte by byte.
QImage filled(const QPainterPath &path, const QSize &size)
{
    QImage image(size, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(path, Qt::black);
    return image;
}

// Pixels filled in one and not in the other away from the other's edges. The curves and
// simplified()'s chords of them part by a fraction of a pixel, which moves pixel centres along
// the edges from one side to the other, and nothing more.
int differingPixels(const QPainterPath &a, const QPainterPath &b, const QSize &size)
{
    const QImage first = filled(a, size);
    const QImage second = filled(b, size);
    // True if a pixel in the 3 by 3 block around (x, y) differs from the middle one in the second
    // image, so that an edge of the second shape runs close by. Neighbours beyond the border are
    // skipped. Edges of the first image grant no tolerance, so a blot that only the first has is
    // still counted.
    auto onEdge = [&](int x, int y) {
        const uchar own = second.constScanLine(y)[x];
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < size.width() && ny < size.height()
                    && second.constScanLine(ny)[nx] != own)
                    return true;
            }
        }
        return false;
    };
    int count = 0;
    for (int y = 0; y < size.height(); ++y) {
        const uchar *p = first.constScanLine(y);
        const uchar *q = second.constScanLine(y);
        for (int x = 0; x < size.width(); ++x)
            count += p[x] != q[x] && !onEdge(x, y);
    }
    return count;
}

QPainterPath circle(QPointF centre, double radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath square(QPointF corner, double size)
{
    QPainterPath path;
    path.addRect(QRectF(corner, QSizeF(size, size)));
    return path;
}

} // namespace

class TestOutlineUnion : public QObject
{
    Q_OBJECT

private slots:
    void sameAreaAsSimplified_data();
    void sameAreaAsSimplified();
    void windingPathGoesThroughSimplified();
    void tracedPictureKeepsItsCurves();
};

void TestOutlineUnion::sameAreaAsSimplified_data()
{
    QTest::addColumn<QPainterPath>("path");
    // Outlines left exactly as they were (curves, direction, start point); -1: none is.
    QTest::addColumn<int>("keptSubpaths");
    QTest::addColumn<bool>("keepsCurves");

    // The first spans x 10 to 50 and the second 70 to 110, so they do not touch.
    QPainterPath apart = circle({30, 30}, 20);
    apart.addPath(circle({90, 30}, 20));
    QTest::newRow("two circles apart") << apart << 2 << true;

    // Circles from addEllipse() all run the same way; only the odd-even rule makes the second one
    // a hole and the third an island.
    QPainterPath ring = circle({60, 60}, 50);
    ring.addPath(circle({60, 60}, 30));
    ring.addPath(circle({60, 60}, 10)); // an island in the hole
    QTest::newRow("ring with an island") << ring << 3 << true;

    // The squares cover 10 to 60 and 40 to 90. Under the default odd-even rule their common part,
    // 40 to 60, stays unfilled. The circle begins at 130, clear of both, and is the one outline
    // kept.
    QPainterPath overlapping = square({10, 10}, 50);
    overlapping.addPath(square({40, 40}, 50));
    overlapping.addPath(circle({150, 150}, 20));
    QTest::newRow("two squares overlap, a circle apart") << overlapping << 1 << true;

    QPainterPath crossingCircles = circle({50, 50}, 30);
    crossingCircles.addPath(circle({80, 50}, 30));
    QTest::newRow("crossing circles") << crossingCircles << 0 << false;

    QPainterPath touching = circle({30, 50}, 20);
    touching.addPath(circle({70, 50}, 20)); // one point in common
    QTest::newRow("circles touching at a point") << touching << 0 << false;

    QPainterPath sharedEdge = square({10, 10}, 40);
    sharedEdge.addPath(square({50, 10}, 40));
    QTest::newRow("squares sharing an edge") << sharedEdge << 0 << false;

    // A cubic stays within the hull of its points, here x 150 at most, so the circle, which begins
    // at 155, is clear of it.
    QPainterPath eight;
    eight.moveTo(10, 10);
    eight.cubicTo(150, 10, 150, 150, 80, 80); // crosses its own way back
    eight.cubicTo(10, 10, 10, 150, 150, 150);
    eight.closeSubpath();
    eight.addPath(circle({170, 40}, 15));
    QTest::newRow("self-crossing outline beside a circle") << eight << 1 << true;

    QPainterPath spike;
    spike.moveTo(10, 10);
    spike.lineTo(60, 10);
    spike.lineTo(60, 60);
    spike.lineTo(60, 100); // out and straight back along the same line
    spike.lineTo(60, 60);
    spike.lineTo(10, 60);
    spike.closeSubpath();
    QTest::newRow("outline turning back on itself") << spike << 0 << false;

    // The line runs along y 10 and encloses nothing; the circle starts at y 30. Only the circle
    // may be found again.
    QPainterPath flat;
    flat.moveTo(10, 10);
    flat.lineTo(50, 10);
    flat.lineTo(90, 10);
    flat.addPath(circle({50, 50}, 20));
    QTest::newRow("outline without area") << flat << 1 << true;

    QTest::newRow("empty") << QPainterPath() << 0 << false;

    // Cells over a span like this would not fit their numbers.
    QPainterPath farApart = circle({30, 30}, 20);
    // The near circle is clear of the far one, yet 0 and false expect both to lose their curves.
    farApart.addPath(circle({3e18, 30}, 20));
    QTest::newRow("outlines too far apart for cells") << farApart << 0 << false;
}

void TestOutlineUnion::sameAreaAsSimplified()
{
    QFETCH(QPainterPath, path);
    QFETCH(int, keptSubpaths);
    QFETCH(bool, keepsCurves);

    const QPainterPath united = unitedOutlines(path);
    const QPainterPath simplified = path.simplified();
    // Kept holes run the same way as the outlines around them, so the result is right only when
    // filled odd-even.
    QCOMPARE(united.fillRule(), Qt::OddEvenFill);
    const QSize size(200, 200);
    // The simplified path goes second because differingPixels() takes its tolerance from the
    // second path's edges.
    QCOMPARE(differingPixels(united, simplified, size), 0);
    QCOMPARE(curveCount(united) > 0, keepsCurves);

    // Count the input's outlines that reappear element for element.
    int kept = 0;
    for (int i = 0; i < path.elementCount(); ++i) {
        if (!path.elementAt(i).isMoveTo())
            continue;
        int end = i + 1;
        while (end < path.elementCount() && !path.elementAt(end).isMoveTo())
            ++end;
        // Every offset is tried, so the order of the outlines in the result does not matter.
        // Coordinates are compared exactly: a recomputed point does not pass for a kept one.
        for (int j = 0; j + (end - i) <= united.elementCount(); ++j) {
            bool same = true;
            for (int k = 0; k < end - i && same; ++k) {
                const QPainterPath::Element a = path.elementAt(i + k);
                const QPainterPath::Element b = united.elementAt(j + k);
                same = a.type == b.type && a.x == b.x && a.y == b.y;
            }
            if (same) {
                ++kept;
                break;
            }
        }
        // The loop's ++i then lands on the next move-to. A circle has 13 elements, so i goes from
        // 0 to 12 and on to 13.
        i = end - 1;
    }
    QCOMPARE(kept, keptSubpaths);
}

void TestOutlineUnion::windingPathGoesThroughSimplified()
{
    // Two nested circles running the same way: under the winding rule the inner one is no hole,
    // so the outlines cannot simply be kept.
    QPainterPath path = circle({60, 60}, 50);
    path.addPath(circle({60, 60}, 20));
    path.setFillRule(Qt::WindingFill);
    const QPainterPath united = unitedOutlines(path);
    QCOMPARE(united, path.simplified());
    // Both circles surround this point, so keeping the two outlines under the odd-even rule would
    // leave it unfilled.
    QVERIFY(united.contains(QPointF(60, 60)));
}

void TestOutlineUnion::tracedPictureKeepsItsCurves()
{
    // Rings and a letter-like shape, anti-aliased as a scan brings them.
    QImage picture(240, 160, QImage::Format_Grayscale8);
    picture.fill(255);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // With a pen of 9 the rings cover radii 40.5 to 49.5 and 15.5 to 24.5, with white between
    // them. The larger ends at x 109.5, left of the blob, which starts at 130.
    painter.setPen(QPen(Qt::black, 9));
    painter.drawEllipse(QPointF(60, 80), 45, 45);
    painter.drawEllipse(QPointF(60, 80), 20, 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    QPainterPath blob(QPointF(130, 30));
    blob.cubicTo(QPointF(260, 10), QPointF(250, 160), QPointF(140, 140));
    blob.cubicTo(QPointF(180, 100), QPointF(170, 60), QPointF(130, 30));
    painter.drawPath(blob);
    painter.end();

    const QPainterPath traced = ImageTracerCpp::imageToBinarizedPainterPath(picture);
    // Without this, the equal counts below could be met by 0 and 0.
    QVERIFY(curveCount(traced) > 0);
    const QPainterPath united = unitedOutlines(traced);
    QCOMPARE(curveCount(united), curveCount(traced));
    QCOMPARE(subpathCount(united), subpathCount(traced));
    QCOMPARE(differingPixels(united, traced.simplified(), picture.size()), 0);
}

QTEST_GUILESS_MAIN(TestOutlineUnion)
#include "tst_outlineunion.moc"
