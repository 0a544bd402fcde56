#include "symbolcell.h"

#include <document/imagedata.h>
#include <document/laserparameter.h>
#include <document/symbol.h>
#include <widgets/elidedlabel.h>

#include <QCheckBox>
#include <QCursor>
#include <QEnterEvent>
#include <QFrame>
#include <QGraphicsColorizeEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {

const char *const ThumbnailStyle
        = "QLabel#imageLabel { background-color: transparent; }"
          "QLabel#parameterLabel { background-color: rgba(0,0,0,48); font-size: 13px;"
          " font-family: \"Helvetica\"; color: #555; }"
          "QLabel#nameLabel { background-color: rgba(172,172,172,64); font-size: 13px;"
          " font-family: \"Helvetica\"; color: #666; }";

const char *const ShrinkStyle
        = "QFrame#mainFrame { border-style: solid; border-width: 0 0 1px 0; border-color: #ccc; }"
          "QFrame#imageFrame { border-style: solid; border-width: 0 1px 0 0; border-color: #eee; }"
          "QLabel { background-color: transparent; font-size: 13px; font-family: \"Helvetica\";"
          " font-weight: 300; color: #666; }"
          "QLabel#nameLabel { background-color: rgba(128,128,128,16); font-size: 13px;"
          " font-family: \"Helvetica\"; padding-left: 2px; color: #666; border-style: solid;"
          " border-width: 0 0 1px 0; border-color: #ccc; }"
          "QFrame#textsFrame { background-color: rgba(172,172,172,12); }"
          "QLabel#imageLabel { background-color: transparent; }";

QFrame *frame(const char *name, QWidget *parent)
{
    auto *result = new QFrame(parent);
    result->setObjectName(QLatin1String(name));
    result->setFrameShape(QFrame::NoFrame);
    return result;
}

QLabel *label(const char *name, const QString &placeholder, QWidget *parent)
{
    auto *result = new QLabel(placeholder, parent);
    result->setObjectName(QLatin1String(name));
    return result;
}

template<typename Layout>
Layout *layoutOf(QWidget *owner, const char *name, int spacing, int margin)
{
    auto *result = new Layout(owner);
    result->setObjectName(QLatin1String(name));
    result->setSpacing(spacing);
    result->setContentsMargins(margin, margin, margin, margin);
    return result;
}

// The dynamic properties of artwork that keep its cell pictures, one per label size.
const QByteArray PictureKey = QByteArrayLiteral("symbolCellPicture");

QGraphicsColorizeEffect *dimmedLook()
{
    auto *effect = new QGraphicsColorizeEffect;
    effect->setColor(Qt::gray);
    effect->setStrength(0.6);
    return effect;
}

} // namespace

SymbolCell::SymbolCell(Symbol *symbol, QWidget *parent)
    : QWidget(parent)
    , m_imageData(symbol ? symbol->imageData() : nullptr)
    , m_symbol(symbol)
{
    // The state colours are given as the Base colour; the cell fills its background with it.
    setBackgroundRole(QPalette::Base);
    m_selectedCheck = new QCheckBox(this);
    m_selectedCheck->setObjectName(QStringLiteral("selectedCheck"));
    m_selectedCheck->setStyleSheet(
            QStringLiteral("#selectedCheck { border-radius: 4px; padding: 2px 4px; }"));
    m_selectedCheck->move(0, 0);
    m_selectedCheck->adjustSize();
    setMultiSelectMode(false);
    if (m_symbol) {
        if (LaserParameter *parameter = m_symbol->laserParameter())
            connect(parameter, &LaserParameter::valueChanged, this,
                    &SymbolCell::onParameterChanged);
        connect(m_symbol, &Symbol::dataChanged, this, &SymbolCell::onSymbolChanged);
    }
}

SymbolCell::~SymbolCell() = default;

QFrame *SymbolCell::mainFrame() const
{
    return findChild<QFrame *>(QStringLiteral("mainFrame"), Qt::FindDirectChildrenOnly);
}

