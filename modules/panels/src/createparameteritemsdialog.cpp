/*
 * Lets the user lay out a test grid of squares whose laser parameters vary along two axes, and
 * hands the squares and their label artwork out through created(). An edited axis field goes into
 * config, then update() lets config fit the grid to the work area, writes the axis fields back and
 * rebuilds squares, labels and preview scene. The base values have no store but their line edits,
 * which createParameterItems() reads again on each rebuild. The dialog owns the squares in items,
 * while the scene holds its own graphics made from their paths.
 */
#include "createparameteritemsdialog.h"

#include "ui_createparameteritemsdialog.h"

#include <document/blow.h>
#include <document/hatch.h>
#include <document/laserparameter.h>
#include <document/vectorimagedata.h>
#include <setting/usersetting.h>

#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QStandardItemModel>

#include <cmath>
#include <limits>

namespace {

// The shortest form with up to six significant digits: 0.1, 30, 6000.
QString shortest(double value)
{
    return QString::number(value, 'g', 6);
}

// Whole numbers only, as the machine takes them; anything else (or beyond 32 bits) is 0.
int integerOf(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// Not a number, and infinities, read as 0: nothing non-finite reaches the limits.
double numberOf(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// Used for the axis fields and for the numbers drawn beside the squares, so both show a value
// alike: a hatch step of 0.126 reads 0.13, while the other types show whole numbers.
int decimalsOf(int type)
{
    return type == ParameterAxis::Hatch ? 2 : 0;
}

} // namespace

CreateParameterItemsDialog::CreateParameterItemsDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_CreateParameterItemsDialog>())
    , config(std::make_unique<ParameterItemsConfig>())
    , nameLabel(std::make_unique<LabelItem>())
    , valueLabel(std::make_unique<LabelItem>())
{
    ui->setupUi(this);
    scene = new QGraphicsScene(this);
    ui->graphicsView->setScene(scene);
    ui->graphicsView->setTransform(QTransform::fromScale(3, 3));
    ui->graphicsView->setRenderHint(QPainter::Antialiasing);
    ui->limitLabel->hide();

    createProcessTypeCombobox();
    createAxisTypeCombobox(ui->xAxisType);
    createAxisTypeCombobox(ui->yAxisType);

    // The base fields must hold numbers before the first rebuild, which reads its base values from
    // their text.
    const LaserParameter defaults;
    ui->basePower->setText(QString::number(defaults.power()));
    ui->baseSpeed->setText(QString::number(defaults.speed()));
    ui->baseTimes->setText(QString::number(defaults.times()));
    ui->baseHatch->setText(shortest(defaults.hatch().pitch()));

    // Called by hand because the signals are connected further down; that way filling the boxes
    // and fields above starts no rebuild of a half-built dialog.
    onProcessTypeChanged();
    updateUiValues();
    update();

    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->createButton, &QPushButton::clicked, this, &CreateParameterItemsDialog::create);
    connect(ui->itemSize, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        config->itemWidth = value;
        config->itemHeight = value;
        update();
    });
    connect(ui->processType, &QComboBox::currentIndexChanged, this,
            &CreateParameterItemsDialog::onProcessTypeChanged);
    // editingFinished rather than a signal for each keystroke: the slot rewrites the fields, which
    // would disturb a number still being typed.
    for (QLineEdit *edit : {ui->basePower, ui->baseSpeed, ui->baseTimes, ui->baseHatch})
        connect(edit, &QLineEdit::editingFinished, this,
                &CreateParameterItemsDialog::onBaseParameterChanged);
    connect(ui->xAxisType, &QComboBox::currentIndexChanged, this, [this] { axisTypeChanged(0); });
    connect(ui->yAxisType, &QComboBox::currentIndexChanged, this, [this] { axisTypeChanged(1); });
    for (QLineEdit *edit : {ui->xAxisMin, ui->xAxisMax, ui->xAxisStep, ui->yAxisMin, ui->yAxisMax,
                            ui->yAxisStep})
        connect(edit, &QLineEdit::editingFinished, this,
                &CreateParameterItemsDialog::onValueChanged);
}

CreateParameterItemsDialog::~CreateParameterItemsDialog()
{
    clearItems();
}

