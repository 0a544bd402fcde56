#include "viewcontrolpalette.h"

#include "canvasview.h"
#include "ui_viewcontrolpalette.h"

#include <QGuiApplication>

ViewControlPalette::ViewControlPalette(GraphicsView *view)
    : QWidget(view)
    , m_ui(std::make_unique<Ui_ViewControlPalette>())
    , m_view(view)
{
    m_ui->setupUi(this);
    // Presses between the buttons must not start a pan or a selection on the canvas below.
    setAttribute(Qt::WA_NoMousePropagation);
    connect(m_ui->zoomInButton, &QPushButton::clicked, this,
            &ViewControlPalette::zoomInButtonPushed);
    connect(m_ui->zoomOutButton, &QPushButton::clicked, this,
            &ViewControlPalette::zoomOutButtonPushed);
    connect(m_ui->zoomResetButton, &QPushButton::clicked, this,
            &ViewControlPalette::zoomResetButtonPushed);
}

ViewControlPalette::~ViewControlPalette()
{
    if (m_holdsArrow)
        QGuiApplication::restoreOverrideCursor();
}

void ViewControlPalette::zoomInButtonPushed()
{
    m_view->zoom(ZoomStep);
}

void ViewControlPalette::zoomOutButtonPushed()
{
    m_view->zoom(1.0 / ZoomStep);
}

void ViewControlPalette::zoomResetButtonPushed()
{
    m_view->reset();
}

// The arrow goes on top of the view's pan or zoom cursor while the pointer is over the buttons.
void ViewControlPalette::enterEvent(QEnterEvent *event)
{
    if (!m_holdsArrow) {
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
        m_holdsArrow = true;
    }
    QWidget::enterEvent(event);
}

void ViewControlPalette::leaveEvent(QEvent *event)
{
    if (m_holdsArrow) {
        QGuiApplication::restoreOverrideCursor();
        m_holdsArrow = false;
    }
    QWidget::leaveEvent(event);
}
