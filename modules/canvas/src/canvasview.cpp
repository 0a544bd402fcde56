#include "canvasview.h"

#include "canvasruler.h"
#include "canvasscene.h"
#include "viewcontrolpalette.h"

#include <document/imagedataloader.h>
#include <document/kpzimporter.h>
#include <document/kwmimporter.h>
#include <document/project.h>

#include <QDataStream>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionRubberBand>
#include <QWheelEvent>

#include <cmath>

namespace {

// Factors of one click of the zoom tool, and with Alt held.
constexpr double ZoomClickIn = 1.2;
constexpr double ZoomClickOut = 0.8;

// Pointer positions are whole viewport pixels, halves rounded away from zero.
QPoint roundedPosition(const QPointF &position)
{
    return QPoint(int(std::round(position.x())), int(std::round(position.y())));
}

const QSet<QString> &projectSuffixes()
{
    static const QSet<QString> suffixes{QString(KwmImporter::FileSuffix),
                                        QString(KpzImporter::FileSuffix),
                                        QString(Project::FileSuffix)};
    return suffixes;
}

bool isLoadableSuffix(const QString &suffix)
{
    return ImageDataLoader::LoadableRasterExtensions.contains(suffix)
           || ImageDataLoader::LoadableVectorExtensions.contains(suffix)
           || projectSuffixes().contains(suffix);
}

} // namespace

GraphicsView::GraphicsView(QWidget *parent)
    : QGraphicsView(parent)
{
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragMode(QGraphicsView::RubberBandDrag);
    // The whole viewport on any change. The canvas scene reports changes as scene rectangles
    // and this view paints its items itself, without Qt's record of where each item was last
    // painted (see GraphicsScene::paintItems); with it went what repaints the old place of an
    // item moved along with its parent, such as the selection carrying its items. An edit of a
    // large selection also reports every item, which no region of them need now keep apart.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setBackgroundBrush(BackgroundColor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::ClickFocus);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The viewport must be the widget less the rulers, so the view-area arithmetic holds.
    setFrameShape(QFrame::NoFrame);

    setViewportMargins(CanvasRuler::Breadth, CanvasRuler::Breadth, 0, 0);

    auto *layout = new QGridLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *corner = new QWidget;
    corner->setFixedSize(CanvasRuler::Breadth, CanvasRuler::Breadth);
    corner->setStyleSheet(QStringLiteral("background-color: ")
                          + QColor(CanvasRuler::BaseColor).name(QColor::HexRgb));
    m_horizontalRuler = new CanvasRuler(CanvasRuler::Horizontal);
    m_horizontalRuler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_horizontalRuler->setFixedHeight(CanvasRuler::Breadth);
    m_verticalRuler = new CanvasRuler(CanvasRuler::Vertical);
    m_verticalRuler->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_verticalRuler->setFixedWidth(CanvasRuler::Breadth);
    layout->addWidget(corner, 0, 0);
    layout->addWidget(m_horizontalRuler, 0, 1);
    layout->addWidget(m_verticalRuler, 1, 0);
    layout->addWidget(viewport(), 1, 1);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(1, 1);
    setLayout(layout);

    m_palette = new ViewControlPalette(this);
    updateWidgetsPosition();

    m_targetRect = QRectF(0, 0, 10, 10);
    m_tool = ControlTool::Pan;
    m_mode = ControlMode::Pan;
    m_zoomInCursor = QCursor(QPixmap(QStringLiteral(":/cursor/cursor/cursor_zoom_in.svg")), 6, 6);
    m_zoomOutCursor = QCursor(QPixmap(QStringLiteral(":/cursor/cursor/cursor_zoom_out.svg")), 6, 6);

    m_clock.start();
    m_repaintTimer.setSingleShot(true);
    m_repaintTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_repaintTimer, &QTimer::timeout, this, [this] {
        if (!m_pendingRepaint.isEmpty())
            viewport()->update(std::exchange(m_pendingRepaint, QRegion()));
    });
}

void GraphicsView::updateScene(const QList<QRectF> &rects)
{
    const auto *canvas = qobject_cast<GraphicsScene *>(scene());
    if (!canvas || !canvas->changedOnlyWithinNoted(rects)) {
        QGraphicsView::updateScene(rects);
        return;
    }
    const QTransform transform = viewportTransform();
    const QRect shown = viewport()->rect();
    QRegion region;
    for (const QRectF &rect : rects) {
        // Antialiased edges reach past the bounds, as QGraphicsView allows for.
        const QRect area = transform.mapRect(rect).toAlignedRect().adjusted(-2, -2, 2, 2);
        if (area.intersects(shown))
            region += area & shown;
    }
    if (!region.isEmpty())
        repaintSoon(region);
}

