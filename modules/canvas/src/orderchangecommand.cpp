#include "orderchangecommand.h"

#include <document/project.h>

#include <algorithm>

OrderChangeCommand::OrderChangeCommand(Project *project, int from, int to)
    : m_project(project)
    , m_from(from)
    , m_to(to)
{}

OrderChangeCommand::~OrderChangeCommand() = default;

void OrderChangeCommand::redo()
{
    // The document bounds the destination; undo must start from where the item really went,
    // or a destination beyond the end would make undo a no-op.
    const int count = int(m_project->symbols().size());
    m_applied = m_from >= 0 && m_from < count ? std::clamp(m_to, 0, count - 1) : -1;
    m_project->symbolOrderChange(m_from, m_to);
}

void OrderChangeCommand::undo()
{
    m_project->symbolOrderChange(m_applied, m_from);
}
