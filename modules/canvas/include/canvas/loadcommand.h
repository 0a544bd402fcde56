#pragma once

#include <document/documentptr.h>

#include <QList>
#include <QPointF>
#include <QUndoCommand>

class Project;

// Adds new items together with the one node that places them: every import of a file, an
// asset, a test grid, a calibration target or an edited picture. The node goes on top of the
// canvas, the items to the end of the processing order.
class AddSymboslAndNodeCommand : public QUndoCommand
{
public:
    AddSymboslAndNodeCommand(Project *project, const QList<SymbolPtr> &symbols,
                             const GraphicNodePtr &node);
    ~AddSymboslAndNodeCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return 41; }

    GraphicNodePtr node() const { return m_node; }
    QList<SymbolPtr> symbols() const { return m_symbols; }

private:
    GraphicNodePtr m_node;
    QList<SymbolPtr> m_symbols;
    Project *m_project;
};

// Places an item of the document once more, centred on a scene point (a drop of an item on
// the canvas). A picture starts at one pixel per 0.1 mm, other artwork at its own size.
class InstantiateCommand : public QUndoCommand
{
public:
    InstantiateCommand(Project *project, const SymbolPtr &symbol, const QPointF &point);
    ~InstantiateCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return 40; }

    GraphicDataPtr primaryItem() const { return m_placement; }

private:
    Project *m_project;
    SymbolPtr m_symbol;
    GraphicDataPtr m_placement;
};
