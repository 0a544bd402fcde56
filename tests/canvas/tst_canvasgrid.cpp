/*
 * Builds ruled sheets from a work area, a unit and a line spacing, then reads the line items back
 * to check where they stand, how many there are and which are shown. Expected positions come from
 * steps() in the data tables, and layoutOf() brings the grid's items into the same form, so both
 * sides compare as plain lists. Positions are millimetres from the sheet's corner, and the far
 * edge gets no line. Refused spacings, display modes, the background picture, pens and the cap on
 * line items are covered too. Each test run makes its own grid, so no state passes between them.
 */
#include <canvas/canvasgrid.h>

#include <document/gridlines.h>

#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

using Positions = QList<double>;

// Multiplies from the start instead of adding up, so rounding does not pile up: steps(25, 50, 6)
// gives 25, 75 and so on to 275.
Positions steps(double start, double step, int count)
{
    Positions result;
    for (int i = 0; i < count; ++i)
        result.append(start + i * step);
    return result;
}

// The lines of one kind split by direction, each reduced to where it stands. A line of zero
// length (an extent of 0) counts as horizontal, as it is laid out.
struct Layout
{
    Positions vertical;   // x of lines from (x, 0) to (x, height)
    Positions horizontal; // y of lines from (0, y) to (width, y)
    // Both directions together with their end points, which the two position lists drop.
    QList<QLineF> lines;
};

Layout layoutOf(const QList<QGraphicsLineItem *> &items)
{
    Layout layout;
    for (const QGraphicsLineItem *item : items) {
        const QLineF line = item->line();
        layout.lines.append(line);
        // The test on y sends a line of zero length to the horizontal list. On a sheet 0 wide the
        // line at y = 50 runs from (0, 50) to (0, 50), and by x alone it would count as vertical.
        if (line.x1() == line.x2() && line.y1() != line.y2())
            layout.vertical.append(line.x1());
        else
            layout.horizontal.append(line.y1());
    }
    return layout;
}

// Compares pair by pair without sorting, so the grid has to list each direction in ascending
// order. The tolerance is absolute, so it also works at 0, and it absorbs the rounding in values
// such as 20 / 3.
bool samePositions(const Positions &actual, const Positions &expected)
{
    if (actual.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        if (std::abs(actual.at(i) - expected.at(i)) > 1e-9)
            return false;
    }
    return true;
}

QString show(const Positions &positions)
{
    QStringList parts;
    for (double p : positions)
        parts.append(QString::number(p));
    return parts.join(QLatin1Char(' '));
}

// A macro, not a function, because QVERIFY2 returns from the function it stands in: in a helper it
// would leave the helper only and the test would run on. The arguments appear twice in it, so they
// must be free of side effects.
#define COMPARE_POSITIONS(actual, expected) \
    QVERIFY2(samePositions(actual, expected), \
             qPrintable( \
                     QStringLiteral("got [%1], expected [%2]").arg(show(actual), show(expected))))

// An item whose parent is hidden reports itself hidden too, so these counts hold only while the
// grid itself is visible.
int visibleCount(const QList<QGraphicsLineItem *> &lines)
{
    int count = 0;
    for (const QGraphicsLineItem *line : lines)
        count += line->isVisible() ? 1 : 0;
    return count;
}

} // namespace

// Qt Test finds the private slots through the meta-object, so a new test must be declared here to
// run. A slot ending in _data fills the table for the slot it is named after, which then runs once
// per row.
class TestCanvasGrid : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void sheetSitsAtOriginWhateverTheArea();
    void refusedSpacingKeepsTheGrid_data();
    void refusedSpacingKeepsTheGrid();
    void displayModes_data();
    void displayModes();
    void rebuildShowsEveryLine_data();
    void rebuildShowsEveryLine();
    void backgroundPicture_data();
    void backgroundPicture();
    void linesKeepTheirWidthAtAnyZoom();
    void linesPastTheBoundAreLeftOut_data();
    void linesPastTheBoundAreLeftOut();
};

