// Scenes of the canvas palettes: the property palette over a selection and the head-position
// bar under the laser-head marker, each on a plain work area.

#include "screenshots.h"

#include <canvas/canvasgraphicsitem.h>
#include <canvas/canvasitemcontroller.h>
#include <canvas/graphicslaserheaditem.h>
#include <canvas/headpositionpalette.h>
#include <canvas/propertypalette.h>

#include <document/graphicdata.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QPainterPath>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QtMath>

#include <cmath>

namespace {

// Two scene factories are registered here while the program's namespace-scope constants are
// initialised, so no further call is needed to add them. Each factory builds a CanvasWindow, fills
// it with the same three pieces of artwork, then adds its palette to the window's layout and
// centres the view on the work area. Artwork passes from image data to a symbol, to placed graphic
// data in the project, and finally to an item in the scene. The rectangle below is shared by the
// background painting, the scene bounds, the centring and the laser-head marker.
const QRectF WorkArea(0, 0, 300, 230);

// A work area on a grey desk with a light 10 mm grid, the way the canvas looks.
class WorkAreaView : public QGraphicsView
{
public:
    using QGraphicsView::QGraphicsView;

protected:
    // Paints in scene coordinates, back to front: desk, white area, grid, then the frame. The
    // loops stop short of the far edges, so x runs from 10 to 290 and the border at 300 is left to
    // the frame. Multiples of 50 take the darker pen, because x % 50 is zero there.
    void drawBackground(QPainter *painter, const QRectF &rect) override
    {
        painter->fillRect(rect, QColor(0xD5, 0xD5, 0xD5));
        painter->fillRect(WorkArea, Qt::white);
        // Width 0 makes a cosmetic pen, so lines stay one pixel wide although the view is scaled
        // by 2.4.
        QPen minor(QColor(0xEE, 0xEE, 0xEE), 0);
        QPen major(QColor(0xDD, 0xDD, 0xDD), 0);
        for (int x = 10; x < WorkArea.width(); x += 10) {
            painter->setPen(x % 50 ? minor : major);
            painter->drawLine(QPointF(x, 0), QPointF(x, WorkArea.height()));
        }
        for (int y = 10; y < WorkArea.height(); y += 10) {
            painter->setPen(y % 50 ? minor : major);
            painter->drawLine(QPointF(0, y), QPointF(WorkArea.width(), y));
        }
        painter->setPen(QPen(QColor(0xAA, 0xAA, 0xAA), 0));
        painter->drawRect(WorkArea);
    }
};

// The document, the canvas and its controller, kept alive as long as the picture's window.
class CanvasWindow : public QWidget
{
public:
    // Members are destroyed in reverse order, so the scene and its items go before the stack and
    // the project they were built on.
    Project project;
    QUndoStack stack;
    QGraphicsScene scene;
    ItemController *controller = new ItemController(&stack);
    WorkAreaView *view = new WorkAreaView(&scene, this);
    QVBoxLayout *layout = new QVBoxLayout(this);

    CanvasWindow()
    {
        setWindowTitle(QStringLiteral("Canvas"));
        scene.setSceneRect(WorkArea.adjusted(-10, -10, 10, 10));
        // The scene takes ownership of the controller here, so nothing else deletes it.
        scene.addItem(controller);
        view->setRenderHint(QPainter::Antialiasing);
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // At 2.4 the 300 by 230 area takes 720 by 552 pixels. The scene rectangle, with its margin
        // of 10, is 768 wide against a window of 760, so the scroll position matters and both
        // scenes centre the view themselves.
        view->scale(2.4, 2.4);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(view);
        resize(760, 620);
    }

    // Runs before any member is destroyed, while the scene, its items and the project still exist.
    ~CanvasWindow() override { controller->removeItems(); }

    // Registers the symbol and its placement in the project before building the item, which is
    // made from a bare pointer to the placement. The scene then owns the returned item.
    GraphicsItem *place(ImageData *art, const QTransform &at)
    {
        const SymbolPtr symbol = SymbolPtr::create(art, QStringLiteral("art"));
        project.addSymbol(symbol);
        const GraphicDataPtr data = GraphicDataPtr::create(symbol, at);
        project.addGraphicData(data);
        GraphicsItem *item = GraphicsItem::createFromNode(data.data());
        scene.addItem(item);
        return item;
    }

