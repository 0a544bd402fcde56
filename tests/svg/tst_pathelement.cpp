/*
 * Checks how outlines are made ready for drawing: PathElement cuts a dashed outline into subpaths
 * and makes its pen solid, and ColorPathGroup collects elements and merges them into one path for
 * each fill rule. The dash tests build a pen with dashedPen(), call applyDashPattern() and read
 * the result back through subpaths(), which turns a path into lists of points that can be
 * compared. Some pass a budget, which the call lowers by what the work cost. The group tests
 * append elements, which draws out their dashes on the way in, and then look at the stored styles
 * and the merged paths.
 */
#include <svg/colorpathgroup.h>
#include <svg/pathelement.h>

#include <QHash>
#include <QLineF>
#include <QPolygonF>
#include <QTest>
#include <QTransform>

#include <cmath>

using namespace Qt::StringLiterals;

using Polylines = QList<QPolygonF>;
// Lets the alias travel through QTest::addColumn and QFETCH, which store their values as meta
// types.
Q_DECLARE_METATYPE(Polylines)

namespace {

QPainterPath line(QPointF from, QPointF to)
{
    QPainterPath path;
    path.moveTo(from);
    path.lineTo(to);
    return path;
}

// Qt measures the pattern and the offset in pen widths, so the lengths along the outline are these
// numbers times the width. With the default width of 1 both are the same.
QPen dashedPen(const QList<qreal> &pattern, qreal offset, qreal width = 1)
{
    QPen pen(QColor(Qt::red));
    pen.setWidthF(width);
    pen.setDashPattern(pattern);
    pen.setDashOffset(offset);
    return pen;
}

// The drawn subpaths of a path of straight lines; lone moves draw nothing and are left out.
Polylines subpaths(const QPainterPath &path)
{
    Polylines result;
    QPolygonF current;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            // A subpath is complete only when the next move comes. One point alone is a move that
            // nothing followed, so it is dropped.
            if (current.size() > 1)
                result.append(current);
            current.clear();
        }
        current.append(QPointF(e.x, e.y));
    }
    // No further move follows the last subpath, so it is taken over here.
    if (current.size() > 1)
        result.append(current);
    return result;
}

QString describe(const Polylines &lines)
{
    QStringList parts;
    for (const QPolygonF &polyline : lines) {
        QStringList points;
        for (const QPointF &p : polyline)
            points << u"%1,%2"_s.arg(p.x()).arg(p.y());
        parts << points.join(u' ');
    }
    return parts.join(u" | "_s);
}

// Compares in order and by point count, so a straight dash matches segments() only if it consists
// of its two ends. Points may lie 1e-9 apart, as dash positions are computed sums.
bool samePolylines(const Polylines &a, const Polylines &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size())
            return false;
        for (qsizetype j = 0; j < a[i].size(); ++j) {
            if (QLineF(a[i][j], b[i][j]).length() > 1e-9)
                return false;
        }
    }
    return true;
}

// Expected dashes along the x axis, each given as its start and end: {{0, 2}, {3, 5}} makes two
// polylines of two points.
Polylines segments(std::initializer_list<std::pair<double, double>> ranges)
{
    Polylines result;
    for (const auto &[from, to] : ranges)
        result.append(QPolygonF({QPointF(from, 0), QPointF(to, 0)}));
    return result;
}

} // namespace

// Qt Test runs the private slots as tests in the order declared. A slot ending in _data is not a
// test but fills the table for the slot of the same name, so the two have to be renamed together.
class tst_PathElement : public QObject
{
    Q_OBJECT

private slots:
    void strokeElement();
    void fillElement();
    void fillElementTakesItsRule_data();
    void fillElementTakesItsRule();
    void solidPenPassesUnchanged();

    void dashes_data();
    void dashes();
    void undashablePatterns_data();
    void undashablePatterns();
    void dashAroundCornerFollowsOutline();
    void dashedCurveStaysOnCurve();
    void hugeOffsetIsBounded();
    void longDashOnLongOutlineIsBounded();
    void manyDashesStayDashed();
    void dashesBeyondTheBudgetNeverTurnSolid();
    void dashesHoldNoMoreElementsThanTheyCost_data();
    void dashesHoldNoMoreElementsThanTheyCost();
    void collapsedOutlineEnds();

    void groupDefaults();
    void groupAppendStoresSolidPens();
    void groupSharesStylesOfAlikeNeighbours();
    void toPainterPaths_data();
    void toPainterPaths();
    void boundingRect();
};

