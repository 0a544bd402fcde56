#pragma once

#include <document/documentptr.h>

#include <QList>
#include <QUndoCommand>

#include <memory>
#include <vector>

class GraphicsItem;
class Project;
class UngroupCommand;

// Deletes the selected placements; items that nothing places any more leave the document with
// them. Undo puts every node back into its parent at its index and every item back at its
// place in the processing order.
class DeleteCommand : public QUndoCommand
{
public:
    DeleteCommand(Project *project, const QList<GraphicsItem *> &items);
    ~DeleteCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return 20; }

    QList<GraphicNodePtr> nodes() const { return m_nodes; }
    QList<SymbolPtr> removedSymbols() const { return m_removedSymbols; }

private:
    Project *m_project;
    QList<GraphicNodePtr> m_nodes;
    QList<GraphicGroupPtr> m_parents;
    QList<int> m_indexes;
    QList<SymbolPtr> m_removedSymbols;
    QList<int> m_symbolIndexes;
};

// Deletes one item from the document with every placement of it, however deep in groups. Each
// group that holds a placement of it is dissolved first (outermost first), so no group is left
// with a member missing; undo rebuilds them. An item the document does not hold is refused:
// the command is obsolete from the start, so pushing it leaves no step behind.
class DeleteSymbolCommand : public QUndoCommand
{
public:
    DeleteSymbolCommand(Project *project, const SymbolPtr &symbol);
    ~DeleteSymbolCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return 21; }

    int symbolIndex() const { return m_symbolIndex; }

private:
    void announceWholeStep();

    SymbolPtr m_symbol;
    Project *m_project;
    int m_symbolIndex = -1;
    QList<GraphicNodePtr> m_nodes;
    QList<GraphicGroupPtr> m_parents;
    QList<int> m_indexes;
    std::vector<std::unique_ptr<UngroupCommand>> m_ungroups;
};
