/*
 * Checks how single DXF entities become SVG elements, bounding boxes and point lists. Most tests
 * write an entity as alternating code and value lines, read it with the real handlers and pass the
 * record to a drawing function, so reading and drawing are covered together. Some call the arc and
 * ellipse functions directly with numbers. Elements are mostly compared as exact strings with
 * seven decimals, so a change of number format or attribute order breaks these tests.
 */
#include <dxf/logics.h>

#include "messagelog.h"
#include "treedump.h"

#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace dxf;

namespace {

// Returns the first record of the snippet, or a null pointer when the handler yields none. The
// returned pointer keeps the record alive after the list is gone, and callers must hold it while
// they use e.get().
EntityPtr readEntity(const QString &dxf)
{
    const EntityList records = entitiesHandler(dumps::pairs(dxf));
    return records.isEmpty() ? EntityPtr() : records.first();
}

// Leaves out the valid flag, so a test that cares about it has to check it separately.
QRectF rect(const BoundingBox &box)
{
    return QRectF(box.x, box.y, box.width, box.height);
}

} // namespace

// QTest runs the private slots as test functions, and a slot ending in _data supplies the rows for
// the one it is named after.
class tst_Curves : public QObject
{
    Q_OBJECT
private slots:
    void circleElement();
    void arcElement_data();
    void arcElement();
    void arcBox();
    void fullEllipse();
    void farAnglesTerminate();
    void lineElement();
    void singlePrecisionText();
    void bulgeBelowChord();
    void negativeBulgeAboveChord();
    void coincidentBulgeEnds();
    void polylinePoints_data();
    void polylinePoints();
    void polylineWithoutVertices();
};

void tst_Curves::circleElement()
{
    const EntityPtr e = readEntity(u"0\nCIRCLE\n10\n1\n20\n2\n40\n3\n"_qs);
    const BoundsAndElement drawn = circle(e.get());
    QCOMPARE(drawn.element, u"<circle cx=\"1.0000000\" cy=\"2.0000000\" r=\"3.0000000\" />"_qs);
    // Centre minus radius gives the corner, 1 - 3 = -2 and 2 - 3 = -1, and the diameter 6 gives
    // both sides.
    QCOMPARE(rect(drawn.box), QRectF(-2, -1, 6, 6));
    QVERIFY(drawn.box.valid);
}

void tst_Curves::arcElement_data()
{
    QTest::addColumn<QString>("angles");
    QTest::addColumn<QString>("element");

    QTest::newRow("quarter")
            << u"50\n0\n51\n90\n"_qs
            << u"<path d=\"M 1.0000000 0.0000000 A 1.0000000 1.0000000 0.0000000 0 1 0.0000000 "
               "1.0000000\" />"_qs;
    // From 270 to 90 degrees the sweep is 180, and exactly half a turn gets the large-arc flag 1.
    // The start x prints as -0.0000000 because the computed cosine of 270 degrees is a tiny
    // negative number.
    QTest::newRow("half-from-270-is-large")
            << u"50\n270\n51\n90\n"_qs
            << u"<path d=\"M -0.0000000 -1.0000000 A 1.0000000 1.0000000 "
               "0.0000000 1 1 0.0000000 1.0000000\" />"_qs;
    // Equal angles mean a full turn. An SVG path arc whose ends coincide draws nothing, so an
    // ellipse element is expected instead.
    QTest::newRow("equal-angles-full-circle")
            << u"50\n45\n51\n45\n"_qs
            << u"<g transform=\"rotate(0.0000000 0.0000000, 0.0000000)\">\n<ellipse "
               "cx=\"0.0000000\" cy=\"0.0000000\" rx=\"1.0000000\" ry=\"1.0000000\" />\n</g>"_qs;
}

void tst_Curves::arcElement()
{
    QFETCH(QString, angles);
    const EntityPtr e = readEntity(u"0\nARC\n10\n0\n20\n0\n40\n1\n"_qs + angles);
    QTEST(arc(e.get()).element, "element");
}

void tst_Curves::arcBox()
{
    const EntityPtr e = readEntity(u"0\nARC\n40\n1\n50\n0\n51\n90\n"_qs);
    const BoundingBox box = arc(e.get()).box;
    // The computed cosine of 90 degrees is about 6e-17 rather than 0, and a relative comparison
    // fails around zero, hence the absolute tolerance. The snippet gives no centre, which reads as
    // the origin.
    QVERIFY(std::abs(box.x) < 1e-15);
    QVERIFY(std::abs(box.y) < 1e-15);
    QVERIFY(std::abs(box.width - 1) < 1e-15);
    QVERIFY(std::abs(box.height - 1) < 1e-15);
}

