#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSize>
#include <QStyledItemDelegate>

class Symbol;

// The rows of the item list: the items in process order and, for multi-select mode, one
// selection flag per row. It holds no item; the project does.
class SymbolListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int SymbolRole = Qt::UserRole + 1;
    static constexpr int SelectedRole = Qt::UserRole + 2;

    explicit SymbolListModel(QObject *parent = nullptr);
    ~SymbolListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Only the selection flag can be set; setting it to what it is says nothing.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    bool moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                  const QModelIndex &destinationParent, int destinationChild) override;

    Symbol *symbolAt(int row) const;
    QModelIndex addSymbol(Symbol *symbol, bool selected);
    void setSymbols(const QList<Symbol *> &symbols);
    // Rows put in at `row` and taken out from it, unselected and as one change each.
    void insertSymbols(int row, const QList<Symbol *> &symbols);
    void removeSymbols(int row, int count);
    QList<Symbol *> symbols() const { return m_symbols; }

private:
    QList<Symbol *> m_symbols;
    QList<bool> m_selected;
};

// Gives every row the size of the cell widget that draws it.
class FixedSizeDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit FixedSizeDelegate(QObject *parent = nullptr, QSize size = QSize(120, 110));

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setSize(QSize size) { m_size = size; }
    QSize size() const { return m_size; }

private:
    QSize m_size;
};
