// The canvas view over a small drawing: rulers, the zoom palette and the work area with a few
// items, shown whole and zoomed in with inch rulers.

#include "screenshots.h"

#include <canvas/canvasview.h>

#include <QFont>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPainterPath>
#include <QPen>
#include <QTimer>

#include <cmath>

namespace {

QPen hairline(const QColor &color)
{
    QPen pen(color, 0);
    pen.setCosmetic(true);
    return pen;
}

QPainterPath star(const QPointF &centre, double outer, double inner, int points)
{
    QPainterPath path;
    for (int i = 0; i < 2 * points; ++i) {
        const double radius = i % 2 == 0 ? outer : inner;
        const double angle = M_PI * i / points - M_PI / 2;
        const QPointF p = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// The 300 x 230 mm work area with light guide lines and a few items, in millimetres.
void fillScene(QGraphicsScene *scene)
{
    scene->addRect(0, 0, 300, 230, QPen(Qt::NoPen), Qt::white);
    const QPen detail = hairline(QColor(0xee, 0xee, 0xee));
    const QPen guide = hairline(QColor(0xd4, 0xd4, 0xd4));
    for (int x = 25; x < 300; x += 25)
        scene->addLine(x, 0, x, 230, x % 50 == 0 ? guide : detail);
    for (int y = 25; y < 230; y += 25)
        scene->addLine(0, y, 300, y, y % 50 == 0 ? guide : detail);
    scene->addRect(0, 0, 300, 230, hairline(QColor(0xb0, 0xb0, 0xb0)));

    scene->addPath(star(QPointF(70, 70), 40, 17, 5), QPen(Qt::NoPen), QColor(0xd2, 0x3b, 0x2f));
    scene->addEllipse(140, 35, 80, 80, hairline(QColor(0x1f, 0x5f, 0xbf)));
    scene->addEllipse(155, 50, 50, 50, hairline(QColor(0x1f, 0x5f, 0xbf)));

    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(40, 140, 120, 55), 8, 8);
    scene->addPath(rounded, hairline(QColor(0x1f, 0x5f, 0xbf)));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(17);
    font.setBold(true);
    QPainterPath text;
    text.addText(QPointF(56, 175), font, QStringLiteral("Halvanest"));
    scene->addPath(text, QPen(Qt::NoPen), QColor(0x22, 0x22, 0x22));

    QPainterPath wave;
    wave.moveTo(185, 170);
    for (int i = 1; i <= 40; ++i)
        wave.lineTo(185 + i * 2.5, 170 + 18 * std::sin(i * M_PI / 10));
    scene->addPath(wave, hairline(QColor(0xd2, 0x3b, 0x2f)));
}

GraphicsView *canvasView(const QSize &size)
{
    auto *view = new GraphicsView;
    auto *scene = new QGraphicsScene(view);
    fillScene(scene);
    view->setScene(scene);
    view->setWindowTitle(QStringLiteral("Canvas"));
    view->setControlTool(GraphicsView::ControlTool::Select);
    view->resize(size);
    view->setBaseViewportSize(300, 230);
    view->setViewportToCanvas();
    return view;
}

const bool whole = Screenshots::add("canvas-view",
                                    [] { return Screenshots::of(canvasView(QSize(900, 640))); });

const bool zoomedInch = Screenshots::add("canvas-view-zoomed-inch", [] {
    GraphicsView *view = canvasView(QSize(640, 480));
    view->setUnit(QPageSize::Inch);
    // Zoomed once the view is shown and its viewport laid out.
    QTimer::singleShot(0, view, [view] { view->zoom(2.0, QPointF(100, 60)); });
    return Screenshots::of(view);
});

// Zoomed out, both rulers reach before zero: their numbers there carry a minus sign.
const bool zoomedOut = Screenshots::add("canvas-view-zoomed-out", [] {
    GraphicsView *view = canvasView(QSize(640, 480));
    QTimer::singleShot(0, view, [view] { view->zoom(0.5, QPointF(330, 300)); });
    return Screenshots::of(view);
});

} // namespace
