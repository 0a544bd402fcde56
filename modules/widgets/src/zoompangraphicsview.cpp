/*
 * Zooms a graphics view about the cursor with Alt and the wheel, pans it by dragging while Space
 * is held, and paints a turning ring over it while loading. The Space press saves the drag mode
 * and sets m_panning, which the mouse handlers read to choose the cursor; the release restores
 * both. An endless animation feeds the angle that drawForeground() uses.
 */
#include "zoompangraphicsview.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

ZoomPanGraphicsView::ZoomPanGraphicsView(QWidget *parent)
    : QGraphicsView(parent)
{
    setDragMode(QGraphicsView::NoDrag);
    setAttribute(Qt::WA_MouseTracking);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);

    m_indicatorAnimation = new QVariantAnimation(this);
    m_indicatorAnimation->setStartValue(0.0);
    m_indicatorAnimation->setEndValue(360.0);
    m_indicatorAnimation->setDuration(1000);
    m_indicatorAnimation->setLoopCount(-1);
    connect(m_indicatorAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) {
                m_indicatorAngle = value.toDouble();
                viewport()->update();
            });
    m_indicatorAnimation->start();
}

void ZoomPanGraphicsView::setLoading(bool loading)
{
    // No repaint is asked for here: the animation runs from construction on, and its next tick
    // updates the viewport.
    m_loading = loading;
}

void ZoomPanGraphicsView::mousePressEvent(QMouseEvent *event)
{
    if (m_panning && event->button() == Qt::LeftButton)
        setCursor(Qt::ClosedHandCursor);
    QGraphicsView::mousePressEvent(event);
}

void ZoomPanGraphicsView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_panning && event->button() == Qt::LeftButton)
        setCursor(Qt::OpenHandCursor);
    QGraphicsView::mouseReleaseEvent(event);
}

void ZoomPanGraphicsView::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::AltModifier)) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    // With Alt held some platforms turn the wheel sideways; only the vertical component zooms.
    int steps = event->pixelDelta().y();
    if (steps == 0)
        steps = event->angleDelta().y();
    if (steps == 0) {
        event->ignore();
        return;
    }

    const QPointF mouse = event->position();
    const QPointF scenePoint = mapToScene(mouse.toPoint());
    // One wheel notch of 120 gives 1.0015^120, about 1.2; -120 gives the inverse, so a notch back
    // undoes a notch forward.
    const double factor = std::pow(1.0015, steps);
    const double current = transform().m11();
    // The limits apply to the resulting scale, not to the step; dividing by current afterwards
    // makes the last step land exactly on the limit.
    const double target = std::min(std::max(current * factor, m_minScale), m_maxScale);
    scale(target / current, target / current);

    // Moves the view by whatever the point under the mouse has drifted. In an 800 x 600 viewport
    // with the mouse at (100, 100) and the point now at (120, 110), the new centre is (420, 310),
    // which brings the point back under the mouse.
    const QPointF back = mapFromScene(scenePoint);
    const QPointF centre
            = back - mouse + QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0);
    centerOn(mapToScene(centre.toPoint()));
    event->accept();
}

void ZoomPanGraphicsView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && !m_panning) {
        m_panning = true;
        // Saved before the mode changes; the m_panning check above keeps a repeated press from
        // saving ScrollHandDrag over it.
        m_savedDragMode = dragMode();
        setDragMode(QGraphicsView::ScrollHandDrag);
        setCursor(Qt::OpenHandCursor);
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void ZoomPanGraphicsView::keyReleaseEvent(QKeyEvent *event)
{
    // Auto-repeat sends a release before every repeated press; those must not end the pan.
    if (event->key() == Qt::Key_Space && m_panning && !event->isAutoRepeat()) {
        m_panning = false;
        setDragMode(m_savedDragMode);
        unsetCursor();
        event->accept();
        return;
    }
    QGraphicsView::keyReleaseEvent(event);
}

void ZoomPanGraphicsView::drawForeground(QPainter *painter, const QRectF &rect)
{
    QGraphicsView::drawForeground(painter, rect);
    if (!m_loading)
        return;

    painter->save();
    // The painter arrives in scene coordinates; without the reset the ring would zoom and scroll
    // with the scene.
    painter->resetTransform();
    const QRect area = viewport()->rect();
    const QPoint centre((area.width() - 1) / 2, (area.height() - 1) / 2);
    // The halving is done in integers: for 800 x 601 it is 300, so the radius is 90 and the stroke
    // below 18 wide.
    const double radius = std::min(area.width(), area.height()) / 2 * 0.3;

    QPainterPath arc(QPointF(radius, 0));
    arc.arcTo(QRectF(-radius, -radius, 2 * radius, 2 * radius), 0, 300);
    QPainterPathStroker stroker;
    stroker.setWidth(0.2 * radius);
    stroker.setCapStyle(Qt::RoundCap);
    const QPainterPath ring = stroker.createStroke(arc);

    painter->translate(centre);
    painter->rotate(m_indicatorAngle);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_indicatorColor);
    painter->drawPath(ring);
    painter->restore();
}
