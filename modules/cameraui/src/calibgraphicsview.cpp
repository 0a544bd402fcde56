/*
 * Keeps the shown part of the scene in m_targetRect; zooming, panning and resetting change that
 * rectangle and then call updateViewArea(). That call fits it to the widget's aspect, brings it
 * inside m_constraintRect and derives the scene rectangle and scale from it. m_constraintRect
 * depends on picture size and widget aspect, so reset() computes it first. The input handlers
 * switch between SceneMode, where the scene gets the mouse, and PanMode, where a drag moves the
 * view.
 */
#include "calibgraphicsview.h"

#include <QApplication>
#include <QWheelEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr double ButtonZoomStep = 1.2;

// Coordinates are fractions of the icon's size: at 64 by 64 the ring has its centre at (24.96,
// 26.88), an outer radius of 21.12 and an inner one of 16.
QPainterPath magnifierRing(double w, double h)
{
    QPainterPath ring;
    ring.setFillRule(Qt::WindingFill);
    const QPointF centre(0.39 * w, 0.42 * h);
    const double outer = 0.33;
    const double inner = 0.25;
    // The handle leaves the ring towards the lower right.
    QPainterPath handle;
    // The first two corners lie about 0.32 from the centre, between the radii 0.25 and 0.33, so
    // the handle joins the ring without a gap.
    handle.moveTo(0.58 * w, 0.68 * h);
    handle.lineTo(0.66 * w, 0.60 * h);
    handle.lineTo(0.95 * w, 0.97 * h);
    handle.lineTo(0.88 * w, 1.05 * h);
    handle.closeSubpath();
    QPainterPath outerPath;
    outerPath.addEllipse(centre, outer * w, outer * h);
    QPainterPath innerPath;
    innerPath.addEllipse(centre, inner * w, inner * h);
    return outerPath.united(handle).subtracted(innerPath);
}

// The edges are fractions of the size: a left edge of 0.25 lands at 16 in an icon 64 wide.
QPainterPath bar(double left, double top, double right, double bottom, QSize size)
{
    QPainterPath path;
    path.addRect(QRectF(QPointF(left * size.width(), top * size.height()),
                        QPointF(right * size.width(), bottom * size.height())));
    return path;
}

} // namespace

CalibGraphicsView::CalibGraphicsView(QWidget *parent)
    : QGraphicsView(parent)
{
    reset();
    // The scale is worked out from the widget's full width, of which scroll bars would take a
    // part.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setRenderHint(QPainter::SmoothPixmapTransform);

    auto *buttons = new QWidget(this);
    buttons->setFixedSize(36, 80);
    auto *buttonLayout = new QVBoxLayout(buttons);
    buttonLayout->setContentsMargins(4, 4, 4, 4);
    buttonLayout->addStretch();
    const std::pair<ZoomIcon, std::function<void()>> actions[] = {
            {ZoomIn,
             [this] {
                 zoom(ButtonZoomStep);
             }},
            {ZoomOut,
             [this] {
                 zoom(1.0 / ButtonZoomStep);
             }},
            {ZoomReset,
             [this] {
                 reset();
             }},
    };
    // In the same order as actions, since index pairs the two arrays.
    const char *names[] = {"zoomInButton", "zoomOutButton", "zoomResetButton"};
    int index = 0;
    for (const auto &[icon, action] : actions) {
        auto *button = new QPushButton(buttons);
        button->setObjectName(QLatin1String(names[index++]));
        button->setIcon(createZoomIcon(icon));
        button->setIconSize(QSize(16, 16));
        // A button that took the focus would also take the Space key, which has to reach the view
        // for panning.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, action);
        buttonLayout->addWidget(button);
    }
    auto *corner = new QVBoxLayout(this);
    corner->setContentsMargins(4, 4, 4, 4);
    corner->addStretch();
    corner->addWidget(buttons, 0, Qt::AlignLeft);
}

double CalibGraphicsView::aspect() const
{
    return height() > 0 ? double(width()) / height() : 1.0;
}

void CalibGraphicsView::setImageSize(QSize size)
{
    m_imageSize = size;
    reset();
}

void CalibGraphicsView::updateConstraint()
{
    const double w = m_imageSize.width();
    const double h = m_imageSize.height();
    const double a = aspect();
    // The side on which the picture is relatively longer gets the fixed margin, and the other
    // follows from the aspect. For 3840 by 2880 in a square widget, the width is 3840 + 600 =
    // 4440, the height is also 4440, and the top lies at -(4440 - 2880) / 2 = -780.
    if (h > 0 && w / h > a) {
        const double width = w + 2 * EdgeMinMargin;
        const double height = width / a;
        m_constraintRect = QRectF(-EdgeMinMargin, -(height - h) / 2, width, height);
    } else {
        const double height = h + 2 * EdgeMinMargin;
        const double width = a * height;
        m_constraintRect = QRectF(-(width - w) / 2, -EdgeMinMargin, width, height);
    }
}