void CreateParameterItemsDialog::createProcessTypeCombobox()
{
    ui->processType->addItem(tr("Stroke"));
    ui->processType->addItem(tr("Fill"));
}

// The order of the entries is a rule: an entry's index is used as the ParameterAxis type, both
// when a choice is read and when Hatch is looked up in the box's model.
void CreateParameterItemsDialog::createAxisTypeCombobox(QComboBox *box)
{
    box->clear();
    box->addItem(tr("Power"));
    box->addItem(tr("Speed"));
    box->addItem(tr("Times"));
    box->addItem(tr("Hatch"));
}

// Keeps a type box that is set by code from calling axisTypeChanged(), which would replace the
// axis's range with the default one. The block is a flag and not a count: a single call with false
// lifts it, however many calls with true came before.
void CreateParameterItemsDialog::blockSpinboxSignals(bool block)
{
    for (QObject *widget : std::initializer_list<QObject *>{
                 ui->xAxisMin, ui->xAxisMax, ui->xAxisStep, ui->yAxisMin, ui->yAxisMax,
                 ui->yAxisStep, ui->xAxisType, ui->yAxisType})
        widget->blockSignals(block);
}

void CreateParameterItemsDialog::updateUiValues()
{
    blockSpinboxSignals(true);
    struct Row
    {
        ParameterAxis *axis;
        QLineEdit *min;
        QLineEdit *max;
        QLineEdit *step;
        QComboBox *type;
    };
    for (const Row &row : {Row{config->horizontalAxis, ui->xAxisMin, ui->xAxisMax, ui->xAxisStep,
                               ui->xAxisType},
                           Row{config->verticalAxis, ui->yAxisMin, ui->yAxisMax, ui->yAxisStep,
                               ui->yAxisType}}) {
        const int decimals = decimalsOf(row.axis->type);
        row.min->setText(QString::number(row.axis->min, 'f', decimals));
        row.max->setText(QString::number(row.axis->max, 'f', decimals));
        row.step->setText(QString::number(row.axis->step, 'f', decimals));
        // -1 leaves the box without a choice; axisTypeChanged() maps it back to NoType.
        row.type->setCurrentIndex(row.axis->hasValidType() ? row.axis->type : -1);
    }
    setBaseParameterEditable();
    blockSpinboxSignals(false);
}

// A base value has no effect while an axis varies the same parameter, so its field is disabled.
// With Power across and Speed down, only Times stays open, and Hatch too when the process is Fill.
void CreateParameterItemsDialog::setBaseParameterEditable()
{
    auto varies = [this](int type) {
        return config->horizontalAxis->type == type || config->verticalAxis->type == type;
    };
    ui->basePower->setEnabled(!varies(ParameterAxis::Power));
    ui->baseSpeed->setEnabled(!varies(ParameterAxis::Speed));
    ui->baseTimes->setEnabled(!varies(ParameterAxis::Times));
    ui->baseHatch->setEnabled(!varies(ParameterAxis::Hatch)
                              && config->processType != ProcessType::Stroke);
}

// Reads both axes anew whichever field was edited; update() then writes back what config made of
// the numbers.
void CreateParameterItemsDialog::onValueChanged()
{
    // A raised step stands in its field; left as it is, the step asked for still holds, so
    // that editing another field does not lose the maximum.
    const auto stepOf = [](const ParameterAxis &axis, const QLineEdit *edit) {
        // Compared as text in the format updateUiValues() writes, since the field may show a
        // rounded step: one raised to 0.0333 stands there as 0.03 and would not match as a number.
        // If 1 was asked for and raised to 5, an untouched "5" still gives 1, while a typed 7
        // gives 7.
        if (axis.step != axis.askedStep
            && edit->text() == QString::number(axis.step, 'f', decimalsOf(axis.type)))
            return axis.askedStep;
        return numberOf(edit->text());
    };
    const double xStep = stepOf(*config->horizontalAxis, ui->xAxisStep);
    const double yStep = stepOf(*config->verticalAxis, ui->yAxisStep);
    config->horizontalAxis->setMinMaxStep(numberOf(ui->xAxisMin->text()),
                                          numberOf(ui->xAxisMax->text()), xStep);
    config->verticalAxis->setMinMaxStep(numberOf(ui->yAxisMin->text()),
                                        numberOf(ui->yAxisMax->text()), yStep);
    update();
}

