#pragma once

#include <document/documentptr.h>

#include <QList>
#include <QUndoCommand>

class Project;

// Puts placements at the front or the back of the root group, keeping their given order among
// themselves. Undo puts each back at the index it had, so the stacking order returns exactly,
// and the change counts as an edit of the project like any other.
class StackOrderCommand : public QUndoCommand
{
public:
    enum Place { Front, Back };

    StackOrderCommand(Project *project, const QList<GraphicNodePtr> &nodes, Place place);
    ~StackOrderCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return 51; }

private:
    Project *m_project;
    QList<GraphicNodePtr> m_nodes;
    Place m_place;
    QList<GraphicGroupPtr> m_parents;
    QList<int> m_indexes;
};