void GraphicsView::repaintSoon(const QRegion &region)
{
    m_pendingRepaint += region;
    if (m_repaintTimer.isActive())
        return;
    const qint64 wait = std::max<qint64>(0, m_nextRepaintNs - m_clock.nsecsElapsed());
    m_repaintTimer.start(int((wait + 999999) / 1000000));
}

GraphicsView::~GraphicsView()
{
    showCursor(nullptr);
}

void GraphicsView::setControlTool(ControlTool tool)
{
    if (tool == m_tool)
        return;
    m_tool = tool;
    m_mode = ControlMode(int(tool));
    if (viewport()->rect().contains(viewport()->mapFromGlobal(QCursor::pos())))
        resetMouseCursor();
    emit controlToolChanged();
}

void GraphicsView::resetControlMode()
{
    m_mode = ControlMode(int(m_tool));
}

void GraphicsView::resetMouseCursor()
{
    switch (m_tool) {
    case ControlTool::Pan: {
        const QCursor hand(Qt::OpenHandCursor);
        showCursor(&hand);
        break;
    }
    case ControlTool::Zoom:
        showCursor(&m_zoomInCursor);
        break;
    case ControlTool::Select:
        showCursor(nullptr);
        break;
    }
}

void GraphicsView::restoreFromTool()
{
    resetControlMode();
    resetMouseCursor();
}

// The view keeps at most one entry on the application's override stack. The zoom palette puts
// its arrow on top of it while the pointer is over the palette; that arrow is lifted off and put
// back so that a change of the view's cursor never pops the palette's entry instead of its own.
void GraphicsView::showCursor(const QCursor *cursor)
{
    const bool arrowOnTop = m_palette && m_palette->holdsArrowCursor();
    if (arrowOnTop)
        QGuiApplication::restoreOverrideCursor();
    if (m_holdsOverride) {
        QGuiApplication::restoreOverrideCursor();
        m_holdsOverride = false;
    }
    if (cursor) {
        QGuiApplication::setOverrideCursor(*cursor);
        m_holdsOverride = true;
    }
    if (arrowOnTop)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
}

void GraphicsView::setUnit(QPageSize::Unit unit)
{
    m_horizontalRuler->setUnit(unit);
    m_verticalRuler->setUnit(unit);
}

void GraphicsView::setBaseViewportSize(int width, int height)
{
    m_baseRect = QRectF(0, 0, width, height);
    updateViewArea();
    updateRulers();
}

void GraphicsView::setViewportToCanvas()
{
    fitTargetToView();
    updateViewArea();
    updateRulers();
}

void GraphicsView::reset()
{
    fitTargetToView();
    resetTransform();
    updateViewArea();
}

// The whole canvas is shown letterboxed: the side that limits the fit is the one whose ratio to
// the viewport is the larger, so neither the width nor the height of the canvas is cut off.
void GraphicsView::fitTargetToView()
{
    // An empty canvas has no extent to fit; the view stays where it is.
    if (!(m_baseRect.width() > 0.0) || !(m_baseRect.height() > 0.0))
        return;
    m_targetRect = m_baseRect;
    const double w = width() - CanvasRuler::Breadth;
    const double h = height() - CanvasRuler::Breadth;
    if (w <= 0 || h <= 0)
        return;
    const double viewAspect = w / h;
    const double targetAspect = m_targetRect.width() / m_targetRect.height();
    if (viewAspect > targetAspect)
        m_targetRect.setWidth(viewAspect * m_targetRect.height());
    else
        m_targetRect.setHeight(m_targetRect.width() / viewAspect);
}

void GraphicsView::fixTargetViewRectAspect()
{
    const double w = width() - CanvasRuler::Breadth;
    const double h = height() - CanvasRuler::Breadth;
    if (w <= 0 || h <= 0)
        return;
    const double aspect = w / h;
    if (aspect > 1)
        m_targetRect.setWidth(aspect * m_targetRect.height());
    else
        m_targetRect.setHeight(m_targetRect.width() / aspect);
}

void GraphicsView::updateViewArea()
{
    const double w = width() - CanvasRuler::Breadth;
    const double h = height() - CanvasRuler::Breadth;
    // A view not laid out yet, or a target without extent, has no scale; the next resize or
    // change of the target sets it.
    if (w <= 0 || h <= 0 || !(m_targetRect.width() > 0.0) || !(m_targetRect.height() > 0.0))
        return;
    fixTargetViewRectAspect();
    setSceneRect(m_targetRect);
    const double ratio = m_targetRect.width() / w;
    setTransform(QTransform::fromScale(ratio, ratio).inverted());
    updateRulers();
}

QRectF GraphicsView::viewportInScene() const
{
    return mapToScene(QRect(QPoint(0, 0), viewport()->size())).boundingRect();
}

