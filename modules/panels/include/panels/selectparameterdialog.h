#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QModelIndex>

#include <functional>
#include <memory>

class QStandardItem;
class QStandardItemModel;
class Ui_SelectParameterDialog;
class UserParameterTreeView;

// A dialog in which the user ticks entries of a library tree: the common part of the parameter
// import and export dialogs, which differ in their heading, in how the tree is filled and in
// what OK does (saveData()).
class SelectParameterDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int JsonHashRole = Qt::UserRole + 2;

    // Stands in for the system's file dialogs: (caption, folder, filter) to a chosen path,
    // empty when the user cancelled. Tests answer through it.
    using FileChooser = std::function<QString(const QString &caption, const QString &folder,
                                              const QString &filter)>;
    static void setOpenFileChooser(FileChooser chooser);
    static void setSaveFileChooser(FileChooser chooser);

    explicit SelectParameterDialog(QWidget *parent = nullptr);
    ~SelectParameterDialog() override;

    UserParameterTreeView *treeView() const;

    // The OK button's work; the dialog closes afterwards whatever it gives.
    virtual bool saveData() { return true; }

    void copyModel(QStandardItemModel *source);
    void copyModelRecursive(QStandardItem *from, QStandardItem *to);
    QList<QModelIndex> getCheckedItems() const;
    void setCheckStateAll(Qt::CheckState state);
    void addItem(const QJsonObject &object);
    static void setJsonDataToItem(QStandardItem *item, const QJsonObject &object);
    static QJsonObject getJsonDataFromIndex(const QModelIndex &index);

public slots:
    void onDoneButtonPushed();
    void onCheckAllBoxClicked();
    void onItemModelChanged(QStandardItem *item);
    void updateForms();
    void clearForms();

protected:
    static QString chooseOpenFile(const QString &caption, const QString &folder,
                                  const QString &filter);
    static QString chooseSaveFile(const QString &caption, const QString &folder,
                                  const QString &filter);
    void setHeading(const QString &heading);
    // "Check All" takes the tree's root state.
    void followRootCheckState();

private:
    std::unique_ptr<Ui_SelectParameterDialog> ui;
};
