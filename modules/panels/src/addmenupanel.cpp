#include "addmenupanel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char *const MenuStyle
        = "QWidget { background-color: rgba(1, 1, 1, 0); }"
          "QFrame { background-color: white; }"
          "QPushButton { border: 0px; border-radius: 6px; background-color: transparent;"
          " height: 48px; font-size: 16px; color: #333; }"
          "QPushButton:hover { background-color: rgba(0, 0, 0, 0.1); }"
          "QPushButton:!hover { background-color: transparent; }"
          "QPushButton:disabled { color: #999; background-color: #efefef; }";

} // namespace

AddMenuPanel::AddMenuPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AddMenuPanel"));
    setWindowTitle(tr("AddItem"));
    resize(320, 312);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    setMinimumWidth(320);
    setMaximumSize(320, 320);
    setStyleSheet(QLatin1String(MenuStyle));
    setAttribute(Qt::WA_TranslucentBackground);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Raised);
    m_frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    layout->addWidget(m_frame);

    auto *buttons = new QVBoxLayout(m_frame);
    buttons->setSpacing(18);
    const auto button = [this, buttons](const char *name, const QString &text) {
        auto *result = new QPushButton(text, m_frame);
        result->setObjectName(QLatin1String(name));
        result->setFixedHeight(48);
        buttons->addWidget(result);
        return result;
    };
    m_fromLocalFileButton = button("fromLocalFileButton", tr("Select File"));
    m_fromCatalogButton = button("fromCatalogButton", tr("From Catalog"));
    m_fromTextDataButton = button("fromTextDataButton", tr("Text Item"));
    m_fromScanButton = button("fromScanButton", tr("From Scan"));

    connect(m_fromLocalFileButton, &QPushButton::clicked, this,
            &AddMenuPanel::addFromLocalFileButtonPushed);
    connect(m_fromCatalogButton, &QPushButton::clicked, this,
            &AddMenuPanel::addFromCatalogButtonPushed);
    connect(m_fromTextDataButton, &QPushButton::clicked, this,
            &AddMenuPanel::addFromTextDataButtonPushed);
    connect(m_fromScanButton, &QPushButton::clicked, this, &AddMenuPanel::addFromScanButtonPushed);
    adjustSize();
}

AddMenuPanel::~AddMenuPanel() = default;

void AddMenuPanel::setScanButtonHidden(bool hidden)
{
    m_fromScanButton->setHidden(hidden);
    // The layouts learn of the hidden button only when their next request is handled, after
    // the resize below; the size must follow now, while the popup may be open.
    m_frame->layout()->invalidate();
    m_frame->updateGeometry();
    layout()->invalidate();
    // Activating also lowers the window's minimum height, which would keep the old size.
    layout()->activate();
    adjustSize();
}

void AddMenuPanel::setScanButtonEnable(bool enable)
{
    m_fromScanButton->setEnabled(enable);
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
    for (QPushButton *button :
         {m_fromLocalFileButton, m_fromCatalogButton, m_fromTextDataButton, m_fromScanButton}) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
    }
    QWidget::hideEvent(event);
}
