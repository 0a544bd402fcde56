/*
 * Ties two coordinate spin boxes to a laser head item and turns two buttons into origin requests.
 * Finished edits go to the item, which clamps them to its work area; updateUI carries the item's
 * position the other way. The buttons do not change the mode themselves: they emit
 * setUserOriginRequest, and they swap when setUserOriginMode is called.
 */
#include "headpositionpalette.h"

#include "graphicslaserheaditem.h"
#include "ui_headpositionpalette.h"

HeadPositionPalette::HeadPositionPalette(QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui_LaserHeadPositionPalette)
{
    m_ui->setupUi(this);
    connect(m_ui->spinBoxX, &QDoubleSpinBox::editingFinished, this,
            &HeadPositionPalette::onPositionEditingFinished);
    connect(m_ui->spinBoxY, &QDoubleSpinBox::editingFinished, this,
            &HeadPositionPalette::onPositionEditingFinished);
    connect(m_ui->userOriginButton, &QPushButton::clicked, this,
            &HeadPositionPalette::onUserOriginButtonPushed);
    connect(m_ui->resetOriginButton, &QPushButton::clicked, this,
            &HeadPositionPalette::onResetOriginButtonPushed);
    setUserOriginMode(false);
}

HeadPositionPalette::~HeadPositionPalette()
{
    delete m_ui;
}

void HeadPositionPalette::setLaserHeadItem(GraphicsLaserHeadItem *item)
{
    m_item = item;
    updateUI();
}

void HeadPositionPalette::removeLaserHeadItem()
{
    m_item = nullptr;
}

// Lasts until setUserOriginMode(false), which shows the button again.
void HeadPositionPalette::hideUserOriginButton()
{
    m_ui->userOriginButton->hide();
}

void HeadPositionPalette::setUserOriginMode(bool userOrigin)
{
    m_ui->userOriginButton->setEnabled(!userOrigin);
    m_ui->userOriginButton->setVisible(!userOrigin);
    m_ui->resetOriginButton->setEnabled(userOrigin);
    m_ui->resetOriginButton->setVisible(userOrigin);
}

void HeadPositionPalette::updateUI()
{
    // Without an item both boxes are set to 0. Setting a value does not emit editingFinished, so
    // nothing is sent back to the item.
    const QPointF p = m_item ? m_item->pos() : QPointF();
    m_ui->spinBoxX->setValue(p.x());
    m_ui->spinBoxY->setValue(p.y());
}

void HeadPositionPalette::onPositionEditingFinished()
{
    if (m_item)
        m_item->updatePosition(QPointF(m_ui->spinBoxX->value(), m_ui->spinBoxY->value()));
}

void HeadPositionPalette::onUserOriginButtonPushed()
{
    if (!m_item)
        return;
    // A value typed but not yet confirmed counts, clamped like any other.
    m_item->updatePosition(QPointF(m_ui->spinBoxX->value(), m_ui->spinBoxY->value()));
    // Read back after clamping: 350 entered for a work area from 0 to 300 gives 300 in both the
    // box and the request.
    const QPointF p = m_item->pos();
    m_ui->spinBoxX->setValue(p.x());
    m_ui->spinBoxY->setValue(p.y());
    // The receiver asks the user before it answers; no edit may slip in meanwhile.
    m_ui->spinBoxX->setEnabled(false);
    m_ui->spinBoxY->setEnabled(false);
    emit setUserOriginRequest(true, p);
    // A directly connected receiver has finished by now; a queued one would not have started.
    m_ui->spinBoxX->setEnabled(true);
    m_ui->spinBoxY->setEnabled(true);
}

void HeadPositionPalette::onResetOriginButtonPushed()
{
    emit setUserOriginRequest(false, QPointF(0, 0));
}
