#pragma once

#include "documentptr.h"

#include <QList>
#include <QMetaType>

// One structural change of a document. The event holds the symbols and nodes it names, so a
// receiver, queued or not, may read them even after they left the document.
struct ProjectEvent
{
    enum Kind {
        SymbolsAdded = 0,
        SymbolsRemoved = 1,
        SymbolOrderChanged = 3,
        GraphicDataAdded = 4,
        GraphicDataRemoved = 5,
    };

    ProjectEvent() = default;
    ProjectEvent(int kind, const QList<SymbolPtr> &symbols, const QList<GraphicNodePtr> &nodes)
        : kind(kind)
        , symbols(symbols)
        , nodes(nodes)
    {}

    int kind = SymbolsAdded;
    // The event stands for a whole step of several changes that went unannounced (a group
    // made or undone), not only for what it names: take the document afresh.
    bool wholeStep = false;
    QList<SymbolPtr> symbols;
    QList<GraphicNodePtr> nodes;
};

Q_DECLARE_METATYPE(ProjectEvent)
