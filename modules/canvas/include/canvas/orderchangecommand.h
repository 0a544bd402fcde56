#pragma once

#include <QUndoCommand>

class Project;

// Moves one item in the processing order; undo moves it back.
class OrderChangeCommand : public QUndoCommand
{
public:
    OrderChangeCommand(Project *project, int from, int to);
    ~OrderChangeCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return 50; }

private:
    Project *m_project;
    int m_from;
    int m_to;
    // Where the last redo put the item; -1 when it moved nothing.
    int m_applied = -1;
};
