/*
 * Shows a checkable tree of parameter entries next to read-out fields for the selected one, and
 * hands the checked rows to its callers. Entries arrive singly through addItem() or as a deep copy
 * of another model. A change to an item runs through the tree's check coupling and then refreshes
 * the check-all box, while a click on that box goes the other way, down to all entries. File
 * prompts pass through two program-wide choosers that can stand in for the Qt file dialogs.
 */
#include "selectparameterdialog.h"

#include "parametertexts_p.h"
#include "ui_selectparameterdialog.h"
#include "userparametertreeview.h"

#include <QFileDialog>
#include <QJsonArray>
#include <QStandardItemModel>

#include <utility>

namespace {

SelectParameterDialog::FileChooser &openChooser()
{
    // One chooser is shared by all dialogs of the program and is created on first use. While it is
    // empty, chooseOpenFile() falls back to Qt's own dialog.
    static SelectParameterDialog::FileChooser chooser;
    return chooser;
}

SelectParameterDialog::FileChooser &saveChooser()
{
    static SelectParameterDialog::FileChooser chooser;
    return chooser;
}

// Carries over icon, text, JSON data, flags and check state; data under other roles is dropped.
// The caller owns the copy until it is appended to an item.
QStandardItem *cloneWithoutRows(const QStandardItem *item)
{
    auto *copy = new QStandardItem(item->icon(), item->text());
    const QVariant data = item->data(UserParameterTreeView::JsonHashRole);
    if (data.isValid())
        copy->setData(data, UserParameterTreeView::JsonHashRole);
    copy->setFlags(item->flags());
    const QVariant state = item->data(Qt::CheckStateRole);
    // An item without a check state shows no check box, so the copy must not be given one by
    // writing a default.
    if (state.isValid())
        copy->setData(state, Qt::CheckStateRole);
    return copy;
}

} // namespace

void SelectParameterDialog::setOpenFileChooser(FileChooser chooser)
{
    // Replaces the chooser for every later prompt; an empty one brings the Qt dialog back.
    openChooser() = std::move(chooser);
}

void SelectParameterDialog::setSaveFileChooser(FileChooser chooser)
{
    saveChooser() = std::move(chooser);
}

QString SelectParameterDialog::chooseOpenFile(const QString &caption, const QString &folder,
                                              const QString &filter)
{
    if (openChooser())
        return openChooser()(caption, folder, filter);
    // Returns an empty string when the user cancels.
    return QFileDialog::getOpenFileName(nullptr, caption, folder, filter);
}

QString SelectParameterDialog::chooseSaveFile(const QString &caption, const QString &folder,
                                              const QString &filter)
{
    if (saveChooser())
        return saveChooser()(caption, folder, filter);
    return QFileDialog::getSaveFileName(nullptr, caption, folder, filter);
}

SelectParameterDialog::SelectParameterDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_SelectParameterDialog>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    UserParameterTreeView *tree = ui->parameterTreeView;
    tree->setCheckable(true);
    tree->setEditable(false);
    tree->setDragDropMode(QAbstractItemView::InternalMove);
    // Drops insert between rows instead of overwriting the entry they land on.
    tree->setDragDropOverwriteMode(false);
    tree->setHeaderHidden(true);

    connect(tree, &UserParameterTreeView::selectedItemChanged, this,
            &SelectParameterDialog::updateForms);
    connect(ui->checkAllBox, &QCheckBox::clicked, this,
            &SelectParameterDialog::onCheckAllBoxClicked);
    connect(ui->okButton, &QPushButton::clicked, this, &SelectParameterDialog::onDoneButtonPushed);
    // Bound to the model the tree has now; a model set on the tree later would not reach this
    // slot.
    connect(tree->model(), &QStandardItemModel::itemChanged, this,
            &SelectParameterDialog::onItemModelChanged);
}

// Defined here because unique_ptr needs the complete Ui_SelectParameterDialog type to delete it.
SelectParameterDialog::~SelectParameterDialog() = default;

UserParameterTreeView *SelectParameterDialog::treeView() const
{
    return ui->parameterTreeView;
}

