/*
 * Keeps the two structures of a document, a flat list of symbols and a tree of graphic nodes below
 * a root group, and reports edits through projectChanged. Symbol edits change the list, bring the
 * process order in line with it and then emit; graphic edits change the groups and then emit, so
 * listeners meet the finished state. The two are edited separately: taking a symbol off the list
 * leaves its placements in the tree. clear resets both without an event.
 */
#include "project.h"

#include "graphicdata.h"
#include "graphicgroup.h"
#include "laserparameter.h"
#include "symbol.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// Serves the constructor and clear alike, so that an empty project still has a root for
// targetGroup and the walks over the leaves.
GraphicGroupPtr newRootGroup()
{
    auto root = GraphicGroupPtr::create(QList<GraphicNodePtr>(), QTransform());
    root->setIsRoot(true);
    return root;
}

} // namespace

Project::Project()
    : m_rootGroup(newRootGroup())
    , m_createdTime(QDateTime::currentDateTime())
{}

Project::~Project()
{
    clear();
}

SymbolPtr Project::getSymbolById(const QString &id) const
{
    for (const SymbolPtr &symbol : m_symbols) {
        if (symbol->id() == id)
            return symbol;
    }
    return {};
}

QRectF Project::calcEnableItemsBoundingRect() const
{
    // Starts as a null rectangle, which united() ignores, so the origin is not drawn into the
    // result. It stays null if no leaf counts.
    QRectF bounds;
    for (const GraphicDataPtr &leaf : m_rootGroup->childrenGraphicDatas(true)) {
        const SymbolPtr symbol = leaf->symbol();
        const LaserParameter *settings = symbol ? symbol->laserParameter() : nullptr;
        if (settings && settings->enable() && settings->times() != 0)
            bounds = bounds.united(leaf->confrontationBoundingRect());
    }
    return bounds;
}

PlacementSnapshot Project::placementSnapshot() const
{
    return PlacementSnapshot(m_rootGroup.data());
}

void Project::addSymbol(const QList<SymbolPtr> &symbols)
{
    // The old size is the index of the first new symbol: with 5 symbols present, the new ones are
    // numbered from 5.
    const qsizetype first = m_symbols.size();
    for (const SymbolPtr &symbol : symbols) {
        if (symbol)
            m_symbols.append(symbol);
    }
    // The items before keep their places.
    numberSymbolsFrom(first);
    emit projectChanged(ProjectEvent(ProjectEvent::SymbolsAdded, symbols, {}));
}

void Project::addSymbol(const SymbolPtr &symbol)
{
    addSymbol(QList<SymbolPtr>{symbol});
}

void Project::insertSymbol(const SymbolPtr &symbol, int index)
{
    // An index below zero inserts at the front, one past the end appends.
    if (symbol)
        m_symbols.insert(std::clamp(index, 0, int(m_symbols.size())), symbol);
    updateSymbolProcessOrder();
    emit projectChanged(ProjectEvent(ProjectEvent::SymbolsAdded, {symbol}, {}));
}

// Merges both lists in one pass. Each index is a place in the finished list, so the indexes have
// to rise: X at 1 and Y at 3 put into [A, B, C] give [A, X, B, Y, C]. An index past the end puts
// its symbol after the kept ones, and a null symbol is skipped together with its index.
void Project::insertSymbols(const QList<SymbolPtr> &symbols, const QList<int> &indexes)
{
    const qsizetype count = std::min(symbols.size(), indexes.size());
    QList<SymbolPtr> merged;
    merged.reserve(m_symbols.size() + count);
    qsizetype kept = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (!symbols.at(i))
            continue;
        while (kept < m_symbols.size() && merged.size() < indexes.at(i))
            merged.append(m_symbols.at(kept++));
        merged.append(symbols.at(i));
    }
    while (kept < m_symbols.size())
        merged.append(m_symbols.at(kept++));
    m_symbols = merged;
    updateSymbolProcessOrder();
    emit projectChanged(ProjectEvent(ProjectEvent::SymbolsAdded, symbols.first(count), {}));
}

