#pragma once

#include <document/documentptr.h>

#include <QList>
#include <QUndoCommand>

class Project;

// Adds new items and the placement that places them to a document, in front of the other
// placements; undo takes them out again. The command holds everything it adds, so the objects
// live as long as it can put them back.
class AddArtworkCommand : public QUndoCommand
{
public:
    AddArtworkCommand(Project *project, const QList<SymbolPtr> &symbols, const GraphicNodePtr &node,
                      QUndoCommand *parent = nullptr);

    void undo() override;
    void redo() override;

private:
    Project *m_project;
    QList<SymbolPtr> m_symbols;
    GraphicNodePtr m_node;
};