void TestCanvasGrid::layout_data()
{
    QTest::addColumn<QRectF>("workArea");
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("spacing"); // 0: the unit's default
    QTest::addColumn<int>("subdivisions");
    QTest::addColumn<Positions>("verticalGuides");
    QTest::addColumn<Positions>("horizontalGuides");
    // Holds only the positions that no guide line takes: 25, 75, 125 for a spacing of 50 halved,
    // without 50 or 100.
    QTest::addColumn<Positions>("verticalDetailed");
    QTest::addColumn<Positions>("horizontalDetailed");

    const int mm = QPageSize::Millimeter;
    const int inch = QPageSize::Inch;
    // By default millimetres give guides 50 apart with a detailed line halfway. The width of 300
    // ends exactly on a multiple, and the last guide is still the one at 250.
    QTest::newRow("default work area")
            << QRectF(0, 0, 300, 230) << mm << 0.0 << 0 << steps(0, 50, 6) << steps(0, 50, 5)
            << steps(25, 50, 6) << steps(25, 50, 5);
    // Guides are 25.4 mm apart: the twelfth stands at 279.4 and the next, 304.8, is past the
    // width. Down the sheet the last detailed line is at 12.7 + 8 * 25.4 = 215.9, since 241.3 is
    // past 230.
    QTest::newRow("inch unit") << QRectF(0, 0, 300, 230) << inch << 0.0 << 0 << steps(0, 25.4, 12)
                               << steps(0, 25.4, 10) << steps(12.7, 25.4, 12)
                               << steps(12.7, 25.4, 9);
    // With one subdivision the detailed spacing equals the guide spacing, so each detailed line
    // would fall on a guide and none is left.
    QTest::newRow("one subdivision") << QRectF(0, 0, 300, 230) << mm << 50.0 << 1 << steps(0, 50, 6)
                                     << steps(0, 50, 5) << Positions() << Positions();
    // 10 / 3 drifts off the multiples of 10 as it is added up; those within a hundredth of
    // the spacing still fall on the guide lines.
    QTest::newRow("thirds") << QRectF(0, 0, 30, 20) << mm << 10.0 << 3 << steps(0, 10, 3)
                            << steps(0, 10, 2)
                            << Positions{10.0 / 3, 20.0 / 3, 40.0 / 3, 50.0 / 3, 70.0 / 3, 80.0 / 3}
                            << Positions{10.0 / 3, 20.0 / 3, 40.0 / 3, 50.0 / 3};
    // 1300.7 counts as 1300, which puts a guide at 1300 on the far edge and so leaves it out;
    // without the cut there would be 27 guides, not 26. In the same way 100.9 leaves out the one
    // at 100.
    QTest::newRow("fraction of a millimetre dropped")
            << QRectF(0, 0, 1300.7, 100.9) << mm << 0.0 << 0 << steps(0, 50, 26) << steps(0, 50, 2)
            << steps(25, 50, 26) << steps(25, 50, 2);
    // The last cell may be cut short: 100 still gets a guide on a width of 120, but its detailed
    // line at 125 does not fit.
    QTest::newRow("partial last cell") << QRectF(0, 0, 120, 60) << mm << 0.0 << 0 << steps(0, 50, 3)
                                       << steps(0, 50, 2) << steps(25, 50, 2) << steps(25, 50, 1);
    // Without width there is no room for vertical lines, yet the horizontal ones are still laid
    // out, each with a length of 0.
    QTest::newRow("no width") << QRectF(0, 0, 0, 230) << mm << 0.0 << 0 << Positions()
                              << steps(0, 50, 5) << Positions() << steps(25, 50, 5);
    // The vertical lines remain and run from 0 to -20, as layout() checks their far end against
    // the truncated height.
    QTest::newRow("negative height") << QRectF(0, 0, 300, -20) << mm << 0.0 << 0 << steps(0, 50, 6)
                                     << Positions() << steps(25, 50, 6) << Positions();
    // Only the size of the area matters to the lines: they start at 0, not at 40 and 60.
    QTest::newRow("area off the origin")
            << QRectF(40, 60, 100, 100) << mm << 0.0 << 0 << steps(0, 50, 2) << steps(0, 50, 2)
            << steps(25, 50, 2) << steps(25, 50, 2);
}