void tst_Curves::fullEllipse()
{
    const QString expected = u"<g transform=\"rotate(90.0000000 3.0000000, 4.0000000)\">\n<ellipse "
                             u"cx=\"3.0000000\" "
                             "cy=\"4.0000000\" rx=\"2.0000000\" ry=\"1.0000000\" />\n</g>"_qs;
    // The major axis is the vector (0, 2), so the expected rotation is 90 degrees with rx = 2 and
    // ry = 0.5 * 2 = 1. The upright ellipse spans 3 ± 1 by 4 ± 2, which is the box checked below.
    const BoundsAndElement direct = ellipseOrArc(3, 4, 0, 2, 0.5, 0, 2 * std::numbers::pi);
    QCOMPARE(direct.element, expected);
    QCOMPARE(rect(direct.box), QRectF(2, 2, 2, 4));

    // From a file the end parameter arrives in single precision and still closes the ellipse.
    const EntityPtr e = readEntity(
            u"0\nELLIPSE\n10\n3\n20\n4\n11\n0\n21\n2\n40\n0.5\n41\n0\n42\n6.283185307179586\n"_qs);
    QCOMPARE(ellipse(e.get()).element, expected);
}

// Angles are used as read; one far from zero used to make the box search add turns for ever.
void tst_Curves::farAnglesTerminate()
{
    // At this size adding a full turn to a double leaves it unchanged, so a loop that steps by
    // turns would make no progress. The exact arc has no meaning here; the test asks for a path
    // and a box no larger than the circle's diameter of 2.
    const EntityPtr e = readEntity(u"0\nARC\n40\n1\n50\n-1e30\n51\n1e30\n"_qs);
    const BoundsAndElement drawn = arc(e.get());
    QVERIFY(drawn.element.startsWith(u"<path d=\"M "_qs));
    QVERIFY(drawn.box.valid);
    QVERIFY(drawn.box.width <= 2 && drawn.box.height <= 2);

    // Here the end lies before the start. The axis (3, 4) has length 5, so no valid box can be
    // wider than 10.
    const BoundingBox box = bboxEllipseOrArc(0, 0, 3, 4, 0.5, 1e20, -1e20);
    QVERIFY(box.valid);
    QVERIFY(std::isfinite(box.width) && box.width <= 10);
}

void tst_Curves::lineElement()
{
    const EntityPtr e = readEntity(u"0\nLINE\n10\n0\n20\n0\n11\n10\n21\n0\n"_qs);
    const BoundsAndElement drawn = polyline(e.get());
    QCOMPARE(drawn.element, u"<path d=\"M0.0000000,0.0000000L10.0000000,0.0000000\" />"_qs);
    // A horizontal line has a box of height 0.
    QCOMPARE(rect(drawn.box), QRectF(0, 0, 10, 0));
}

void tst_Curves::singlePrecisionText()
{
    const EntityPtr e = readEntity(u"0\nLINE\n10\n123.456\n11\n1\n"_qs);
    // The coordinate passes through a float: the nearest one to 123.456 is about 123.45600128,
    // which shows in the seventh decimal.
    QVERIFY(polyline(e.get()).element.contains(u"M123.4560013,0.0000000"_qs));
}

// A bulge is the tangent of a quarter of the arc's angle, so 1 means a half circle. Positive runs
// counterclockwise, here from 180 to 360 degrees around (5, 0), which lies below the chord.
void tst_Curves::bulgeBelowChord()
{
    const QList<QPointF> arcPoints = createArcForLWPolyine({0, 0}, {10, 0}, 1, 5);
    // In steps of 5 degrees, 180 degrees make 36 pieces and 35 inner points, from 185 to 355. The
    // end points are left out because the polyline adds its own vertices.
    QCOMPARE(arcPoints.size(), 35);
    for (qsizetype i = 0; i < arcPoints.size(); ++i) {
        const double angle = (185 + 5 * i) * std::numbers::pi / 180;
        QCOMPARE(arcPoints[i].x(), 5 + 5 * std::cos(angle));
        QVERIFY(std::abs(arcPoints[i].y() - 5 * std::sin(angle)) < 1e-12);
        QVERIFY(arcPoints[i].y() < 0);
    }

    const EntityPtr e = readEntity(u"0\nLWPOLYLINE\n10\n0\n20\n0\n42\n1\n10\n10\n20\n0\n"_qs);
    const QList<QPointF> points = entityToPolyline(e.get());
    // The 35 arc points plus the two vertices.
    QCOMPARE(points.size(), 37);
    QCOMPARE(points.first(), QPointF(0, 0));
    QCOMPARE(points.last(), QPointF(10, 0));
}

