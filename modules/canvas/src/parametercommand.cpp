/*
 * Gives several laser parameters one shared value as an undoable step, with each one's earlier
 * value captured at construction for undo.
 */
#include "parametercommand.h"

#include <document/laserparameter.h>

ParameterCommand::ParameterCommand(const QList<LaserParameter *> &parameters,
                                   const LaserParameterValue &value)
    : m_value(value)
{
    for (LaserParameter *parameter : parameters) {
        if (!parameter)
            continue;
        // Both lists grow together, so an index pairs a parameter with its old value.
        m_parameters.append(parameter);
        m_oldValues.append(parameter->value());
    }
}

ParameterCommand::~ParameterCommand() = default;

void ParameterCommand::redo()
{
    for (const QPointer<LaserParameter> &parameter : std::as_const(m_parameters)) {
        if (parameter)
            parameter->setValues(m_value);
    }
}

void ParameterCommand::undo()
{
    for (qsizetype i = 0; i < m_parameters.size(); ++i) {
        // Null once the parameter is destroyed; its slot stays, keeping later indexes matched.
        if (const QPointer<LaserParameter> &parameter = m_parameters.at(i))
            parameter->setValues(m_oldValues.at(i));
    }
}