void GraphicsView::updateRulers()
{
    const QPointF topLeft = viewportInScene().topLeft();
    const double s = transform().m11();
    m_horizontalRuler->setOrigin(-topLeft.x() * s);
    m_verticalRuler->setOrigin(-topLeft.y() * s);
    m_horizontalRuler->setRulerZoom(s);
    m_verticalRuler->setRulerZoom(s);
}

void GraphicsView::updateWidgetsPosition()
{
    m_palette->move(CanvasRuler::Breadth,
                    viewport()->height() - m_palette->height() + CanvasRuler::Breadth);
}

double GraphicsView::currentZoom() const
{
    return transform().m11();
}

QRect GraphicsView::visibleViewRect() const
{
    return QRect(QPoint(CanvasRuler::Breadth, CanvasRuler::Breadth),
                 QPoint(width() - 1, height() - 1));
}

void GraphicsView::zoom(double factor)
{
    zoom(factor, QPointF((viewport()->width() - 1) / 2, (viewport()->height() - 1) / 2));
}

void GraphicsView::zoom(double factor, QPointF point)
{
    const double s = currentZoom();
    if (!(s > 0.0) || !(factor > 0.0) || !std::isfinite(factor))
        return;
    if (s * factor < MinZoomScale)
        factor = MinZoomScale / s;
    else if (s * factor > MaxZoomScale)
        factor = MaxZoomScale / s;

    const QPointF c = mapToScene(roundedPosition(point));
    const QTransform about = QTransform()
                                     .translate(c.x(), c.y())
                                     .scale(1.0 / factor, 1.0 / factor)
                                     .translate(-c.x(), -c.y());
    m_targetRect = about.mapRect(m_targetRect);
    updateViewArea();
}

void GraphicsView::pan(double dx, double dy)
{
    m_targetRect.translate(dx, dy);
    updateViewArea();
}

void GraphicsView::startZoomPress(const QPoint &position)
{
    m_lastPosition = position;
    m_pressPosition = position;
    m_pressed = true;
    m_zoomClick = true;
}

void GraphicsView::mousePressEvent(QMouseEvent *event)
{
    const QPoint position = roundedPosition(event->position());
    m_zoomClick = false;
    if (event->button() == Qt::RightButton) {
        if (m_mode != ControlMode::Select) {
            event->ignore();
            return;
        }
        if (m_tool == ControlTool::Zoom)
            startZoomPress(position);
        else
            QGraphicsView::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        m_mode = ControlMode::Pan;
        const QCursor hand(Qt::OpenHandCursor);
        showCursor(&hand);
    }
    if (m_mode == ControlMode::Pan) {
        m_lastPosition = position;
        m_pressed = true;
        return;
    }
    if (m_tool == ControlTool::Zoom) {
        startZoomPress(position);
        return;
    }
    if (m_mode == ControlMode::Select)
        QGraphicsView::mousePressEvent(event);
    else
        event->ignore();
}

void GraphicsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_mode == ControlMode::Select)
        QGraphicsView::mouseDoubleClickEvent(event);
    if (m_mode == ControlMode::Zoom)
        mousePressEvent(event);
}

void GraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint position = roundedPosition(event->position());
    if (m_mode == ControlMode::Pan) {
        if (!m_pressed)
            return;
        const double s = currentZoom();
        m_targetRect.translate(-(position.x() - m_lastPosition.x()) / s,
                               -(position.y() - m_lastPosition.y()) / s);
        updateViewArea();
        m_lastPosition = position;
        return;
    }
    if (m_tool == ControlTool::Zoom && m_pressed) {
        const int moved = (position.x() - m_lastPosition.x()) + (position.y() - m_lastPosition.y());
        if (position != m_lastPosition)
            m_zoomClick = false;
        zoom(std::pow(m_dragBase, moved), m_pressPosition);
        m_lastPosition = position;
        return;
    }
    if (m_mode == ControlMode::Select)
        QGraphicsView::mouseMoveEvent(event);
}

void GraphicsView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton)
        restoreFromTool();
    // Only a zoom press that never moved is a click; a pan press or a drag that came back to
    // where it started does not zoom on release.
    if (m_tool == ControlTool::Zoom && m_zoomClick && m_pressed
        && m_lastPosition == m_pressPosition) {
        const double factor = event->modifiers() == Qt::AltModifier ? ZoomClickOut : ZoomClickIn;
        zoom(factor, roundedPosition(event->position()));
    }
    m_zoomClick = false;
    m_pressed = false;
    QGraphicsView::mouseReleaseEvent(event);
}

