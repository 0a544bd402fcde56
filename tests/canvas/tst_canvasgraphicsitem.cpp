#include "canvasfixture.h"

#include <document/laserparameter.h>

#include <QGraphicsRectItem>
#include <QTest>

#include <cmath>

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
    void markerSitsOnCentreWhileSelected();
    void processOrderComparison();
    void textItemFollowsTextChanges();
    void hoverShowsGuide_data();
    void hoverShowsGuide();
};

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
    QCOMPARE(item->transform(), placement);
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

void TestCanvasGraphicsItem::markerSitsOnCentreWhileSelected()
{
    CanvasFixture canvas;
    auto data = canvas.place(CanvasFixture::rectSymbol(QRectF(10, 20, 30, 40)));
    canvas.rebuild();
    GraphicsItem *item = canvas.itemOf(data.data());
    QVERIFY(!item->marker()->isVisible());
    QVERIFY(item->marker()->flags() & QGraphicsItem::ItemIgnoresTransformations);
    canvas.controller->selectItems({item});
    QVERIFY(item->isSelectedByController());
    QVERIFY(item->marker()->isVisible());
    QCOMPARE(item->marker()->pos(), QPointF(25, 40));
    canvas.controller->removeItems();
    QVERIFY(!item->marker()->isVisible());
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