void tst_PathElement::strokeElement()
{
    QPainterPath path = line({0, 0}, {1, 1});
    // Set apart from the winding rule that a stroke element reports: fillRule() and the rule of
    // the stored path are separate answers for a stroke.
    path.setFillRule(Qt::OddEvenFill);
    const QPen pen = dashedPen({2, 1}, 0);
    const PathElement element(path, pen);
    QCOMPARE(element.style(), Svg::PathStyle::Stroke);
    QCOMPARE(element.color(), QColor(Qt::red));
    // Construction leaves the dashes in the pen. They are drawn out only by applyDashPattern() or
    // by appending to a group.
    QCOMPARE(element.pen(), pen);
    QCOMPARE(element.brush(), QBrush(QColor(Qt::transparent), Qt::SolidPattern));
    QCOMPARE(element.fillRule(), Qt::WindingFill);
    QCOMPARE(element.painterPath().fillRule(), Qt::OddEvenFill);
}

// The counterpart of strokeElement(): the unused pen is transparent here, as the brush is there. A
// new QPainterPath is odd-even already, so outline and fill agree; differing rules are tried in
// fillElementTakesItsRule().
void tst_PathElement::fillElement()
{
    const QBrush brush(QColor(Qt::blue));
    const PathElement element(line({0, 0}, {1, 1}), brush, Qt::OddEvenFill);
    QCOMPARE(element.style(), Svg::PathStyle::Fill);
    QCOMPARE(element.color(), QColor(Qt::blue));
    QCOMPARE(element.brush(), brush);
    QCOMPARE(element.pen(), QPen(QColor(Qt::transparent)));
    QCOMPARE(element.fillRule(), Qt::OddEvenFill);
    QCOMPARE(element.painterPath().fillRule(), Qt::OddEvenFill);
}

void tst_PathElement::fillElementTakesItsRule_data()
{
    QTest::addColumn<int>("outlineRule");
    QTest::addColumn<int>("fillRule");
    // The first two rows set the rules against each other in both directions, so a fixed rule in
    // the element could not pass both. In the third nothing has to change.
    QTest::newRow("odd-even-outline-winding-fill") << int(Qt::OddEvenFill) << int(Qt::WindingFill);
    QTest::newRow("winding-outline-odd-even-fill") << int(Qt::WindingFill) << int(Qt::OddEvenFill);
    QTest::newRow("same-rule") << int(Qt::WindingFill) << int(Qt::WindingFill);
}

// One outline stroked and filled, as an SVG element with both: the fill element draws it with
// its own rule, the stroke element keeps the outline's.
void tst_PathElement::fillElementTakesItsRule()
{
    QFETCH(int, outlineRule);
    QFETCH(int, fillRule);
    QPainterPath outline = line({0, 0}, {4, 0});
    outline.lineTo(4, 4);
    outline.setFillRule(Qt::FillRule(outlineRule));
    const PathElement stroke(outline, QPen(Qt::red));
    const PathElement fill(outline, QBrush(Qt::blue), Qt::FillRule(fillRule));

    // Checked once the fill element exists. Both elements were built from the same outline, and
    // QPainterPath shares its data between copies, so a rule set without detaching would show up
    // here and in the two checks on the outline and the stroke below.
    QCOMPARE(stroke.painterPath(), outline);
    QCOMPARE(fill.fillRule(), Qt::FillRule(fillRule));
    QCOMPARE(fill.painterPath().fillRule(), Qt::FillRule(fillRule));
    QVERIFY(subpaths(fill.painterPath()) == subpaths(outline));
    QCOMPARE(outline.fillRule(), Qt::FillRule(outlineRule));
    QCOMPARE(stroke.painterPath(), outline);

    // The fill's rule also has to survive the merge, where the group starts a path of its own.
    ColorPathGroup fills(QColor(Qt::blue), Svg::PathStyle::Fill);
    fills.append(fill);
    const QList<QPainterPath> paths = fills.toPainterPaths();
    QCOMPARE(paths.size(), 1);
    QCOMPARE(paths.first().fillRule(), Qt::FillRule(fillRule));
    QVERIFY(subpaths(paths.first()) == subpaths(outline));
}

// With nothing to dash, neither the path nor the pen may change, so calling applyDashPattern() on
// any solid element is harmless.
void tst_PathElement::solidPenPassesUnchanged()
{
    const QPainterPath path = line({0, 0}, {10, 0});
    PathElement element(path, QPen(Qt::red));
    element.applyDashPattern();
    QCOMPARE(element.painterPath(), path);
    QCOMPARE(element.pen(), QPen(Qt::red));
}

