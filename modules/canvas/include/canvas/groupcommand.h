#pragma once

#include "transform.h"

#include <document/documentptr.h>

#include <QList>
#include <QUndoCommand>

class GraphicsItem;
class GraphicsItemGroup;
class Project;

// Puts the selected top-level placements into a new group at the end of the root's children.
// Nothing moves on the canvas; each member's rotation becomes relative to the group, which
// takes the selection frame's angle. Undo puts every member back where it stood in the
// stacking order.
class GroupCommand : public QUndoCommand
{
public:
    GroupCommand(Project *project, const Transform &transform, const QList<GraphicsItem *> &items);
    ~GroupCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return 30; }

    GraphicGroupPtr group() const { return m_group; }
    QList<GraphicNodePtr> members() const { return m_members; }

private:
    Project *m_project;
    QList<GraphicNodePtr> m_members;
    GraphicGroupPtr m_group;
    // Where each member stood before the last redo, so that undo restores the stacking order.
    QList<GraphicGroupPtr> m_parents;
    QList<int> m_indexes;
};

// Dissolves one group: its children go to the end of the root's children, keeping their place
// on the canvas and getting the group's angle back. Undo rebuilds the group where it stood.
class UngroupCommand : public QUndoCommand
{
public:
    UngroupCommand(Project *project, const GraphicGroupPtr &group);
    UngroupCommand(Project *project, GraphicsItemGroup *item);
    ~UngroupCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return 31; }

    GraphicGroupPtr group() const { return m_group; }
    QList<GraphicNodePtr> children() const { return m_children; }

private:
    Project *m_project;
    GraphicGroupPtr m_group;
    QList<GraphicNodePtr> m_children;
    GraphicGroupPtr m_parent;
    int m_index = -1;
};
