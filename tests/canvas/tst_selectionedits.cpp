#include "canvasfixture.h"

// Edits of a whole selection, from a handful of placements to a crowd large enough that the
// canvas takes its bulk paths: every placement ends where the edit puts it, its canvas item
// shows it there, undo and redo bring back exactly the states before and after, and the
// scene's lookups find each item where it now stands.

#include <canvas/canvasgraphicsitem.h>
#include <canvas/canvasitemcontroller.h>
#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>

#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>

#include <QAction>
#include <QGraphicsView>
#include <QImage>
#include <QMenu>
#include <QPainterPath>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

namespace {

Q_NEVER_INLINE GraphicDataPtr makeData(const SymbolPtr &symbol, const QTransform &at)
{
    return GraphicDataPtr::create(symbol, at);
}

bool near(const QTransform &a, const QTransform &b, double tolerance = 1e-7)
{
    const double x[] = {a.m11(), a.m12(), a.m21(), a.m22(), a.dx(), a.dy()};
    const double y[] = {b.m11(), b.m12(), b.m21(), b.m22(), b.dx(), b.dy()};
    for (int i = 0; i < 6; ++i) {
        if (!(std::abs(x[i] - y[i]) <= tolerance))
            return false;
    }
    return true;
}

bool near(const QPointF &a, const QPointF &b)
{
    return std::abs(a.x() - b.x()) <= 1e-7 && std::abs(a.y() - b.y()) <= 1e-7;
}

QTransform about(const QPointF &centre, const QTransform &change)
{
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * change
           * QTransform::fromTranslate(centre.x(), centre.y());
}

// `count` placements of four drawings spread over the work area, every fifth one turned by
// 30 degrees, and a group of two more; shown in a view at one pixel per millimetre.
struct Crowd
{
    QUndoStack stack;
    Project project;
    GraphicsScene scene{&stack};
    QGraphicsView view;
    // A second view of the scene, that draws it afresh whenever asked. Drawing the
    // shown view afresh would not do: Qt notes where each item was last drawn in a view, and
    // the next repaint of that view clears those places, whatever drew them.
    QGraphicsView witness;
    // The canvas's own view, which paints the items itself, and a second one as its witness.
    GraphicsView canvas;
    GraphicsView canvasWitness;
    QList<GraphicNodePtr> placements;

    explicit Crowd(int count)
    {
        for (QGraphicsView *each : {&view, &witness}) {
            each->setScene(&scene);
            each->setSceneRect(-100, -100, 500, 430);
            each->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            each->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            each->setFrameShape(QFrame::NoFrame);
            each->resize(400, 330);
        }
        // Repainted whole on any change, as the canvas view is.
        view.setViewportUpdateMode(canvas.viewportUpdateMode());
        for (GraphicsView *each : {&canvas, &canvasWitness}) {
            each->setScene(&scene);
            each->resize(400, 330);
            each->setBaseViewportSize(300, 230);
        }

        QList<SymbolPtr> symbols;
        for (int i = 0; i < 4; ++i) {
            QPainterPath path;
            if (i % 2)
                path.addEllipse(QRectF(0, 0, 4 + i, 3));
            else
                path.addRect(QRectF(0, 0, 3, 2 + i));
            symbols.append(SymbolPtr::create(new VectorFillImageData({path}, Qt::red), "d"));
        }
        project.addSymbol(symbols);
        QList<GraphicNodePtr> top;
        for (int i = 0; i < count; ++i) {
            QTransform at = QTransform::fromTranslate(20 + (i * 7) % 250, 20 + (i * 13 / 7) % 180);
            if (i % 5 == 0)
                at = QTransform().rotate(30) * at;
            const GraphicDataPtr data = makeData(symbols.at(i % symbols.size()), at);
            placements.append(data);
            top.append(data);
        }
        const GraphicDataPtr left = makeData(symbols.at(0), QTransform::fromTranslate(30, 200));
        const GraphicDataPtr right = makeData(symbols.at(1), QTransform::fromTranslate(60, 205));
        placements.append({left, right});
        top.append(GraphicGroup::createGroup(nullptr, {left, right}));
        project.addGraphicData(top);
        scene.setProject(&project);
    }

