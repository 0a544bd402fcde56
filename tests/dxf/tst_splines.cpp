/*
 * Builds SPLINE entities from DXF text through entitiesHandler and checks the SVG, bounds and
 * points they turn into. Splines of degree 2 and 3 with pinned ends, whose end knots are repeated
 * degree + 1 times, become groups of Bézier paths; other drawable ones become polylines of sampled
 * points. Some tests go through entityToBoundsAndElement, which picks the form, while others call
 * the steps below it directly: computeInsertions, toPiecewiseBezier, piecewiseToPaths and bSpline.
 * Those Bézier steps take the order, degree + 1, not the degree.
 */
#include <dxf/logics.h>
#include <dxf/utils.h>

#include "messagelog.h"
#include "treedump.h"

#include <QTest>

#include <cmath>

using namespace dxf;

namespace {

// A SPLINE entity of the given degree, knots and control points (x, y pairs).
EntityPtr spline(int degree, const QList<double> &knots, const QList<QPointF> &points)
{
    // The text carries no counts of knots or points, so lists that do not fit each other can be
    // passed on purpose.
    QString dxf = u"0\nSPLINE\n71\n"_qs + QString::number(degree) + u'\n';
    // QString::number writes six significant digits, which is exact for the knots used here, the
    // largest being 14997.
    for (double k : knots)
        dxf += u"40\n"_qs + QString::number(k) + u'\n';
    for (const QPointF &p : points)
        dxf += QStringLiteral("10\n%1\n20\n%2\n").arg(p.x()).arg(p.y());
    const EntityList records = entitiesHandler(dumps::pairs(dxf));
    // Returns a copy of the shared pointer, so the entity outlives the local list.
    return records.first();
}

// A zigzag of n points, 10 apart in x with y switching between 0 and 10. For n = 4: (0,0),
// (10,10), (20,0), (30,10). For n = 0 the list is empty.
QList<QPointF> square(int n)
{
    QList<QPointF> points;
    for (int i = 0; i < n; ++i)
        points.append(QPointF(10 * i, (i % 2) * 10));
    return points;
}

bool allFinite(const QList<QPointF> &points)
{
    for (const QPointF &p : points) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return false;
    }
    return true;
}

} // namespace

class tst_Splines : public QObject
{
    Q_OBJECT
private slots:
    void cubicWithoutInsertion();
    void cubicInsertsInteriorKnot();
    void quadraticPaths();
    void unpinnedFallsBackToSamples();
    void otherDegreesSampled();
    void tooFewControlPoints();
    void multiplicityAndInsertions_data();
    void multiplicityAndInsertions();
    void malformedSplines_data();
    void malformedSplines();
    void bSplineBounds();
    void rationalSpline_data();
    void rationalSpline();
    void fitPointSpline_data();
    void fitPointSpline();
};

void tst_Splines::cubicWithoutInsertion()
{
    // Four control points and knots pinned at both ends with nothing between are already one cubic
    // Bézier, so the points must appear in the path unchanged.
    const EntityPtr e = spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 2}, {3, 2}, {4, 0}});
    const BoundsAndElement drawn = bezier(static_cast<const Spline *>(e.get()));
    QCOMPARE(drawn.element, u"<g>\n<path d=\"M 0.0000000 0.0000000 C 1.0000000 2.0000000 "
                            "3.0000000 2.0000000 4.0000000 0.0000000\" />\n</g>"_qs);
    // The box spans the control points, not the curve: the curve itself rises only to y = (3 * 2 +
    // 3 * 2) / 8 = 1.5, while the box is 2 high.
    QCOMPARE(QRectF(drawn.box.x, drawn.box.y, drawn.box.width, drawn.box.height),
             QRectF(0, 0, 4, 2));
    // The general entry point must take the same Bézier route, not the sampled one.
    QCOMPARE(entityToBoundsAndElement(e.get()).element, drawn.element);
}