void tst_PathElement::dashes_data()
{
    QTest::addColumn<QPainterPath>("path");
    QTest::addColumn<QPen>("pen");
    QTest::addColumn<Polylines>("expected");

    const QPainterPath ten = line({0, 0}, {10, 0});
    // The period is 3, so dashes start at 0, 3, 6 and 9. The outline ends at 10 and cuts the last
    // one to a length of 1.
    QTest::newRow("offset-zero") << ten << dashedPen({2, 1}, 0)
                                 << segments({{0, 2}, {3, 5}, {6, 8}, {9, 10}});
    // The outline begins 1 into the pattern: 1 of the first dash is left, then comes the gap from
    // 1 to 2.
    QTest::newRow("positive-offset-starts-inside-dash")
            << ten << dashedPen({2, 1}, 1) << segments({{0, 1}, {2, 4}, {5, 7}, {8, 10}});
    // A negative offset moves the pattern forward along the outline, so the first 0.5 shows the
    // end of the gap before it.
    QTest::newRow("negative-offset-starts-in-gap")
            << ten << dashedPen({2, 1}, -0.5)
            << segments({{0.5, 2.5}, {3.5, 5.5}, {6.5, 8.5}, {9.5, 10}});
    // Going back 1.5 from a period's start passes the gap of 1 and reaches 0.5 into the dash
    // before it, so that much of a dash is drawn first.
    QTest::newRow("negative-offset-reaches-back-into-dash")
            << ten << dashedPen({2, 1}, -1.5)
            << segments({{0, 0.5}, {1.5, 3.5}, {4.5, 6.5}, {7.5, 9.5}});
    // 7 is two periods of 3 and 1 over, so the dashes are those of offset 1.
    QTest::newRow("offset-beyond-period")
            << ten << dashedPen({2, 1}, 7) << segments({{0, 1}, {2, 4}, {5, 7}, {8, 10}});
    // -6.5 is two whole periods back and another 0.5, so the dashes are those of offset -0.5. A
    // remainder that kept its negative sign would have to be brought back into the period.
    QTest::newRow("negative-offset-beyond-period")
            << ten << dashedPen({2, 1}, -6.5)
            << segments({{0.5, 2.5}, {3.5, 5.5}, {6.5, 8.5}, {9.5, 10}});
    // At width 2 the pattern becomes 2 and 1 and the offset 1, the same as in the row with the
    // positive offset.
    QTest::newRow("pattern-in-pen-widths")
            << ten << dashedPen({1, 0.5}, 0.5, 2) << segments({{0, 1}, {2, 4}, {5, 7}, {8, 10}});
    // The entries take turns as dash and gap: 3 drawn, 1 left out, 1 drawn, 1 left out. The second
    // dash of 3 ends at 9 and the rest of the outline falls into a gap.
    QTest::newRow("four-entries") << ten << dashedPen({3, 1, 1, 1}, 0)
                                  << segments({{0, 3}, {4, 5}, {6, 9}});
    // Dashes that touch at 4 and at 8 stay subpaths of their own, so each keeps its own ends when
    // stroked.
    QTest::newRow("zero-length-gap-joins-nothing")
            << ten << dashedPen({4, 0}, 0) << segments({{0, 4}, {4, 8}, {8, 10}});
    QTest::newRow("dash-longer-than-outline")
            << ten << dashedPen({20, 1}, 0) << segments({{0, 10}});

    // Each line is 4 long and the period is 5. Were the pattern carried on, the second line would
    // open with the last 1 of the gap and its dash would run from 1 to 4 instead of from 0 to 3.
    QPainterPath twoLines = line({0, 0}, {4, 0});
    twoLines.moveTo(0, 5);
    twoLines.lineTo(4, 5);
    Polylines both = segments({{0, 3}});
    both.append(QPolygonF({QPointF(0, 5), QPointF(3, 5)}));
    QTest::newRow("each-subpath-starts-the-pattern-again")
            << twoLines << dashedPen({3, 2}, 0) << both;
}

void tst_PathElement::dashes()
{
    QFETCH(QPainterPath, path);
    QFETCH(QPen, pen);
    QFETCH(Polylines, expected);

    PathElement element(path, pen);
    element.applyDashPattern();
    const Polylines actual = subpaths(element.painterPath());
    QVERIFY2(samePolylines(actual, expected),
             qPrintable(describe(actual) + u"  !=  "_s + describe(expected)));
    // The dashes are part of the outline now. A pen that kept its pattern or offset would cut them
    // a second time when drawn.
    QCOMPARE(element.pen().style(), Qt::SolidLine);
    QVERIFY(element.pen().dashPattern().isEmpty());
    QCOMPARE(element.pen().dashOffset(), 0.0);
}

