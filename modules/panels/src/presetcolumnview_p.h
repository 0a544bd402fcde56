#pragma once

#include <QColumnView>

// The columns a column view makes for each level bring scroll bars of their own; the lists are
// short enough to show whole, and a bar would only narrow the names.
class PresetColumnView : public QColumnView
{
public:
    using QColumnView::QColumnView;

protected:
    QAbstractItemView *createColumn(const QModelIndex &rootIndex) override
    {
        QAbstractItemView *column = QColumnView::createColumn(rootIndex);
        column->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return column;
    }
};