void tst_Splines::cubicInsertsInteriorKnot()
{
    const QList<QVector3D> points{{0, 0, 0}, {1, 2, 0}, {2, 3, 0}, {3, 2, 0}, {4, 0, 0}};
    const QList<double> knots{0, 0, 0, 0, 0.5, 1, 1, 1, 1};
    // To split a cubic at an interior knot the knot must occur order - 1 = 3 times. 0.5 is there
    // once, so two more are needed.
    QCOMPARE(computeInsertions(4, knots), (QList<double>{0.5, 0.5}));

    const PiecewiseBezier piecewise = toPiecewiseBezier(4, points, knots);
    // Each insertion adds one control point, 5 + 2 = 7, which is two cubics of four points sharing
    // the joint.
    QCOMPARE(piecewise.first.size(), 7);
    QCOMPARE(piecewise.second, (QList<double>{0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}));

    const QList<QString> paths = piecewiseToPaths(4, piecewise.second, piecewise.first);
    // Split at spaces, fields 9 and 10 of the first path are its end point; the chop takes off the
    // quote that follows the y value.
    QCOMPARE(paths.size(), 2);
    // The second segment starts where the first ends.
    const QString joint = paths[0].section(u' ', 9, 10).chopped(1);
    QVERIFY2(paths[1].startsWith(u"<path d=\"M "_qs + joint), qPrintable(paths.join(u'\n')));
}

void tst_Splines::quadraticPaths()
{
    const EntityPtr e = spline(2, {0, 0, 0, 1, 2, 2, 2}, {{0, 0}, {1, 2}, {3, 2}, {4, 0}});
    const auto *s = static_cast<const Spline *>(e.get());
    // For order 3 an interior knot has to occur twice, so one more 1 is enough. That cuts the
    // curve into two quadratics.
    QCOMPARE(computeInsertions(3, s->knots), QList<double>{1});
    const QString element = bezier(s).element;
    QCOMPARE(element.count(u" Q "_qs), 2);
    QVERIFY(element.startsWith(u"<g>\n<path d=\"M 0.0000000 0.0000000 Q 1.0000000 2.0000000 "_qs));
}

void tst_Splines::unpinnedFallsBackToSamples()
{
    // No end knot is repeated, so the curve does not start or end on a control point and has no
    // direct Bézier form.
    const EntityPtr e = spline(3, {0, 1, 2, 3, 4, 5, 6, 7}, square(4));
    const auto *s = static_cast<const Spline *>(e.get());
    // bezier reports failure by throwing a QString. QFAIL is reached only if it returns normally.
    try {
        bezier(s);
        QFAIL("an unpinned spline has no Bézier form");
    } catch (const QString &message) {
        QCOMPARE(message, u"not pinned. order: 4 knots: 8"_qs);
    }

    MessageLog log;
    const BoundsAndElement drawn = entityToBoundsAndElement(e.get());
    // The fallback catches the throw and logs it instead of passing it on. The inner quotes come
    // from the way debug output prints a QString.
    QCOMPARE(log.lines(), QStringList{u"debug: Error!! \"not pinned. order: 4 knots: 8\""_qs});
    // Order 4 and eight knots leave one usable interval, from 3 to 4, sampled at 26 points. In the
    // path that is one M and 25 L.
    QCOMPARE(entityToPolyline(e.get()).size(), 26);
    QVERIFY(drawn.element.startsWith(u"<path d=\"M"_qs));
    QCOMPARE(drawn.element.count(u'L'), 25);
}

void tst_Splines::otherDegreesSampled()
{
    const EntityPtr linear = spline(1, {0, 0, 1, 2, 3, 3}, square(4));
    const QList<QPointF> points = entityToPolyline(linear.get());
    // Three knot intervals of 26 samples each. Joints are sampled twice, as the end of one
    // interval and the start of the next.
    QCOMPARE(points.size(), 78);
    // A degree-1 spline runs through its control points.
    QCOMPARE(points.first(), QPointF(0, 0));
    // Index 25 is the last sample of the first interval, so it sits on the second control point.
    QCOMPARE(points[25], QPointF(10, 10));
    QCOMPARE(points.last(), QPointF(30, 10));

    MessageLog log;
    // Pinned with six knots at each end, so it is the degree alone that keeps it from the Bézier
    // route.
    const EntityPtr quintic = spline(5, {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}, square(6));
    const BoundsAndElement drawn = entityToBoundsAndElement(quintic.get());
    QCOMPARE(drawn.element.count(u'L'), 25);
    QVERIFY(log.lines().isEmpty()); // no Bézier attempt for degree 5
}

void tst_Splines::tooFewControlPoints()
{
    // A cubic needs at least four control points; this one has three, though its knots would allow
    // sampling.
    const EntityPtr e = spline(3, {0, 1, 2, 3, 4, 5, 6, 7}, square(3));
    const QList<QPointF> points = entityToPolyline(e.get());
    // Without this check the loop below would pass on an empty list.
    QVERIFY(!points.isEmpty());
    for (const QPointF &p : points)
        QCOMPARE(p, QPointF(0, 0));
}