void Project::removeSymbol(const QList<SymbolPtr> &symbols)
{
    if (!symbols.isEmpty()) {
        // Symbols are matched by object, not by id, and the set lets one pass over the list take
        // them all out.
        QSet<const Symbol *> listed;
        listed.reserve(symbols.size());
        for (const SymbolPtr &symbol : symbols)
            listed.insert(symbol.data());
        m_symbols.removeIf(
                [&listed](const SymbolPtr &symbol) { return listed.contains(symbol.data()); });
        updateSymbolProcessOrder();
    }
    emit projectChanged(ProjectEvent(ProjectEvent::SymbolsRemoved, symbols, {}));
}

void Project::removeSymbol(const SymbolPtr &symbol)
{
    removeSymbol(QList<SymbolPtr>{symbol});
}

// A symbol is in use if at least one leaf below the root refers to it. The places appended to
// indexes are those before the removal, in rising order, which together with the returned list is
// what insertSymbols needs to put the symbols back.
QList<SymbolPtr> Project::removeUnusedSymbols(QList<int> *indexes)
{
    QSet<const Symbol *> placed;
    for (const GraphicDataPtr &leaf : m_rootGroup->childrenGraphicDatas(true))
        placed.insert(leaf->symbol().data());

    QList<SymbolPtr> removed;
    QList<SymbolPtr> kept;
    for (qsizetype i = 0; i < m_symbols.size(); ++i) {
        const SymbolPtr &symbol = m_symbols.at(i);
        const bool used = placed.contains(symbol.data());
        (used ? kept : removed).append(symbol);
        if (!used && indexes)
            indexes->append(int(i));
    }
    m_symbols = kept;
    updateSymbolProcessOrder();
    emit projectChanged(ProjectEvent(ProjectEvent::SymbolsRemoved, removed, {}));
    return removed;
}

void Project::symbolOrderChange(int from, int to)
{
    // A bad from changes nothing and emits nothing, whereas to is clamped.
    if (from < 0 || from >= m_symbols.size())
        return;
    const SymbolPtr moved = m_symbols.takeAt(from);
    // The target counts in the list without the moved symbol: in [A, B, C, D], moving 0 to 2
    // leaves [B, C, D] and then gives [B, C, A, D].
    m_symbols.insert(std::clamp(to, 0, int(m_symbols.size())), moved);
    updateSymbolProcessOrder();
    emit projectChanged(ProjectEvent(ProjectEvent::SymbolOrderChanged, {}, {}));
}

void Project::updateSymbolProcessOrder()
{
    numberSymbolsFrom(0);
}

// The process order of a symbol is its place in the list. Those before first are left alone, so
// their numbers must already be right.
void Project::numberSymbolsFrom(qsizetype first)
{
    for (qsizetype i = first; i < m_symbols.size(); ++i)
        m_symbols.at(i)->setProcessOrder(int(i));
}

GraphicGroup *Project::targetGroup(GraphicGroup *group) const
{
    // A null group stands for the root.
    return group ? group : m_rootGroup.data();
}

void Project::addGraphicData(const QList<GraphicNodePtr> &nodes, GraphicGroup *group)
{
    if (nodes.isEmpty())
        return;
    GraphicGroup *target = targetGroup(group);
    for (const GraphicNodePtr &node : nodes)
        target->addChild(node);
    emit projectChanged(ProjectEvent(ProjectEvent::GraphicDataAdded, {}, nodes));
}

void Project::addGraphicData(const GraphicNodePtr &node, GraphicGroup *group)
{
    addGraphicData(QList<GraphicNodePtr>{node}, group);
}

void Project::insertGraphicData(int index, const QList<GraphicNodePtr> &nodes, GraphicGroup *group)
{
    if (nodes.isEmpty())
        return;
    GraphicGroup *target = targetGroup(group);
    // Clamped once and then counted up, so the nodes keep their order: three nodes at index 2 go
    // in at 2, 3 and 4.
    index = std::clamp(index, 0, target->childCount());
    for (const GraphicNodePtr &node : nodes)
        target->insertChild(index++, node);
    emit projectChanged(ProjectEvent(ProjectEvent::GraphicDataAdded, {}, nodes));
}

void Project::insertGraphicData(int index, const GraphicNodePtr &node, GraphicGroup *group)
{
    insertGraphicData(index, QList<GraphicNodePtr>{node}, group);
}

