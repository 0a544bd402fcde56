/*
 * Shows a scan correction as an on/off box and a table of speeds and offsets, and lets the user
 * add, edit and delete rows. The item model holds the table: setValue() fills it in order of
 * speed, and getValue() rebuilds a ScanCorrectionValue from the cells, leaving out blank and
 * unreadable rows. Changes made by the user are announced with valueChanged(), while setValue()
 * emits nothing, so an owner can call it from its handler of that signal.
 */
#include "scancorrectionwidget.h"

#include "scancorrectioninputdialog.h"
#include "ui_scancorrectionwidget.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace {

// Shorter tables are padded with blank rows up to this count; getValue() skips them.
constexpr int MinimumRows = 4;

QString valueText(double value)
{
    // Must come before the clamp, which would let a NaN through.
    if (!std::isfinite(value))
        value = 0.0;
    value = std::clamp(value, ScanCorrectionValue::MinValue, ScanCorrectionValue::MaxValue);
    return QString::number(value, 'f', 2);
}

} // namespace

ScanCorrectionWidget::ScanCorrectionWidget(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui_ScanCorrectionWidget>())
    , m_runner([](ScanCorrectionInputDialog &dialog) { return dialog.exec(); })
{
    ui->setupUi(this);
    // A form cannot say these of a header.
    ui->tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->tableView->horizontalHeader()->setFixedHeight(20);

    // The view does not take ownership of its model, so the widget is made the parent.
    m_model = new QStandardItemModel(this);
    ui->tableView->setModel(m_model);
    // Gives the table its headers and blank rows before anything can be edited.
    setValue(ScanCorrectionValue());

    connect(ui->tableView, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { editRow(index.row()); });
    // clicked, unlike toggled, fires only for the user, so the setChecked() in setValue() does not
    // announce a change.
    connect(ui->checkBox, &QCheckBox::clicked, this, [this](bool checked) {
        ui->tableView->setEnabled(checked);
        emit valueChanged();
    });

    m_addAction = new QAction(tr("Add"), this);
    m_deleteAction = new QAction(tr("Delete"), this);
    ui->tableView->addAction(m_addAction);
    ui->tableView->addAction(m_deleteAction);
    connect(m_addAction, &QAction::triggered, this, &ScanCorrectionWidget::onAddButtonPushed);
    connect(m_deleteAction, &QAction::triggered, this, &ScanCorrectionWidget::onDeleteButtonPushed);
}

ScanCorrectionWidget::~ScanCorrectionWidget() = default;

QCheckBox *ScanCorrectionWidget::checkBox() const
{
    return ui->checkBox;
}

QTableView *ScanCorrectionWidget::tableView() const
{
    return ui->tableView;
}

void ScanCorrectionWidget::setDialogRunner(DialogRunner runner)
{
    // Stands in for dialog.exec() in editRow(), so the dialog can be answered without being shown.
    // It is called without a check, so it must be callable, and it must return QDialog::Accepted
    // for the row to be written.
    m_runner = std::move(runner);
}

void ScanCorrectionWidget::reset()
{
    // clear() removes the headers and columns too, which is why all of them are set up again.
    m_model->clear();
    m_model->setColumnCount(2);
    m_model->setRowCount(MinimumRows);
    m_model->setHorizontalHeaderLabels({tr("Speed(mm/min)"), tr("Value(mm)")});
}

void ScanCorrectionWidget::setValue(const ScanCorrectionValue &value)
{
    reset();
    ui->checkBox->setChecked(value.enabled());
    ui->tableView->setEnabled(value.enabled());
    const QMap<int, double> &entries = value.x();
    // Only ever grows the table: two entries leave four rows, two of them blank, and six entries
    // make six rows.
    if (entries.size() > m_model->rowCount())
        m_model->setRowCount(int(entries.size()));
    auto it = entries.cbegin();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        for (int column = 0; column < 2; ++column) {
            // setRowCount() creates rows without items, and writeRow() uses the item pointers
            // unchecked, so the items must exist first.
            if (!m_model->item(row, column))
                m_model->setItem(row, column, new QStandardItem);
        }
        if (it != entries.cend()) {
            writeRow(row, it.key(), it.value());
            ++it;
        }
    }
    m_model->sort(SpeedColumn, Qt::AscendingOrder);
}

