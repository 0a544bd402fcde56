/*
 * Moves placements to the front or back of the project's graphic data and can put them back where
 * they were. redo() notes each node's parent and index for undo() to restore from.
 */
#include "stackordercommand.h"

#include "commandsupport_p.h"

#include <document/graphicgroup.h>
#include <document/graphicnode.h>
#include <document/project.h>

StackOrderCommand::StackOrderCommand(Project *project, const QList<GraphicNodePtr> &nodes,
                                     Place place)
    : m_project(project)
    , m_place(place)
{
    // Only placements in the tree can change their place in it.
    for (const GraphicNodePtr &node : nodes) {
        if (node && node->parent())
            m_nodes.append(node);
    }
    // An undo stack still runs redo() when an obsolete command is pushed, then deletes it.
    if (m_nodes.isEmpty())
        setObsolete(true);
}

StackOrderCommand::~StackOrderCommand() = default;

void StackOrderCommand::redo()
{
    m_parents.clear();
    m_indexes.clear();
    // All positions are read before anything is removed: of nodes at 1 and 2, the second would
    // otherwise be recorded as 1.
    for (const GraphicNodePtr &node : std::as_const(m_nodes)) {
        GraphicGroup *parent = node->parent();
        m_parents.append(commandsupport::sharedGroup(parent));
        m_indexes.append(parent ? parent->indexOf(node.data()) : -1);
    }
    m_project->removeGraphicData(m_nodes);
    if (m_place == Front)
        m_project->insertGraphicData(0, m_nodes);
    else
        m_project->addGraphicData(m_nodes);
}

void StackOrderCommand::undo()
{
    m_project->removeGraphicData(m_nodes);
    commandsupport::restoreRecorded(m_project, m_nodes, m_parents, m_indexes);
}
