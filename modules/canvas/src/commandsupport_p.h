#pragma once

#include <document/graphicgroup.h>
#include <document/project.h>

#include <QHash>
#include <QList>

#include <algorithm>

namespace commandsupport {

inline GraphicGroupPtr sharedGroup(GraphicGroup *group)
{
    if (!group)
        return {};
    return group->sharedFromThis().staticCast<GraphicGroup>();
}

// The position of nodes in their groups, each group read once: a search per node made
// recording the places of n nodes cost n squared. A selection comes in stacking order, one
// way or the other, so the next node is usually beside the last one found, and a group's table
// of places is only made once that guess fails.
class ChildIndexes
{
public:
    int indexOf(const GraphicNode *node)
    {
        GraphicGroup *parent = node ? node->parent() : nullptr;
        if (!parent)
            return -1;
        auto group = m_groups.find(parent);
        if (group == m_groups.end())
            group = m_groups.insert(parent, {parent->children(), {}, -1});
        Group &seen = *group;
        // With nothing found yet, either end is where a selection in stacking order starts.
        const qsizetype after = seen.last < 0 ? 0 : seen.last + 1;
        const qsizetype before = seen.last < 0 ? seen.children.size() - 1 : seen.last - 1;
        for (const qsizetype near : {after, before}) {
            if (near >= 0 && near < seen.children.size() && seen.children.at(near).data() == node)
                return int(seen.last = near);
        }
        if (seen.places.isEmpty()) {
            seen.places.reserve(seen.children.size());
            for (qsizetype i = 0; i < seen.children.size(); ++i) {
                if (!seen.places.contains(seen.children.at(i).data()))
                    seen.places.insert(seen.children.at(i).data(), int(i));
            }
        }
        const int found = seen.places.value(node, -1);
        if (found >= 0)
            seen.last = found;
        return found;
    }

private:
    struct Group
    {
        QList<GraphicNodePtr> children;
        QHash<const GraphicNode *, int> places;
        qsizetype last;
    };
    QHash<const GraphicGroup *, Group> m_groups;
};

// Puts nodes back where they were recorded. A node that had no parent was never in the tree,
// so it stays out rather than landing in the root.
inline void restoreRecorded(Project *project, const QList<GraphicNodePtr> &nodes,
                            const QList<GraphicGroupPtr> &parents, const QList<int> &indexes)
{
    const qsizetype count = std::min({nodes.size(), parents.size(), indexes.size()});
    const auto placed = parents.cbegin();
    if (std::none_of(placed, placed + count, [](const GraphicGroupPtr &p) { return p.isNull(); })) {
        project->restoreGraphicData(nodes, parents, indexes);
        return;
    }
    QList<GraphicNodePtr> keptNodes;
    QList<GraphicGroupPtr> keptParents;
    QList<int> keptIndexes;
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
