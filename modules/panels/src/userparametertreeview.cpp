/*
 * Shows laser parameters as a tree of folders and entries and converts between that tree and JSON.
 * Each entry carries its JSON object under JsonHashRole; a folder carries none, and that absence
 * is what marks it as a folder. Edits, additions, deletions and drag moves end in
 * parametersChanged(), which raises the modified mark that a successful library write lowers. The
 * selection is held as an index and as a JSON object, which must change together. Check states run
 * down from a folder to its rows and are then recomputed up to the invisible root.
 */
#include "userparametertreeview.h"

#include "userparametereditdialog.h"

#include <document/laserparameter.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyle>

#include <utility>

namespace {

// An element with the "folder" key is a folder and lists its content under "parameters", as in
// {"folder": "Wood", "parameters": [...]}. An element without that key is an entry, shown by its
// "name".
const QLatin1String FolderKey{"folder"};
const QLatin1String ParametersKey{"parameters"};
const QLatin1String NameKey{"name"};

// Removing a checked row never shifts one still to be removed: children come before their
// folder, later rows before earlier ones.
void collectChecked(QStandardItem *item, QList<QModelIndex> &indexes)
{
    for (int row = item->rowCount() - 1; row >= 0; --row) {
        QStandardItem *child = item->child(row);
        if (!child)
            continue;
        collectChecked(child, indexes);
        // A partially checked folder stays while its checked rows go. For a checked folder with
        // checked rows 0 and 2 the order is row 2, row 0, then the folder.
        if (child->checkState() == Qt::Checked)
            indexes.append(child->index());
    }
}

QString askFolderName(const QString &title, const QString &text, bool *accepted)
{
    QInputDialog input;
    input.setWindowTitle(title);
    input.setLabelText(QCoreApplication::translate("UserParameterTreeView", "Folder name:"));
    input.setTextValue(text);
    input.resize(250, 160);
    *accepted = input.exec() == QDialog::Accepted;
    // The text comes back after a cancel too, so callers must look at accepted before using it.
    return input.textValue();
}

QMessageBox::StandardButton askDeletion(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::Cancel);
    box.setInformativeText(QCoreApplication::translate("UserParameterTreeView",
                                                       "This operation can not be undone"));
    // With Cancel as the default, pressing Enter at once deletes nothing.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setFixedSize(600, 300);
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

UserParameterTreeView::UserParameterTreeView(QWidget *parent)
    : QTreeView(parent)
    , m_model(new QStandardItemModel(this))
{
    setModel(m_model);
    // Every entry shows one of two pictures; asking the style for each of thousands of rows
    // would cost more than building them.
    m_fileIcon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    m_folderIcon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);

    connect(this, &QAbstractItemView::clicked, this, &UserParameterTreeView::onItemClicked);
    connect(this, &QAbstractItemView::doubleClicked, this, &UserParameterTreeView::onItemEnterd);
    // Qt builds the context menu from the widget's own actions, so setEditable() decides what the
    // menu offers by adding or removing them.
    setContextMenuPolicy(Qt::ActionsContextMenu);

    m_deleteAction = new QAction(tr("Delete"), this);
    m_editAction = new QAction(tr("Edit"), this);
    m_createFolderAction = new QAction(tr("Create Folder"), this);
    connect(m_deleteAction, &QAction::triggered, this, [this] {
        const QModelIndex current = currentIndex();
        if (!current.isValid())
            return;
        // deleteSelectedItem() works on m_selectedIndex, not on the current index. Pressing the
        // mouse on the row already selected has emptied m_selectedIndex, so it is set again first.
        onItemClicked(current);
        deleteSelectedItem();
    });
    connect(m_editAction, &QAction::triggered, this, [this] {
        const QModelIndex current = currentIndex();
        if (!current.isValid())
            return;
        onItemClicked(current);
        editItem(current);
    });
    connect(m_createFolderAction, &QAction::triggered, this, &UserParameterTreeView::createFolder);
    connect(this, &QTreeView::collapsed, this, &UserParameterTreeView::onCollapsed);
    // The model's removal of a move's source rows comes after the view's own handler; only then
    // does the tree hold the moved entry once.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        // The flag is up only when rowsAboutToBeRemoved() has recognised the end of a drag move.
        // Other removals are announced by the method that makes them.
        if (!m_moveEnding)
            return;
        m_moveEnding = false;
        emit parametersChanged();
    });

    // Every change of the content is announced; the library is written only after one.
    connect(this, &UserParameterTreeView::parametersChanged, this, [this] { m_modified = true; });

    // Must follow the creation of the three actions, whose pointers setEditable() uses.
    setEditable(true);
    setAnimated(true);
}

