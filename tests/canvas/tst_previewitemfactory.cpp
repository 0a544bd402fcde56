/*
 * Checks how a G-code job becomes graphics items for the preview: one path item for the burned
 * moves, then on request one for travel and one for direction arrows. A small job with a stroke, a
 * fill and a raster layer is run through the factory, and the tests read back pens, subpath counts
 * and bounds. The caller owns the returned items, so a test hands them to a scene or deletes them
 * itself.
 */
#include <canvas/previewitemfactory.h>

#include <gcode/gcodepreview.h>

#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// A stroke layer, a fill layer and a raster layer of the controller-board dialect: burned
// strokes, burned scans and travel of both kinds.
GCode mixedJob()
{
    // The G0 inside the stroke layer splits it into two burned runs, which is why two arrows are
    // expected later. The version comment on the first line is what lets the job be recognised;
    // the last test leaves it out.
    const QString text = GCode::VersionCommentKestro
                         + "\n$H\n%[LayerStart:0]\n%[LayerType:0] VectorStroke\n"
                           "G0X2.00Y3.00 F5500\nG1X10.00Y3.00 F1200 S500\nG1X10.00Y8.00\n"
                           "G0X20.00Y3.00\nG1X25.00Y3.00\n%[LayerEnd:0]\n%[LayerStart:1]\n"
                           "%[LayerType:1] VectorFillHorizontal\nG0X0.00Y10.00\nG1X8.00\n"
                           "%[LayerEnd:1]\n%[LayerStart:2]\n%[LayerType:2] Raster\n"
                           "G0X0.0000Y12.0000\nG7B8D{8A}X8.0000\n%[LayerEnd:2]";
    return GCode(text.split('\n'));
}

QPainterPath pathOf(QGraphicsItem *item)
{
    // QGraphicsItem is not a QObject, so qobject_cast is not possible here. An item of another
    // kind yields an empty path, which fails the counts instead of crashing.
    auto *pathItem = dynamic_cast<QGraphicsPathItem *>(item);
    return pathItem ? pathItem->path() : QPainterPath();
}

QPen penOf(QGraphicsItem *item)
{
    auto *pathItem = dynamic_cast<QGraphicsPathItem *>(item);
    return pathItem ? pathItem->pen() : QPen();
}

int subpathsOf(const QPainterPath &path)
{
    int count = 0;
    // A lone move without a line after it gives a polygon of one point; it draws nothing and is
    // not counted.
    const QList<QPolygonF> polygons = path.toSubpathPolygons();
    for (const QPolygonF &polygon : polygons)
        count += polygon.size() >= 2 ? 1 : 0;
    return count;
}

} // namespace

class tst_PreviewItemFactory : public QObject
{
    Q_OBJECT
private slots:
    void items_data();
    void items();
    void feedItemHoldsStrokesAndScans();
    void unknownDialectGivesEmptyItems();
};

// The colours give both the number of items and their order: feed, then travel, then arrows.
// Without travel the arrows move up to index 1.
void tst_PreviewItemFactory::items_data()
{
    QTest::addColumn<bool>("arrows");
    QTest::addColumn<bool>("travel");
    QTest::addColumn<QList<QColor>>("colours");
    const QColor feed(Qt::red);
    const QColor green(0x00, 0xff, 0x00);
    const QColor blue(0x00, 0x00, 0xff);
    QTest::newRow("feed-only") << false << false << QList<QColor>{feed};
    QTest::newRow("with-travel") << false << true << QList<QColor>{feed, green};
    QTest::newRow("with-arrows") << true << false << QList<QColor>{feed, blue};
    QTest::newRow("travel-and-arrows") << true << true << QList<QColor>{feed, green, blue};
}

