#pragma once

#include <QColor>
#include <QCursor>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QList>
#include <QPageSize>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QTimer>
#include <QUrl>

class CanvasRuler;
class ViewControlPalette;

// The view of the canvas scene in the middle of the main window. It never scrolls: the visible
// part of the scene is set as the scene rectangle together with one uniform scale (pixels per
// millimetre), so the rectangle fills the viewport exactly. Rulers run along the top and left
// edges and the zoom palette floats in the lower left corner. Three tools: select (pointer
// events go to the scene), pan and zoom; Space and the middle button pan while held. Files and
// item-list rows dropped on it come out as signals.
class GraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    enum class ControlTool { Select = 0, Pan = 1, Zoom = 2 };
    Q_ENUM(ControlTool)
    enum class ControlMode { Select = 0, Pan = 1, Zoom = 2 };
    Q_ENUM(ControlMode)

    // Pixels per millimetre.
    static constexpr double MinZoomScale = 0.5;
    static constexpr double MaxZoomScale = 200.0;
    static constexpr QColor BackgroundColor{220, 220, 220};
    // The drag format of rows of an item view (QAbstractItemModel::mimeData).
    static constexpr QLatin1String ItemRowsMimeType{"application/x-qabstractitemmodeldatalist"};

    explicit GraphicsView(QWidget *parent = nullptr);
    ~GraphicsView() override;

    ControlTool toolMode() const { return m_tool; }
    void setControlTool(ControlTool tool);
    void setControlMode(ControlMode mode) { m_mode = mode; }
    ControlMode controlMode() const { return m_mode; }
    void resetControlMode();
    void resetMouseCursor();

    void setUnit(QPageSize::Unit unit);

    void setBaseViewportSize(int width, int height);
    QSizeF baseViewportSize() const { return m_baseRect.size(); }
    // The whole canvas: the base rectangle fitted into the viewport.
    void setViewportToCanvas();
    void reset();

    void zoom(double factor);
    void zoom(double factor, QPointF point);
    void pan(double dx, double dy);
    double currentZoom() const;

    // The scene rectangle the viewport shows, in millimetres.
    QRectF targetViewRect() const { return m_targetRect; }
    QRect visibleViewRect() const;
    void fixTargetViewRectAspect();
    void updateViewArea();
    void updateRulers();
    void updateWidgetsPosition();

    CanvasRuler *horizontalRuler() const { return m_horizontalRuler; }
    CanvasRuler *verticalRuler() const { return m_verticalRuler; }
    ViewControlPalette *viewControlPalette() const { return m_palette; }
    QCursor zoomInCursor() const { return m_zoomInCursor; }
    QCursor zoomOutCursor() const { return m_zoomOutCursor; }

    // Whether the view has a cursor of its own on the application's override stack.
    bool holdsOverrideCursor() const { return m_holdsOverride; }

    // Repaints region of the viewport for work finished beside the window (a text laid out, a
    // picture of it made): soon, but gathered so that such repaints take at most a quarter of
    // the window's time. Pictures of large texts come in by the hundred, and each repaint
    // blends again every text under them.
    void repaintSoon(const QRegion &region);
    // Whether repaints gathered so wait to be made.
    bool repaintPending() const { return m_repaintTimer.isActive() || !m_pendingRepaint.isEmpty(); }

signals:
    void filesDroped(const QList<QUrl> &urls);
    void symbolDroped(int row, const QPointF &position);
    void controlToolChanged();

public slots:
    // Shadows QGraphicsView's slot of that name, which the scene's changed() is connected to
    // by name: a change the items noted as their own repaints only where it is (see
    // GraphicsScene::noteChangeWithin), any other all the viewport shows.
    void updateScene(const QList<QRectF> &rects);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    friend class ViewControlPalette;

    // Replaces the view's entry on the override stack (none when `cursor` is null).
    void showCursor(const QCursor *cursor);
    void restoreFromTool();
    void startZoomPress(const QPoint &position);
    void fitTargetToView();
    QRectF viewportInScene() const;

    CanvasRuler *m_horizontalRuler = nullptr;
    CanvasRuler *m_verticalRuler = nullptr;
    ViewControlPalette *m_palette = nullptr;
    bool m_pressed = false;
    double m_dragBase = 1.0015;
    QPoint m_lastPosition;
    QPoint m_pressPosition;
    ControlTool m_tool = ControlTool::Pan;
    ControlMode m_mode = ControlMode::Pan;
    QRectF m_targetRect{0, 0, 10, 10};
    QRectF m_baseRect{0, 0, 0, 0};
    QCursor m_zoomInCursor;
    QCursor m_zoomOutCursor;
    bool m_holdsOverride = false;
    // Between the view's enter and leave events (rulers and palette count as inside).
    bool m_pointerInside = false;
    // A zoom press that has not moved yet: its release is a zoom click.
    bool m_zoomClick = false;
    // What repaintSoon gathered, and when the next of its repaints may start (on m_clock).
    QRegion m_pendingRepaint;
    QTimer m_repaintTimer;
    QElapsedTimer m_clock;
    qint64 m_nextRepaintNs = 0;
};