void TestCanvasGrid::layout()
{
    QFETCH(QRectF, workArea);
    QFETCH(int, unit);
    QFETCH(double, spacing);
    QFETCH(int, subdivisions);
    QFETCH(Positions, verticalGuides);
    QFETCH(Positions, horizontalGuides);
    QFETCH(Positions, verticalDetailed);
    QFETCH(Positions, horizontalDetailed);

    CanvasGrid grid(workArea, QPageSize::Unit(unit));
    // A spacing of 0 would be refused, so those rows skip the call and test what the constructor
    // laid out.
    if (spacing > 0)
        QVERIFY(grid.setGridLineSpacing(spacing, subdivisions));

    const Layout guides = layoutOf(grid.guideLines());
    const Layout detailed = layoutOf(grid.detailedLines());
    COMPARE_POSITIONS(guides.vertical, verticalGuides);
    COMPARE_POSITIONS(guides.horizontal, horizontalGuides);
    COMPARE_POSITIONS(detailed.vertical, verticalDetailed);
    COMPARE_POSITIONS(detailed.horizontal, horizontalDetailed);

    // Every line spans the whole millimetres of the other direction, from 0.
    const double width = std::trunc(workArea.width());
    const double height = std::trunc(workArea.height());
    for (const QLineF &line : guides.lines + detailed.lines) {
        // Must stay the same condition as in layoutOf(), so that a line is measured in the
        // direction it was sorted into.
        if (line.x1() == line.x2() && line.y1() != line.y2()) {
            QCOMPARE(line.y1(), 0.0);
            QCOMPARE(line.y2(), height);
        } else {
            QCOMPARE(line.x1(), 0.0);
            QCOMPARE(line.x2(), width);
        }
    }
    // As children of the grid, the lines move with it and are deleted with it.
    for (QGraphicsLineItem *line : grid.guideLines() + grid.detailedLines())
        QCOMPARE(line->parentItem(), &grid);
}

void TestCanvasGrid::sheetSitsAtOriginWhateverTheArea()
{
    CanvasGrid grid(QRectF(40, 60, 300, 230), QPageSize::Millimeter);
    QCOMPARE(grid.workArea(), QRectF(40, 60, 300, 230));
    QCOMPARE(grid.rect(), QRectF(0, 0, 300, 230));
    QCOMPARE(grid.pos(), QPointF(0, 0));
    grid.setWorkArea(QRectF(5, 5, 400, 410));
    QCOMPARE(grid.workArea(), QRectF(5, 5, 400, 410));
    QCOMPARE(grid.rect(), QRectF(0, 0, 400, 410));
    // A width of 400 takes 8 guides, 0 to 350, and a height of 410 takes 9, 0 to 400.
    QCOMPARE(grid.guideLines().size(), 8 + 9);
}

void TestCanvasGrid::refusedSpacingKeepsTheGrid_data()
{
    QTest::addColumn<double>("spacing");
    QTest::addColumn<int>("subdivisions");
    QTest::newRow("zero spacing") << 0.0 << 2;
    QTest::newRow("negative spacing") << -10.0 << 2;
    // Comparisons with NaN are false, so a check for spacing <= 0 alone would let it through.
    QTest::newRow("no number") << std::numeric_limits<double>::quiet_NaN() << 2;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 2;
    QTest::newRow("no subdivision") << 10.0 << 0;
    QTest::newRow("negative subdivisions") << 10.0 << -3;
}

void TestCanvasGrid::refusedSpacingKeepsTheGrid()
{
    QFETCH(double, spacing);
    QFETCH(int, subdivisions);
    CanvasGrid grid(QRectF(0, 0, 300, 230), QPageSize::Millimeter);
    // Values other than the default 50 and 25, so that a refused call falling back to the defaults
    // would show up.
    QVERIFY(grid.setGridLineSpacing(20, 4));
    const Positions guides = layoutOf(grid.guideLines()).vertical;
    const Positions detailed = layoutOf(grid.detailedLines()).vertical;

    QVERIFY(!grid.setGridLineSpacing(spacing, subdivisions));
    QCOMPARE(grid.gridLineSpacing(), 20.0);
    QCOMPARE(grid.detailedLineSpacing(), 5.0);
    COMPARE_POSITIONS(layoutOf(grid.guideLines()).vertical, guides);
    COMPARE_POSITIONS(layoutOf(grid.detailedLines()).vertical, detailed);
}

void TestCanvasGrid::displayModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("guides");
    QTest::addColumn<bool>("detailed");
    QTest::newRow("guide lines") << int(CanvasGrid::GuideLines) << true << false;
    QTest::newRow("all lines") << int(CanvasGrid::AllLines) << true << true;
    QTest::newRow("no lines") << int(CanvasGrid::NoLines) << false << false;
    // Not a mode: the lines stay as they were (all shown, below).
    QTest::newRow("unknown mode") << 3 << true << true;
}