void CalibGraphicsView::reset()
{
    updateConstraint();
    m_homeRect = m_constraintRect;
    m_targetRect = m_constraintRect;
    resetTransform();
    updateViewArea();
}

void CalibGraphicsView::fixTargetViewRectAspect()
{
    const double a = aspect();
    // A wide widget keeps the height and a tall one the width: at aspect 1.5, a target of 1000 by
    // 800 becomes 1200 by 800.
    if (a > 1.0)
        m_targetRect.setWidth(a * m_targetRect.height());
    else
        m_targetRect.setHeight(m_targetRect.width() / a);
}

void CalibGraphicsView::updateViewArea()
{
    fixTargetViewRectAspect();
    if (m_targetRect.width() > m_constraintRect.width()
        || m_targetRect.height() > m_constraintRect.height()) {
        // One factor for both sides keeps the aspect. A target of 5328 by 5328 in a constraint of
        // 4440 by 4440 gives s = 0.83 and ends at 4440.
        const double s = std::min(m_constraintRect.width() / m_targetRect.width(),
                                  m_constraintRect.height() / m_targetRect.height());
        m_targetRect.setSize(m_targetRect.size() * s);
    }
    // The target is no larger than the constraint by now, so moving it in from one side cannot
    // push it out at the other.
    if (m_targetRect.left() < m_constraintRect.left())
        m_targetRect.moveLeft(m_constraintRect.left());
    if (m_targetRect.top() < m_constraintRect.top())
        m_targetRect.moveTop(m_constraintRect.top());
    if (m_targetRect.right() > m_constraintRect.right())
        m_targetRect.moveRight(m_constraintRect.right());
    if (m_targetRect.bottom() > m_constraintRect.bottom())
        m_targetRect.moveBottom(m_constraintRect.bottom());

    // With the scene rectangle equal to the visible area there is nothing left to scroll, so this
    // rectangle alone decides the position.
    setSceneRect(m_targetRect);
    if (m_targetRect.width() > 0) {
        const double scale = width() / m_targetRect.width();
        setTransform(QTransform::fromScale(scale, scale));
    }
}

void CalibGraphicsView::zoom(double factor, QPointF viewportPos)
{
    const double m = currentZoom();
    // The factor is cut so that the result lands on the limit: at zoom 0.5 a factor of 1000
    // becomes 400, giving 200.
    if (m * factor < MinZoomScale)
        factor = MinZoomScale / m;
    else if (m * factor > MaxZoomScale)
        factor = MaxZoomScale / m;
    const QPointF c = mapToScene(viewportPos.toPoint());
    // Keeps the scene point c under the cursor. With c at (1000, 1000), the corner at (0, 0) and
    // factor 2, the corner moves to (500, 500) while the size halves, so c keeps its relative
    // place. Near the edges updateViewArea() may still shift it.
    const QPointF topLeft = c + (m_targetRect.topLeft() - c) / factor;
    m_targetRect = QRectF(topLeft, m_targetRect.size() / factor);
    updateViewArea();
}

void CalibGraphicsView::zoom(double factor)
{
    zoom(factor, viewport()->rect().center());
}

void CalibGraphicsView::pan(double dx, double dy)
{
    m_targetRect.translate(dx, dy);
    updateViewArea();
}

void CalibGraphicsView::setControlMode(ControlMode mode)
{
    m_controlMode = mode;
}

double CalibGraphicsView::currentZoom() const
{
    // The transform is a uniform scale without rotation, so this one element is the number of
    // viewport pixels per scene unit.
    return transform().m11();
}

QRectF CalibGraphicsView::visibleViewRect() const
{
    // In viewport pixels, not scene units.
    return QRectF(QPointF(0, 0), viewport()->rect().size());
}

void CalibGraphicsView::enterPanMode()
{
    m_controlMode = PanMode;
    // Override cursors form a stack. Removing this view's own first leaves just one there when
    // Space and the middle button are both pressed.
    if (m_overrideCursor)
        QApplication::restoreOverrideCursor();
    QApplication::setOverrideCursor(Qt::OpenHandCursor);
    m_overrideCursor = true;
}

void CalibGraphicsView::leavePanMode()
{
    m_controlMode = SceneMode;
    // Popped only if this view pushed it, so that a cursor set elsewhere stays.
    if (m_overrideCursor)
        QApplication::restoreOverrideCursor();
    m_overrideCursor = false;
}