void CreateParameterItemsDialog::showLimitNotice(bool shown)
{
    ui->limitLabel->setText(tr("A test grid larger than the work area has at most %1 squares: "
                               "the step was raised to fit, keeping the minimum and the maximum.")
                                    .arg(ParameterItemsConfig::MaxSquares));
    ui->limitLabel->setVisible(shown);
}

// Passes the texts through a temporary LaserParameter and shows what its getters return, so the
// fields hold the values as that class keeps them. Text that integerOf() cannot read, such as
// "1.5" for the speed, goes in as 0.
void CreateParameterItemsDialog::onBaseParameterChanged()
{
    LaserParameter parameter;
    parameter.setSpeed(integerOf(ui->baseSpeed->text()));
    parameter.setPower(integerOf(ui->basePower->text()));
    parameter.setTimes(integerOf(ui->baseTimes->text()));
    parameter.setHatch(Hatch(Hatch::Horizontal, numberOf(ui->baseHatch->text())));
    ui->baseSpeed->setText(QString::number(parameter.speed()));
    ui->basePower->setText(QString::number(parameter.power()));
    ui->baseTimes->setText(QString::number(parameter.times()));
    ui->baseHatch->setText(shortest(parameter.hatch().pitch()));
    update();
}

// 0 is the horizontal axis and 1 the vertical one. A new type brings its default range, so the
// minimum, maximum and step typed for the old type are dropped.
void CreateParameterItemsDialog::axisTypeChanged(int orientation)
{
    blockSpinboxSignals(true);
    QComboBox *box = orientation == 0 ? ui->xAxisType : ui->yAxisType;
    const int index = box->currentIndex();
    config->axis(orientation)->setTypeWithDefaultRange(index < 0 ? ParameterAxis::NoType : index);
    // Comes before the fields are refreshed: updateUiValues() rewrites both rows, so a change to
    // either axis shows.
    config->resoluteDuplicate(orientation);
    updateUiValues();
    update();
    blockSpinboxSignals(false);
}

// Stroke has no use for a hatch, so its entry is disabled in both type boxes and an axis that
// varies it gets another type. Going back to Fill enables the entry again but leaves the axes as
// they are.
void CreateParameterItemsDialog::onProcessTypeChanged()
{
    const bool stroke = ui->processType->currentIndex() == 0;
    config->processType = stroke ? ProcessType::Stroke : ProcessType::Fill;
    for (QComboBox *box : {ui->xAxisType, ui->yAxisType}) {
        if (auto *model = qobject_cast<QStandardItemModel *>(box->model())) {
            // Disabled and not removed, so that the index of each entry still equals its type.
            if (QStandardItem *hatch = model->item(ParameterAxis::Hatch))
                hatch->setEnabled(!stroke);
        }
    }
    if (stroke) {
        ParameterAxis *x = config->horizontalAxis;
        ParameterAxis *y = config->verticalAxis;
        if (x->type == ParameterAxis::Hatch) {
            // Takes Power unless the other axis already varies it: with Hatch across and Power
            // down, the horizontal axis becomes Speed.
            x->setTypeWithDefaultRange(y->type == ParameterAxis::Power ? ParameterAxis::Speed
                                                                       : ParameterAxis::Power);
            config->resoluteDuplicate(0);
        }
        if (y->type == ParameterAxis::Hatch) {
            y->setTypeWithDefaultRange(x->type == ParameterAxis::Power ? ParameterAxis::Speed
                                                                       : ParameterAxis::Power);
            config->resoluteDuplicate(1);
        }
    }
    update();
}

// Deletes the squares, so pointers to them do not outlive a rebuild. The label paths must be
// emptied too: placeLabel() skips what overlaps the path it adds to, and the old labels would keep
// out the new ones.
void CreateParameterItemsDialog::clearItems()
{
    qDeleteAll(items);
    items.clear();
    nameLabel->path = QPainterPath();
    valueLabel->path = QPainterPath();
    if (scene)
        scene->clear();
}

