#include "addmenupanel.h"

#include "ui_addmenupanel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>

AddMenuPanel::AddMenuPanel(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui_AddMenuPanel>())
{
    ui->setupUi(this);
    // The frame's rounded white card shows through the transparent corners.
    setAttribute(Qt::WA_TranslucentBackground);

    connect(ui->fromLocalFileButton, &QPushButton::clicked, this,
            &AddMenuPanel::addFromLocalFileButtonPushed);
    connect(ui->fromCatalogButton, &QPushButton::clicked, this,
            &AddMenuPanel::addFromCatalogButtonPushed);
    connect(ui->fromTextDataButton, &QPushButton::clicked, this,
            &AddMenuPanel::addFromTextDataButtonPushed);
    connect(ui->fromScanButton, &QPushButton::clicked, this,
            &AddMenuPanel::addFromScanButtonPushed);
    adjustSize();
}

AddMenuPanel::~AddMenuPanel() = default;

void AddMenuPanel::setScanButtonHidden(bool hidden)
{
    ui->fromScanButton->setHidden(hidden);
    // The layouts learn of the hidden button only when their next request is handled, after
    // the resize below; the size must follow now, while the popup may be open.
    ui->frame->layout()->invalidate();
    ui->frame->updateGeometry();
    layout()->invalidate();
    // Activating also lowers the window's minimum height, which would keep the old size.
    layout()->activate();
    adjustSize();
}

void AddMenuPanel::setScanButtonEnable(bool enable)
{
    ui->fromScanButton->setEnabled(enable);
}

void AddMenuPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    adjustSize();
}

void AddMenuPanel::hideEvent(QHideEvent *event)
{
    // A popup closed under the pointer never hears it leave; without this the button it was
    // over would still look hovered the next time the popup opens.
    for (QPushButton *button : {ui->fromLocalFileButton, ui->fromCatalogButton,
                                ui->fromTextDataButton, ui->fromScanButton}) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
    }
    QWidget::hideEvent(event);
}

QPushButton *AddMenuPanel::fromLocalFileButton() const
{
    return ui->fromLocalFileButton;
}

QPushButton *AddMenuPanel::fromCatalogButton() const
{
    return ui->fromCatalogButton;
}

QPushButton *AddMenuPanel::fromTextDataButton() const
{
    return ui->fromTextDataButton;
}

QPushButton *AddMenuPanel::fromScanButton() const
{
    return ui->fromScanButton;
}
