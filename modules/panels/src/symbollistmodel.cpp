/*
 * Keeps an ordered list of symbols for a view, with a selected flag per row, and lets rows be
 * moved by drag and drop. Symbols and flags lie in two parallel lists, so every insert, move,
 * removal or reset must change both between the matching begin and end calls. The symbols are held
 * as plain pointers and are not deleted here. The flag is the model's own data under SelectedRole,
 * apart from the view's selection. A delegate that gives all rows one size goes with it.
 */
#include "symbollistmodel.h"

#include <document/symbol.h>

#include <algorithm>

SymbolListModel::SymbolListModel(QObject *parent)
    : QAbstractListModel(parent)
{}

SymbolListModel::~SymbolListModel() = default;

int SymbolListModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children; a count for a valid parent would make the list look like a tree.
    return parent.isValid() ? 0 : int(m_symbols.size());
}

QVariant SymbolListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_symbols.size())
        return {};
    if (role == SymbolRole)
        return QVariant::fromValue(m_symbols.at(index.row()));
    if (role == SelectedRole)
        return m_selected.value(index.row(), false);
    return {};
}

bool SymbolListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_selected.size() || role != SelectedRole)
        return false;
    const bool selected = value.toBool();
    // Setting the value a row already has succeeds without a signal, so views are not refreshed
    // for nothing.
    if (m_selected.at(index.row()) != selected) {
        m_selected[index.row()] = selected;
        emit dataChanged(index, index, {SelectedRole});
    }
    return true;
}

Qt::ItemFlags SymbolListModel::flags(const QModelIndex &index) const
{
    // The invalid index stands for the list itself; drops between rows need it to accept them.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
}

Qt::DropActions SymbolListModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions SymbolListModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

// destinationChild counts rows as they are before the move. A target from sourceRow to sourceRow +
// count would change nothing and is refused, as beginMoveRows() requires.
bool SymbolListModel::moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                               const QModelIndex &destinationParent, int destinationChild)
{
    const int rows = int(m_symbols.size());
    if (count <= 0 || sourceParent != destinationParent || sourceRow < 0 || destinationChild < 0
        || sourceRow + count > rows || destinationChild > rows
        || (destinationChild >= sourceRow && destinationChild <= sourceRow + count))
        return false;
    if (!beginMoveRows(sourceParent, sourceRow, sourceRow + count - 1, destinationParent,
                       destinationChild))
        return false;
    // Moving a block is a rotation of the span between source and target. In A B C D, moving row 0
    // to 3 gives B C A D, and moving row 3 to 1 gives A D B C.
    const auto rotate = [&](auto &list) {
        if (sourceRow < destinationChild)
            std::rotate(list.begin() + sourceRow, list.begin() + sourceRow + count,
                        list.begin() + destinationChild);
        else
            std::rotate(list.begin() + destinationChild, list.begin() + sourceRow,
                        list.begin() + sourceRow + count);
    };
    rotate(m_symbols);
    rotate(m_selected);
    endMoveRows();
    return true;
}

Symbol *SymbolListModel::symbolAt(int row) const
{
    // A row out of range gives a null pointer.
    return m_symbols.value(row, nullptr);
}

QModelIndex SymbolListModel::addSymbol(Symbol *symbol, bool selected)
{
    const int row = int(m_symbols.size());
    beginInsertRows(QModelIndex(), row, row);
    m_symbols.append(symbol);
    m_selected.append(selected);
    endInsertRows();
    return index(row);
}

void SymbolListModel::insertSymbols(int row, const QList<Symbol *> &symbols)
{
    if (symbols.isEmpty() || row < 0 || row > m_symbols.size())
        return;
    beginInsertRows(QModelIndex(), row, row + int(symbols.size()) - 1);
    // The null places are filled on the next line, before endInsertRows() lets views read them.
    m_symbols.insert(row, symbols.size(), nullptr);
    std::copy(symbols.cbegin(), symbols.cend(), m_symbols.begin() + row);
    m_selected.insert(row, symbols.size(), false);
    endInsertRows();
}

void SymbolListModel::removeSymbols(int row, int count)
{
    // A range that runs past the end is refused whole: with 5 rows, removing 3 from row 3 removes
    // none.
    if (count <= 0 || row < 0 || row + count > m_symbols.size())
        return;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_symbols.remove(row, count);
    m_selected.remove(row, count);
    endRemoveRows();
}

// Clears all flags, and the reset makes views drop their selection and persistent indexes.
void SymbolListModel::setSymbols(const QList<Symbol *> &symbols)
{
    beginResetModel();
    m_symbols = symbols;
    m_selected = QList<bool>(symbols.size(), false);
    endResetModel();
}

FixedSizeDelegate::FixedSizeDelegate(QObject *parent, QSize size)
    : QStyledItemDelegate(parent)
    , m_size(size)
{}

// Ignores the row's content, so a cell that needs more room does not get it from here.
QSize FixedSizeDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return m_size;
}