void CalibGraphicsView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        // While panning, a right press is swallowed and does not reach the scene.
        if (m_controlMode == SceneMode)
            QGraphicsView::mousePressEvent(event);
        return;
    }
    // No return here: the mode has just become PanMode, so the next branch starts the drag with
    // this same press.
    if (event->button() == Qt::MiddleButton)
        enterPanMode();
    if (m_controlMode == PanMode) {
        m_lastMousePos = event->position().toPoint();
        m_dragging = true;
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void CalibGraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_controlMode == SceneMode) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    if (!m_dragging)
        return;
    const QPoint position = event->position().toPoint();
    // Pixels become scene units: at zoom 0.25 a move of 10 pixels is 40 units. The negated pan
    // makes the picture follow the pointer.
    const QPointF delta = QPointF(position - m_lastMousePos) / currentZoom();
    pan(-delta.x(), -delta.y());
    m_lastMousePos = position;
}

void CalibGraphicsView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton)
        leavePanMode();
    m_dragging = false;
    QGraphicsView::mouseReleaseEvent(event);
}

void CalibGraphicsView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // Alt must be the only modifier. A usual wheel notch of 120 zooms by 1.0015 to the power 120,
    // about 1.2, and a notch back undoes it.
    if (event->modifiers() == Qt::AltModifier) {
        // Alt turns the vertical wheel into a horizontal delta on some platforms.
        zoom(std::pow(m_wheelZoomBase, delta.x() + delta.y()), event->position());
        return;
    }
    // Dividing by the zoom makes a notch cover the same distance on screen at any scale.
    const double m = currentZoom();
    pan(-delta.x() / m, -delta.y() / m);
}

void CalibGraphicsView::keyPressEvent(QKeyEvent *event)
{
    QGraphicsView::keyPressEvent(event);
    // A held key repeats as press and release pairs; skipping those keeps pan mode steady until
    // the key is really let go.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        enterPanMode();
}

void CalibGraphicsView::keyReleaseEvent(QKeyEvent *event)
{
    QGraphicsView::keyReleaseEvent(event);
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        leavePanMode();
}

void CalibGraphicsView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // The constraint depends on the widget's aspect and has to be computed anew; the user's zoom
    // and position are given up.
    reset();
}

void CalibGraphicsView::showEvent(QShowEvent *event)
{
    QGraphicsView::showEvent(event);
}

QPainterPath CalibGraphicsView::zoomInPath(QSize size)
{
    QPainterPath path = magnifierRing(size.width(), size.height());
    path.addPath(bar(0.2541406, 0.3942317, 0.5132188, 0.4513253, size));
    path.addPath(bar(0.3577656, 0.2800445, 0.4095781, 0.5655297, size));
    // The two bars of the plus overlap, and the default odd-even rule would leave a hole where
    // they cross.
    path.setFillRule(Qt::WindingFill);
    return path;
}

QPainterPath CalibGraphicsView::zoomOutPath(QSize size)
{
    QPainterPath path = magnifierRing(size.width(), size.height());
    path.addPath(bar(0.2541406, 0.3942489, 0.5132031, 0.4513253, size));
    path.setFillRule(Qt::WindingFill);
    return path;
}

QPainterPath CalibGraphicsView::zoomResetPath(QSize size)
{
    const double w = size.width();
    const double h = size.height();
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // Four arrowheads pointing out at the corners.
    for (const QPointF corner : {QPointF(0.046875, 0.0517241), QPointF(0.953125, 0.0517241),
                                 QPointF(0.953125, 1.0517241), QPointF(0.046875, 1.0517241)}) {
        // The signs turn the offsets inwards from each corner, so one outline serves all four. At
        // the upper right corner, sx = -1 puts the offset 0.34 at 0.953 - 0.34 = 0.613 of the
        // width.
        const double sx = corner.x() < 0.5 ? 1.0 : -1.0;
        const double sy = corner.y() < 0.5 ? 1.0 : -1.0;
        const auto at = [&](double dx, double dy) {
            return QPointF((corner.x() + sx * dx) * w, (corner.y() + sy * dy) * h);
        };
        path.addPolygon(QPolygonF({at(0, 0), at(0.34, 0), at(0.22, 0.12), at(0.40, 0.30),
                                   at(0.30, 0.40), at(0.12, 0.22), at(0, 0.34)}));
        // addPolygon() leaves the outline open; this joins its last point to the corner.
        path.closeSubpath();
    }
    return path;
}

QIcon CalibGraphicsView::createZoomIcon(ZoomIcon icon)
{
    const QSize size(64, 64);
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path = icon == ZoomIn    ? zoomInPath(size)
                        : icon == ZoomOut ? zoomOutPath(size)
                                          : zoomResetPath(size);
    path.setFillRule(Qt::WindingFill);
    painter.setBrush(Qt::black);
    painter.drawPath(path);
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}