void tst_PathElement::undashablePatterns_data()
{
    QTest::addColumn<QPainterPath>("path");
    QTest::addColumn<QPen>("pen");

    const QPainterPath ten = line({0, 0}, {10, 0});
    QTest::newRow("sum-zero") << ten << dashedPen({0, 0}, 0);
    // An offset cannot be brought into a period of length zero: the remainder of a division by
    // zero is not a number.
    QTest::newRow("sum-zero-with-offset") << ten << dashedPen({0, 0}, 3);
    QTest::newRow("sum-negative") << ten << dashedPen({1, -3}, 0);
    QTest::newRow("sum-negative-with-negative-offset") << ten << dashedPen({1, -3}, -2);
    // The sum is 4 and looks usable, so the entries have to be checked one by one as well.
    QTest::newRow("negative-entry-positive-sum") << ten << dashedPen({5, -1}, 0);
    // Pattern lengths are multiples of the width, so at width zero the whole period shrinks to
    // nothing and walking it would never move on.
    QTest::newRow("zero-width-pen") << ten << dashedPen({2, 1}, 0, 0);
    QTest::newRow("infinite-outline")
            << line({0, 0}, {1e308, 0}) + line({-1e308, 0}, {0, 0}) << dashedPen({2, 1}, 0);
}

void tst_PathElement::undashablePatterns()
{
    // SVG draws such patterns undashed; the outline stays whole and the pen becomes solid.
    QFETCH(QPainterPath, path);
    QFETCH(QPen, pen);

    PathElement element(path, pen);
    element.applyDashPattern();
    QCOMPARE(element.painterPath(), path);
    QCOMPARE(element.pen().style(), Qt::SolidLine);
}

// A dash of 6 on two sides of 4 covers the first side and 2 of the second, ending at (4, 2). The
// remaining 2 are the gap, so there is exactly one dash.
void tst_PathElement::dashAroundCornerFollowsOutline()
{
    QPainterPath corner;
    corner.moveTo(0, 0);
    corner.lineTo(4, 0);
    corner.lineTo(4, 4);
    PathElement element(corner, dashedPen({6, 2}, 0));
    element.applyDashPattern();

    const Polylines dashes = subpaths(element.painterPath());
    QCOMPARE(dashes.size(), 1);
    const QPolygonF dash = dashes.first();
    QCOMPARE(dash.first(), QPointF(0, 0));
    QVERIFY(QLineF(dash.last(), QPointF(4, 2)).length() < 1e-9);
    // Two points alone would be a straight chord from the start to (4, 2), cutting off the corner.
    QVERIFY(dash.size() > 2);
    bool nearCorner = false;
    for (const QPointF &p : dash) {
        const bool onFirst = std::abs(p.y()) < 1e-9 && p.x() >= -1e-9 && p.x() <= 4 + 1e-9;
        const bool onSecond = std::abs(p.x() - 4) < 1e-9 && p.y() >= -1e-9 && p.y() <= 2 + 1e-9;
        QVERIFY2(onFirst || onSecond, qPrintable(u"%1,%2 off the outline"_s.arg(p.x()).arg(p.y())));
        // The corner itself need not be a point of the dash. One within 0.05 of it is enough,
        // which is the spacing of samples at twenty to a length of 1.
        nearCorner = nearCorner || QLineF(p, QPointF(4, 0)).length() <= 0.05 + 1e-9;
    }
    QVERIFY(nearCorner);
}

void tst_PathElement::dashedCurveStaysOnCurve()
{
    QPainterPath circle;
    circle.addEllipse(QPointF(0, 0), 10, 10);
    PathElement element(circle, dashedPen({5, 2}, 1));
    element.applyDashPattern();

    const Polylines dashes = subpaths(element.painterPath());
    // 62.8 long: eight or nine dashes, depending on where the last one falls.
    QVERIFY2(dashes.size() >= 8 && dashes.size() <= 10, qPrintable(QString::number(dashes.size())));
    for (const QPolygonF &dash : dashes) {
        // Qt builds the ellipse from Bezier curves, which stray from a true circle by less than
        // 0.003 at this radius. The tolerance of 0.01 leaves room for that and still catches
        // points off the curve.
        for (const QPointF &p : dash)
            QVERIFY(std::abs(QLineF(QPointF(0, 0), p).length() - 10) < 0.01);
    }
}

// Stepping back through 1e300 one period at a time would never end. Where such an offset lands
// within the period of 3 is a matter of rounding, and on a length of 10 that gives four dashes, or
// three when it falls right at the start of the gap.
void tst_PathElement::hugeOffsetIsBounded()
{
    PathElement element(line({0, 0}, {10, 0}), dashedPen({2, 1}, 1e300));
    element.applyDashPattern();
    const Polylines dashes = subpaths(element.painterPath());
    QVERIFY(dashes.size() >= 3 && dashes.size() <= 4);
}

void tst_PathElement::longDashOnLongOutlineIsBounded()
{
    // At the usual sample step this dash would take two hundred million samples.
    PathElement element(line({0, 0}, {1e7, 0}), dashedPen({2e7, 1}, 0));
    element.applyDashPattern();
    // The long dash has to come out as its two ends, not as a chain of samples.
    QVERIFY(samePolylines(subpaths(element.painterPath()), segments({{0, 1e7}})));
}