ScanCorrectionValue ScanCorrectionWidget::getValue() const
{
    ScanCorrectionValue result;
    result.setEnabled(ui->checkBox->isChecked());
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QStandardItem *speedItem = m_model->item(row, SpeedColumn);
        const QStandardItem *valueItem = m_model->item(row, ValueColumn);
        if (!speedItem || !valueItem)
            continue;
        // Read as text, so the speeds kept as numbers and the offsets kept as strings go through
        // the same path.
        const QString speedText = speedItem->data(Qt::DisplayRole).toString();
        const QString valueText = valueItem->data(Qt::DisplayRole).toString();
        if (speedText.isEmpty() || valueText.isEmpty())
            continue;
        bool speedOk = false;
        bool valueOk = false;
        const int speed = speedText.toInt(&speedOk, 10);
        const double value = valueText.toDouble(&valueOk);
        // Two rows with the same speed become one entry, and the row further down wins, because
        // insert() replaces an existing key.
        if (speedOk && valueOk && std::isfinite(value))
            result.x().insert(speed, value);
    }
    return result;
}

void ScanCorrectionWidget::writeRow(int row, int speed, double value)
{
    // Kept as an int, so sorting is by number: 900 comes before 1000, which as text would be the
    // other way round.
    m_model->item(row, SpeedColumn)->setData(speed, Qt::DisplayRole);
    m_model->item(row, ValueColumn)->setData(valueText(value), Qt::DisplayRole);
}

void ScanCorrectionWidget::editRow(int row)
{
    // Guards the item accesses below, which would otherwise get null for a row outside the table.
    if (row < 0 || row >= m_model->rowCount())
        return;
    for (int column = 0; column < 2; ++column) {
        if (!m_model->item(row, column))
            m_model->setItem(row, column, new QStandardItem);
    }
    // An empty cell counts as 0; so does anything else that does not read.
    const int speed = m_model->item(row, SpeedColumn)->data(Qt::DisplayRole).toString().toInt();
    // Text that does not parse gives 0, but "nan" and "inf" do parse, hence the test that follows.
    double value = m_model->item(row, ValueColumn)->data(Qt::DisplayRole).toString().toDouble();
    if (!std::isfinite(value))
        value = 0.0;

    ScanCorrectionInputDialog dialog;
    dialog.setValues(speed, value);
    // After a cancel the row stays as it was. For a row just added that means blank, and
    // getValue() ignores it.
    if (m_runner(dialog) != QDialog::Accepted)
        return;
    writeRow(row, dialog.speed(), dialog.value());
    m_model->sort(SpeedColumn, Qt::AscendingOrder);
    emit valueChanged();
}

void ScanCorrectionWidget::onAddButtonPushed()
{
    // A table never grows beyond what an exported file of it may hold.
    if (getValue().x().size() >= ScanCorrectionValue::MaxEntries)
        return;
    // selectedRows() lists only rows that are selected across all columns.
    const QModelIndexList selected = ui->tableView->selectionModel()->selectedRows();
    // The new row goes above the last selected one, or to the end when none is selected.
    const int insertAt = selected.isEmpty() ? m_model->rowCount() : selected.last().row();
    // The model takes over the two items. editRow() below then asks for their values, starting
    // from 0 and 0.
    m_model->insertRow(insertAt, {new QStandardItem, new QStandardItem});
    editRow(insertAt);
    ui->tableView->selectRow(insertAt);
    ui->tableView->viewport()->update();
}

void ScanCorrectionWidget::onDeleteButtonPushed()
{
    const QModelIndexList selected = ui->tableView->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // Removes a single row, the last in the selection list, even when several are selected.
    m_model->removeRow(selected.last().row());
    emit valueChanged();
    ui->tableView->viewport()->update();
}