    ~Crowd() { scene.removeProject(); }

    void show()
    {
        // Shown too, so that it scrolls as the view does; the view is the active window.
        witness.show();
        QVERIFY(QTest::qWaitForWindowExposed(&witness));
        witness.centerOn(150, 115);
        for (GraphicsView *each : {&canvas, &canvasWitness}) {
            each->show();
            QVERIFY(QTest::qWaitForWindowExposed(each));
            each->setViewportToCanvas();
        }
        showActive(view);
    }

    QList<QTransform> transforms() const
    {
        QList<QTransform> result;
        for (const GraphicNodePtr &node : placements)
            result.append(node->sceneTransform());
        return result;
    }

    static QAction *action(const QMenu *menu, const QString &text)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }
};

using Expect = std::function<QTransform(const QTransform &before, const GraphicNode *node)>;

// What the window shows: the pixels the view painted into its window, one repaint of a changed
// area after the other, as the screen gets them.
QImage shown(QGraphicsView &view)
{
    return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// A view drawn afresh as a whole, apart from any window.
QImage drawnAfresh(QGraphicsView &view)
{
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Points well inside an item's shape, near the corners of its bounds and in its middle, in
// scene coordinates.
QList<QPointF> pointsOn(const QGraphicsItem *item)
{
    const QPainterPath shape = item->shape();
    const QRectF box = shape.boundingRect();
    QList<QPointF> points;
    for (const QPointF &corner :
         {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight(), box.center()}) {
        const QPointF inside = corner + (box.center() - corner) * 0.1;
        if (shape.contains(inside))
            points.append(item->mapToScene(inside));
    }
    return points;
}

// The first of those points where a lookup on the scene does not find the item, if any.
std::optional<QPointF> missedPoint(const QGraphicsScene &scene, QGraphicsItem *item)
{
    for (const QPointF &point : pointsOn(item)) {
        if (!scene.items(point).contains(item))
            return point;
    }
    return std::nullopt;
}

} // namespace

class TestSelectionEdits : public QObject
{
    Q_OBJECT

private slots:
    void editUndoRedo_data();
    void editUndoRedo();
    void rubberBandTakesPartInPlace_data();
    void rubberBandTakesPartInPlace();
};

void TestSelectionEdits::editUndoRedo_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("keepSelection");
    for (const char *edit : {"nudge", "drag", "rotate", "flip", "align left", "align centre"}) {
        for (int count : {6, 400}) {
            for (bool keep : {true, false}) {
                QTest::addRow("%s, %d, %s", edit, count, keep ? "kept" : "let go")
                        << QString::fromLatin1(edit) << count << keep;
            }
        }
    }
}

