#include "deletecommand.h"

#include "canvasgraphicsitem.h"
#include "commandsupport_p.h"
#include "groupcommand.h"

#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/graphicnode.h>
#include <document/project.h>
#include <document/symbol.h>

using commandsupport::sharedGroup;
using commandsupport::SilentProject;

DeleteCommand::DeleteCommand(Project *project, const QList<GraphicsItem *> &items)
    : m_project(project)
{
    commandsupport::ChildIndexes places;
    m_nodes.reserve(items.size());
    m_parents.reserve(items.size());
    m_indexes.reserve(items.size());
    for (const GraphicsItem *item : items) {
        if (!item || !item->graphicNode())
            continue;
        GraphicNode *node = item->graphicNode();
        GraphicGroup *parent = node->parent();
        m_nodes.append(node->sharedFromThis());
        m_parents.append(sharedGroup(parent));
        m_indexes.append(places.indexOf(node));
    }
}

DeleteCommand::~DeleteCommand() = default;

void DeleteCommand::redo()
{
    m_removedSymbols.clear();
    m_symbolIndexes.clear();
    m_project->removeGraphicData(m_nodes);
    m_removedSymbols = m_project->removeUnusedSymbols(&m_symbolIndexes);
}

void DeleteCommand::undo()
{
    // All in one change: the list and the canvas are rebuilt once, not once per item.
    if (!m_removedSymbols.isEmpty())
        m_project->insertSymbols(m_removedSymbols, m_symbolIndexes);
    commandsupport::restoreRecorded(m_project, m_nodes, m_parents, m_indexes);
}

DeleteSymbolCommand::DeleteSymbolCommand(Project *project, const SymbolPtr &symbol)
    : m_symbol(symbol)
    , m_project(project)
    , m_symbolIndex(int(project->symbols().indexOf(symbol)))
{
    // Undo would have nowhere to put an item the document never held.
    if (!symbol || m_symbolIndex < 0)
        setObsolete(true);
}

DeleteSymbolCommand::~DeleteSymbolCommand() = default;

void DeleteSymbolCommand::redo()
{
    if (m_symbolIndex < 0)
        return;
    m_nodes.clear();
    m_parents.clear();
    m_indexes.clear();

    QList<GraphicDataPtr> targets;
    for (const GraphicDataPtr &data : m_project->rootGroup()->childrenGraphicDatas(true)) {
        if (data->symbol() == m_symbol)
            targets.append(data);
    }

    // Dissolve every group around a target, outermost first, until each target is top-level.
    // Unannounced, and then told as one step: an item placed many times in deep groups would
    // otherwise rebuild the canvas and the list once for every group dissolved.
    {
        SilentProject silent(m_project);
        bool dissolved = true;
        while (dissolved) {
            dissolved = false;
            for (const GraphicDataPtr &target : std::as_const(targets)) {
                const GraphicNodePtr primary = target->getPrimaryNode();
                if (!primary || !primary->isGroup())
                    continue;
                auto ungroup = std::make_unique<UngroupCommand>(m_project,
                                                                primary.staticCast<GraphicGroup>());
                ungroup->redo();
                m_ungroups.push_back(std::move(ungroup));
                dissolved = true;
            }
        }
    }
    if (!m_ungroups.empty())
        announceWholeStep();

    QList<GraphicNodePtr> nodes;
    commandsupport::ChildIndexes places;
    for (const GraphicDataPtr &target : std::as_const(targets)) {
        GraphicGroup *parent = target->parent();
        nodes.append(target);
        m_parents.append(sharedGroup(parent));
        m_indexes.append(places.indexOf(target.data()));
    }
    m_nodes = nodes;
    m_project->removeGraphicData(m_nodes);
    m_project->removeSymbol(m_symbol);
}

void DeleteSymbolCommand::undo()
{
    if (m_symbolIndex < 0)
        return;
    m_project->insertSymbol(m_symbol, m_symbolIndex);
    commandsupport::restoreRecorded(m_project, m_nodes, m_parents, m_indexes);
    if (m_ungroups.empty())
        return;
    {
        SilentProject silent(m_project);
        // Innermost first, so that each group is whole again before the group around it forms.
        while (!m_ungroups.empty()) {
            std::unique_ptr<UngroupCommand> ungroup = std::move(m_ungroups.back());
            m_ungroups.pop_back();
            ungroup->undo();
        }
    }
    announceWholeStep();
}

void DeleteSymbolCommand::announceWholeStep()
{
    ProjectEvent event(ProjectEvent::GraphicDataAdded, {}, {});
    event.wholeStep = true;
    emit m_project->projectChanged(event);
}