UserParameterTreeView::~UserParameterTreeView() = default;

void UserParameterTreeView::setEditable(bool editable)
{
    m_editable = editable;
    for (QAction *action : {m_editAction, m_deleteAction, m_createFolderAction})
        removeAction(action);
    if (editable)
        addActions({m_editAction, m_deleteAction, m_createFolderAction});
}

// Takes effect for items created afterwards; rows already in the tree keep the boxes they have or
// lack. It therefore belongs before loading. While it is off, the methods that walk the check
// states return at once.
void UserParameterTreeView::setCheckable(bool checkable)
{
    m_checkable = checkable;
}

// Replaces the content with that of the given file. Unlike loadLibrary(), it leaves the content
// unmodified whatever the read reports.
UserParameterLibrary::ReadStatus UserParameterTreeView::load(const QString &path)
{
    UserParameterLibrary::ReadResult result = UserParameterLibrary::readFile(path);
    loadEntries(result.entries);
    return result.status;
}

UserParameterLibrary::ReadStatus UserParameterTreeView::loadLibrary(const QString &path)
{
    UserParameterLibrary::ReadResult result = UserParameterLibrary::readLibrary(path);
    // Has to come before m_modified is set below, because loadEntries() lowers the mark.
    loadEntries(result.entries);
    // Pieces that could not be read are in a backup now; the library leaves them out with its
    // next write, so that they are not found and told again at every start.
    m_modified = result.unreadable > 0 && !result.keptAs.isEmpty();
    return result.status;
}

void UserParameterTreeView::loadEntries(const QJsonArray &entries)
{
    // Read before clear(), which removes the row and with it the validity of the stored index.
    const int selectedRow = m_selectedIndex.isValid() ? m_selectedIndex.row() : -1;
    // Keeps rowsInserted() and rowsAboutToBeRemoved() from taking the clearing and refilling for a
    // drag move.
    m_loading = true;
    m_model->clear();
    m_modified = false;
    m_insertedRow = -1;
    jsonToItemModel(m_model->invisibleRootItem(), entries);

    QStandardItem *again = selectedRow >= 0 ? m_model->item(selectedRow) : nullptr;
    if (again) {
        m_selectedIndex = again->index();
        setCurrentIndex(again->index());
        m_selectedObject = getJsonDataFromIndex(again->index());
        emit selectedItemChanged(m_selectedObject);
    } else {
        m_selectedIndex = QPersistentModelIndex();
        m_selectedObject = QJsonObject();
    }
    m_loading = false;
}

QJsonArray UserParameterTreeView::entries(bool checkedOnly) const
{
    QJsonArray array;
    itemModelToJson(m_model->invisibleRootItem(), array, checkedOnly);
    return array;
}

// Leaves the modified mark alone: writing a copy elsewhere does not bring the library file up to
// date.
bool UserParameterTreeView::save(const QString &path, bool checkedOnly, QString *error)
{
    return UserParameterLibrary::writeFile(path, entries(checkedOnly), error);
}

bool UserParameterTreeView::saveLibrary(const QString &path)
{
    // After a failed write the mark stays up, so the next save tries again.
    if (!UserParameterLibrary::writeLibrary(path, entries(false)))
        return false;
    m_modified = false;
    return true;
}

QStandardItem *UserParameterTreeView::createParameterItem(const QJsonObject &object) const
{
    auto *item = new QStandardItem(m_fileIcon, object.value(NameKey).toString());
    setJsonDataToItem(item, object);
    // Nothing may be dropped onto an entry and become its child: itemModelToJson() does not look
    // below an entry, so such rows would be missing from the file. Folders keep the flag and
    // accept drops.
    item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
    if (m_checkable)
        item->setCheckable(true);
    return item;
}

QStandardItem *UserParameterTreeView::createFolderItem(const QString &name) const
{
    auto *item = new QStandardItem(m_folderIcon, name);
    if (m_checkable)
        item->setCheckable(true);
    return item;
}

