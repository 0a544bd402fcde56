#pragma once

#include <canvas/canvasgraphicsitem.h>
#include <canvas/canvasitemcontroller.h>

#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/project.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainterPath>
#include <QTest>
#include <QUndoStack>

// Shows the view active at one pixel per millimetre, centred on the usual drawing area.
inline void showActive(QGraphicsView &view)
{
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Keys reach only the scene of an active window.
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    view.setTransform(QTransform());
    view.centerOn(150, 115);
}

// A project shown on a scene with a selection controller and a view at one pixel per
// millimetre, the way the canvas is put together.
struct CanvasFixture
{
    Project project;
    QUndoStack stack;
    QGraphicsScene scene;
    QGraphicsView view;
    ItemController *controller = nullptr;

    CanvasFixture()
    {
        controller = new ItemController(&stack);
        scene.addItem(controller);
        scene.setSceneRect(-500, -500, 1500, 1500);
        view.setScene(&scene);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setSceneRect(-100, -100, 600, 600);
        view.setFrameShape(QFrame::NoFrame);
        view.resize(600, 600);
    }

    ~CanvasFixture()
    {
        controller->removeItems();
        clearItems();
    }

    static SymbolPtr rectSymbol(const QRectF &rect, int style = ImageData::VectorFill)
    {
        QPainterPath path;
        path.addRect(rect);
        ImageData *art = nullptr;
        if (style == ImageData::VectorStroke)
            art = new VectorStrokeImageData({path}, Qt::blue);
        else
            art = new VectorFillImageData({path}, Qt::red);
        return SymbolPtr::create(art, QStringLiteral("rect"));
    }

    // Kept out of line: inlined next to the conversion to GraphicNodePtr, GCC 12 reports a
    // use after free in QSharedPointer's shared-from-this set-up that is not there.
    Q_NEVER_INLINE static GraphicDataPtr makeData(const SymbolPtr &symbol,
                                                  const QTransform &transform)
    {
        return GraphicDataPtr::create(symbol, transform);
    }

    GraphicDataPtr place(const SymbolPtr &symbol, const QTransform &transform = {})
    {
        project.addSymbol(symbol);
        const GraphicDataPtr data = makeData(symbol, transform);
        project.addGraphicData(data);
        return data;
    }

    void clearItems()
    {
        for (QGraphicsItem *item : scene.items()) {
            if (item->type() == GraphicsItem::Type && !item->parentItem())
                delete item;
        }
    }

    // Throws the items away and builds them again from the document, as the scene does after
    // every change of structure.
    void rebuild()
    {
        controller->removeItems();
        clearItems();
        for (const GraphicNodePtr &node : project.rootGroup()->children()) {
            if (GraphicsItem *item = GraphicsItem::createFromNode(node.data()))
                scene.addItem(item);
        }
    }

    GraphicsItem *itemOf(const GraphicNode *node) const
    {
        for (QGraphicsItem *item : scene.items()) {
            if (item->type() == GraphicsItem::Type
                && static_cast<GraphicsItem *>(item)->graphicNode() == node)
                return static_cast<GraphicsItem *>(item);
        }
        return nullptr;
    }
};