void tst_PathElement::manyDashesStayDashed()
{
    // A perforation line of 150,000 dashes is drawn as dashes, not as one cut.
    PathElement element(line({0, 0}, {300, 0}), dashedPen({0.001, 0.001}, 0));
    element.applyDashPattern();
    const Polylines dashes = subpaths(element.painterPath());
    // 300 divided by a period of 0.002 gives 150,000. Rounding in the summed positions may add or
    // drop one dash at the end.
    QVERIFY2(std::abs(dashes.size() - 150000) <= 1, qPrintable(QString::number(dashes.size())));
    for (const QPolygonF &dash : dashes)
        QVERIFY(QLineF(dash.first(), dash.last()).length() <= 0.001 + 1e-9);
}

void tst_PathElement::dashesBeyondTheBudgetNeverTurnSolid()
{
    const QPainterPath outline = line({0, 0}, {1000, 0});
    const QPen pen = dashedPen({1, 1}, 0);

    // Each dash of 1 costs a step and twenty samples, each gap a step: the budget runs out
    // early on; the dashes so far stay, the rest is not drawn.
    qint64 budget = 500;
    PathElement cut(outline, pen);
    QVERIFY(!cut.applyDashPattern(budget));
    // The budget is passed by reference and ends at exactly zero, never below, so a caller can
    // hand the same variable on to the next element.
    QCOMPARE(budget, 0);
    QCOMPARE(cut.pen().style(), Qt::SolidLine);
    const Polylines dashes = subpaths(cut.painterPath());
    // A period costs about 22, so 500 pays for some 22 dashes. The bounds are loose enough to
    // allow small changes in how steps are counted.
    QVERIFY2(dashes.size() >= 10 && dashes.size() <= 30,
             qPrintable(QString::number(dashes.size())));
    // Looks for a closing line over the part that was not dashed: no dash may be longer than 1,
    // and 22 periods of 2 end near 44, well short of 60.
    for (const QPolygonF &dash : dashes) {
        QVERIFY(QLineF(dash.first(), dash.last()).length() <= 1 + 1e-9);
        QVERIFY(dash.last().x() <= 60);
    }

    // Enough budget: the whole outline, and only what it took is spent.
    budget = 100000;
    PathElement whole(outline, pen);
    QVERIFY(whole.applyDashPattern(budget));
    // Dashes of 1 with gaps of 1 fit 500 times into 1000, at a cost of roughly 11,000.
    QCOMPARE(subpaths(whole.painterPath()).size(), 500);
    QVERIFY(budget > 0 && budget < 100000);
}

void tst_PathElement::dashesHoldNoMoreElementsThanTheyCost_data()
{
    QTest::addColumn<QPainterPath>("outline");
    QTest::addColumn<double>("offset");
    QTest::addColumn<qint64>("budget");
    // The length of each dash and of each gap.
    QTest::addColumn<double>("dash");

    QPainterPath points;
    for (int i = 0; i < 1000; ++i)
        points.addPath(line({double(i), 0}, {double(i), 0}));
    // A thousand separate lines of 0.5, each shorter than a dash, so the cost of starting an
    // outline weighs more than the cost of walking it.
    QPainterPath shortLines;
    for (int i = 0; i < 1000; ++i)
        shortLines.addPath(line({double(i), 0}, {i + 0.5, 0}));
    QTest::newRow("long-line") << line({0, 0}, {1000, 0}) << 0.0 << qint64(100000) << 1.0;
    QTest::newRow("long-line-cut-short") << line({0, 0}, {1000, 0}) << 0.0 << qint64(777) << 1.0;
    // Every outline starts with a move and the offset cuts a pattern segment at its start.
    QTest::newRow("outlines-of-no-length") << points << 0.0 << qint64(100000) << 1.0;
    QTest::newRow("outlines-of-no-length-cut-short") << points << 0.0 << qint64(333) << 1.0;
    // An offset of 0.25 leaves 0.75 of the first dash, which covers the whole line of 0.5. With
    // -0.25 in the next row, a gap fills the first half and a dash the second.
    QTest::newRow("short-lines-with-an-offset") << shortLines << 0.25 << qint64(100000) << 1.0;
    QTest::newRow("short-lines-with-a-negative-offset")
            << shortLines << -0.25 << qint64(100000) << 1.0;
    QTest::newRow("short-lines-with-an-offset-cut-short")
            << shortLines << 0.25 << qint64(1001) << 1.0;
    // Dashes shorter than the sample step take one sample each: the move and the rest of the
    // dash the offset cuts once cost nothing.
    QPainterPath tinyLines;
    for (int i = 0; i < 1000; ++i)
        tinyLines.addPath(line({double(i), 0}, {i + 0.004, 0}));
    // The offset leaves 0.005 of the first dash, so each line of 0.004 lies inside it and becomes
    // one move and one line: two elements for an outline far shorter than a sample step.
    QTest::newRow("tiny-lines-with-an-offset") << tinyLines << 0.005 << qint64(100000) << 0.01;
}