void tst_Splines::multiplicityAndInsertions_data()
{
    QTest::addColumn<QList<double>>("knots");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("multiplicity");

    QTest::newRow("run-of-four") << QList<double>{0, 0, 0, 0, 1} << 0 << 4;
    QTest::newRow("single") << QList<double>{0, 1, 2} << 1 << 1;
    // The run is counted forwards from the index, so the equal value before it does not add to the
    // result.
    QTest::newRow("last-index") << QList<double>{0, 1, 1} << 2 << 1;
    // An index outside the list, beyond the end or negative, gives 1 instead of reading there.
    QTest::newRow("past-the-end") << QList<double>{0, 1} << 7 << 1;
    QTest::newRow("negative-index") << QList<double>{0, 0} << -3 << 1;
}

void tst_Splines::multiplicityAndInsertions()
{
    QFETCH(QList<double>, knots);
    QFETCH(int, index);
    QTEST(multiplicity(knots, index), "multiplicity");
}

void tst_Splines::malformedSplines_data()
{
    QTest::addColumn<int>("degree");
    QTest::addColumn<QList<double>>("knots");
    QTest::addColumn<int>("controlPoints");
    QTest::addColumn<QString>("element");

    // Each used to read outside the knot or control point list. "none": left out of the
    // drawing; "empty-path": no points to sample; "samples": a sampled polyline; "bezier":
    // Bézier segments.
    QTest::newRow("no-knots") << 3 << QList<double>() << 4 << u"empty-path"_qs;
    QTest::newRow("fewer-knots-than-order") << 3 << QList<double>{0, 0} << 4 << u"empty-path"_qs;
    // The number of knots must be points + degree + 1. Six points of a cubic need 10 and there are
    // 8.
    QTest::newRow("knots-short-of-points")
            << 3 << QList<double>{0, 0, 0, 0, 1, 1, 1, 1} << 6 << u"none"_qs;
    // The opposite case: three points of a quadratic need 6 knots and there are 8.
    QTest::newRow("knots-beyond-points")
            << 2 << QList<double>{0, 0, 0, 1, 2, 3, 3, 3} << 3 << u"none"_qs;
    // Here the knots alone allow an interval to be sampled, so a polyline is expected although
    // there are no points to blend.
    QTest::newRow("no-control-points")
            << 3 << QList<double>{0, 0, 0, 0, 1, 1, 1, 1} << 0 << u"samples"_qs;
    // Ten knots for six points is the right count and both ends are pinned, so the falling step
    // from 5 to 1 does not keep the spline from the Bézier route.
    QTest::newRow("knots-out-of-order")
            << 3 << QList<double>{0, 0, 0, 0, 5, 1, 3, 3, 3, 3} << 6 << u"bezier"_qs;
    // The knot 1 occurs five times, more than the order 4, with 9 + 4 = 13 knots in all.
    QTest::newRow("interior-multiplicity-beyond-order")
            << 3 << QList<double>{0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2} << 9 << u"bezier"_qs;
    // This is the largest int, so computing degree + 1 in an int would overflow.
    QTest::newRow("huge-degree") << 2147483647 << QList<double>{0, 1} << 2 << u"empty-path"_qs;
    QTest::newRow("negative-degree") << -5 << QList<double>{0, 1, 2} << 3 << u"empty-path"_qs;
    QTest::newRow("degree-zero") << 0 << QList<double>{0, 1, 2} << 2 << u"samples"_qs;
    // Each sample of a spline of degree d costs d squared: a file could ask for a degree in
    // the millions.
    QList<double> high(41, 0.0);
    // 82 knots suit 41 points of degree 40, so the degree is the one reason left for not drawing
    // it.
    high += QList<double>(41, 1.0);
    QTest::newRow("degree-beyond-cad") << 40 << high << 41 << u"none"_qs;
    // Tens of thousands of interior knots to insert, each copying every point: sampled.
    const int many = 15000;
    // Gives 4 + 14996 + 4 = 15004 knots, the right count for a pinned cubic of 15000 points. Only
    // the number of insertions, two for each interior knot, speaks against Bézier segments.
    QList<double> interior{0, 0, 0, 0};
    for (int i = 1; i <= many - 4; ++i)
        interior.append(i);
    interior += QList<double>(4, many - 3);
    QTest::newRow("many-knots-sampled") << 3 << interior << many << u"samples"_qs;
}

