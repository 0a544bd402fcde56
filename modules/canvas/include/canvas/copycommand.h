#pragma once

#include "pasteposition.h"

#include <document/documentptr.h>

#include <QList>
#include <QUndoCommand>

class Project;
class QGraphicsScene;

// Pastes copies of the clipboard's nodes, centred in the view or over the originals. Items
// that the document no longer holds (every placement of them was deleted since the copy) come
// back with the copies, each once.
class PasteCommand : public QUndoCommand
{
public:
    // The scene is read only here, for the centre of its first view.
    PasteCommand(const QList<GraphicNodePtr> &nodes, Project *project, QGraphicsScene *scene,
                 PastePosition position);
    ~PasteCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return 20; }

    QList<GraphicNodePtr> copies() const { return m_copies; }
    QList<SymbolPtr> symbols() const { return m_symbols; }

private:
    QList<GraphicNodePtr> m_copies;
    QList<SymbolPtr> m_symbols;
    QGraphicsScene *m_scene;
    Project *m_project;
};
