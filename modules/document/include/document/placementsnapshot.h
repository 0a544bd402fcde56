#pragma once

#include "documentptr.h"
#include "laserparameter.h"

#include <QList>

// A frozen copy of every placement below a node, taken on the GUI thread and then read on any
// thread while the user goes on editing: placement transforms, items with their laser settings,
// and artwork. Immutable artwork is shared rather than copied, so taking a snapshot costs one
// small object per placement and per item. Copies of a snapshot share the same frozen objects;
// the last copy to go releases them, on whatever thread it goes.
class PlacementSnapshot
{
public:
    PlacementSnapshot() = default;
    // The leaves below root, depth first, each a detached copy placing a frozen copy of its
    // item (one frozen copy per item, shared by its placements).
    explicit PlacementSnapshot(const GraphicNode *root);

    // Valid as long as this snapshot, or a copy of it, lives.
    QList<GraphicData *> placements() const;
    // The frozen items, in the order of their first placement.
    QList<Symbol *> symbols() const;
    bool isEmpty() const { return m_placements.isEmpty(); }
    // The machine limits of laser settings when the snapshot was taken.
    LaserParameter::Limits parameterLimits() const { return m_parameterLimits; }

private:
    QList<GraphicDataPtr> m_placements;
    QList<SymbolPtr> m_symbols;
    LaserParameter::Limits m_parameterLimits;
};