void tst_Splines::malformedSplines()
{
    QFETCH(int, degree);
    QFETCH(QList<double>, knots);
    QFETCH(int, controlPoints);
    QFETCH(QString, element);

    const EntityPtr e = spline(degree, knots, square(controlPoints));
    // Makes sure the parser passes odd degrees on unchanged; otherwise a row would test another
    // spline than it names.
    QCOMPARE(static_cast<const Spline &>(*e).degree, degree);
    const BoundsAndElement result = entityToBoundsAndElement(e.get());
    QString kind = u"none"_qs;
    // The empty path is matched whole, before the test for a path with points. An element of no
    // known form fails in the last branch and is not counted as "none".
    if (result.element == u"<path d=\"\" />"_qs)
        kind = u"empty-path"_qs;
    else if (result.element.startsWith(u"<path d=\"M"_qs))
        kind = u"samples"_qs;
    else if (result.element.startsWith(u"<g>"_qs))
        kind = u"bezier"_qs;
    else
        QVERIFY2(result.element.isEmpty(), qPrintable(result.element));
    QCOMPARE(kind, element);
    // A division by a zero knot span would show up as one of these words in the path text.
    QVERIFY(!result.element.contains(u"nan"_qs, Qt::CaseInsensitive));
    QVERIFY(!result.element.contains(u"inf"_qs, Qt::CaseInsensitive));
    QVERIFY(allFinite(
            QList<QPointF>{{result.box.x, result.box.y}, {result.box.width, result.box.height}}));
}

void tst_Splines::bSplineBounds()
{
    // Three points of degree 2 take 3 + 2 + 1 = 6 knots. With the uniform knots 0 to 5 the curve
    // covers 2 to 3, so t = 0 lies midway between the first two points, at (0.5, 0.5).
    const QList<QPointF> points{{0, 0}, {1, 1}, {2, 0}};
    try {
        bSpline(1.5, 2, points, {}, {});
        QFAIL("t beyond 1 is refused");
    } catch (const QString &message) {
        QCOMPARE(message, u"t out of bounds [0,1]: 1.5"_qs);
    }
    // An empty list asks for default knots, but a list of the wrong length is refused.
    try {
        bSpline(0.5, 2, points, {0, 1}, {});
        QFAIL("a knot vector of the wrong length is refused");
    } catch (const QString &message) {
        QCOMPARE(message, u"bad knot vector length"_qs);
    }
    // Without knots the uniform vector 0, 1, ... is used.
    QCOMPARE(bSpline(0, 2, points, {}, {}), QPointF(0.5, 0.5));
    // Pinned knots make this a plain quadratic Bézier. At t = 0.5 it weights the points 1/4, 1/2,
    // 1/4, giving (1, 0.5).
    QCOMPARE(bSpline(0.5, 2, points, {0, 0, 0, 1, 1, 1}, {}), QPointF(1, 0.5));
}

void tst_Splines::rationalSpline_data()
{
    QTest::addColumn<QString>("weights");
    QTest::addColumn<bool>("onCircle");
    QTest::addColumn<QString>("element"); // "samples" or "bezier"

    // The quarter of the unit circle as a rational quadratic: weights 1, 1/sqrt(2), 1. Its
    // weights used to be ignored and a parabola drawn.
    QTest::newRow("quarter-circle")
            << u"41\n1\n41\n0.70710678\n41\n1\n"_qs << true << u"samples"_qs;
    // Weights that change nothing, or that cannot be used, leave the plain spline.
    QTest::newRow("equal-weights") << u"41\n2\n41\n2\n41\n2\n"_qs << false << u"bezier"_qs;
    // Two weights for three points cannot be matched up, so both are dropped.
    QTest::newRow("weight-missing") << u"41\n1\n41\n0.70710678\n"_qs << false << u"bezier"_qs;
    QTest::newRow("zero-weight") << u"41\n1\n41\n0\n41\n1\n"_qs << false << u"bezier"_qs;
    QTest::newRow("negative-weight") << u"41\n1\n41\n-1\n41\n1\n"_qs << false << u"bezier"_qs;
}