// What a budget lets through, read back as solid lines, must fit the same budget: a file saved
// after an import at its limits reads back whole.
void tst_PathElement::dashesHoldNoMoreElementsThanTheyCost()
{
    QFETCH(QPainterPath, outline);
    QFETCH(double, offset);
    QFETCH(qint64, budget);
    QFETCH(double, dash);
    PathElement element(outline, dashedPen({dash, dash}, offset));
    qint64 left = budget;
    // The result is ignored on purpose, as some rows are meant to run out. The bound has to hold
    // either way.
    element.applyDashPattern(left);
    QVERIFY(left >= 0);
    // Counts raw elements rather than subpaths(), so that lone moves, which draw nothing, are held
    // against the budget too.
    QVERIFY2(element.painterPath().elementCount() <= budget - left,
             qPrintable(u"%1 elements, %2 spent"_s.arg(element.painterPath().elementCount())
                                .arg(budget - left)));
}

void tst_PathElement::collapsedOutlineEnds()
{
    // An outline of no length never reaches its end by walking the pattern.
    const QPainterPath collapsed = QTransform(0, 0, 0, 0, 5, 5).map(line({0, 0}, {10, 0}));
    // Starts at the beginning of a dash, inside one and in a gap, since each enters the pattern
    // differently. Lone moves may remain, but nothing that draws.
    for (qreal offset : {0.0, 1.0, -0.5}) {
        PathElement element(collapsed, dashedPen({2, 1}, offset));
        element.applyDashPattern();
        QVERIFY(subpaths(element.painterPath()).isEmpty());
    }
}

// The two defaults differ in colour: a group's is valid and transparent, an element's is invalid.
// What they share is the Unset style.
void tst_PathElement::groupDefaults()
{
    const ColorPathGroup group;
    QCOMPARE(group.color(), QColor(Qt::transparent));
    QCOMPARE(group.style(), Svg::PathStyle::Unset);
    QVERIFY(group.elements().isEmpty());
    QVERIFY(group.toPainterPaths().isEmpty());

    const PathElement element;
    QCOMPARE(element.style(), Svg::PathStyle::Unset);
    QVERIFY(!element.color().isValid());
}

void tst_PathElement::groupAppendStoresSolidPens()
{
    ColorPathGroup group(QColor(Qt::red), Svg::PathStyle::Stroke);
    group.append(PathElement(line({0, 0}, {10, 0}), dashedPen({2, 1}, 0)));
    group.append(PathElement(line({0, 5}, {10, 5}), QPen(Qt::red)));
    QCOMPARE(group.elements().size(), 2);
    for (const PathElement &element : group.elements())
        QCOMPARE(element.pen().style(), Qt::SolidLine);
    // Appending alone has cut the line into the dashes 0 to 2, 3 to 5, 6 to 8 and 9 to 10. With
    // the solid line they make the five subpaths of the merged path below.
    QCOMPARE(subpaths(group.elements().first().painterPath()).size(), 4);

    const QList<QPainterPath> paths = group.toPainterPaths();
    QCOMPARE(paths.size(), 1);
    QCOMPARE(subpaths(paths.first()).size(), 5);
}