// The sign of the bulge sets only the side. The points must still run from the first vertex to the
// second, or the joined path would double back.
void tst_Curves::negativeBulgeAboveChord()
{
    const QList<QPointF> points = createArcForLWPolyine({0, 0}, {10, 0}, -1, 5);
    QCOMPARE(points.size(), 35);
    for (const QPointF &p : points)
        QVERIFY(p.y() > 0);
    // From the first vertex towards the second.
    QVERIFY(points.first().x() < 1);
    QVERIFY(points.last().x() > 9);
    QVERIFY(points[1].x() > points[0].x());
}

// A bulge between coincident points used to give no-number coordinates and a wild loop.
void tst_Curves::coincidentBulgeEnds()
{
    QVERIFY(createArcForLWPolyine({1, 1}, {1, 1}, 0.5, 5).isEmpty());
    QVERIFY(createArcForLWPolyine({1, 1}, {1, 1}, -3, 5).isEmpty());

    const EntityPtr e = readEntity(
            u"0\nLWPOLYLINE\n10\n1\n20\n1\n42\n1\n10\n1\n20\n1\n42\n1\n10\n4\n20\n1\n"_qs);
    const BoundsAndElement drawn = polyline(e.get());
    // The first segment has no length and adds no arc points, while the second, from (1, 1) to (4,
    // 1), adds 35 to the three vertices.
    QCOMPARE(entityToPolyline(e.get()).size(), 3 + 35);
    QVERIFY(!drawn.element.contains(u"nan"_qs, Qt::CaseInsensitive));
    QVERIFY(!drawn.element.contains(u"inf"_qs, Qt::CaseInsensitive));
}

void tst_Curves::polylinePoints_data()
{
    QTest::addColumn<QString>("dxf");
    QTest::addColumn<QList<QPointF>>("points");

    // A closed polyline repeats its first point at the end, so three vertices give four points.
    QTest::newRow("closed-triangle")
            << u"0\nLWPOLYLINE\n70\n1\n10\n0\n20\n0\n10\n4\n20\n0\n10\n4\n20\n3\n"_qs
            << QList<QPointF>{{0, 0}, {4, 0}, {4, 3}, {0, 0}};
    QTest::newRow("open-single-vertex") << u"0\nLWPOLYLINE\n10\n5\n20\n5\n"_qs << QList<QPointF>();
    // Closing a single vertex gives a segment from the point to itself, so it appears twice,
    // whereas the open one above has no segment and gives an empty list.
    QTest::newRow("closed-single-vertex")
            << u"0\nLWPOLYLINE\n70\n1\n10\n5\n20\n5\n"_qs << QList<QPointF>{{5, 5}, {5, 5}};
    QTest::newRow("r12-polyline")
            << u"0\nPOLYLINE\n0\nVERTEX\n10\n1\n20\n2\n0\nVERTEX\n10\n3\n20\n4\n0\nSEQEND\n"_qs
            << QList<QPointF>{{1, 2}, {3, 4}};
    // Bit 64 of code 70 marks a polyface mesh and bit 16, in the next row, a polygon mesh. Both
    // have vertices, yet they must give no points.
    QTest::newRow("polyface-mesh-not-drawn")
            << u"0\nPOLYLINE\n70\n64\n0\nVERTEX\n10\n1\n0\nVERTEX\n10\n3\n0\nSEQEND\n"_qs
            << QList<QPointF>();
    QTest::newRow("polygon-mesh-not-drawn")
            << u"0\nPOLYLINE\n70\n16\n0\nVERTEX\n10\n1\n0\nVERTEX\n10\n3\n0\nSEQEND\n"_qs
            << QList<QPointF>();
    QTest::newRow("circle-is-no-polyline") << u"0\nCIRCLE\n40\n1\n"_qs << QList<QPointF>();
}

void tst_Curves::polylinePoints()
{
    QFETCH(QString, dxf);
    QFETCH(QList<QPointF>, points);

    const EntityPtr e = readEntity(dxf);
    // Stops the test on a null record before the lines below dereference it.
    QVERIFY(e);
    QCOMPARE(entityToPolyline(e.get()), points);
    // Rows without points must still give a path element with empty data. The circle row is left
    // out, since it only checks that entityToPolyline() returns nothing for another type.
    if (points.isEmpty() && e->entityType() != EntityType::Circle)
        QCOMPARE(polyline(e.get()).element, u"<path d=\"\" />"_qs);
}

void tst_Curves::polylineWithoutVertices()
{
    const EntityPtr e = readEntity(u"0\nLWPOLYLINE\n70\n1\n"_qs);
    // Created after reading, so the log holds only what polyline() reports. The whole list is
    // compared, so an additional message fails the test too.
    MessageLog log;
    const BoundsAndElement drawn = polyline(e.get());
    QCOMPARE(drawn.element, u"<path d=\"\" />"_qs);
    QVERIFY(!drawn.box.valid);
    QCOMPARE(log.lines(), QStringList{u"warning: Polyline entity with no vertices"_qs});
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included
// afterwards because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_Curves)
#include "tst_curves.moc"