void SymbolCell::setSelected(bool selected)
{
    if (!m_multiSelectMode)
        return;
    m_selected = selected;
    m_selectedCheck->setChecked(selected);
    if (selected) {
        applySelectedColor();
        setPseudoDisabled(mainFrame(), false);
    } else {
        setPseudoDisabled(mainFrame(), true);
        applyDefaultPalette();
    }
}

void SymbolCell::setMultiSelectMode(bool on)
{
    m_multiSelectMode = on;
    if (on) {
        m_selectedCheck->show();
        m_selectedCheck->raise();
        setPseudoDisabled(mainFrame(), true);
    } else {
        m_selected = false;
        m_selectedCheck->setChecked(false);
        m_selectedCheck->hide();
        applyDefaultPalette();
        setPseudoDisabled(mainFrame(), false);
    }
}

void SymbolCell::applyColor(const QColor &color)
{
    QPalette palette;
    palette.setColor(QPalette::Base, color);
    setPalette(palette);
}

void SymbolCell::applyDefaultPalette()
{
    setPalette(QPalette());
}

void SymbolCell::applytHoverColor()
{
    applyColor(HoverColor);
}

void SymbolCell::applySelectedColor()
{
    applyColor(SelectedColor);
}

void SymbolCell::resetColor()
{
    if (!m_selected)
        applyDefaultPalette();
}

void SymbolCell::setAnimation(QWidget *widget)
{
    m_effect = new QGraphicsColorizeEffect(this);
    m_animation = new QPropertyAnimation(m_effect, "color", this);
    m_effect->setColor(Qt::black);
    if (widget)
        widget->setGraphicsEffect(m_effect);
    m_animation->setDuration(300);
    m_animation->setStartValue(QColor(Qt::white));
    m_animation->setEndValue(QColor(Qt::black));
}

void SymbolCell::setPseudoDisabled(QWidget *widget, bool on)
{
    if (!widget)
        return;
    if (on)
        widget->setGraphicsEffect(dimmedLook());
    else
        widget->setGraphicsEffect(nullptr);
}

void SymbolCell::onSymbolChanged()
{
    // The artwork may have been replaced with the item's text.
    if (m_symbol)
        m_imageData = m_symbol->imageData();
    forgetPictures();
    updateImageLabel();
    updateNameLabel();
}

void SymbolCell::onParameterChanged()
{
    updateParameterLabel();
    if (m_animation) {
        m_animation->stop();
        m_animation->start();
    }
}

void SymbolCell::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (!m_multiSelectMode && isEnabled())
        applytHoverColor();
}

void SymbolCell::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_multiSelectMode)
        return;
    // A menu or popup opening over the cell also sends a leave; the colour then stays until the
    // list resets it.
    const QPoint at = mapFromGlobal(QCursor::pos());
    if (rect().adjusted(1, 1, -1, -1).contains(at) || m_selected)
        return;
    applyDefaultPalette();
}

void SymbolCell::forgetPictures() const
{
    if (!m_imageData)
        return;
    for (const QByteArray &name : m_imageData->dynamicPropertyNames()) {
        if (name.startsWith(PictureKey))
            m_imageData->setProperty(name.constData(), QVariant());
    }
}

void SymbolCell::setImage(QLabel *label) const
{
    if (!m_imageData || !label)
        return;
    // Every change of the project builds all cells again, so the picture of each size is kept
    // on the artwork itself until the artwork changes; it dies with the artwork.
    const QByteArray key = PictureKey + QByteArray::number(label->width()) + 'x'
                           + QByteArray::number(label->height());
    const QVariant cached = m_imageData->property(key.constData());
    if (cached.canConvert<QPixmap>()) {
        label->setPixmap(cached.value<QPixmap>());
        return;
    }
    const QPixmap picture
            = QPixmap::fromImage(m_imageData->createThumbnail(1))
                      .scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    label->setPixmap(picture);
    m_imageData->setProperty(key.constData(), picture);
}

