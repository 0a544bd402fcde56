#include "propertypalette.h"

#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>

#include "canvasitemcontroller.h"
#include "ui_propertypalette.h"

#include <QSignalBlocker>

#include <cmath>

namespace {

// The value of a length field in scene millimetres. A field the user left alone shows the
// current length rounded to its decimals; taking that rounding at its word would move or
// resize the selection along with every edit of another field, so the exact length stands.
double entered(const QDoubleSpinBox *box, double current, double factor)
{
    const double scale = std::pow(10.0, box->decimals());
    if (box->value() == std::round(current / factor * scale) / scale)
        return current;
    return box->value() * factor;
}

} // namespace

PropertyPalette::PropertyPalette(QUndoStack *undoStack, QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui_PropertyPalette)
    , m_undoStack(undoStack)
{
    m_ui->setupUi(this);
    // The tool row's own texts are 13 to 14 px; at the window's 16 px the five fields would need
    // more than the row has beside the tools.
    QFont smaller = font();
    smaller.setPixelSize(13);
    setFont(smaller);
    // The style sheet leaves the arrows no room of their own: they covered the last letters of
    // the values. Values are typed, or stepped with the wheel and the arrow keys.
    for (QDoubleSpinBox *box : {m_ui->spinBoxX, m_ui->spinBoxY, m_ui->spinBoxWidth,
                                m_ui->spinBoxHeight, m_ui->spinBoxRotate})
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    fitFieldsToTheirValues();
}

void PropertyPalette::fitFieldsToTheirValues()
{
    // Wide enough for every value of the range with its unit, so that the layout never gives
    // a field less than its text. Four digits before the point are the most a work area needs.
    for (QDoubleSpinBox *box : {m_ui->spinBoxX, m_ui->spinBoxY, m_ui->spinBoxWidth,
                                m_ui->spinBoxHeight, m_ui->spinBoxRotate}) {
        const QFontMetrics metrics(box->font());
        int widest = 0;
        for (const double value : {box->minimum(), box->maximum()}) {
            const QString text = box->prefix() + box->locale().toString(value, 'f', box->decimals())
                                 + box->suffix();
            widest = std::max(widest, metrics.horizontalAdvance(text));
        }
        QStyleOptionSpinBox option;
        option.initFrom(box);
        option.buttonSymbols = box->buttonSymbols();
        option.frame = box->hasFrame();
        option.rect = QRect(0, 0, 200, box->sizeHint().height());
        const QRect field = box->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                         QStyle::SC_SpinBoxEditField, box);
        // The line edit inside keeps a little room of its own on both sides.
        box->setMinimumWidth(widest + (option.rect.width() - field.width()) + 6);
    }
}

PropertyPalette::~PropertyPalette()
{
    delete m_ui;
}

void PropertyPalette::setController(ItemController *controller)
{
    if (m_controller) {
        disconnect(m_controller, nullptr, this, nullptr);
        for (QDoubleSpinBox *box : {m_ui->spinBoxX, m_ui->spinBoxY, m_ui->spinBoxWidth,
                                    m_ui->spinBoxHeight, m_ui->spinBoxRotate})
            disconnect(box, &QDoubleSpinBox::editingFinished, this, nullptr);
    }
    m_controller = controller;
    if (!m_controller)
        return;
    connect(m_controller, &ItemController::transformChanged, this,
            &PropertyPalette::onTransformChanged);
    connect(m_controller, &ItemController::targetItemsChanged, this,
            &PropertyPalette::onTargetItemsChanged);
    connect(m_ui->spinBoxX, &QDoubleSpinBox::editingFinished, this,
            &PropertyPalette::onPositionChanged);
    connect(m_ui->spinBoxY, &QDoubleSpinBox::editingFinished, this,
            &PropertyPalette::onPositionChanged);
    connect(m_ui->spinBoxWidth, &QDoubleSpinBox::editingFinished, this,
            &PropertyPalette::onWidthChanged);
    connect(m_ui->spinBoxHeight, &QDoubleSpinBox::editingFinished, this,
            &PropertyPalette::onHeightChanged);
    connect(m_ui->spinBoxRotate, &QDoubleSpinBox::editingFinished, this,
            &PropertyPalette::onRotateChanged);
    onTargetItemsChanged();
    // A controller that already holds a selection raised its transformChanged() before we
    // listened; without this the fields would show zeros for it.
    if (m_controller->hasItem())
        updateValues();
}

