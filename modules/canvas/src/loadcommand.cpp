#include "loadcommand.h"

#include <document/graphicdata.h>
#include <document/imagedata.h>
#include <document/project.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>

AddSymboslAndNodeCommand::AddSymboslAndNodeCommand(Project *project,
                                                   const QList<SymbolPtr> &symbols,
                                                   const GraphicNodePtr &node)
    : m_node(node)
    , m_symbols(symbols)
    , m_project(project)
{}

AddSymboslAndNodeCommand::~AddSymboslAndNodeCommand() = default;

void AddSymboslAndNodeCommand::redo()
{
    // Always the front: whatever was added in between, a redone import is drawn on top again.
    m_project->insertGraphicData(0, m_node);
    m_project->addSymbol(m_symbols);
}

void AddSymboslAndNodeCommand::undo()
{
    m_project->removeSymbol(m_symbols);
    m_project->removeGraphicData(m_node);
}

namespace {

// Kept out of line: inlined beside the conversion to a node pointer, GCC 12 reports a use
// after free in QSharedPointer's shared-from-this set-up that is not there.
Q_NEVER_INLINE GraphicDataPtr newPlacement(const SymbolPtr &symbol, const QTransform &transform)
{
    return GraphicDataPtr::create(symbol, transform);
}

} // namespace

InstantiateCommand::InstantiateCommand(Project *project, const SymbolPtr &symbol,
                                       const QPointF &point)
    : m_project(project)
    , m_symbol(symbol)
{
    const bool raster = symbol->imageData() && symbol->imageData()->type() == ImageData::Raster;
    const QTransform start = raster ? RasterImageData::defaultScale : QTransform();
    m_placement = newPlacement(symbol, start);
    const QRectF bounds = m_placement->confrontationBoundingRect();
    m_placement->setSceneTransform(start
                                   * QTransform::fromTranslate(point.x() - bounds.center().x(),
                                                               point.y() - bounds.center().y()));
}

InstantiateCommand::~InstantiateCommand() = default;

void InstantiateCommand::redo()
{
    m_project->insertGraphicData(0, m_placement);
}

void InstantiateCommand::undo()
{
    m_project->removeGraphicData(m_placement);
}