// --- ThumbnailCell ---

ThumbnailCell::ThumbnailCell(Symbol *symbol, QWidget *parent)
    : SymbolCell(symbol, parent)
{
    setObjectName(QStringLiteral("ThumbnailCell"));
    resize(CellSize);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(CellSize);
    setMaximumHeight(CellSize.height());
    setAutoFillBackground(true);
    setStyleSheet(QLatin1String(ThumbnailStyle));

    auto *outer = layoutOf<QVBoxLayout>(this, "verticalLayout", 0, 0);
    QFrame *main = frame("mainFrame", this);
    outer->addWidget(main);
    auto *inner = layoutOf<QVBoxLayout>(main, "verticalLayout_2", 0, 0);

    QFrame *imageFrame = frame("frame", main);
    imageFrame->setMinimumSize(120, 90);
    imageFrame->setMaximumHeight(90);
    auto *imageLayout = layoutOf<QHBoxLayout>(imageFrame, "horizontalLayout", -1, 5);
    m_imageLabel = label("imageLabel", QString(), imageFrame);
    m_imageLabel->setMinimumSize(90, 80);
    m_imageLabel->setMaximumHeight(80);
    m_imageLabel->setAlignment(Qt::AlignCenter);
    m_imageLabel->setMargin(0);
    imageLayout->addWidget(m_imageLabel);
    inner->addWidget(imageFrame);

    m_parameterLabel = label("parameterLabel", QStringLiteral("5000 / 80"), main);
    m_parameterLabel->setMinimumSize(120, 20);
    m_parameterLabel->setMaximumHeight(20);
    m_parameterLabel->setFont(QFont(QStringLiteral("Helvetica")));
    m_parameterLabel->setCursor(Qt::ArrowCursor);
    m_parameterLabel->setAlignment(Qt::AlignCenter);
    m_parameterLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    inner->addWidget(m_parameterLabel);

    // The picture is scaled to the label, so the layout must have given it its size first.
    layout()->activate();
    updateParameterLabel();
    updateImageLabel();
    updateNameLabel();
    setAnimation(m_parameterLabel);
}

ThumbnailCell::~ThumbnailCell() = default;

void ThumbnailCell::updateImageLabel()
{
    setImage(m_imageLabel);
}

void ThumbnailCell::updateParameterLabel()
{
    const LaserParameter *parameter = m_symbol ? m_symbol->laserParameter() : nullptr;
    if (!parameter)
        return;
    if (parameter->enable())
        m_parameterLabel->setText(QStringLiteral("S%1 / P%2 / T%3")
                                          .arg(parameter->speed())
                                          .arg(parameter->power())
                                          .arg(parameter->times()));
    else
        m_parameterLabel->setText(tr("ignore"));
    m_parameterLabel->setEnabled(parameter->enable());
}

void ThumbnailCell::updateNameLabel()
{
    if (m_symbol)
        setToolTip(m_symbol->name());
}

// --- ShrinkCell ---