void tst_PreviewItemFactory::items()
{
    QFETCH(bool, arrows);
    QFETCH(bool, travel);
    QFETCH(QList<QColor>, colours);

    // Width, dash and cap differ from the QPen defaults, so the travel pen can only match them by
    // being taken from this pen.
    QPen pen(QColor(Qt::red), 0.3, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin);
    QList<QGraphicsItem *> items
            = PreviewItemFactory::createPreviewItemsFromGCode(mixedJob(), pen, arrows, travel);
    // The caller owns the items: a scene takes them over.
    QGraphicsScene scene;
    // Parent and scene must be null before the item is added; afterwards the scene deletes it.
    for (QGraphicsItem *item : items) {
        QVERIFY(!item->parentItem());
        QVERIFY(!item->scene());
        scene.addItem(item);
    }
    QCOMPARE(items.size(), colours.size());
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(penOf(items.at(i)).color(), colours.at(i));

    // The travel pen is the feed pen recoloured; the arrows have their own thin blue pen.
    if (travel) {
        const QPen travelPen = penOf(items.at(1));
        QCOMPARE(travelPen.widthF(), 0.3);
        QCOMPARE(travelPen.style(), Qt::DashLine);
        QCOMPARE(travelPen.capStyle(), Qt::RoundCap);
        const GCodePreview::PreviewPaths paths = GCodePreview::toPainterPaths(mixedJob());
        // Travel is expected to hold the seek moves of strokes and scans together, counted from
        // the paths of the same job.
        QCOMPARE(subpathsOf(pathOf(items.at(1))),
                 subpathsOf(paths.strokeSeek) + subpathsOf(paths.scanSeek));
    }
    if (arrows) {
        // The arrows are last whether or not travel is shown, so the index need not be known.
        const QPen arrowPen = penOf(items.last());
        QVERIFY(arrowPen.isCosmetic());
        QCOMPARE(arrowPen.widthF(), 1.0);
        // One arrow per burned stroke run (two here), none for the fill and the raster.
        const QPainterPath heads = pathOf(items.last());
        QCOMPARE(subpathsOf(heads), 2);
        const QRectF first = heads.toSubpathPolygons().first().boundingRect();
        QCOMPARE(first.right(), 2.0); // tip at the start (2, 3), pointing along +x
        // The tip lies at x = 2 and the back at 0.8, so an arrow head is 1.2 long and 0.8 high.
        QVERIFY(std::abs(first.left() - 0.8) < 1e-9);
        QVERIFY(std::abs(first.height() - 0.8) < 1e-9);
    }
    // Items that accept no mouse button let clicks through to whatever lies beneath the preview.
    for (QGraphicsItem *item : items)
        QCOMPARE(item->acceptedMouseButtons(), Qt::NoButton);
}

void tst_PreviewItemFactory::feedItemHoldsStrokesAndScans()
{
    const QList<QGraphicsItem *> items = PreviewItemFactory::createPreviewItemsFromGCode(
            mixedJob(), QPen(Qt::red), false, false);
    // With both options off one item comes back. It joins no scene, so the unique_ptr has to free
    // it.
    std::unique_ptr<QGraphicsItem> feed(items.first());
    const QPainterPath path = pathOf(feed.get());
    // Strokes (2,3)-(10,3)-(10,8) and (20,3)-(25,3), the fill run (0,10)-(8,10) and the raster
    // run (0,12)-(4,12): appended, not merged by a path boolean.
    QCOMPARE(subpathsOf(path), 4);
    // The x range is 0 to 25 from the fill to the second stroke, and the y range is 3 to 12 from
    // the strokes to the raster, which gives 25 by 9.
    QCOMPARE(path.boundingRect(), QRectF(0, 3, 25, 9));
}

void tst_PreviewItemFactory::unknownDialectGivesEmptyItems()
{
    // Without the version line no dialect is found. The three requested items still come back, so
    // callers can rely on their number and order, but their paths are empty.
    const QList<QGraphicsItem *> items = PreviewItemFactory::createPreviewItemsFromGCode(
            GCode({"G1X10Y10 S500"}), QPen(Qt::red), true, true);
    QCOMPARE(items.size(), 3);
    for (QGraphicsItem *item : items) {
        QVERIFY(pathOf(item).isEmpty());
        delete item;
    }
}

QTEST_MAIN(tst_PreviewItemFactory)
#include "tst_previewitemfactory.moc"