void PropertyPalette::setDisplayUnit(QPageSize::Unit unit)
{
    m_unit = unit;
    QString suffix;
    if (unit == QPageSize::Inch) {
        suffix = QCoreApplication::translate("PropertyPalette", " in");
        m_factor = 25.4;
    } else {
        suffix = QCoreApplication::translate("PropertyPalette", " mm");
        m_factor = 1.0;
    }
    for (QDoubleSpinBox *box :
         {m_ui->spinBoxX, m_ui->spinBoxY, m_ui->spinBoxWidth, m_ui->spinBoxHeight})
        box->setSuffix(suffix);
    fitFieldsToTheirValues();
}

void PropertyPalette::updateValues()
{
    if (!m_controller)
        return;
    // Setting a value programmatically raises no editingFinished, so nothing loops back.
    const QRectF box = m_controller->sceneBoundingRect();
    const QRectF frame = m_controller->currentRect();
    m_ui->spinBoxX->setValue(box.left() / m_factor);
    m_ui->spinBoxY->setValue(box.top() / m_factor);
    m_ui->spinBoxWidth->setValue(frame.width() / m_factor);
    m_ui->spinBoxHeight->setValue(frame.height() / m_factor);
    m_ui->spinBoxRotate->setValue(m_controller->currentRotate());
}

void PropertyPalette::clearValues()
{
    for (QDoubleSpinBox *box : {m_ui->spinBoxX, m_ui->spinBoxY, m_ui->spinBoxWidth,
                                m_ui->spinBoxHeight, m_ui->spinBoxRotate})
        box->setValue(0.0);
}

void PropertyPalette::updateSize(double width, double height)
{
    applySizeMm(width * m_factor, height * m_factor);
    updateValues();
}

void PropertyPalette::onTargetItemsChanged()
{
    if (m_controller && m_controller->hasItem()) {
        setEnabled(true);
        show();
        const QRectF frame = m_controller->currentRect();
        m_ui->spinBoxWidth->setEnabled(frame.width() >= 0.01);
        m_ui->spinBoxHeight->setEnabled(frame.height() >= 0.01);
        return;
    }
    clearValues();
    setEnabled(false);
    hide();
}

void PropertyPalette::onTransformChanged()
{
    updateValues();
}

void PropertyPalette::onPositionChanged()
{
    if (!m_controller)
        return;
    const QRectF box = m_controller->sceneBoundingRect();
    const double x = entered(m_ui->spinBoxX, box.left(), m_factor);
    const double y = entered(m_ui->spinBoxY, box.top(), m_factor);
    {
        // The command's re-selection would otherwise reach every listener half-way.
        const QSignalBlocker blocker(m_controller);
        m_controller->setSelectedItemPosition(x, y);
    }
    updateValues();
}

void PropertyPalette::onWidthChanged()
{
    if (!m_controller)
        return;
    const QRectF frame = m_controller->currentRect();
    const double w = m_ui->spinBoxWidth->value() * m_factor;
    double h = entered(m_ui->spinBoxHeight, frame.height(), m_factor);
    if (m_ui->keepAspectButton->isChecked())
        h = w * (frame.height() / frame.width());
    applySizeMm(w, h);
    updateValues();
}

void PropertyPalette::onHeightChanged()
{
    if (!m_controller)
        return;
    const QRectF frame = m_controller->currentRect();
    const double h = m_ui->spinBoxHeight->value() * m_factor;
    double w = entered(m_ui->spinBoxWidth, frame.width(), m_factor);
    if (m_ui->keepAspectButton->isChecked())
        w = h * (frame.width() / frame.height());
    applySizeMm(w, h);
    updateValues();
}

void PropertyPalette::onRotateChanged()
{
    if (!m_controller)
        return;
    // Not blocked: the controller's transformChanged() brings the new values back.
    m_controller->setSelectedItemRotation(m_ui->spinBoxRotate->value());
}

void PropertyPalette::applySizeMm(double width, double height)
{
    // A frame without extent on one side has no proportion to keep; scaling by it would
    // write infinities into the placements.
    if (!m_controller || width == 0.0 || height == 0.0 || !std::isfinite(width)
        || !std::isfinite(height))
        return;
    const QSignalBlocker blocker(m_controller);
    m_controller->setSelectedItemSize(width, height);
}