void GraphicsView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    if (event->modifiers() == Qt::AltModifier) {
        // Some platforms turn the wheel sideways while Alt is held; both components count.
        zoom(std::pow(m_dragBase, delta.x() + delta.y()), roundedPosition(event->position()));
    } else {
        const double s = currentZoom();
        m_targetRect.translate(-delta.x() / s, -delta.y() / s);
        updateViewArea();
    }
    event->accept();
}

void GraphicsView::keyPressEvent(QKeyEvent *event)
{
    QGraphicsView::keyPressEvent(event);
    if (event->isAutoRepeat())
        return;
    // The view keeps its focus after the pointer has left it; keys then change the mode for the
    // pointer's return, but no cursor of the view may show over the rest of the window.
    if (event->key() == Qt::Key_Space) {
        m_mode = ControlMode::Pan;
        const QCursor hand(Qt::OpenHandCursor);
        if (m_pointerInside)
            showCursor(&hand);
    } else if (event->key() == Qt::Key_Alt && m_tool == ControlTool::Zoom) {
        if (m_pointerInside)
            showCursor(&m_zoomOutCursor);
    }
}

void GraphicsView::keyReleaseEvent(QKeyEvent *event)
{
    QGraphicsView::keyReleaseEvent(event);
    // Auto-repeat sends a release before every repeated press; those must not end the pan.
    if (event->isAutoRepeat())
        return;
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Alt) {
        resetControlMode();
        if (m_pointerInside)
            resetMouseCursor();
    }
}

void GraphicsView::enterEvent(QEnterEvent *event)
{
    m_pointerInside = true;
    resetMouseCursor();
    QGraphicsView::enterEvent(event);
}

void GraphicsView::leaveEvent(QEvent *event)
{
    m_pointerInside = false;
    showCursor(nullptr);
    QGraphicsView::leaveEvent(event);
}

void GraphicsView::resizeEvent(QResizeEvent *)
{
    updateWidgetsPosition();
    updateViewArea();
}

void GraphicsView::paintEvent(QPaintEvent *event)
{
    auto *canvas = qobject_cast<GraphicsScene *>(scene());
    if (!canvas) {
        QGraphicsView::paintEvent(event);
        return;
    }
    // The canvas scene paints its own items, keeping no record per item of this view (see
    // GraphicsScene::paintItems); the rest is what QGraphicsView paints around them.
    const qint64 start = m_clock.nsecsElapsed();
    // What this paint covers needs no repaint of its own.
    if (!m_pendingRepaint.isEmpty())
        m_pendingRepaint -= event->region();
    QPainter painter(viewport());
    painter.setRenderHints(renderHints(), true);
    painter.setWorldTransform(viewportTransform());
    // Antialiased edges reach a pixel beyond an item's bounds.
    const QRectF exposed = mapToScene(event->rect().adjusted(-2, -2, 2, 2)).boundingRect();
    drawBackground(&painter, exposed);
    canvas->paintItems(&painter, exposed);
    drawForeground(&painter, exposed);
    const qint64 end = m_clock.nsecsElapsed();
    m_nextRepaintNs = end + 3 * (end - start);

    const QRect band = rubberBandRect();
    if (band.isEmpty())
        return;
    painter.resetTransform();
    QStyleOptionRubberBand option;
    option.initFrom(viewport());
    option.rect = band;
    option.shape = QRubberBand::Rectangle;
    QStyleHintReturnMask mask;
    if (viewport()->style()->styleHint(QStyle::SH_RubberBand_Mask, &option, viewport(), &mask))
        painter.setClipRegion(mask.region, Qt::IntersectClip);
    viewport()->style()->drawControl(QStyle::CE_RubberBand, &option, &painter, viewport());
}

void GraphicsView::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (data->hasFormat(ItemRowsMimeType)) {
        event->acceptProposedAction();
        return;
    }
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        if (!urls.isEmpty()) {
            const QString path = urls.first().path(QUrl::FullyDecoded);
            if (isLoadableSuffix(QFileInfo(path).suffix().toLower())) {
                event->acceptProposedAction();
                return;
            }
        }
    }
    event->ignore();
}

void GraphicsView::dragMoveEvent(QDragMoveEvent *) {}

void GraphicsView::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (data->hasFormat(ItemRowsMimeType)) {
        QByteArray bytes = data->data(ItemRowsMimeType);
        QDataStream stream(&bytes, QIODevice::ReadOnly);
        int row = 0;
        int column = 0;
        QMap<int, QVariant> roles;
        stream >> row >> column >> roles;
        // A truncated or foreign record names no row.
        if (stream.status() == QDataStream::Ok)
            emit symbolDroped(row, QPointF(roundedPosition(event->position())));
    }
    if (data->hasUrls())
        emit filesDroped(data->urls());
    event->acceptProposedAction();
}
