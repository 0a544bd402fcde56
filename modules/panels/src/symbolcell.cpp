#include "symbolcell.h"

#include "ui_shrinkcell.h"
#include "ui_thumbnailcell.h"

#include <document/imagedata.h>
#include <document/laserparameter.h>
#include <document/symbol.h>

#include <QCheckBox>
#include <QCursor>
#include <QEnterEvent>
#include <QFrame>
#include <QFutureWatcher>
#include <QGraphicsColorizeEffect>
#include <QLabel>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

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
        applyRestingColor();
    }
}

void SymbolCell::setChosen(bool chosen)
{
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    applyRestingColor();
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
        applyRestingColor();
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
        applyRestingColor();
}

void SymbolCell::applyRestingColor()
{
    if (m_selected)
        applyColor(SelectedColor);
    else if (m_chosen)
        applyColor(ChosenColor);
    else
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
    applyRestingColor();
}

void SymbolCell::forgetPictures() const
{
    if (!m_imageData)
        return;
    for (const QByteArray &name : m_imageData->dynamicPropertyNames()) {
        if (name.startsWith(PictureKey))
            m_imageData->setProperty(name.constData(), QVariant());
    }
    // A picture still being drawn is of the artwork as it was.
    const auto drawings = m_imageData->findChildren<QFutureWatcher<QImage> *>(
            QString(), Qt::FindDirectChildrenOnly);
    for (QFutureWatcher<QImage> *drawing : drawings) {
        if (!drawing->objectName().startsWith(QLatin1String(PictureKey)))
            continue;
        drawing->disconnect();
        drawing->setObjectName(QString());
        drawing->deleteLater();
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
    const QSize size = label->size();
    std::function<QImage()> draw = m_imageData->costlyThumbnail(1);
    if (!draw) {
        const QPixmap picture
                = QPixmap::fromImage(m_imageData->createThumbnail(1))
                          .scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        label->setPixmap(picture);
        m_imageData->setProperty(key.constData(), picture);
        return;
    }
    // A large artwork's picture takes as long as a pass over all its points: it is drawn beside
    // the program, so that a dropped drawing shows on the canvas without waiting for it, and
    // every cell that asks meanwhile gets it when it is done.
    ImageData *artwork = m_imageData;
    const QString pending = QString::fromLatin1(key);
    auto *drawing
            = m_imageData->findChild<QFutureWatcher<QImage> *>(pending, Qt::FindDirectChildrenOnly);
    if (!drawing) {
        drawing = new QFutureWatcher<QImage>(m_imageData);
        drawing->setObjectName(pending);
        QObject::connect(
                drawing, &QFutureWatcherBase::finished, artwork, [artwork, drawing, key, size] {
                    const QPixmap picture
                            = QPixmap::fromImage(drawing->result())
                                      .scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                    artwork->setProperty(key.constData(), picture);
                    drawing->setObjectName(QString());
                    drawing->deleteLater();
                });
        drawing->setFuture(QtConcurrent::run(std::move(draw)));
    }
    // Connected after the artwork keeps the picture, so it is there for the label to take.
    QObject::connect(drawing, &QFutureWatcherBase::finished, label, [artwork, label, key] {
        const QVariant done = artwork->property(key.constData());
        if (done.canConvert<QPixmap>())
            label->setPixmap(done.value<QPixmap>());
    });
}

// --- ThumbnailCell ---

ThumbnailCell::ThumbnailCell(Symbol *symbol, QWidget *parent)
    : SymbolCell(symbol, parent)
    , ui(std::make_unique<Ui_ThumbnailCell>())
{
    ui->setupUi(this);
    // The picture is scaled to the label, so the layout must have given it its size first.
    layout()->activate();
    updateParameterLabel();
    updateImageLabel();
    updateNameLabel();
    setAnimation(ui->parameterLabel);
}

ThumbnailCell::~ThumbnailCell() = default;

QLabel *ThumbnailCell::imageLabel() const
{
    return ui->imageLabel;
}

QLabel *ThumbnailCell::parameterLabel() const
{
    return ui->parameterLabel;
}

void ThumbnailCell::updateImageLabel()
{
    setImage(ui->imageLabel);
}

void ThumbnailCell::updateParameterLabel()
{
    const LaserParameter *parameter = m_symbol ? m_symbol->laserParameter() : nullptr;
    if (!parameter)
        return;
    if (parameter->enable())
        ui->parameterLabel->setText(QStringLiteral("S%1 / P%2 / T%3")
                                            .arg(parameter->speed())
                                            .arg(parameter->power())
                                            .arg(parameter->times()));
    else
        ui->parameterLabel->setText(tr("ignore"));
    ui->parameterLabel->setEnabled(parameter->enable());
}

void ThumbnailCell::updateNameLabel()
{
    if (m_symbol)
        setToolTip(m_symbol->name());
}

// --- ShrinkCell ---

ShrinkCell::ShrinkCell(Symbol *symbol, QWidget *parent)
    : SymbolCell(symbol, parent)
    , ui(std::make_unique<Ui_ShrinkCell>())
{
    ui->setupUi(this);
    m_leftColumnWidth = ui->paramFrameL->minimumWidth();
    layout()->activate();
    updateParameterLabel();
    updateImageLabel();
    updateNameLabel();
    setAnimation(ui->parameterFrame);
}

ShrinkCell::~ShrinkCell() = default;

void ShrinkCell::resizeEvent(QResizeEvent *event)
{
    SymbolCell::resizeEvent(event);
    fitValueColumns();
}

// The left value column is wide enough to line the right one up in every row. With the wider
// stand-ins for Helvetica of a Linux desktop, in a row narrowed by the list's scroll bar, it
// would push a hatch pitch out of the cell: there it leaves the right column room for one.
// Every row measures the same hatch text, so the rows stay aligned. Where even that leaves a
// four-digit speed touching the pass count ("S 3000T 1"), the values are drawn a pixel smaller;
// the widest texts decide, not the row's own, so that every row of the list looks alike.
void ShrinkCell::fitValueColumns()
{
    constexpr int Gap = 4;
    const QList<QLabel *> values{ui->speedLabel, ui->powerLabel, ui->timesLabel, ui->pitchLabel};
    for (QLabel *label : values)
        label->ensurePolished();
    if (m_valuePixels == 0)
        m_valuePixels = ui->speedLabel->fontInfo().pixelSize();
    const QMargins margins = ui->horizontalLayout_3->contentsMargins();
    const int room = width() - ui->imageFrame->maximumWidth() - margins.left() - margins.right();
    const auto pitchWidth = [this](const QFontMetrics &metrics) {
        return std::max(ui->paramFrameR->minimumWidth(),
                        metrics.horizontalAdvance(QStringLiteral("H 0.00")) + 1);
    };

    QFont normal = ui->speedLabel->font();
    normal.setPixelSize(m_valuePixels);
    const QFontMetrics metrics(normal);
    const bool small
            = metrics.horizontalAdvance(QStringLiteral("S 0000")) + Gap + pitchWidth(metrics)
              > room;
    if (small != m_smallValues) {
        m_smallValues = small;
        const QString sheet
                = small ? QStringLiteral("font-size: %1px;").arg(m_valuePixels - 1) : QString();
        for (QLabel *label : values) {
            label->setStyleSheet(sheet);
            label->ensurePolished();
        }
    }

    int right = pitchWidth(ui->pitchLabel->fontMetrics());
    for (const QLabel *label : {ui->timesLabel, ui->pitchLabel})
        right = std::max(right, label->sizeHint().width());
    ui->paramFrameL->setMinimumWidth(std::clamp(room - right, 0, m_leftColumnWidth));
}

QLabel *ShrinkCell::imageLabel() const
{
    return ui->imageLabel;
}

ElidedLabel *ShrinkCell::nameLabel() const
{
    return ui->nameLabel;
}

QFrame *ShrinkCell::parameterFrame() const
{
    return ui->parameterFrame;
}

QLabel *ShrinkCell::speedLabel() const
{
    return ui->speedLabel;
}

QLabel *ShrinkCell::powerLabel() const
{
    return ui->powerLabel;
}

QLabel *ShrinkCell::timesLabel() const
{
    return ui->timesLabel;
}

QLabel *ShrinkCell::pitchLabel() const
{
    return ui->pitchLabel;
}

void ShrinkCell::updateImageLabel()
{
    setImage(ui->imageLabel);
}

void ShrinkCell::updateParameterLabel()
{
    const LaserParameter *parameter = m_symbol ? m_symbol->laserParameter() : nullptr;
    if (!parameter)
        return;
    if (!parameter->enable()) {
        ui->speedLabel->setText(tr("ignore"));
        ui->powerLabel->clear();
        ui->timesLabel->clear();
        ui->pitchLabel->clear();
        fitValueColumns();
        return;
    }
    ui->speedLabel->setText(QStringLiteral("S %1").arg(parameter->speed()));
    ui->powerLabel->setText(QStringLiteral("P %1").arg(parameter->power()));
    ui->timesLabel->setText(QStringLiteral("T %1").arg(parameter->times()));
    const int type = m_imageData ? m_imageData->type() : -1;
    if (type == ImageData::VectorFill || type == ImageData::Text)
        ui->pitchLabel->setText(parameter->hatch().toDisplayString(QStringLiteral(" ")));
    else if (type == ImageData::Raster)
        ui->pitchLabel->setText(QStringLiteral("D %1").arg(parameter->dpi()));
    else
        ui->pitchLabel->clear();
    fitValueColumns();
}

void ShrinkCell::updateNameLabel()
{
    if (m_symbol)
        ui->nameLabel->setText(m_symbol->name());
}