// A drawing of many outlines drawn alike holds one pen and one brush for them; outlines drawn
// otherwise keep what they were drawn with.
void tst_PathElement::groupSharesStylesOfAlikeNeighbours()
{
    const auto redPen = [](qreal width) {
        QPen pen{QColor(Qt::red)};
        pen.setWidthF(width);
        return pen;
    };
    ColorPathGroup strokes(QColor(Qt::red), Svg::PathStyle::Stroke);
    strokes.append(PathElement(line({0, 0}, {1, 0}), redPen(1)));
    strokes.append(PathElement(line({0, 1}, {1, 1}), redPen(1)));
    strokes.append(PathElement(line({0, 2}, {1, 2}), redPen(2)));
    // Dashes drawn out leave a solid pen like its neighbour's.
    QPen dashed = dashedPen({2, 1}, 0, 2);
    strokes.append(PathElement(line({0, 3}, {10, 3}), dashed));
    QList<PathElement> elements = strokes.elements();
    QCOMPARE(elements.size(), 4);
    QCOMPARE(elements.at(0).pen(), redPen(1));
    QCOMPARE(elements.at(1).pen(), redPen(1));
    QCOMPARE(elements.at(2).pen(), redPen(2));
    QCOMPARE(elements.at(3).pen(), redPen(2));
    // Copies of a QPen or QBrush point to the same data until one is changed, so these show which
    // elements share theirs. Equal values would not prove it, hence the comparison of data
    // pointers.
    QPen pens[4];
    QBrush brushes[4];
    for (int i = 0; i < 4; ++i) {
        pens[i] = elements.at(i).pen();
        brushes[i] = elements.at(i).brush();
    }
    QCOMPARE(pens[0].data_ptr(), pens[1].data_ptr());
    QVERIFY(pens[1].data_ptr() != pens[2].data_ptr());
    QCOMPARE(pens[2].data_ptr(), pens[3].data_ptr());
    // At width 2 the pattern is 4 drawn and 2 left out, which gives the dashes 0 to 4 and 6 to 10.
    QCOMPARE(subpaths(elements.at(3).painterPath()).size(), 2);
    // Pen and brush are shared independently: the brush is one for all four strokes, though their
    // pens differ in width.
    for (int i = 1; i < 4; ++i)
        QCOMPARE(brushes[i].data_ptr().get(), brushes[0].data_ptr().get());

    ColorPathGroup fills(QColor(Qt::blue), Svg::PathStyle::Fill);
    fills.append(PathElement(line({0, 0}, {1, 1}), QBrush(Qt::blue), Qt::WindingFill));
    // Differs from its neighbour only in the fill rule, which belongs to the element and must not
    // keep the brush from being shared.
    fills.append(PathElement(line({0, 0}, {2, 1}), QBrush(Qt::blue), Qt::OddEvenFill));
    // Same colour but another pattern, so it needs a brush of its own. Sharing by colour alone
    // would lose the pattern.
    fills.append(PathElement(line({0, 0}, {3, 1}), QBrush(Qt::blue, Qt::Dense4Pattern),
                             Qt::WindingFill));
    elements = fills.elements();
    for (int i = 0; i < 3; ++i) {
        pens[i] = elements.at(i).pen();
        brushes[i] = elements.at(i).brush();
    }
    QCOMPARE(brushes[0].data_ptr().get(), brushes[1].data_ptr().get());
    QVERIFY(brushes[1].data_ptr().get() != brushes[2].data_ptr().get());
    QCOMPARE(brushes[2], QBrush(Qt::blue, Qt::Dense4Pattern));
    QCOMPARE(elements.at(1).fillRule(), Qt::OddEvenFill);
    QCOMPARE(pens[0].data_ptr(), pens[2].data_ptr());
}