void Project::removeGraphicData(const QList<GraphicNodePtr> &nodes)
{
    // Taken out group by group in one pass each. A node whose group was taken out before it
    // in the list is no longer in the document, and stays in that group. Only groups can hold
    // other nodes, so only they are remembered for that.
    QSet<const GraphicNode *> listedGroups;
    QHash<GraphicGroup *, QList<const GraphicNode *>> byGroup;
    GraphicGroup *lastParent = nullptr;
    QList<const GraphicNode *> *lastListed = nullptr;
    for (const GraphicNodePtr &node : nodes) {
        GraphicGroup *parent = node ? node->parent() : nullptr;
        if (!parent)
            continue;
        bool inDocument = parent == m_rootGroup.data();
        // Climbs from the parent towards the root. Meeting a group listed earlier, or running out
        // of parents, means the node is not in the document. For a group G holding n, the list [G,
        // n] skips n, while [n, G] takes out both.
        for (const GraphicNode *walk = parent; walk && !inDocument; walk = walk->parent()) {
            if (listedGroups.contains(walk))
                break;
            inDocument = walk == m_rootGroup.data();
        }
        if (!inDocument)
            continue;
        // Neighbours in the list with the same parent reuse the entry found last. Adding to
        // byGroup can move its entries, but that happens only here, where the pointer is fetched
        // anew.
        if (parent != lastParent) {
            lastParent = parent;
            lastListed = &byGroup[parent];
        }
        lastListed->append(node.data());
        if (node->isGroup())
            listedGroups.insert(node.data());
    }
    // Nothing is taken out before all nodes are sorted, since the climb above relies on the parent
    // links being intact.
    for (auto it = byGroup.cbegin(); it != byGroup.cend(); ++it)
        it.key()->removeListedChildren(it.value());
    emit projectChanged(ProjectEvent(ProjectEvent::GraphicDataRemoved, {}, nodes));
}

void Project::removeGraphicData(const GraphicNodePtr &node)
{
    removeGraphicData(QList<GraphicNodePtr>{node});
}

// Puts nodes back under their recorded parents and indexes. The three lists are read in step up to
// the end of the shortest; a null node is skipped, and a null parent stands for the root.
void Project::restoreGraphicData(const QList<GraphicNodePtr> &nodes,
                                 const QList<GraphicGroupPtr> &parents, const QList<int> &indexes)
{
    struct Row
    {
        GraphicNodePtr node;
        GraphicGroupPtr parent;
        int index;
    };
    const qsizetype count = std::min({nodes.size(), parents.size(), indexes.size()});
    QList<Row> rows;
    rows.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        if (nodes.at(i))
            rows.append({nodes.at(i), parents.at(i) ? parents.at(i) : m_rootGroup, indexes.at(i)});
    }
    // Lower indexes first, so that each recorded index is valid again when its turn comes.
    const auto byPlace = [](const Row &a, const Row &b) {
        // The order of the parents has no meaning; it only brings the rows of one group together.
        // std::less orders unrelated pointers reliably, which a plain < does not promise.
        if (a.parent != b.parent)
            return std::less<const GraphicGroup *>()(a.parent.data(), b.parent.data());
        return a.index < b.index;
    };
    // Usually recorded in that order already.
    if (!std::is_sorted(rows.cbegin(), rows.cend(), byPlace))
        std::stable_sort(rows.begin(), rows.end(), byPlace);

    QList<GraphicNodePtr> restored;
    restored.reserve(rows.size());
    // Each round takes the run of rows with one parent and hands it over in a single call, so rows
    // under P, P and Q make two calls.
    for (qsizetype first = 0; first < rows.size();) {
        qsizetype end = first;
        QList<std::pair<int, GraphicNodePtr>> entries;
        while (end < rows.size() && rows.at(end).parent == rows.at(first).parent) {
            entries.append({rows.at(end).index, rows.at(end).node});
            restored.append(rows.at(end).node);
            ++end;
        }
        rows.at(first).parent->insertChildren(entries);
        first = end;
    }
    if (!restored.isEmpty())
        emit projectChanged(ProjectEvent(ProjectEvent::GraphicDataAdded, {}, restored));
}

void Project::clear()
{
    // The root is replaced, not emptied, so a pointer to the former root no longer leads into this
    // project.
    m_rootGroup = newRootGroup();
    while (!m_symbols.isEmpty())
        m_symbols.removeLast();
}
