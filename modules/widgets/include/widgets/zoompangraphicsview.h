#pragma once

#include <QColor>
#include <QGraphicsView>

class QVariantAnimation;

// A graphics view that zooms with Alt and the wheel about the point under the mouse, pans by
// hand while Space is held, and draws a spinning busy ring over the scene while its owner says
// that work is running.
class ZoomPanGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit ZoomPanGraphicsView(QWidget *parent = nullptr);

    // Repaints come from the running animation; setting the flag requests none of its own.
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }

    static constexpr double MinScale = 0.2;
    static constexpr double MaxScale = 20.0;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
    bool m_panning = false;
    QGraphicsView::DragMode m_savedDragMode = QGraphicsView::NoDrag;
    const double m_minScale = MinScale;
    const double m_maxScale = MaxScale;
    QVariantAnimation *m_indicatorAnimation = nullptr;
    double m_indicatorAngle = 0.0;
    QColor m_indicatorColor = QColor(0x587499);
    bool m_loading = false;
};