// Hides QWidget::update(): called on this class, it rebuilds the whole grid instead of asking for
// a repaint.
void CreateParameterItemsDialog::update()
{
    clearItems();
    const QSize area = UserSetting::instance ? UserSetting::instance->workArea()
                                             : UserSetting::DefaultWorkArea;
    // Has to run before the fields and squares are made, because it may raise the steps that both
    // of them take from the axes.
    showLimitNotice(config->fitSquares(QSizeF(area)));
    updateUiValues();
    createParameterItems();
    const QRectF rect = itemsRect.united(valueLabel->path.boundingRect())
                                .united(nameLabel->path.boundingRect());
    scene->setSceneRect(rect);
    ui->sizeLabel->setText(QStringLiteral("%1 mm x %2 mm")
                                   .arg(rect.width(), 0, 'f', 1)
                                   .arg(rect.height(), 0, 'f', 1));
    // The 1 is the label artwork, which create() hands out as one object: 5 columns by 4 rows show
    // "20 + 1".
    ui->itemContLabel->setText(QStringLiteral("%1 + 1").arg(items.size()));
}

namespace {

// Centres the path on `centre`, turned by `angle`; adds it unless it would come within 1 mm of
// what the label already holds.
void placeLabel(LabelItem &label, const QPainterPath &path, QPointF centre, double angle)
{
    const QPointF middle = path.boundingRect().center();
    // The calls apply to a point in reverse order: the path's middle goes to the origin, is turned
    // there, and then moves to the centre.
    const QTransform transform = QTransform()
                                         .translate(centre.x(), centre.y())
                                         .rotate(angle)
                                         .translate(-middle.x(), -middle.y());
    const QPainterPath placed = transform.map(path);
    // Tested against the bounds of the whole label so far, which is why labels are added outwards
    // in order. With 2 mm squares the number centres lie at 10, 12.6 and 15.2; for numbers 3 mm
    // wide the second comes too close to the first and is left out, and the third fits.
    const QRectF grown = placed.boundingRect().adjusted(-1, -1, 1, 1);
    if (!label.path.isEmpty() && grown.intersects(label.path.boundingRect()))
        return;
    label.path.addPath(placed);
}

} // namespace

