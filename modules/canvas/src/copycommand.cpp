#include "copycommand.h"

#include "viewcentre_p.h"

#include <document/graphicdata.h>
#include <document/graphicnode.h>
#include <document/project.h>
#include <document/symbol.h>

#include <QSet>

PasteCommand::PasteCommand(const QList<GraphicNodePtr> &nodes, Project *project,
                           QGraphicsScene *scene, PastePosition position)
    : m_scene(scene)
    , m_project(project)
{
    // An item the document holds stands in its list at its process order; one taken out keeps
    // the order it last had. Asked this way, a paste costs nothing for the items it leaves.
    const QList<SymbolPtr> symbols = project->symbols();
    const auto inDocument = [&symbols](const Symbol *symbol) {
        const int order = symbol->processOrder();
        return order >= 0 && order < symbols.size() && symbols.at(order).data() == symbol;
    };
    QSet<const Symbol *> held;
    QRectF bounds;
    for (const GraphicNodePtr &node : nodes) {
        if (!node)
            continue;
        m_copies.append(node->copy());
        bounds |= node->confrontationBoundingRect();
        for (const GraphicDataPtr &data : node->childrenGraphicDatas(true)) {
            const SymbolPtr symbol = data->symbol();
            // Held from here on, so that each is listed once.
            if (symbol && !inDocument(symbol.data()) && !held.contains(symbol.data())) {
                held.insert(symbol.data());
                m_symbols.append(symbol);
            }
        }
    }

    if (position != ViewCenter)
        return;
    const QPointF centre = viewCentreOf(scene, bounds.center());
    const QTransform shift = QTransform::fromTranslate(centre.x() - bounds.center().x(),
                                                       centre.y() - bounds.center().y());
    // Only the placements move: a copied group keeps its own transform.
    for (const GraphicNodePtr &copy : std::as_const(m_copies)) {
        for (const GraphicDataPtr &data : copy->childrenGraphicDatas(true))
            data->setSceneTransform(data->sceneTransform() * shift);
    }
}

PasteCommand::~PasteCommand() = default;

void PasteCommand::redo()
{
    m_project->addSymbol(m_symbols);
    m_project->addGraphicData(m_copies);
}

void PasteCommand::undo()
{
    m_project->removeGraphicData(m_copies);
    m_project->removeSymbol(m_symbols);
}
