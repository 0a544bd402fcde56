#pragma once

#include "userparameterlibrary.h"

#include <QIcon>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPersistentModelIndex>
#include <QTreeView>

class QAction;
class QCheckBox;
class QStandardItem;
class QStandardItemModel;

// The user's laser-parameter library as a tree of folders and parameters, with the reader and
// writer of its file format. A parameter entry holds its laser-parameter object under
// JsonHashRole, stored whole so that keys this program does not know survive; an entry without
// that data is a folder. The embedding widget decides when the file is read and written.
class UserParameterTreeView : public QTreeView
{
    Q_OBJECT

public:
    static constexpr int JsonHashRole = Qt::UserRole + 2;

    explicit UserParameterTreeView(QWidget *parent = nullptr);
    ~UserParameterTreeView() override;

    QStandardItemModel *model() const { return m_model; }
    QJsonObject selectedObject() const { return m_selectedObject; }
    QModelIndex selectedIndex() const { return m_selectedIndex; }
    bool isCheckable() const { return m_checkable; }
    bool isEditable() const { return m_editable; }

    // Editing (the dialogs and the context menu "Edit", "Delete", "Create Folder").
    void setEditable(bool editable);
    // Check boxes on entries built afterwards; the check-state operations act only while on.
    void setCheckable(bool checkable);

    // Replaces the tree by the file's entries; a file that cannot be read as an array gives an
    // empty tree. The status says which.
    UserParameterLibrary::ReadStatus load(const QString &path);
    // The same for the library file itself, whose damaged text is kept in a backup.
    UserParameterLibrary::ReadStatus loadLibrary(const QString &path);
    void loadEntries(const QJsonArray &entries);
    // Writes the tree (or its checked part) to any file; false when it could not be written.
    bool save(const QString &path, bool checkedOnly, QString *error = nullptr);
    // Writes the whole tree to the library file; failures are reported to the user.
    bool saveLibrary(const QString &path);
    // Whether the content changed since it was last read or written as the library (the
    // changes that parametersChanged() announces).
    bool isModified() const { return m_modified; }
    QJsonArray entries(bool checkedOnly) const;

    void addNewParameter(const QJsonObject &object);
    void deleteSelectedItem();

    void setCheckStateAllRecursive(Qt::CheckState state, QStandardItem *item = nullptr);
    void updateCheckStateRecursive(QStandardItem *item = nullptr);
    // The coupling of check boxes after a change of one entry: a folder's own state goes to
    // its content, any other change derives the folders' states anew.
    void coupleCheckStates(QStandardItem *changed);
    // Gives every entry the state and derives the folders' states once.
    void checkAll(Qt::CheckState state);
    // A "Check All" box follows the root's derived state; it turns three-state the first time
    // it shows partial.
    void showRootCheckState(QCheckBox *box) const;

    void jsonToItemModel(QStandardItem *parent, const QJsonArray &array);
    void itemModelToJson(QStandardItem *item, QJsonArray &array, bool checkedOnly) const;
    void getCheckedItemsRecursive(QStandardItem *item, QList<QModelIndex> &indexes) const;
    static void setJsonDataToItem(QStandardItem *item, const QJsonObject &object);
    static QJsonObject getJsonDataFromIndex(const QModelIndex &index);
    // The parameter object of an entry's JsonHashRole data.
    static QJsonObject jsonObjectOf(const QVariant &stored);
    static bool isParameter(const QModelIndex &index);

    // Entries as the tree builds them, for the dialogs that fill a tree of their own.
    QStandardItem *createParameterItem(const QJsonObject &object) const;
    QStandardItem *createFolderItem(const QString &name) const;

signals:
    void parametersChanged();
    void selectedItemChanged(const QJsonObject &object);
    void externalDialogClosed();

public slots:
    void onItemClicked(const QModelIndex &index);
    void editItem(const QModelIndex &index);
    void onItemEnterd(const QModelIndex &index);
    void deleteAllCheckdItem();
    void createFolder();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    void clearSelectedItem();
    void onCollapsed(const QModelIndex &index);
    QStandardItem *itemOrRoot(QStandardItem *item) const;

    QStandardItemModel *m_model = nullptr;
    bool m_checkable = false;
    bool m_editable = false;
    bool m_loading = false;
    bool m_modified = false;
    // True while check states are being set as a whole; the changes each of them announces
    // are answered once at the end.
    bool m_coupling = false;
    // A move by drag and drop ends when its source rows are gone; it is announced then, when
    // the tree holds the moved entry once.
    bool m_moveEnding = false;
    QPersistentModelIndex m_selectedIndex;
    QJsonObject m_selectedObject;
    QAction *m_editAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_createFolderAction = nullptr;
    int m_insertedRow = -1;
    QPersistentModelIndex m_insertedParent;
    QIcon m_fileIcon;
    QIcon m_folderIcon;
};
