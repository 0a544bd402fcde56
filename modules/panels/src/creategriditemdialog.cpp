#include "creategriditemdialog.h"

#include "ui_creategriditemdialog.h"

#include <document/gridlines.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>
#include <setting/usersetting.h>

#include <QGraphicsPathItem>
#include <QGraphicsScene>

#include <cmath>

namespace {

QString shortest(double value)
{
    return QString::number(value, 'g', 6);
}

// A grid line every `step` from 0 to `limit`, as a running sum; at most `limit / step` + 1 lines.
template<typename Line>
void eachLine(double limit, double step, Line line)
{
    for (double at = 0; at <= limit; at += step)
        line(at);
}

} // namespace

CreateGridItemDialog::CreateGridItemDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_CreateGridItemDialog>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->createButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->widthEdit, &QLineEdit::editingFinished, this, &CreateGridItemDialog::updateGrid);
    connect(ui->heightEdit, &QLineEdit::editingFinished, this, &CreateGridItemDialog::updateGrid);
    connect(this, &QDialog::accepted, this, &CreateGridItemDialog::createImageData);
    scene = new QGraphicsScene(this);
    ui->graphicsView->setScene(scene);
    reset();
}

CreateGridItemDialog::~CreateGridItemDialog()
{
    // Hiding the dialog as it goes takes the focus from a size field, which finishes its
    // editing; the grid is not to be made again by a dialog half destroyed.
    disconnect(ui->widthEdit, nullptr, this, nullptr);
    disconnect(ui->heightEdit, nullptr, this, nullptr);
}

void CreateGridItemDialog::reset()
{
    const QSize area = UserSetting::instance->workArea();
    ui->widthEdit->setText(shortest(area.width() - 10));
    ui->heightEdit->setText(shortest(area.height() - 10));
}

void CreateGridItemDialog::validate()
{
    // A grid larger than the work area cannot be engraved, and an unbounded one would rule
    // lines for ever: the size stays within the work area; text that is no finite number is 0.
    const QSize area = UserSetting::instance->workArea();
    auto read = [](const QString &text, double limit) {
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < 0)
            return 0.0;
        return qMin(value, limit);
    };
    gridWidth = read(ui->widthEdit->text(), area.width());
    gridHeight = read(ui->heightEdit->text(), area.height());
    ui->widthEdit->setText(shortest(gridWidth));
    ui->heightEdit->setText(shortest(gridHeight));
}

void CreateGridItemDialog::createGridPath()
{
    gridPath = QPainterPath();
    subGridPath = QPainterPath();
    const double spacing = UserSetting::instance->gridLineSpacing();
    const int subdivisions = UserSetting::instance->gridSubdivisions();
    // A grid past the bound is refused before a line of it is made, and the dialog says why.
    const bool fits = GridLines::fits(gridWidth, gridHeight, spacing, subdivisions);
    ui->tooManyLinesLabel->setVisible(!fits);
    ui->createButton->setEnabled(fits);
    if (!fits) {
        ui->tooManyLinesLabel->setText(
                tr("A grid of this size would have more than %L1 lines at a spacing of %L2 mm "
                   "with %3 subdivisions. Make it smaller, or the grid spacing larger in the "
                   "preferences.")
                        .arg(GridLines::Max)
                        .arg(spacing)
                        .arg(subdivisions));
        return;
    }
    // The settings keep both in range; a value that reaches here otherwise makes no lines
    // rather than a loop without end.
    if (!(spacing > 0) || !std::isfinite(spacing) || subdivisions < 1)
        return;
    const double W = gridWidth;
    const double H = gridHeight;
    eachLine(W, spacing, [&](double x) {
        gridPath.moveTo(x, 0);
        gridPath.lineTo(x, H);
    });
    eachLine(H, spacing, [&](double y) {
        gridPath.moveTo(0, y);
        gridPath.lineTo(W, y);
    });
    const double d = spacing / subdivisions;
    auto offMain = [spacing](double at) {
        const double q = at / spacing;
        return std::abs(q - std::round(q)) > 0.1;
    };
    eachLine(W, d, [&](double x) {
        if (offMain(x)) {
            subGridPath.moveTo(x, 0);
            subGridPath.lineTo(x, H);
        }
    });
    eachLine(H, d, [&](double y) {
        if (offMain(y)) {
            subGridPath.moveTo(0, y);
            subGridPath.lineTo(W, y);
        }
    });
}

void CreateGridItemDialog::updatePreview()
{
    scene->clear();
    QGraphicsView *view = ui->graphicsView;
    view->setSceneRect(-1, -1, gridWidth + 2, gridHeight + 2);
    view->setRenderHint(QPainter::Antialiasing);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The whole work area fits the view, so the grid shows at its size on the machine bed.
    const QSize area = UserSetting::instance->workArea();
    const QSize viewport = view->viewport()->size();
    double scale = 1;
    if (area.width() > 0 && area.height() > 0 && viewport.width() > 0 && viewport.height() > 0)
        scale = qMin(viewport.width() / double(area.width() + 2),
                     viewport.height() / double(area.height() + 2));
    view->setTransform(QTransform::fromScale(scale, scale));
    QPen main(Qt::black, 0);
    main.setCosmetic(true);
    QPen sub(Qt::red, 0);
    sub.setCosmetic(true);
    for (auto [path, pen] : {std::pair{gridPath, main}, std::pair{subGridPath, sub}}) {
        QGraphicsPathItem *item = scene->addPath(path, pen);
        item->setFlag(QGraphicsItem::ItemIsSelectable);
        item->setFlag(QGraphicsItem::ItemIsMovable);
    }
}

void CreateGridItemDialog::updateGrid()
{
    validate();
    createGridPath();
    updatePreview();
}

void CreateGridItemDialog::showEvent(QShowEvent *event)
{
    reset();
    validate();
    createGridPath();
    updatePreview();
    QDialog::showEvent(event);
}

void CreateGridItemDialog::createImageData()
{
    QList<SymbolPtr> symbols;
    symbols << SymbolPtr::create(new VectorStrokeImageData({gridPath}, Qt::black), QString());
    if (!subGridPath.isEmpty())
        symbols << SymbolPtr::create(new VectorStrokeImageData({subGridPath}, Qt::red), QString());
    emit created(symbols);
}