void tst_PathElement::toPainterPaths_data()
{
    QTest::addColumn<QList<PathElement>>("elements");
    QTest::addColumn<QList<int>>("fillRules");
    QTest::addColumn<QList<int>>("subpathCounts");

    const QBrush brush(Qt::black);
    QPainterPath square;
    square.addRect(0, 0, 10, 10);
    QPainterPath small;
    small.addRect(2, 2, 2, 2);
    // A degenerate transform collapses an outline onto one point and keeps its elements.
    const QPainterPath point = QTransform(0, 0, 0, 0, 5, 5).map(square);
    // Like the point above, but collapsed onto (0, 0), the one place where such an outline is
    // expected to vanish from the result.
    const QPainterPath origin = QTransform::fromScale(0, 0).map(square);

    // The odd-even path is listed first although a winding element was appended first. The winding
    // path joins the first and third elements across the one between them.
    QTest::newRow("mixed-fill-rules-odd-even-first")
            << QList<PathElement>{PathElement(square, brush, Qt::WindingFill),
                                  PathElement(small, brush, Qt::OddEvenFill),
                                  PathElement(small, brush, Qt::WindingFill)}
            << QList<int>{Qt::OddEvenFill, Qt::WindingFill} << QList<int>{1, 2};
    QTest::newRow("odd-even-only")
            << QList<PathElement>{PathElement(square, brush, Qt::OddEvenFill),
                                  PathElement(small, brush, Qt::OddEvenFill)}
            << QList<int>{Qt::OddEvenFill} << QList<int>{2};
    // Strokes report the winding rule whatever their outline holds, so these odd-even outlines end
    // up in the winding path.
    QTest::newRow("strokes-land-in-winding-path")
            << QList<PathElement>{PathElement(square, QPen(Qt::red)),
                                  PathElement(line({0, 0}, {3, 3}), QPen(Qt::red))}
            << QList<int>{Qt::WindingFill} << QList<int>{2};
    // The odd-even path is begun and stays at its point; only the winding one is an outline.
    QTest::newRow("empty-odd-even-then-winding")
            << QList<PathElement>{PathElement(QPainterPath(), brush, Qt::OddEvenFill),
                                  PathElement(square, brush, Qt::WindingFill)}
            << QList<int>{Qt::WindingFill} << QList<int>{1};
    QTest::newRow("empty-outline-gives-nothing")
            << QList<PathElement>{PathElement(QPainterPath(), QPen(Qt::red))} << QList<int>{}
            << QList<int>{};
    QTest::newRow("outline-on-origin-gives-nothing")
            << QList<PathElement>{PathElement(origin, brush, Qt::OddEvenFill)} << QList<int>{}
            << QList<int>{};
    // Every point of this outline is (5, 5), yet it has more than one element, so subpaths()
    // counts it as one.
    QTest::newRow("point-away-from-origin-kept")
            << QList<PathElement>{PathElement(point, QPen(Qt::red))} << QList<int>{Qt::WindingFill}
            << QList<int>{1};
    // A large first outline is shared rather than copied; whatever comes before or after it
    // stays in the group.
    QPainterPath large(QPointF(20, 20));
    // A zigzag of 1,501 points in a single subpath, so it adds just one to the expected counts.
    for (int i = 1; i <= 1500; ++i)
        large.lineTo(20 + i * 0.01, 20 + (i % 2));
    QTest::newRow("small-then-large")
            << QList<PathElement>{PathElement(small, brush, Qt::OddEvenFill),
                                  PathElement(large, brush, Qt::OddEvenFill)}
            << QList<int>{Qt::OddEvenFill} << QList<int>{2};
    QTest::newRow("large-then-small") << QList<PathElement>{PathElement(large, QPen(Qt::red)),
                                                            PathElement(small, QPen(Qt::red))}
                                      << QList<int>{Qt::WindingFill} << QList<int>{2};
    // Has a large outline first under the winding rule and last under the odd-even one, so each
    // path must keep its own order and take nothing from the other.
    QTest::newRow("large-then-small-of-both-rules")
            << QList<PathElement>{PathElement(large, QPen(Qt::red)),
                                  PathElement(small, brush, Qt::OddEvenFill),
                                  PathElement(square, QPen(Qt::red)),
                                  PathElement(large, brush, Qt::OddEvenFill)}
            << QList<int>{Qt::OddEvenFill, Qt::WindingFill} << QList<int>{2, 2};
    QTest::newRow("empty-then-large")
            << QList<PathElement>{PathElement(QPainterPath(), QPen(Qt::red)),
                                  PathElement(large, QPen(Qt::red))}
            << QList<int>{Qt::WindingFill} << QList<int>{1};
}

void tst_PathElement::toPainterPaths()
{
    QFETCH(QList<PathElement>, elements);
    QFETCH(QList<int>, fillRules);
    QFETCH(QList<int>, subpathCounts);

    // The group takes its style from the first element, so a row needs at least one. A row may
    // still mix strokes and fills.
    ColorPathGroup group(QColor(Qt::black), elements.first().style());
    for (const PathElement &element : elements)
        group.append(element);
    const QList<QPainterPath> paths = group.toPainterPaths();
    QCOMPARE(paths.size(), fillRules.size());
    // Each path draws what the elements of its rule draw, in their order.
    QHash<int, Polylines> drawn;
    // The expected drawing is taken from the stored elements, whose dashes are already drawn out,
    // and joined by rule in the order of appending.
    for (const PathElement &element : group.elements())
        drawn[int(element.fillRule())] += subpaths(element.painterPath());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QCOMPARE(int(paths[i].fillRule()), fillRules[i]);
        QCOMPARE(subpaths(paths[i]).size(), subpathCounts[i]);
        // Compares exactly, without the tolerance of samePolylines(), because merging should copy
        // points and not compute them anew.
        QVERIFY2(subpaths(paths[i]) == drawn.value(fillRules[i]),
                 qPrintable(describe(subpaths(paths[i]))));
    }
}

void tst_PathElement::boundingRect()
{
    ColorPathGroup group(QColor(Qt::black), Svg::PathStyle::Fill);
    // An empty group gives a null rectangle. It must not count as a point at the origin once
    // outlines are added.
    QCOMPARE(group.boundingRect(), QRectF());
    QPainterPath a;
    a.addRect(0, 0, 2, 2);
    QPainterPath b;
    b.addRect(5, 6, 1, 1);
    group.append(PathElement(a, QBrush(Qt::black), Qt::WindingFill));
    group.append(PathElement(b, QBrush(Qt::black), Qt::WindingFill));
    // The second square reaches from (5, 6) to (6, 7), so the united rectangle takes its far
    // corner from there and its origin from the first.
    QCOMPARE(group.boundingRect(), QRectF(0, 0, 6, 7));
}

// Supplies main(). The moc output is included after it because a class with Q_OBJECT that is
// declared in a source file has no header for moc to work from.
QTEST_MAIN(tst_PathElement)
#include "tst_pathelement.moc"