void SelectParameterDialog::setHeading(const QString &heading)
{
    ui->TitleLabel->setText(heading);
}

void SelectParameterDialog::onDoneButtonPushed()
{
    saveData();
    // close() ends the dialog through reject(), so exec() does not return Accepted; the outcome
    // lies in what saveData() did.
    close();
}

void SelectParameterDialog::onCheckAllBoxClicked()
{
    // A partially checked box counts as checked, so a click either checks everything or clears
    // everything.
    const Qt::CheckState state
            = ui->checkAllBox->checkState() == Qt::Unchecked ? Qt::Unchecked : Qt::Checked;
    treeView()->checkAll(state);
    followRootCheckState();
}

void SelectParameterDialog::onItemModelChanged(QStandardItem *item)
{
    treeView()->coupleCheckStates(item);
    followRootCheckState();
}

void SelectParameterDialog::followRootCheckState()
{
    treeView()->showRootCheckState(ui->checkAllBox);
}

void SelectParameterDialog::updateForms()
{
    ParameterTexts::of(treeView()->selectedObject())
            .showIn(ui->speed, ui->power, ui->times, ui->dpi, ui->hatch, ui->blow, ui->description);
}

void SelectParameterDialog::clearForms()
{
    ParameterTexts().showIn(ui->speed, ui->power, ui->times, ui->dpi, ui->hatch, ui->blow,
                            ui->description);
}

void SelectParameterDialog::copyModel(QStandardItemModel *source)
{
    QStandardItemModel *model = treeView()->model();
    // The copies are made whole before they join the tree, so their check states arrive
    // without a change for the coupling to answer.
    treeView()->loadEntries(QJsonArray());
    copyModelRecursive(source->invisibleRootItem(), model->invisibleRootItem());
    const QVariant rootState = source->invisibleRootItem()->data(Qt::CheckStateRole);
    model->invisibleRootItem()->setCheckState(
            rootState.isValid() ? Qt::CheckState(rootState.toInt()) : Qt::Unchecked);
    // The copied states raised no itemChanged, so the check-all box has to be brought in line
    // here.
    followRootCheckState();
}

void SelectParameterDialog::copyModelRecursive(QStandardItem *from, QStandardItem *to)
{
    // The copies join the tree before their own rows are copied: rows given to an item that
    // is not yet in a model cannot be reached through the model's indexes.
    QList<QStandardItem *> rows;
    rows.reserve(from->rowCount());
    for (int row = 0; row < from->rowCount(); ++row) {
        const QStandardItem *child = from->child(row);
        // A missing child becomes a blank item so that rows.at(row) keeps matching
        // from->child(row): with A, none, B, the rows of B still go to copy 2.
        rows.append(child ? cloneWithoutRows(child) : new QStandardItem);
    }
    if (rows.isEmpty())
        return;
    to->appendRows(rows);
    for (int row = 0; row < from->rowCount(); ++row) {
        QStandardItem *child = from->child(row);
        if (child && child->rowCount() > 0)
            copyModelRecursive(child, rows.at(row));
    }
}

// Looks at top-level rows only, and a partially checked group is left out. The indexes are not
// persistent, so use them before the model changes.
QList<QModelIndex> SelectParameterDialog::getCheckedItems() const
{
    QList<QModelIndex> result;
    QStandardItem *root = treeView()->model()->invisibleRootItem();
    for (int row = 0; row < root->rowCount(); ++row) {
        if (root->child(row)->checkState() == Qt::Checked)
            result.append(root->child(row)->index());
    }
    return result;
}

void SelectParameterDialog::setCheckStateAll(Qt::CheckState state)
{
    treeView()->checkAll(state);
}

void SelectParameterDialog::addItem(const QJsonObject &object)
{
    treeView()->model()->appendRow(treeView()->createParameterItem(object));
}

void SelectParameterDialog::setJsonDataToItem(QStandardItem *item, const QJsonObject &object)
{
    UserParameterTreeView::setJsonDataToItem(item, object);
}

QJsonObject SelectParameterDialog::getJsonDataFromIndex(const QModelIndex &index)
{
    return UserParameterTreeView::getJsonDataFromIndex(index);
}