void TestSelectionEdits::editUndoRedo()
{
    QFETCH(QString, edit);
    QFETCH(int, count);
    QFETCH(bool, keepSelection);
    Crowd crowd(count);
    crowd.show();
    ItemController *controller = crowd.scene.itemController();
    crowd.scene.selectAll();
    QCOMPARE(controller->selectedItems().size(), count + 1);
    const QList<QTransform> original = crowd.transforms();
    const QPointF centre = controller->mapToScene(QPointF(50, 50));
    const QRectF workArea(0, 0, 300, 230);

    Expect expect;
    if (edit == "nudge") {
        QTest::keyClick(&crowd.view, Qt::Key_Right);
        expect = [](const QTransform &before, const GraphicNode *) {
            return before * QTransform::fromTranslate(1, 0);
        };
    } else if (edit == "drag") {
        // Taken by the group, which no other placement covers.
        const QPoint grab = crowd.view.mapFromScene(QPointF(31.5, 201));
        QWidget *viewport = crowd.view.viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, grab);
        QTest::mouseEvent(QTest::MouseMove, viewport, Qt::NoButton, {}, grab + QPoint(5, 2));
        QTest::mouseEvent(QTest::MouseMove, viewport, Qt::NoButton, {}, grab + QPoint(10, 20));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, grab + QPoint(10, 20));
        expect = [](const QTransform &before, const GraphicNode *) {
            return before * QTransform::fromTranslate(10, 20);
        };
    } else if (edit == "rotate") {
        QAction *turn = Crowd::action(crowd.scene.transformMenu(), "rotate 90° Clockwise");
        QVERIFY(turn);
        turn->trigger();
        expect = [centre](const QTransform &before, const GraphicNode *) {
            return before * about(centre, QTransform().rotate(90));
        };
    } else if (edit == "flip") {
        QAction *flip = Crowd::action(crowd.scene.transformMenu(), "Flip Horizontal");
        QVERIFY(flip);
        flip->trigger();
        expect = [centre](const QTransform &before, const GraphicNode *) {
            return before * about(centre, QTransform::fromScale(-1, 1));
        };
    } else {
        const bool left = edit == "align left";
        QAction *align = Crowd::action(crowd.scene.alignmentMenu(),
                                       left ? "Horizontal Align Left" : "Horizontal Align Center");
        QVERIFY(align);
        align->trigger();
        // Each item on its own: the group as a whole, everything else by its own outline.
        expect = [left, workArea, &crowd](const QTransform &before, const GraphicNode *node) {
            const GraphicNode *moved
                    = node->parent() == crowd.project.rootGroup() ? node : node->parent();
            QRectF box;
            for (const GraphicDataPtr &leaf : moved->childrenGraphicDatas(true))
                box |= leaf->confrontationBoundingRect();
            const double shift = left ? workArea.left() - box.left()
                                      : workArea.center().x() - box.center().x();
            return before * QTransform::fromTranslate(shift, 0);
        };
    }
    QCOMPARE(crowd.stack.count(), 1);

    QList<QTransform> expected;
    if (edit.startsWith("align")) {
        // Worked out from the placements as they were, before the edit moved them.
        crowd.stack.undo();
        for (qsizetype i = 0; i < crowd.placements.size(); ++i)
            expected.append(expect(original.at(i), crowd.placements.at(i).data()));
        crowd.stack.redo();
    } else {
        for (qsizetype i = 0; i < crowd.placements.size(); ++i)
            expected.append(expect(original.at(i), crowd.placements.at(i).data()));
    }

    const auto check = [&](const QList<QTransform> &wanted, const char *step) {
        const QList<QTransform> now = crowd.transforms();
        for (qsizetype i = 0; i < now.size(); ++i) {
            if (!near(now.at(i), wanted.at(i)))
                QFAIL(qPrintable(QStringLiteral("%1: placement %2 is at %3, %4 instead of %5, %6")
                                         .arg(QLatin1String(step))
                                         .arg(i)
                                         .arg(now.at(i).dx())
                                         .arg(now.at(i).dy())
                                         .arg(wanted.at(i).dx())
                                         .arg(wanted.at(i).dy())));
        }
        // Every item shows its placement where it now is.
        const QList<GraphicsItem *> items = crowd.scene.graphicsItems();
        for (GraphicsItem *item : items) {
            const GraphicNode *node = item->graphicNode();
            if (node && !node->isGroup() && !near(item->sceneTransform(), node->sceneTransform()))
                QFAIL(qPrintable(QStringLiteral("%1: an item is not where its placement is")
                                         .arg(QLatin1String(step))));
        }
        // Every repaint took in where the items were and where they are: nothing stays behind
        // of where they stood, and they show where they now are, as a view drawn afresh has it.
        // Only the first may lag behind, waiting for the event loop.
        QTRY_VERIFY2(shown(crowd.view) == drawnAfresh(crowd.witness),
                     qPrintable(QStringLiteral("%1: the window is not the view drawn afresh")
                                        .arg(QLatin1String(step))));
        QTRY_VERIFY2(shown(crowd.canvas) == drawnAfresh(crowd.canvasWitness),
                     qPrintable(QStringLiteral("%1: the canvas is not the canvas drawn afresh")
                                        .arg(QLatin1String(step))));
        if (keepSelection) {
            // A selected item is found, all over it, while it is selected: the lookups reach
            // it through the selection, which must take in wherever the edit put it.
            for (GraphicsItem *item : controller->selectedItems()) {
                if (const std::optional<QPointF> missed = missedPoint(crowd.scene, item))
                    QFAIL(qPrintable(QStringLiteral("%1: selected item not found at %2, %3")
                                             .arg(QLatin1String(step))
                                             .arg(missed->x())
                                             .arg(missed->y())));
            }
            // The frame fits the outlines tightly, whichever way it is turned.
            QRectF outlines;
            for (const GraphicNodePtr &node : crowd.placements)
                outlines |= static_cast<const GraphicData *>(node.data())
                                    ->confrontationBoundingRect();
            const QRectF frame = controller->sceneBoundingRect();
            if (!near(frame.topLeft(), outlines.topLeft())
                || !near(frame.bottomRight(), outlines.bottomRight()))
                QFAIL(qPrintable(QStringLiteral("%1: the frame does not fit the outlines")
                                         .arg(QLatin1String(step))));
            return;
        }
        // Let go, the items are found where they stand, each by a lookup on the scene.
        crowd.scene.selectClear();
        for (GraphicsItem *item : items) {
            if (item->parentItem())
                continue;
            const QPointF middle = item->sceneBoundingRect().center();
            if (!crowd.scene.items(middle).contains(item))
                QFAIL(qPrintable(QStringLiteral("%1: no item found at %2, %3")
                                         .arg(QLatin1String(step))
                                         .arg(middle.x())
                                         .arg(middle.y())));
        }
    };

    const QList<std::pair<std::function<void()>, QList<QTransform>>> steps{
            {[] {}, expected},
            {[&] { crowd.stack.undo(); }, original},
            {[&] { crowd.stack.redo(); }, expected},
            {[&] { crowd.stack.undo(); }, original},
    };
    const char *names[] = {"edit", "undo", "redo", "second undo"};
    for (qsizetype i = 0; i < steps.size(); ++i) {
        steps.at(i).first();
        check(steps.at(i).second, names[i]);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestSelectionEdits::rubberBandTakesPartInPlace_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("share");
    QTest::newRow("few, half") << 6 << 0.5;
    QTest::newRow("few, all") << 6 << 1.1;
    QTest::newRow("crowd, a tenth") << 400 << 0.1;
    QTest::newRow("crowd, half") << 400 << 0.5;
    QTest::newRow("crowd, nine tenths") << 400 << 0.9;
    QTest::newRow("crowd, all") << 400 << 1.1;
    // No band: select-all, which takes the items topmost first.
    QTest::newRow("few, select all") << 6 << -1.0;
    QTest::newRow("crowd, select all") << 400 << -1.0;
}

