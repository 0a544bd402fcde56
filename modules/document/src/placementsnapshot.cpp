/*
 * Copies the placements below a node into a flat list of its own, with a snapshot of each symbol
 * they use. The constructor does all the work in one walk over the leaves; the accessors hand out
 * raw pointers to objects that this snapshot holds.
 */
#include "placementsnapshot.h"

#include "graphicdata.h"
#include "symbol.h"

#include <QHash>

PlacementSnapshot::PlacementSnapshot(const GraphicNode *root)
    : m_parameterLimits(LaserParameter::Limits::current())
{
    if (!root)
        return;
    const QList<GraphicDataPtr> leaves = root->childrenGraphicDatas(true);
    m_placements.reserve(leaves.size());
    // Maps each live symbol to its copy, so leaves that share a symbol share the copy too: three
    // leaves over two symbols give three placements and two entries in m_symbols.
    QHash<const Symbol *, SymbolPtr> frozen;
    frozen.reserve(leaves.size());
    std::shared_ptr<LaserParameter> settings;
    for (const GraphicDataPtr &leaf : leaves) {
        const SymbolPtr live = leaf->symbol();
        SymbolPtr copy;
        if (live) {
            copy = frozen.value(live.data());
            if (!copy) {
                copy = live->snapshot(settings);
                frozen.insert(live.data(), copy);
                m_symbols.append(copy);
            }
        }
        // The copy is put in no group, so it takes the leaf's scene transform. A leaf without a
        // symbol still gets a placement, with a null symbol.
        auto placement = GraphicDataPtr::create(copy, leaf->sceneTransform());
        placement->addRotateAngle(leaf->rotatedAngle());
        m_placements.append(placement);
    }
}

QList<GraphicData *> PlacementSnapshot::placements() const
{
    QList<GraphicData *> result;
    result.reserve(m_placements.size());
    for (const GraphicDataPtr &placement : m_placements)
        result.append(placement.data());
    return result;
}

QList<Symbol *> PlacementSnapshot::symbols() const
{
    QList<Symbol *> result;
    result.reserve(m_symbols.size());
    for (const SymbolPtr &symbol : m_symbols)
        result.append(symbol.data());
    return result;
}
