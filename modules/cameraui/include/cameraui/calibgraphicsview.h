#pragma once

#include <QGraphicsView>
#include <QIcon>
#include <QPainterPath>

// The view of the calibration pages, for camera pictures thousands of pixels a side. It shows
// the whole picture at first, zooms with the wheel (Alt held) or its corner buttons, pans with
// Space or the middle button held, and never lets the visible area leave the picture plus a
// margin. Scene units are picture pixels.
class CalibGraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    enum ControlMode { SceneMode = 0, PanMode = 1 };
    enum ZoomIcon { ZoomIn = 0, ZoomOut = 1, ZoomReset = 2 };

    static constexpr double EdgeMinMargin = 300.0;
    static constexpr double MinZoomScale = 0.001;
    static constexpr double MaxZoomScale = 200.0;

    explicit CalibGraphicsView(QWidget *parent = nullptr);

    // Shows the whole picture of this size.
    void setImageSize(QSize size);
    void zoom(double factor, QPointF viewportPos);
    void zoom(double factor);
    void pan(double dx, double dy);
    void reset();
    void updateConstraint();
    void updateViewArea();
    void setControlMode(ControlMode mode);

    double currentZoom() const;
    QRectF visibleViewRect() const;
    void fixTargetViewRectAspect();
    QRectF constraintRect() const { return m_constraintRect; }
    QRectF targetRect() const { return m_targetRect; }

    static QIcon createZoomIcon(ZoomIcon icon);
    static QPainterPath zoomInPath(QSize size);
    static QPainterPath zoomOutPath(QSize size);
    static QPainterPath zoomResetPath(QSize size);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    double aspect() const;
    void enterPanMode();
    void leavePanMode();

    double m_wheelZoomBase = 1.0015;
    QRectF m_targetRect;
    QRectF m_homeRect;
    QRectF m_constraintRect;
    QSize m_imageSize{3840, 2880};
    ControlMode m_controlMode = SceneMode;
    QPoint m_lastMousePos;
    bool m_dragging = false;
    bool m_overrideCursor = false;
};