void TestCanvasGrid::displayModes()
{
    QFETCH(int, mode);
    QFETCH(bool, guides);
    QFETCH(bool, detailed);
    CanvasGrid grid(QRectF(0, 0, 300, 230), QPageSize::Millimeter);
    // Built as guide lines only.
    QCOMPARE(visibleCount(grid.guideLines()), 11);
    QCOMPARE(visibleCount(grid.detailedLines()), 0);

    // Starts from all lines, not from the guides shown at first, so that an unknown mode leaving
    // things alone differs from one treated as GuideLines.
    grid.setDisplayMode(CanvasGrid::AllLines);
    grid.setDisplayMode(CanvasGrid::Mode(mode));
    QCOMPARE(visibleCount(grid.guideLines()), guides ? 11 : 0);
    QCOMPARE(visibleCount(grid.detailedLines()), detailed ? 11 : 0);
}

void TestCanvasGrid::rebuildShowsEveryLine_data()
{
    QTest::addColumn<bool>("byWorkArea");
    QTest::newRow("new work area") << true;
    QTest::newRow("new spacing") << false;
}

void TestCanvasGrid::rebuildShowsEveryLine()
{
    QFETCH(bool, byWorkArea);
    QGraphicsScene scene;
    // The scene takes ownership in addItem() and deletes the grid, so it lives on the heap.
    auto *grid = new CanvasGrid(QRectF(0, 0, 300, 230), QPageSize::Millimeter);
    scene.addItem(grid);
    // Hides everything first: a rebuild is expected to show all lines again, whatever the mode
    // was. The spacing row asks for 50 and 2, which gives the same lines as before, and must still
    // do so.
    grid->setDisplayMode(CanvasGrid::NoLines);
    if (byWorkArea)
        grid->setWorkArea(QRectF(0, 0, 200, 100));
    else
        QVERIFY(grid->setGridLineSpacing(50, 2));

    // Empty lists would let the counts below match as 0 against 0.
    QVERIFY(!grid->guideLines().isEmpty());
    QVERIFY(!grid->detailedLines().isEmpty());
    QCOMPARE(visibleCount(grid->guideLines()), grid->guideLines().size());
    QCOMPARE(visibleCount(grid->detailedLines()), grid->detailedLines().size());
    // The old lines are gone, not merely forgotten.
    int lineItems = 0;
    // Walks the scene and not the grid's lists, since a line dropped from a list but not deleted
    // would still be found here.
    for (QGraphicsItem *item : scene.items())
        lineItems += item->type() == QGraphicsLineItem::Type ? 1 : 0;
    QCOMPARE(lineItems, grid->guideLines().size() + grid->detailedLines().size());
}

void TestCanvasGrid::backgroundPicture_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRectF>("workArea");
    QTest::addColumn<QRectF>("covered");
    // The picture covers the area and may stick out, keeping its proportions: the larger of 300 /
    // 1000 and 300 / 500 is 0.6, which gives 600 by 300.
    QTest::newRow("wide picture") << QSize(1000, 500) << QRectF(0, 0, 300, 300)
                                  << QRectF(0, 0, 600, 300);
    // Here the height decides: 230 / 2880 is larger than 300 / 3840, so the width becomes about
    // 306.67, a little past 300.
    QTest::newRow("camera picture")
            << QSize(3840, 2880) << QRectF(0, 0, 300, 230) << QRectF(0, 0, 230.0 * 4 / 3, 230);
    QTest::newRow("no picture") << QSize() << QRectF(0, 0, 300, 230) << QRectF();
}