ShrinkCell::ShrinkCell(Symbol *symbol, QWidget *parent)
    : SymbolCell(symbol, parent)
{
    setObjectName(QStringLiteral("ShrinkCell"));
    resize(CellSize);
    setMinimumSize(120, 60);
    setMaximumHeight(60);
    setAutoFillBackground(true);
    setStyleSheet(QLatin1String(ShrinkStyle));

    auto *outer = layoutOf<QVBoxLayout>(this, "verticalLayout", 0, 0);
    QFrame *main = frame("mainFrame", this);
    main->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    main->setMinimumSize(120, 60);
    main->setMaximumHeight(60);
    outer->addWidget(main);
    auto *row = layoutOf<QHBoxLayout>(main, "horizontalLayout_2", 0, 0);

    QFrame *imageFrame = frame("imageFrame", main);
    imageFrame->setFixedSize(70, 60);
    auto *imageLayout = layoutOf<QHBoxLayout>(imageFrame, "horizontalLayout", 0, 5);
    m_imageLabel = label("imageLabel", QString(), imageFrame);
    m_imageLabel->setFixedSize(60, 50);
    m_imageLabel->setAlignment(Qt::AlignCenter);
    imageLayout->addWidget(m_imageLabel);
    row->addWidget(imageFrame);

    QFrame *texts = frame("textsFrame", main);
    texts->setMinimumSize(50, 60);
    texts->setMaximumHeight(60);
    auto *textsLayout = layoutOf<QVBoxLayout>(texts, "verticalLayout_2", 0, 0);
    m_nameLabel = new ElidedLabel(texts);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    m_nameLabel->setElideMode(Qt::ElideRight);
    m_nameLabel->setFixedHeight(20);
    m_nameLabel->setText(QStringLiteral("TextLabel"));
    textsLayout->addWidget(m_nameLabel);

    m_parameterFrame = frame("parameterFrame", texts);
    m_parameterFrame->setMinimumWidth(90);
    m_parameterFrame->setMaximumHeight(40);
    auto *values = layoutOf<QHBoxLayout>(m_parameterFrame, "horizontalLayout_3", 0, 3);
    QFrame *left = frame("paramFrameL", m_parameterFrame);
    // Each column as wide as its values, so a long pitch or resolution is not cut off.
    left->setMinimumWidth(40);
    auto *leftLayout = layoutOf<QVBoxLayout>(left, "verticalLayout_3", 0, 0);
    m_speedLabel = label("speedLabel", QStringLiteral("S 6000"), left);
    m_speedLabel->setWordWrap(false);
    m_powerLabel = label("powerLabel", QStringLiteral("P 100"), left);
    leftLayout->addWidget(m_speedLabel);
    leftLayout->addWidget(m_powerLabel);
    QFrame *right = frame("paramFrameR", m_parameterFrame);
    right->setMinimumWidth(36);
    auto *rightLayout = layoutOf<QVBoxLayout>(right, "verticalLayout_4", 0, 0);
    m_timesLabel = label("timesLabel", QStringLiteral("T 1"), right);
    m_pitchLabel = label("pitchLabel", QStringLiteral("P 1"), right);
    rightLayout->addWidget(m_timesLabel);
    rightLayout->addWidget(m_pitchLabel);
    values->addWidget(left);
    values->addWidget(right);
    textsLayout->addWidget(m_parameterFrame);
    row->addWidget(texts);

    layout()->activate();
    updateParameterLabel();
    updateImageLabel();
    updateNameLabel();
    setAnimation(m_parameterFrame);
}

ShrinkCell::~ShrinkCell() = default;

void ShrinkCell::updateImageLabel()
{
    setImage(m_imageLabel);
}

void ShrinkCell::updateParameterLabel()
{
    const LaserParameter *parameter = m_symbol ? m_symbol->laserParameter() : nullptr;
    if (!parameter)
        return;
    if (!parameter->enable()) {
        m_speedLabel->setText(tr("ignore"));
        m_powerLabel->clear();
        m_timesLabel->clear();
        m_pitchLabel->clear();
        return;
    }
    m_speedLabel->setText(QStringLiteral("S %1").arg(parameter->speed()));
    m_powerLabel->setText(QStringLiteral("P %1").arg(parameter->power()));
    m_timesLabel->setText(QStringLiteral("T %1").arg(parameter->times()));
    const int type = m_imageData ? m_imageData->type() : -1;
    if (type == ImageData::VectorFill || type == ImageData::Text)
        m_pitchLabel->setText(parameter->hatch().toDisplayString(QStringLiteral(" ")));
    else if (type == ImageData::Raster)
        m_pitchLabel->setText(QStringLiteral("D %1").arg(parameter->dpi()));
    else
        m_pitchLabel->clear();
}

void ShrinkCell::updateNameLabel()
{
    if (m_symbol)
        m_nameLabel->setText(m_symbol->name());
}
