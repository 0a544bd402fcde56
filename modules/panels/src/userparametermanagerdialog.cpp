/*
 * Connects a window's buttons, check-all box and text fields to one tree view that holds the
 * parameter library. The library is read when the dialog is built and can be written at closing,
 * after a deletion and before an import; the tree's modified mark decides whether a write is due.
 * Check changes travel from the tree's model through the tree's coupling to the check-all box,
 * selection changes to the text fields.
 */
#include "userparametermanagerdialog.h"

#include "parameterexportdialog.h"
#include "parameterimportdialog.h"
#include "parametertexts_p.h"
#include "ui_userparametermanagerdialog.h"
#include "userparametertreeview.h"

#include <setting/filepaths.h>

#include <QFileInfo>
#include <QStandardItemModel>

UserParameterManagerDialog::UserParameterManagerDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_UserParameterManagerDialog>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    UserParameterTreeView *tree = treeView();
    tree->setEditable(true);
    tree->setCheckable(true);
    tree->setDragDropMode(QAbstractItemView::InternalMove);
    tree->setDragDropOverwriteMode(false);
    tree->setHeaderHidden(true);

    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->checkAllBox, &QCheckBox::clicked, this,
            &UserParameterManagerDialog::onCheckAllBoxClicked);
    // Loading clears and refills this same model object, so the connection outlives every reload.
    connect(tree->model(), &QStandardItemModel::itemChanged, this,
            &UserParameterManagerDialog::onItemModelChanged);
    connect(ui->deleteButton, &QPushButton::clicked, this,
            &UserParameterManagerDialog::onDeleteButtonPushed);
    connect(tree, &UserParameterTreeView::selectedItemChanged, this,
            &UserParameterManagerDialog::updateForms);
    connect(ui->exportButton, &QPushButton::clicked, this,
            &UserParameterManagerDialog::onExportButtonPushed);
    connect(ui->importButton, &QPushButton::clicked, this,
            &UserParameterManagerDialog::onImportButtonPushed);

    loadFromFile();
    // Written at once only when the read left out pieces it could not read (kept aside).
    saveToFile();
}

UserParameterManagerDialog::~UserParameterManagerDialog() = default;

UserParameterTreeView *UserParameterManagerDialog::treeView() const
{
    return ui->parameterTreeView;
}

void UserParameterManagerDialog::loadFromFile()
{
    const QString path = FilePaths::userParameterFilePath();
    if (QFileInfo::exists(path))
        treeView()->loadLibrary(path);
}

void UserParameterManagerDialog::saveToFile()
{
    // An unchanged library is not written again: with 150,000 entries that took seconds, and a
    // file that cannot be written would ask for a box at every opening and closing.
    const QString path = FilePaths::userParameterFilePath();
    if (treeView()->isModified() && QFileInfo::exists(path))
        treeView()->saveLibrary(path);
}

// Accepting, rejecting and closing the visible window all end in done(), so this one override
// writes pending edits for each of them.
void UserParameterManagerDialog::done(int result)
{
    saveToFile();
    QDialog::done(result);
}

void UserParameterManagerDialog::updateForms()
{
    ParameterTexts::of(treeView()->selectedObject())
            .showIn(ui->speed, ui->power, ui->times, ui->dpi, ui->hatch, ui->blow, ui->description);
}

void UserParameterManagerDialog::clearForms()
{
    ParameterTexts().showIn(ui->speed, ui->power, ui->times, ui->dpi, ui->hatch, ui->blow,
                            ui->description);
}

void UserParameterManagerDialog::onCheckAllBoxClicked()
{
    // The box has already changed when clicked() arrives. With three states on, a click on an
    // unchecked box lands on partially checked, which counts here as a wish to check everything.
    treeView()->checkAll(ui->checkAllBox->checkState() == Qt::Unchecked ? Qt::Unchecked
                                                                        : Qt::Checked);
    treeView()->showRootCheckState(ui->checkAllBox);
}

void UserParameterManagerDialog::onItemModelChanged(QStandardItem *item)
{
    treeView()->coupleCheckStates(item);
    treeView()->showRootCheckState(ui->checkAllBox);
}

void UserParameterManagerDialog::onDeleteButtonPushed()
{
    treeView()->deleteAllCheckdItem();
    treeView()->updateCheckStateRecursive();
    treeView()->showRootCheckState(ui->checkAllBox);
    // The deletion empties the tree's selection without emitting selectedItemChanged(), so
    // updateForms() does not run and the fields are emptied here.
    clearForms();
    saveToFile();
}

void UserParameterManagerDialog::onExportButtonPushed()
{
    ParameterExportDialog dialog;
    // The live model is handed over, not the file, so no save is needed before an export.
    dialog.copyModel(treeView()->model());
    dialog.exec();
}

void UserParameterManagerDialog::onImportButtonPushed()
{
    // The import merges into the file and the tree is read again afterwards: edits made here
    // since the last write would be lost without this write.
    saveToFile();
    ParameterImportDialog dialog;
    if (!dialog.loadData())
        return;
    dialog.exec();
    // The result of exec() is not looked at: the tree is read again however the import dialog was
    // closed.
    loadFromFile();
}
