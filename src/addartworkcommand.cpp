/*
 * An undo step that puts symbols and the node placing them into a project and takes them out
 * again.
 */
#include "addartworkcommand.h"

#include <document/project.h>

#include <QCoreApplication>

AddArtworkCommand::AddArtworkCommand(Project *project, const QList<SymbolPtr> &symbols,
                                     const GraphicNodePtr &node, QUndoCommand *parent)
    : QUndoCommand(QCoreApplication::translate("AddArtworkCommand", "Add Item"), parent)
    , m_project(project)
    , m_symbols(symbols)
    , m_node(node)
{}

void AddArtworkCommand::redo()
{
    m_project->addSymbol(m_symbols);
    m_project->insertGraphicData(0, m_node);
}

void AddArtworkCommand::undo()
{
    // Reverse order of redo(): the placement goes before the symbols it places.
    m_project->removeGraphicData(m_node);
    m_project->removeSymbol(m_symbols);
}
