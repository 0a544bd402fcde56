// The canvas scene: the work area with its grid and a few items of each kind, one of them
// selected, shown in a plain graphics view.

#include "screenshots.h"

#include <canvas/canvasgraphicsitem.h>
#include <canvas/canvasgrid.h>
#include <canvas/canvasitemcontroller.h>
#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>

#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/project.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QUndoStack>

#include <cmath>

namespace {

// Builds a single canvas picture from artwork generated in code. Image data is wrapped in symbols,
// the symbols are placed with transforms, and the placements go into a project that is then
// attached to the scene. Only after that can the item for a placement be looked up and selected.
// The view holds the stack, project and scene as members, so one object carries the whole picture,
// and the registered factory creates it on request.
QPainterPath star(const QPointF &centre, double outer, double inner, int points)
{
    QPainterPath path;
    for (int i = 0; i < 2 * points; ++i) {
        const double radius = i % 2 ? inner : outer;
        // Steps by half a point's angle, 36 degrees for five points, from straight up. M_PI * i is
        // already a double, so the division keeps its fraction. With radii 28 and 12 the path
        // starts at (0, -28) and goes on to about (7.1, -9.7).
        const double angle = M_PI * i / points - M_PI / 2;
        const QPointF p = centre + QPointF(std::cos(angle), std::sin(angle)) * radius;
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// A soft grey picture, as an engraved photograph would be: a shaded ball on a fading ground.
QImage shadedPicture()
{
    QImage image(600, 450, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so it must be filled before anything is painted
    // over it.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 300, 0, 450);
    ground.setColorAt(0, QColor(235, 235, 235));
    ground.setColorAt(1, QColor(120, 120, 120));
    painter.fillRect(QRect(0, 300, 600, 150), ground);
    // The focal point lies up and left of the ball's centre at (300, 210), which puts the
    // highlight there. The ball's far edge reaches slightly past the gradient's radius of 220,
    // where the default pad spread keeps the darkest grey.
    QRadialGradient ball(QPointF(260, 170), 220, QPointF(220, 120));
    ball.setColorAt(0, QColor(245, 245, 245));
    ball.setColorAt(1, QColor(40, 40, 40));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ball);
    painter.drawEllipse(QPointF(300, 210), 170, 170);
    return image;
}

// Makes a new placement at each call, so one symbol can appear several times, as the tile does
// below.
Q_NEVER_INLINE GraphicDataPtr placement(const SymbolPtr &symbol, const QTransform &transform)
{
    return GraphicDataPtr::create(symbol, transform);
}

// The canvas as the main window shows it: the scene in the canvas view, with rulers and the
// zoom palette.
class CanvasShot : public GraphicsView
{
public:
    CanvasShot()
    {
        setScene(&m_scene);
        setRenderHint(QPainter::Antialiasing);
        setControlTool(GraphicsView::ControlTool::Select);
        resize(900, 700);

        CanvasGrid *grid = m_scene.canvasGrid();
        grid->setGridLineSpacing(CanvasGrid::DefaultGridLineSpacingMM,
                                 CanvasGrid::DefaultGridSubdivisions);
        grid->setDisplayMode(CanvasGrid::AllLines);

        // A photograph engraved as a raster.
        const SymbolPtr photo = add(new RasterImageData(shadedPicture()), "photo");
        // A filled star and, beside it, a cut outline: a vector fill and a vector stroke.
        QPainterPath badge;
        // Radius 32 leaves a gap of 4 around the star's tips at 28; both are drawn about the
        // origin and get the same translation, so they stay concentric.
        badge.addEllipse(QPointF(0, 0), 32, 32);
        const SymbolPtr starFill
                = add(new VectorFillImageData({star(QPointF(0, 0), 28, 12, 5)}, QColor(30, 30, 30)),
                      "star");
        const SymbolPtr outline
                = add(new VectorStrokeImageData({badge}, QColor(220, 30, 30)), "cut outline");
        // A wavy cut line.
        QPainterPath wave;
        wave.moveTo(0, 0);
        // A full wave takes 40 steps of 0.5, so the line has four waves of length 20 and ends at x
        // = 80.
        for (int i = 1; i <= 160; ++i)
            wave.lineTo(i * 0.5, 8 * std::sin(i * M_PI / 20));
        const SymbolPtr waveCut
                = add(new VectorStrokeImageData({wave}, QColor(30, 60, 200)), "wave");
        // A line of text.
        TextLayout layout;
        layout.font.setFamily(QStringLiteral("DejaVu Sans"));
        layout.font.setPixelSize(100);
        auto *textData = new TextImageData(QStringLiteral("Halvanest"), layout, ProcessType::Fill);
        const SymbolPtr text = add(textData, "text");
        // Two small squares kept together as a group.
        QPainterPath square;
        square.addRoundedRect(QRectF(0, 0, 18, 18), 3, 3);
        const SymbolPtr tile = add(new VectorFillImageData({square}, QColor(60, 90, 160)), "tile");

        const QRectF textBounds = textData->boundingRect();
        // Fits the text to a width of 120 whatever the font measures: a width of 480 would give a
        // scale of 0.25.
        const double textScale = 120.0 / textBounds.width();
        // Factors apply from left to right: the top-left corner of the bounds moves to the origin,
        // stays there while scaled, then lands at (30, 150). Scaling before the first shift was
        // undone would move that corner.
        QTransform textPlace = QTransform::fromTranslate(-textBounds.left(), -textBounds.top());
        textPlace *= QTransform::fromScale(textScale, textScale);
        textPlace *= QTransform::fromTranslate(30, 150);

        // The scale stands first, so the offset of (25, 30) is not scaled with the picture.
        const GraphicDataPtr photoPlaced = placement(
                photo, RasterImageData::defaultScale * QTransform::fromTranslate(25, 30));
        const GraphicDataPtr starPlaced = placement(starFill, QTransform::fromTranslate(130, 65));
        const GraphicDataPtr outlinePlaced = placement(outline, QTransform::fromTranslate(130, 65));
        const GraphicDataPtr textPlaced = placement(text, textPlace);
        const GraphicDataPtr wavePlaced = placement(waveCut, QTransform::fromTranslate(185, 175));
        // The upper squares span 200 to 243, so the third, 18 wide at 212.5, sits centred below
        // them.
        const GraphicGroupPtr tiles = GraphicGroup::createGroup(
                nullptr, {placement(tile, QTransform::fromTranslate(200, 40)),
                          placement(tile, QTransform::fromTranslate(225, 40)),
                          placement(tile, QTransform::fromTranslate(212.5, 62))});
        // The group goes in as one entry; its squares are not listed on their own.
        m_project.addGraphicData(
                {textPlaced, starPlaced, outlinePlaced, tiles, wavePlaced, photoPlaced});
        m_scene.setProject(&m_project);

        // Needs the project attached above, because the item is found through its placement.
        m_scene.itemController()->selectItems(m_scene.fetchItemsFromNodes({starPlaced}));
        setBaseViewportSize(300, 230);
        setViewportToCanvas();
    }

    // Detaches the project while both it and the scene are still alive.
    ~CanvasShot() override { m_scene.removeProject(); }

private:
    // Registers the symbol in the project without placing it; nothing shows until a placement is
    // added.
    SymbolPtr add(ImageData *artwork, const char *name)
    {
        const SymbolPtr symbol = SymbolPtr::create(artwork, QString::fromLatin1(name));
        m_project.addSymbol(symbol);
        return symbol;
    }

    // The order matters: the scene is constructed with the stack's address and is destroyed before
    // the project and the stack.
    QUndoStack m_stack;
    Project m_project;
    GraphicsScene m_scene{&m_stack};
};

const bool canvasScene
        = Screenshots::add("canvas-scene", [] { return Screenshots::of(new CanvasShot); });

} // namespace