    void placeArtwork()
    {
        QPainterPath star;
        for (int i = 0; i < 10; ++i) {
            // Even steps give the tips at radius 40, odd ones the notches at 16. Starting at -90
            // degrees points the star upwards, as y grows downwards: i = 0 gives (40, 0), i = 1
            // about (49.4, 27.1).
            const double r = i % 2 ? 16 : 40;
            const double a = qDegreesToRadians(-90.0 + i * 36.0);
            const QPointF p(40 + r * std::cos(a), 40 + r * std::sin(a));
            i ? star.lineTo(p) : star.moveTo(p);
        }
        star.closeSubpath();
        place(new VectorFillImageData({star}, QColor(0x1F, 0x4E, 0x9A)),
              QTransform::fromTranslate(30, 30));

        QList<QPainterPath> rings;
        for (int i = 0; i < 4; ++i) {
            QPainterPath ring;
            // Four concentric circles with radii 28, 21, 14 and 7.
            ring.addEllipse(QPointF(30, 30), 28 - i * 7, 28 - i * 7);
            rings.append(ring);
        }
        place(new VectorStrokeImageData(rings, QColor(0xC0, 0x30, 0x20)),
              QTransform::fromTranslate(200, 40));

        TextLayout layout;
        layout.font.setFamily(QStringLiteral("DejaVu Sans"));
        layout.font.setPixelSize(22);
        place(new TextImageData(QStringLiteral("Halvanest"), layout, ProcessType::Fill),
              QTransform::fromTranslate(150, 160));
    }
};

const bool propertyPalette = Screenshots::add("canvas-property-palette", [] {
    auto *window = new CanvasWindow;
    window->placeArtwork();
    auto *palette = new PropertyPalette(&window->stack, window);
    palette->setDisplayUnit(QPageSize::Millimeter);
    palette->setController(window->controller);
    window->layout->insertWidget(0, palette);
    // The star, turned a little, as if just edited from the palette.
    QList<GraphicsItem *> star;
    // Ascending order starts at the bottom of the stack, and the search ends at the first match.
    // The type test must come before the cast, since the scene holds other kinds of items too; the
    // parent test skips nested ones.
    for (QGraphicsItem *item : window->scene.items(Qt::AscendingOrder)) {
        if (item->type() == GraphicsItem::Type && item->parentItem() == nullptr
            && static_cast<GraphicsItem *>(item)->itemType() == GraphicsItem::PathItemType) {
            star.append(static_cast<GraphicsItem *>(item));
            break;
        }
    }
    // The rotation applies to the selection, so selecting has to come first.
    window->controller->selectItems(star);
    window->controller->setSelectedItemRotation(15.0);
    window->view->centerOn(WorkArea.center());
    return Screenshots::of(window);
});

const bool headPosition = Screenshots::add("canvas-head-position", [] {
    auto *window = new CanvasWindow;
    window->placeArtwork();
    for (QGraphicsItem *item : window->scene.items()) {
        if (item->type() == GraphicsItem::Type)
            static_cast<GraphicsItem *>(item)->setItemSelectable(false);
    }
    auto *marker = new GraphicsLaserHeadItem(GraphicsLaserHeadItem::TolvarMini);
    marker->setWorkArea(WorkArea);
    marker->setZValue(10);
    window->scene.addItem(marker);
    // The marker is placed before the palette receives it; the connection made below carries only
    // later moves.
    marker->updatePosition(QPointF(120, 95));
    auto *palette = new HeadPositionPalette(window);
    palette->setLaserHeadItem(marker);
    QObject::connect(marker, &GraphicsLaserHeadItem::positionUpdated, palette,
                     &HeadPositionPalette::updateUI);
    window->layout->addWidget(palette);
    window->view->centerOn(WorkArea.center());
    return Screenshots::of(window);
});

} // namespace