void tst_Splines::rationalSpline()
{
    QFETCH(QString, weights);
    QFETCH(bool, onCircle);

    const EntityList records = entitiesHandler(
            dumps::pairs(u"0\nSPLINE\n71\n2\n40\n0\n40\n0\n40\n0\n40\n1\n40\n1\n40\n1\n"_qs
                         u"10\n1\n20\n0\n10\n1\n20\n1\n10\n0\n20\n1\n"_qs
                         + weights));
    // A plain pointer into records, which must stay alive until the last use of it.
    const Entity *e = records.first().get();
    const QList<QPointF> points = entityToPolyline(e);
    // One knot interval gives 26 samples, with or without weights.
    QCOMPARE(points.size(), 26);
    bool allOnCircle = true;
    // At the middle the weights give (0.7071, 0.7071), at distance 1, and the plain spline gives
    // (0.75, 0.75), at about 1.06. The tolerance allows for the weight being written with eight
    // digits.
    for (const QPointF &p : points)
        allOnCircle = allOnCircle && std::abs(std::hypot(p.x(), p.y()) - 1) < 1e-6;
    QCOMPARE(allOnCircle, onCircle);
    // The ends are pinned, so both forms start and end on the outer control points.
    QCOMPARE(points.first(), QPointF(1, 0));
    QCOMPARE(points.last(), QPointF(0, 1));

    const QString drawn = entityToBoundsAndElement(e).element;
    QFETCH(QString, element);
    // The two forms also differ in spelling: samples are written "M1.0,0.0L" without spaces,
    // Bézier paths with a space after the M and inside a group.
    QVERIFY2(element == u"samples"_qs ? drawn.startsWith(u"<path d=\"M1.0000000,0.0000000L"_qs)
                                      : drawn.startsWith(u"<g>\n<path d=\"M 1.0000000"_qs),
             qPrintable(drawn));
}

void tst_Splines::fitPointSpline_data()
{
    // Codes 11 and 21 give the points to pass through, 12 and 22 the tangent at the start, 13 and
    // 23 the one at the end. In the end-tangents row the inner points lie 10/3 from the ends, a
    // third of the chord, although the tangents are 2 and 1 long: only their direction counts.
    QTest::addColumn<QString>("fit");
    QTest::addColumn<QStringList>("paths");

    // Used to give an empty path: a spline given only by the points it passes through.
    QTest::newRow("two-points-straight")
            << u"11\n0\n21\n0\n11\n3\n21\n6\n"_qs
            << QStringList{u"M 0.0000000 0.0000000 C 1.0000000 2.0000000 2.0000000 4.0000000 "
                           "3.0000000 6.0000000"_qs};
    // Symmetric about x = 10: the middle point is crossed level.
    QTest::newRow("three-points")
            << u"11\n0\n21\n0\n11\n10\n21\n10\n11\n20\n21\n0\n"_qs
            << QStringList{u"M 0.0000000 0.0000000 C 3.3333333 5.0000000 6.6666667 10.0000000 "
                           "10.0000000 10.0000000"_qs,
                           u"M 10.0000000 10.0000000 C 13.3333333 10.0000000 16.6666667 5.0000000 "
                           "20.0000000 0.0000000"_qs};
    // Tangents given at the ends fix the directions there.
    QTest::newRow("end-tangents")
            << u"11\n0\n21\n0\n11\n10\n21\n0\n12\n0\n22\n2\n13\n0\n23\n-1\n"_qs
            << QStringList{u"M 0.0000000 0.0000000 C 0.0000000 3.3333333 10.0000000 3.3333333 "
                           "10.0000000 0.0000000"_qs};
    // Keeping the repeated point would add a segment of no length. Once it is dropped, the path
    // equals that of the two-point row.
    QTest::newRow("repeated-point-dropped")
            << u"11\n0\n21\n0\n11\n0\n21\n0\n11\n3\n21\n6\n"_qs
            << QStringList{u"M 0.0000000 0.0000000 C 1.0000000 2.0000000 2.0000000 4.0000000 "
                           "3.0000000 6.0000000"_qs};
    // An empty list of paths stands for an empty element, not for a group without paths.
    QTest::newRow("one-point-not-drawn") << u"11\n4\n21\n4\n"_qs << QStringList();
}

void tst_Splines::fitPointSpline()
{
    QFETCH(QString, fit);
    QFETCH(QStringList, paths);

    // The 74 pair says 3 in every row, also where one or two points follow, so the result must
    // depend on the points present.
    const EntityList records = entitiesHandler(dumps::pairs(u"0\nSPLINE\n71\n3\n74\n3\n"_qs + fit));
    const BoundsAndElement drawn = entityToBoundsAndElement(records.first().get());
    if (paths.isEmpty()) {
        QCOMPARE(drawn.element, QString());
        return;
    }
    QStringList elements;
    // as_const keeps the loop from detaching the list, which is not const here.
    for (const QString &p : std::as_const(paths))
        elements.append(u"<path d=\""_qs + p + u"\" />"_qs);
    QCOMPARE(drawn.element, u"<g>\n"_qs + elements.join(u'\n') + u"\n</g>"_qs);
    QVERIFY(drawn.box.valid);
}

QTEST_GUILESS_MAIN(tst_Splines)
#include "tst_splines.moc"