// A rubber band from empty space over a band of the drawing (or select-all), then a click on
// empty space. The band takes exactly the items it crosses, topmost first; nothing moves on the
// scene; the items left alone keep their stacking; let go, the taken ones lie above the others
// in their own stacking; and the lookups find every item all along.
void TestSelectionEdits::rubberBandTakesPartInPlace()
{
    QFETCH(int, count);
    QFETCH(double, share);
    Crowd crowd(count);
    crowd.view.setDragMode(QGraphicsView::RubberBandDrag);
    crowd.show();
    ItemController *controller = crowd.scene.itemController();
    const QList<QTransform> original = crowd.transforms();
    QList<GraphicsItem *> bottomFirst = crowd.scene.topLevelGraphicsItems();
    std::reverse(bottomFirst.begin(), bottomFirst.end());

    // The band as the view has it: whole pixels, both corners within.
    const QPoint from = crowd.view.mapFromScene(QPointF(10, 10));
    const QPoint to = crowd.view.mapFromScene(QPointF(10 + 260 * share, 215));
    QPainterPath band;
    band.addPolygon(crowd.view.mapToScene(QRect(from, to)));
    band.closeSubpath();
    QSet<GraphicsItem *> crossed(bottomFirst.cbegin(), bottomFirst.cend());
    if (share > 0) {
        crossed.clear();
        for (QGraphicsItem *hit : crowd.scene.items(band, Qt::IntersectsItemShape)) {
            if (auto *top = dynamic_cast<GraphicsItem *>(hit->topLevelItem()))
                crossed.insert(top);
        }
    }
    QVERIFY(!crossed.isEmpty());

    QWidget *viewport = crowd.view.viewport();
    if (share > 0) {
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::mouseEvent(QTest::MouseMove, viewport, Qt::NoButton, {}, (from + to) / 2);
        QTest::mouseEvent(QTest::MouseMove, viewport, Qt::NoButton, {}, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    } else {
        crowd.scene.selectAll();
    }
    const QList<GraphicsItem *> taken = controller->selectedItems();
    QCOMPARE(QSet<GraphicsItem *>(taken.cbegin(), taken.cend()), crossed);
    QCOMPARE(crowd.stack.count(), 0);

    // The items in the scene's stacking, bottom first, that `keep` picks.
    const auto drawn = [&crowd](const std::function<bool(const QGraphicsItem *)> &keep) {
        QList<GraphicsItem *> order;
        for (QGraphicsItem *item : crowd.scene.items(Qt::AscendingOrder)) {
            if (item->type() == GraphicsItem::Type && keep(item))
                order.append(static_cast<GraphicsItem *>(item));
        }
        return order;
    };
    const auto inOrder = [&bottomFirst](const std::function<bool(GraphicsItem *)> &keep) {
        QList<GraphicsItem *> order;
        for (GraphicsItem *item : std::as_const(bottomFirst)) {
            if (keep(item))
                order.append(item);
        }
        return order;
    };
    const auto isTaken = [&crossed](GraphicsItem *item) {
        return crossed.contains(item);
    };
    const auto isLeft = [&crossed](GraphicsItem *item) {
        return !crossed.contains(item);
    };
    const auto everyItemInPlace = [&](const char *step) {
        const QList<QTransform> now = crowd.transforms();
        for (qsizetype i = 0; i < now.size(); ++i) {
            if (!near(now.at(i), original.at(i)))
                QFAIL(qPrintable(QStringLiteral("%1: placement %2 moved").arg(step).arg(i)));
        }
        for (GraphicsItem *item : crowd.scene.graphicsItems()) {
            const GraphicNode *node = item->graphicNode();
            if (node && !node->isGroup() && !near(item->sceneTransform(), node->sceneTransform()))
                QFAIL(qPrintable(QStringLiteral("%1: an item is not where its placement is")
                                         .arg(QLatin1String(step))));
            if (const std::optional<QPointF> missed = missedPoint(crowd.scene, item))
                QFAIL(qPrintable(QStringLiteral("%1: item not found at %2, %3")
                                         .arg(QLatin1String(step))
                                         .arg(missed->x())
                                         .arg(missed->y())));
        }
        QTRY_VERIFY2(shown(crowd.view) == drawnAfresh(crowd.witness),
                     qPrintable(QStringLiteral("%1: the window is not the view drawn afresh")
                                        .arg(QLatin1String(step))));
        QTRY_VERIFY2(shown(crowd.canvas) == drawnAfresh(crowd.canvasWitness),
                     qPrintable(QStringLiteral("%1: the canvas is not the canvas drawn afresh")
                                        .arg(QLatin1String(step))));
    };

    for (GraphicsItem *item : taken)
        QVERIFY(controller->carries(item));
    QCOMPARE(drawn([](const QGraphicsItem *item) { return !item->parentItem(); }), inOrder(isLeft));
    // Held, they are drawn topmost first.
    QList<GraphicsItem *> topmostFirst = inOrder(isTaken);
    std::reverse(topmostFirst.begin(), topmostFirst.end());
    QCOMPARE(drawn([controller](const QGraphicsItem *item) { return controller->carries(item); }),
             topmostFirst);
    // Selected in their stacking too, not in the order of Qt's hash of selected items.
    QCOMPARE(taken, topmostFirst);
    everyItemInPlace("taken");
    if (QTest::currentTestFailed())
        return;

    // Beside the work area, where nothing lies.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, crowd.view.mapFromScene(QPointF(-50, 250)));
    QVERIFY(controller->selectedItems().isEmpty());
    QList<GraphicsItem *> expected = inOrder(isLeft);
    expected += inOrder(isTaken);
    QCOMPARE(drawn([](const QGraphicsItem *item) { return !item->parentItem(); }), expected);
    // The scene's own list of its top-level items follows.
    QList<GraphicsItem *> listed = crowd.scene.topLevelGraphicsItems();
    std::reverse(listed.begin(), listed.end());
    QCOMPARE(listed, expected);
    everyItemInPlace("let go");
}

QTEST_MAIN(TestSelectionEdits)
#include "tst_selectionedits.moc"
