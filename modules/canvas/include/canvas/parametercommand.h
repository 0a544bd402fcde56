#pragma once

#include <document/laserparametervalue.h>

#include <QList>
#include <QPointer>
#include <QUndoCommand>

class LaserParameter;

// Gives laser settings new values; undo gives each its own former values back. Settings whose
// item is gone by then are skipped.
class ParameterCommand : public QUndoCommand
{
public:
    ParameterCommand(const QList<LaserParameter *> &parameters, const LaserParameterValue &value);
    ~ParameterCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return 60; }

private:
    LaserParameterValue m_value;
    QList<QPointer<LaserParameter>> m_parameters;
    QList<LaserParameterValue> m_oldValues;
};