void UserParameterTreeView::jsonToItemModel(QStandardItem *parent, const QJsonArray &array)
{
    // Rows join their parent in runs; a folder is filled only once it has joined, since the
    // rows of an item that joins a model later are not reachable through the model's indexes.
    QList<QStandardItem *> rows;
    QList<std::pair<QStandardItem *, QJsonArray>> folders;
    rows.reserve(array.size());
    for (const QJsonValue &element : array) {
        const QJsonObject object = element.toObject();
        // The presence of the key decides, not its value. A folder whose "parameters" is missing
        // or not an array becomes an empty folder.
        if (object.contains(FolderKey)) {
            QStandardItem *folder = createFolderItem(object.value(FolderKey).toString());
            rows.append(folder);
            folders.append({folder, object.value(ParametersKey).toArray()});
        } else {
            rows.append(createParameterItem(object));
        }
    }
    // For entry A, folder F holding B, and entry C, the rows A, F and C join in one insertion; B
    // joins F in the loop below.
    if (!rows.isEmpty())
        parent->appendRows(rows);
    for (const auto &[folder, content] : std::as_const(folders))
        jsonToItemModel(folder, content);
}

void UserParameterTreeView::itemModelToJson(QStandardItem *item, QJsonArray &array,
                                            bool checkedOnly) const
{
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem *child = item->child(row);
        // Only unchecked rows are skipped. A folder with B checked and C unchecked is partially
        // checked, so it is written with B alone; this relies on the folder states having been
        // brought up to date.
        if (!child || (checkedOnly && child->checkState() == Qt::Unchecked))
            continue;
        const QVariant stored = child->data(JsonHashRole);
        if (stored.isValid()) {
            array.append(jsonObjectOf(stored));
            continue;
        }
        QJsonArray content;
        itemModelToJson(child, content, checkedOnly);
        array.append(QJsonObject{{FolderKey, child->text()}, {ParametersKey, content}});
    }
}

void UserParameterTreeView::getCheckedItemsRecursive(QStandardItem *item,
                                                     QList<QModelIndex> &indexes) const
{
    if (!m_checkable)
        return;
    collectChecked(itemOrRoot(item), indexes);
}

void UserParameterTreeView::setJsonDataToItem(QStandardItem *item, const QJsonObject &object)
{
    // The object itself, shared with the document it was read from: turning each of 150,000
    // entries into a hash of variants and back took longer than reading the file.
    item->setData(QVariant::fromValue(object), JsonHashRole);
}

QJsonObject UserParameterTreeView::getJsonDataFromIndex(const QModelIndex &index)
{
    return jsonObjectOf(index.data(JsonHashRole));
}

QJsonObject UserParameterTreeView::jsonObjectOf(const QVariant &stored)
{
    // Two stored forms are understood: the JSON object that setJsonDataToItem() puts in, and a
    // hash of variants. An invalid value, as a folder gives, turns into an empty object.
    if (stored.metaType() == QMetaType::fromType<QJsonObject>())
        return stored.toJsonObject();
    return QJsonObject::fromVariantHash(stored.toHash());
}

bool UserParameterTreeView::isParameter(const QModelIndex &index)
{
    return index.data(JsonHashRole).isValid();
}

QStandardItem *UserParameterTreeView::itemOrRoot(QStandardItem *item) const
{
    return item ? item : m_model->invisibleRootItem();
}

// Sets everything below the item but not the item itself; a null item means the whole tree. The
// states of the parents above are left to updateCheckStateRecursive().
void UserParameterTreeView::setCheckStateAllRecursive(Qt::CheckState state, QStandardItem *item)
{
    if (!m_checkable)
        return;
    item = itemOrRoot(item);
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem *child = item->child(row);
        if (!child)
            continue;
        setCheckStateAllRecursive(state, child);
        child->setCheckState(state);
    }
}

// Recomputes folder states from the bottom up: all rows checked gives checked, none gives
// unchecked, any mixture gives partially checked. One checked and one unchecked row make all false
// and any true, hence partial. The invisible root receives the state of the whole tree, which
// showRootCheckState() reads.
void UserParameterTreeView::updateCheckStateRecursive(QStandardItem *item)
{
    if (!m_checkable)
        return;
    item = itemOrRoot(item);
    bool all = true;
    bool any = false;
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem *child = item->child(row);
        if (!child)
            continue;
        // A row without children, entry or empty folder, keeps its own state; there is nothing to
        // derive it from.
        if (child->rowCount() > 0)
            updateCheckStateRecursive(child);
        const Qt::CheckState state = child->checkState();
        all = all && state == Qt::Checked;
        any = any || state != Qt::Unchecked;
    }
    item->setCheckState(all ? Qt::Checked : any ? Qt::PartiallyChecked : Qt::Unchecked);
}

void UserParameterTreeView::coupleCheckStates(QStandardItem *changed)
{
    // Every state set below announces itself again; answering each of those would walk the
    // whole tree once per entry. One walk after the change gives the same states.
    if (!m_checkable || !changed || m_coupling)
        return;
    m_coupling = true;
    // A full or empty tick on a folder is passed down to its rows. A partial one is not, since it
    // sums up rows that differ and would overwrite them.
    if (changed->rowCount() > 0 && changed->checkState() != Qt::PartiallyChecked)
        setCheckStateAllRecursive(changed->checkState(), changed);
    updateCheckStateRecursive();
    m_coupling = false;
}

