#pragma once

#include <QDialog>

#include <memory>

class QStandardItem;
class Ui_UserParameterManagerDialog;
class UserParameterTreeView;

// The window in which the user maintains the whole parameter library: ticks and deletes
// entries, edits them, makes folders, moves entries, imports and exports. It writes the library
// after a deletion, before an import and whenever it is left (closed, Escape), only when its
// tree changed and only while a library file exists.
class UserParameterManagerDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UserParameterManagerDialog(QWidget *parent = nullptr);
    ~UserParameterManagerDialog() override;

    UserParameterTreeView *treeView() const;

    void loadFromFile();
    void saveToFile();
    void updateForms();
    void clearForms();

    // Leaving the dialog by any road (the close button, the window's close box, Escape) writes
    // the tree, so that edits since the last write are kept.
    void done(int result) override;

private:
    void onCheckAllBoxClicked();
    void onItemModelChanged(QStandardItem *item);
    void onDeleteButtonPushed();
    void onExportButtonPushed();
    void onImportButtonPushed();

    std::unique_ptr<Ui_UserParameterManagerDialog> ui;
};
