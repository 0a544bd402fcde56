#pragma once

#include <document/graphicgroup.h>
#include <document/project.h>

#include <QHash>
#include <QList>

namespace commandsupport {

inline GraphicGroupPtr sharedGroup(GraphicGroup *group)
{
    if (!group)
        return {};
    return group->sharedFromThis().staticCast<GraphicGroup>();
}

// The position of nodes in their groups, each group read once: a search per node made
// recording the places of n nodes cost n squared.
class ChildIndexes
{
public:
    int indexOf(const GraphicNode *node)
    {
        GraphicGroup *parent = node ? node->parent() : nullptr;
        if (!parent)
            return -1;
        auto table = m_tables.find(parent);
        if (table == m_tables.end()) {
            table = m_tables.insert(parent, {});
            const QList<GraphicNodePtr> children = parent->children();
            table->reserve(children.size());
            for (qsizetype i = 0; i < children.size(); ++i) {
                if (!table->contains(children.at(i).data()))
                    table->insert(children.at(i).data(), int(i));
            }
        }
        return table->value(node, -1);
    }

private:
    QHash<const GraphicGroup *, QHash<const GraphicNode *, int>> m_tables;
};

// Puts nodes back where they were recorded. A node that had no parent was never in the tree,
// so it stays out rather than landing in the root.
inline void restoreRecorded(Project *project, const QList<GraphicNodePtr> &nodes,
                            const QList<GraphicGroupPtr> &parents, const QList<int> &indexes)
{
    QList<GraphicNodePtr> keptNodes;
    QList<GraphicGroupPtr> keptParents;
    QList<int> keptIndexes;
    const qsizetype count = std::min({nodes.size(), parents.size(), indexes.size()});
    for (qsizetype i = 0; i < count; ++i) {
        if (!parents.at(i))
            continue;
        keptNodes.append(nodes.at(i));
        keptParents.append(parents.at(i));
        keptIndexes.append(indexes.at(i));
    }
    project->restoreGraphicData(keptNodes, keptParents, keptIndexes);
}

// One step is one canvas rebuild: the project stays silent while the tree changes and the
// command then announces the whole step as one event.
class SilentProject
{
public:
    explicit SilentProject(Project *project)
        : m_project(project)
        , m_wasBlocked(project->blockSignals(true))
    {}
    ~SilentProject() { m_project->blockSignals(m_wasBlocked); }

    SilentProject(const SilentProject &) = delete;
    SilentProject &operator=(const SilentProject &) = delete;

private:
    Project *m_project;
    bool m_wasBlocked;
};

} // namespace commandsupport
