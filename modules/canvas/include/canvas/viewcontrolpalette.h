#pragma once

#include <QWidget>

#include <memory>

class GraphicsView;
class Ui_ViewControlPalette;

// The translucent bar of three buttons in the lower left corner of the canvas view: zoom in,
// zoom out and the whole canvas. The view owns it and keeps it in its corner.
class ViewControlPalette : public QWidget
{
    Q_OBJECT

public:
    static constexpr double ZoomStep = 1.2;

    explicit ViewControlPalette(GraphicsView *view);
    ~ViewControlPalette() override;

    // Whether the palette's arrow is on the application's override stack (pointer over it).
    bool holdsArrowCursor() const { return m_holdsArrow; }

public slots:
    void zoomInButtonPushed();
    void zoomOutButtonPushed();
    void zoomResetButtonPushed();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::unique_ptr<Ui_ViewControlPalette> m_ui;
    GraphicsView *m_view;
    bool m_holdsArrow = false;
};
