/*
 * Moves nodes into a new group, or out of an existing one, as undoable steps. Each redo notes
 * parents and indexes before it changes the tree, and undo hands them to restoreRecorded, so the
 * recording has to come first. Rotation angles shift between group and members on the way and
 * shift back on the return. Project signals are blocked during the changes, and a single
 * whole-step event follows.
 */
#include "groupcommand.h"

#include "canvasgraphicsitem.h"
#include "commandsupport_p.h"

#include <document/graphicgroup.h>
#include <document/graphicnode.h>
#include <document/project.h>

#include <QSet>

using commandsupport::sharedGroup;
using commandsupport::SilentProject;

namespace {

GraphicNodePtr nodeOf(const GraphicsItem *item)
{
    if (!item || !item->graphicNode())
        return {};
    return item->graphicNode()->sharedFromThis();
}

void announceAdded(Project *project, const QList<GraphicNodePtr> &nodes)
{
    ProjectEvent event(ProjectEvent::GraphicDataAdded, {}, nodes);
    event.wholeStep = true;
    emit project->projectChanged(event);
}

} // namespace

// The group is made once and stays empty until redo, so each redo adds the same object. Items
// without a node are skipped.
GroupCommand::GroupCommand(Project *project, const Transform &transform,
                           const QList<GraphicsItem *> &items)
    : m_project(project)
{
    for (const GraphicsItem *item : items) {
        if (GraphicNodePtr node = nodeOf(item))
            m_members.append(node);
    }
    m_group = GraphicGroup::createGroup(nullptr, {});
    m_group->addRotateAngle(transform.angle());
}

GroupCommand::~GroupCommand() = default;

void GroupCommand::redo()
{
    {
        SilentProject silent(m_project);
        m_parents.clear();
        // Redo can run again after an undo, and undo matches the three lists by position, so old
        // entries must go.
        m_indexes.clear();
        commandsupport::ChildIndexes places;
        for (const GraphicNodePtr &member : std::as_const(m_members)) {
            GraphicGroup *parent = member->parent();
            m_parents.append(sharedGroup(parent));
            m_indexes.append(places.indexOf(member.data()));
            // With a group angle of 30, each member gets -30 here and 30 in undo, so the pair
            // cancels.
            member->addRotateAngle(-m_group->rotatedAngle());
        }
        m_project->removeGraphicData(m_members);
        for (const GraphicNodePtr &member : std::as_const(m_members))
            m_group->addChild(member);
        m_project->addGraphicData(m_group);
    }
    // Must come after the block above: while SilentProject lives, this signal would be dropped.
    announceAdded(m_project, {m_group});
}

void GroupCommand::undo()
{
    {
        SilentProject silent(m_project);
        QSet<const GraphicNode *> members;
        members.reserve(m_members.size());
        for (const GraphicNodePtr &member : std::as_const(m_members)) {
            members.insert(member.data());
            member->addRotateAngle(m_group->rotatedAngle());
        }
        m_group->removeChildren(std::move(members));
        m_project->removeGraphicData(m_group);
        // Back to the places they had, not to the end: undo must restore the stacking order.
        commandsupport::restoreRecorded(m_project, m_members, m_parents, m_indexes);
    }
    announceAdded(m_project, m_members);
}

// The children are listed once, here: redo empties the group, and undo refills it from this list.
UngroupCommand::UngroupCommand(Project *project, const GraphicGroupPtr &group)
    : m_project(project)
    , m_group(group)
    , m_children(group ? group->children() : QList<GraphicNodePtr>())
{}

// A null item or node ends as a null group, for which redo and undo do nothing.
UngroupCommand::UngroupCommand(Project *project, GraphicsItemGroup *item)
    : UngroupCommand(project, item ? sharedGroup(static_cast<GraphicGroup *>(item->graphicNode()))
                                   : GraphicGroupPtr())
{}

UngroupCommand::~UngroupCommand() = default;

void UngroupCommand::redo()
{
    if (!m_group)
        return;
    {
        SilentProject silent(m_project);
        GraphicGroup *parent = m_group->parent();
        m_parent = sharedGroup(parent);
        // Read while the group is still in its parent. Without a parent, the null m_parent makes
        // undo leave the group out.
        m_index = parent ? parent->indexOf(m_group.data()) : -1;
        QSet<const GraphicNode *> children;
        children.reserve(m_children.size());
        for (const GraphicNodePtr &child : std::as_const(m_children)) {
            children.insert(child.data());
            child->addRotateAngle(m_group->rotatedAngle());
        }
        m_group->removeChildren(std::move(children));
        m_project->removeGraphicData(m_group);
        m_project->addGraphicData(m_children);
    }
    // Stays silent when the caller already blocks the project, as DeleteSymbolCommand does,
    // because SilentProject puts back the earlier state.
    announceAdded(m_project, m_children);
}

void UngroupCommand::undo()
{
    if (!m_group)
        return;
    {
        SilentProject silent(m_project);
        for (const GraphicNodePtr &child : std::as_const(m_children))
            child->addRotateAngle(-m_group->rotatedAngle());
        m_project->removeGraphicData(m_children);
        // Empty now, so resetting the frame moves nothing.
        m_group->setSceneTransform(QTransform());
        for (const GraphicNodePtr &child : std::as_const(m_children))
            m_group->addChild(child);
        commandsupport::restoreRecorded(m_project, {m_group}, {m_parent}, {m_index});
    }
    announceAdded(m_project, {m_group});
}