void UserParameterTreeView::checkAll(Qt::CheckState state)
{
    if (!m_checkable)
        return;
    // If a coupling is already under way, the flag is left up for the caller that raised it.
    const bool outer = !m_coupling;
    m_coupling = true;
    setCheckStateAllRecursive(state);
    updateCheckStateRecursive();
    if (outer)
        m_coupling = false;
}

void UserParameterTreeView::showRootCheckState(QCheckBox *box) const
{
    const Qt::CheckState state = m_model->invisibleRootItem()->checkState();
    // The third state is never switched off again here, so later clicks on the box may pass
    // through it. Setting the state from code emits no clicked(), so this does not set off another
    // check of all rows.
    if (state == Qt::PartiallyChecked)
        box->setTristate(true);
    box->setCheckState(state);
}

void UserParameterTreeView::onItemClicked(const QModelIndex &index)
{
    m_selectedIndex = index;
    // For a folder this is an empty object, so listeners get no parameter values.
    m_selectedObject = getJsonDataFromIndex(index);
    emit selectedItemChanged(m_selectedObject);
}

// Empties the index and the object together but emits nothing; callers that want listeners to know
// must emit selectedItemChanged() themselves.
void UserParameterTreeView::clearSelectedItem()
{
    m_selectedIndex = QPersistentModelIndex();
    m_selectedObject = QJsonObject();
    clearSelection();
    viewport()->update();
}

void UserParameterTreeView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex hit = indexAt(event->position().toPoint());
    // Pressing on empty space or on the selected row drops the selection first. For a row, the
    // clicked() signal that follows the release selects it again through onItemClicked().
    if (!hit.isValid() || hit == QModelIndex(m_selectedIndex)) {
        clearSelectedItem();
        emit selectedItemChanged(m_selectedObject);
    }
    QTreeView::mousePressEvent(event);
}

void UserParameterTreeView::onCollapsed(const QModelIndex &index)
{
    // The selection moves to the collapsed folder, so that it does not stay on a row now hidden
    // inside it.
    m_selectedIndex = index;
    setCurrentIndex(index);
    m_selectedObject = QJsonObject();
    emit selectedItemChanged(m_selectedObject);
}

void UserParameterTreeView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QTreeView::rowsInserted(parent, start, end);
    if (m_loading)
        return;
    // A drag move inserts the copy first and removes the source afterwards. The place noted here
    // lets rowsAboutToBeRemoved() find the copy. Methods that insert or delete rows themselves
    // reset it to -1, or a later removal would pass for the end of a move.
    m_insertedRow = start;
    m_insertedParent = parent;
}

void UserParameterTreeView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
    if (m_loading || m_insertedRow < 0)
        return;
    const QModelIndex insertedParent = m_insertedParent;
    if (insertedParent.isValid() && !isExpanded(insertedParent))
        expand(insertedParent);
    clearSelection();
    // The source is still present, so the noted row number holds. Moving row 0 behind row 3
    // inserts at row 4, and index 4 is looked up here; the removal then shifts the copy to row 3.
    const QModelIndex moved = m_model->index(m_insertedRow, 0, insertedParent);
    m_insertedRow = -1;
    m_insertedParent = QPersistentModelIndex();
    if (moved.isValid()) {
        setCurrentIndex(moved);
        onItemClicked(moved);
    }
    // The announcement waits for rowsRemoved(); sent now, a listener that saves would write the
    // entry twice.
    m_moveEnding = true;
}

void UserParameterTreeView::editItem(const QModelIndex &index)
{
    if (!m_editable || !index.isValid())
        return;
    QStandardItem *item = m_model->itemFromIndex(index);
    if (!item)
        return;
    if (isParameter(index)) {
        const LaserParameter parameter(getJsonDataFromIndex(index));
        UserParameterEditDialog dialog;
        dialog.setEditParameter(parameter);
        if (dialog.exec() == QDialog::Accepted) {
            const QJsonObject edited = dialog.editedParameter()->toJsonObject();
            setJsonDataToItem(item, edited);
            // The text of an entry is only its display, while the stored object is what gets
            // written, so both must change together.
            item->setText(edited.value(NameKey).toString());
            // m_selectedObject is a separate value and would still hold the old parameters;
            // selecting the item again refreshes it and tells the listeners.
            onItemClicked(item->index());
            emit parametersChanged();
        }
        emit externalDialogClosed();
        return;
    }
    bool accepted = false;
    const QString name = askFolderName(tr("Edit"), item->text(), &accepted);
    emit externalDialogClosed();
    if (!accepted)
        return;
    // A folder has no stored object: its text is the name that itemModelToJson() writes.
    item->setText(name);
    emit parametersChanged();
}