// Lays the sheet out in millimetres from the top left: axis names centred at 1.5, numbers at 6,
// squares from 9 on. The axes must hold their final values by now, as their counts give the
// columns and rows.
void CreateParameterItemsDialog::createParameterItems()
{
    const double w = config->itemWidth;
    const double h = config->itemHeight;
    const ParameterAxis &horizontal = *config->horizontalAxis;
    const ParameterAxis &vertical = *config->verticalAxis;
    const qsizetype nx = horizontal.values.size();
    const qsizetype ny = vertical.values.size();
    // The gap is 30 % of the square, at most 3 mm: 1.5 for a 5 mm square, 3 for 10 mm and above.
    const double gx = qMin(3.0, w / 10 * 3);
    const double gy = qMin(3.0, h / 10 * 3);
    const double px = w + gx;
    const double py = h + gy;
    // Grows by union below, so without the reset a grid made smaller would keep its old extent.
    itemsRect = QRectF();

    // The last gap is taken off to centre the name over the squares: 5 columns of 10 mm span 5 *
    // 13 - 3 = 62, which puts the centre at 9 + 31 = 40.
    placeLabel(*nameLabel, craeteAxisNamePath(horizontal.type),
               QPointF(9 + (nx * px - gx) / 2, 1.5), 0);
    placeLabel(*nameLabel, craeteAxisNamePath(vertical.type),
               QPointF(1.5, 9 + (ny * py - gy) / 2), -90);
    for (qsizetype i = 0; i < nx; ++i)
        placeLabel(*valueLabel,
                   createNumberPath(horizontal.values.at(i), decimalsOf(horizontal.type)),
                   QPointF(9 + i * px + w / 2, 6), 0);
    for (qsizetype j = 0; j < ny; ++j)
        placeLabel(*valueLabel, createNumberPath(vertical.values.at(j), decimalsOf(vertical.type)),
                   QPointF(6, 9 + j * py + w / 2), -90);

    const int baseSpeed = integerOf(ui->baseSpeed->text());
    const int basePower = integerOf(ui->basePower->text());
    const int baseTimes = integerOf(ui->baseTimes->text());
    const double basePitch = numberOf(ui->baseHatch->text());
    items.reserve(nx * ny);
    for (qsizetype j = 0; j < ny; ++j) {
        for (qsizetype i = 0; i < nx; ++i) {
            int speed = baseSpeed;
            int power = basePower;
            int times = baseTimes;
            double pitch = basePitch;
            // Each square starts from the base values and each axis replaces the one it varies; a
            // type without a case leaves them as they are. With powers 10, 20, 30 across and
            // speeds 500, 1000 down, the square at i = 2, j = 1 gets power 30 and speed 1000.
            for (const ParameterAxis *axis : {&horizontal, &vertical}) {
                const double value = axis->values.at(axis == &horizontal ? i : j);
                switch (axis->type) {
                case ParameterAxis::Power:
                    power = int(value);
                    break;
                case ParameterAxis::Speed:
                    speed = int(value);
                    break;
                case ParameterAxis::Times:
                    times = int(value);
                    break;
                case ParameterAxis::Hatch:
                    pitch = value;
                    break;
                }
            }
            auto *item = new ParameterItem;
            // Red rises with the column and green with the row, so neighbours differ in the
            // preview; four columns give red 0, 0.25, 0.5 and 0.75.
            item->color = QColor::fromRgbF(float(double(i) / nx), float(double(j) / ny), 0.5f, 1.0f);
            item->position = QPointF(9 + i * px, 9 + j * py);
            item->path.addRect(0, 0, w, h);
            item->processType = config->processType;
            item->laserParameter->setValues(speed, power, times, 256,
                                            Hatch(QStringLiteral("H"), pitch), Blow(), true);
            items.append(item);
        }
    }

    const bool fill = config->processType == ProcessType::Fill;
    for (const ParameterItem *item : std::as_const(items)) {
        QPen pen(item->color, 0);
        pen.setCosmetic(true);
        if (fill)
            pen.setStyle(Qt::NoPen);
        auto *graphics = scene->addPath(item->path, pen,
                                        fill ? QBrush(item->color) : QBrush(Qt::NoBrush));
        graphics->setPos(item->position);
        itemsRect |= graphics->sceneBoundingRect();
    }
    QPen labelPen(Qt::black, 0);
    labelPen.setCosmetic(true);
    scene->addPath(valueLabel->path, labelPen);
    scene->addPath(nameLabel->path, labelPen);
}

// Hands out what the last update() built, with names and numbers joined into one black stroke. The
// squares still belong to the dialog and are deleted at the next rebuild or with it, so a receiver
// that needs them longer must copy them.
void CreateParameterItemsDialog::create()
{
    QPainterPath labels = nameLabel->path;
    labels.addPath(valueLabel->path);
    auto *artwork = new VectorStrokeImageData({labels}, Qt::black);
    emit created(items, artwork);
    accept();
}

// Shows the label glyphs below one another in place of the grid. Only the scene is cleared; items
// and label paths stay, and the next update() brings the grid back.
void CreateParameterItemsDialog::pathPreview()
{
    scene->clear();
    using Glyph = QPainterPath (*)();
    const Glyph glyphs[] = {pathTextsSpeed, pathTextsPower, pathTextsTimes, pathTextsHatch,
                            pathTextsDpi,   pathTextsDot,   pathTexts0,     pathTexts1,
                            pathTexts2,     pathTexts3,     pathTexts4,     pathTexts5,
                            pathTexts6,     pathTexts7,     pathTexts8,     pathTexts9};
    double y = 0;
    const QTransform enlarge = QTransform::fromScale(3, 3);
    for (Glyph make : glyphs) {
        scene->addPath(QTransform::fromTranslate(0, y).map(enlarge.map(make())));
        y += 10;
    }
    // With ten decimals this number contains every digit from 0 to 9 and the decimal point.
    scene->addPath(QTransform::fromTranslate(0, y).map(
            enlarge.map(createNumberPath(1.987654321, 10))));
}