void TestCanvasGrid::backgroundPicture()
{
    QFETCH(QSize, picture);
    QFETCH(QRectF, workArea);
    QFETCH(QRectF, covered);
    CanvasGrid grid(workArea, QPageSize::Millimeter);
    QImage image;
    if (picture.isValid()) {
        image = QImage(picture, QImage::Format_RGB32);
        image.fill(Qt::darkGray);
    }
    // A picture set before is replaced, also by none.
    QImage earlier(100, 100, QImage::Format_RGB32);
    earlier.fill(Qt::black);
    grid.setBackgroundImage(earlier);
    grid.setBackgroundImage(image);

    QGraphicsPixmapItem *background = grid.backgroundItem();
    QVERIFY(background);
    QCOMPARE(background->parentItem(), &grid);
    QCOMPARE(background->opacity(), 0.5);
    const QTransform t = background->transform();
    QVERIFY(t.isScaling() || t.isIdentity());
    // A picture without size could put a division by zero into the scale.
    QVERIFY(std::isfinite(t.m11()) && std::isfinite(t.m22()));
    QCOMPARE(t.m11(), t.m22());
    if (image.isNull()) {
        QVERIFY(background->pixmap().isNull());
        QVERIFY(t.isIdentity());
    } else {
        QCOMPARE(background->pixmap().size(), picture);
        // Mapped to the grid's coordinates, so the picture's pixels become millimetres and can be
        // held against the expected rectangle.
        const QRectF shown = background->mapRectToParent(background->boundingRect());
        QVERIFY2(std::abs(shown.left() - covered.left()) < 1e-9
                         && std::abs(shown.top() - covered.top()) < 1e-9
                         && std::abs(shown.width() - covered.width()) < 1e-9
                         && std::abs(shown.height() - covered.height()) < 1e-9,
                 qPrintable(QStringLiteral("%1 %2 %3 %4")
                                    .arg(shown.left())
                                    .arg(shown.top())
                                    .arg(shown.width())
                                    .arg(shown.height())));
    }
}

void TestCanvasGrid::linesKeepTheirWidthAtAnyZoom()
{
    CanvasGrid grid(QRectF(0, 0, 300, 230), QPageSize::Millimeter);
    grid.setDisplayMode(CanvasGrid::AllLines);
    // A cosmetic pen keeps its width in pixels whatever the view's scale is.
    for (const QGraphicsLineItem *line : grid.guideLines()) {
        QVERIFY(line->pen().isCosmetic());
        QCOMPARE(line->pen().style(), Qt::SolidLine);
    }
    for (const QGraphicsLineItem *line : grid.detailedLines()) {
        QVERIFY(line->pen().isCosmetic());
        QCOMPARE(line->pen().style(), Qt::DotLine);
    }
    // The shared pens themselves stay as the settings dialog shows them.
    QVERIFY(!CanvasGrid::DefaultLinePen.isCosmetic());
    QVERIFY(!CanvasGrid::DetailedLinePen.isCosmetic());
}

void TestCanvasGrid::linesPastTheBoundAreLeftOut_data()
{
    QTest::addColumn<QRectF>("workArea");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<int>("subdivisions");
    QTest::addColumn<int>("guides");
    QTest::addColumn<bool>("detailed");
    // The largest work area at the finest spacing would be four million items.
    QTest::newRow("finest-on-largest") << QRectF(0, 0, 9999, 9999) << 0.1 << 20 << 0 << false;
    // 9999 guides each way make 19998. The 19 detailed lines in each cell would add 379962 more,
    // so only those are dropped.
    QTest::newRow("guides-only") << QRectF(0, 0, 9999, 9999) << 1.0 << 20 << 19998 << false;
    // 300 and 230 guides with 19 detailed lines per cell come to 530 + 10070 = 10600 items, which
    // must fit within the bound.
    QTest::newRow("all-within") << QRectF(0, 0, 300, 230) << 1.0 << 20 << 530 << true;
}

// A grid past the bound of ruled grids leaves its finer lines out, and all its lines when the
// guides alone are past it, rather than stopping the window to make millions of items.
void TestCanvasGrid::linesPastTheBoundAreLeftOut()
{
    QFETCH(QRectF, workArea);
    QFETCH(double, spacing);
    QFETCH(int, subdivisions);
    QFETCH(int, guides);
    QFETCH(bool, detailed);
    CanvasGrid grid(workArea, QPageSize::Millimeter);
    // Leaving lines out is not a refusal: the spacing is accepted and the call returns true.
    QVERIFY(grid.setGridLineSpacing(spacing, subdivisions));
    QCOMPARE(grid.guideLines().size(), guides);
    QCOMPARE(!grid.detailedLines().isEmpty(), detailed);
    QVERIFY(grid.guideLines().size() + grid.detailedLines().size() <= GridLines::Max);
}

// The pictures and items need an application object, which this main creates. The class is
// declared in a .cpp file, so its moc code has to be included after it.
QTEST_MAIN(TestCanvasGrid)
#include "tst_canvasgrid.moc"