void UserParameterTreeView::onItemEnterd(const QModelIndex &index)
{
    // A double click on a folder asks for no name; renaming goes through the Edit action.
    if (isParameter(index))
        editItem(index);
}

void UserParameterTreeView::createFolder()
{
    QStandardItem *parent = m_model->invisibleRootItem();
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        // With an entry current, the new folder goes beside it; with a folder current, inside it.
        // An entry at the top level has an invalid parent index, which leaves the invisible root
        // as the target.
        const QModelIndex folder = isParameter(current) ? current.parent() : current;
        if (folder.isValid())
            parent = m_model->itemFromIndex(folder);
    }
    bool accepted = false;
    const QString name = askFolderName(tr("Create"), QString(), &accepted);
    if (accepted && parent) {
        parent->appendRow(createFolderItem(name));
        m_insertedRow = -1; // no move of a dragged entry
        if (parent != m_model->invisibleRootItem())
            expand(parent->index());
        // A new folder is part of the library like any other change, so the views that write
        // on a change keep it.
        emit parametersChanged();
    }
    emit externalDialogClosed();
}

void UserParameterTreeView::addNewParameter(const QJsonObject &object)
{
    // An object without a name, or with a null one, is ignored silently. An empty string still
    // counts as a name.
    const QJsonValue name = object.value(NameKey);
    if (object.isEmpty() || name.isUndefined() || name.isNull())
        return;
    QStandardItem *item = createParameterItem(object);
    m_model->invisibleRootItem()->insertRow(0, item);
    m_insertedRow = -1; // no move of a dragged entry
    m_selectedIndex = item->index();
    setCurrentIndex(item->index());
    m_selectedObject = object;
    emit selectedItemChanged(m_selectedObject);
    emit parametersChanged();
}

void UserParameterTreeView::deleteSelectedItem()
{
    if (!m_selectedIndex.isValid())
        return;
    QStandardItem *item = m_model->itemFromIndex(m_selectedIndex);
    if (!item)
        return;
    // Only an empty folder can be deleted this way, so no entries vanish along with it.
    if (item->rowCount() > 0) {
        QMessageBox box(QMessageBox::NoIcon, tr("Delete folder"),
                        tr("To delete a folder, delete or move the parameters in the folder."),
                        QMessageBox::Ok);
        box.exec();
        emit externalDialogClosed();
        return;
    }
    const QMessageBox::StandardButton answer
            = askDeletion(tr("Delete item"), tr("Do you want to delete '%1'?").arg(item->text()));
    if (answer == QMessageBox::Yes) {
        // parent() is null for an item at the top level, whose rows belong to the invisible root.
        QStandardItem *parent = item->parent() ? item->parent() : m_model->invisibleRootItem();
        // A leftover insertion would make rowsAboutToBeRemoved() treat this deletion as the end of
        // a drag move.
        m_insertedRow = -1;
        parent->removeRow(item->row());
        clearSelectedItem();
        emit parametersChanged();
        emit selectedItemChanged(m_selectedObject);
    }
    emit externalDialogClosed();
}

void UserParameterTreeView::deleteAllCheckdItem()
{
    QList<QModelIndex> checked;
    // A null item starts at the invisible root. If the tree is not checkable the list stays empty
    // and the message below appears.
    getCheckedItemsRecursive(nullptr, checked);
    if (checked.isEmpty()) {
        QMessageBox box(QMessageBox::NoIcon, QString(),
                        tr("Please check the parameter you want to delete."), QMessageBox::Ok);
        box.setFixedSize(600, 300);
        box.exec();
        return;
    }
    if (askDeletion(tr("Delete parameters"), tr("Do you want to delete the checked parameter?"))
        != QMessageBox::Yes)
        return;
    m_insertedRow = -1;
    // These plain indexes are not updated by the model. They hold only because of the order
    // collectChecked() gives them, so sorting or reversing the list would remove wrong rows.
    for (const QModelIndex &row : std::as_const(checked))
        m_model->removeRow(row.row(), row.parent());
    clearSelectedItem();
    // No selectedItemChanged() goes out here, unlike in deleteSelectedItem(); a caller showing the
    // selected values has to clear them itself.
    emit parametersChanged();
}
