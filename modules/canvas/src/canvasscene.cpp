#include "canvasscene.h"

#include "canvasgraphicsitem.h"
#include "canvasgrid.h"
#include "canvasitemcontroller.h"
#include "transformcommand.h"

#include <document/graphicgroup.h>
#include <document/graphicnode.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/textimagedata.h>

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QHash>
#include <QKeyEvent>
#include <QSet>

#include <limits>

namespace {

constexpr qreal ControllerOnTop = std::numeric_limits<qint32>::max();

GraphicsItem *canvasItem(QGraphicsItem *item)
{
    return item && item->type() == GraphicsItem::Type ? static_cast<GraphicsItem *>(item) : nullptr;
}

QRectF squareAround(const QPointF &centre, double side)
{
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

} // namespace

GraphicsScene::GraphicsScene(QUndoStack *undoStack, QObject *parent)
    : QGraphicsScene(parent)
    , m_undoStack(undoStack)
{
    m_grid = new CanvasGrid(QRectF(0, 0, 300, 230), QPageSize::Millimeter);
    addItem(m_grid);
    m_controller = new ItemController(undoStack);
    addItem(m_controller);

    // The edit entries of the menu join it ahead of this submenu.
    m_selectMenu = m_contextMenu.addMenu(tr("Select"));
}

GraphicsScene::~GraphicsScene()
{
    if (m_project)
        disconnect(m_project, nullptr, this, nullptr);
    m_controller->removeItems();
    deleteCanvasItems();
    delete m_controller;
    delete m_grid;
}

Project *GraphicsScene::project() const
{
    return m_project.data();
}

void GraphicsScene::setProject(Project *project)
{
    if (m_project)
        disconnect(m_project, &Project::projectChanged, this, &GraphicsScene::onProjectChanged);
    m_project = project;
    if (m_project)
        connect(m_project, &Project::projectChanged, this, &GraphicsScene::onProjectChanged);
    syncFromProject();
}

void GraphicsScene::removeProject()
{
    m_controller->removeItems();
    clearClipboard();
    if (m_project)
        disconnect(m_project, &Project::projectChanged, this, &GraphicsScene::onProjectChanged);
    m_project = nullptr;
    deleteCanvasItems();
}

void GraphicsScene::onProjectChanged(const ProjectEvent &event)
{
    if (event.kind == ProjectEvent::GraphicDataAdded
        || event.kind == ProjectEvent::GraphicDataRemoved)
        syncFromProject();
}

void GraphicsScene::syncFromProject()
{
    if (!m_project)
        return;
    m_controller->removeItems();
    deleteCanvasItems();
    // Later additions stack above earlier ones, so the first child, added last, is on top.
    const QList<GraphicNodePtr> children = m_project->rootGroup()->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (GraphicsItem *item = GraphicsItem::createFromNode(it->data()))
            addItem(item);
    }
}

void GraphicsScene::deleteCanvasItems()
{
    // A group item takes its members with it.
    const QList<GraphicsItem *> items = graphicsItems();
    for (GraphicsItem *item : items) {
        if (item->parentItem())
            continue;
        removeItem(item);
        delete item;
    }
}

QList<GraphicsItem *> GraphicsScene::graphicsItems() const
{
    QList<GraphicsItem *> result;
    for (QGraphicsItem *item : items(Qt::DescendingOrder)) {
        if (GraphicsItem *canvas = canvasItem(item))
            result.append(canvas);
    }
    return result;
}

QList<GraphicNodePtr> GraphicsScene::fetchNodesFromItems(const QList<GraphicsItem *> &items) const
{
    return TransformCommand::fetchNodesFromItems(items);
}

QList<GraphicsItem *> GraphicsScene::fetchItemsFromNodes(const QList<GraphicNodePtr> &nodes) const
{
    QHash<const GraphicNode *, GraphicsItem *> shown;
    for (GraphicsItem *item : graphicsItems())
        shown.insert(item->graphicNode(), item);
    QList<GraphicsItem *> result;
    for (const GraphicNodePtr &node : nodes) {
        if (GraphicsItem *item = node ? shown.value(node.data()) : nullptr)
            result.append(item);
    }
    return result;
}

void GraphicsScene::selectAll()
{
    m_controller->removeItems();
    QList<GraphicsItem *> items;
    for (GraphicsItem *item : graphicsItems()) {
        if (!item->parentItem() && item->isVisible())
            items.append(item);
    }
    m_controller->selectItems(items);
}

void GraphicsScene::selectClear()
{
    if (m_controller->hasItem())
        m_controller->removeItems();
}

void GraphicsScene::selectItemsByRect(const QRectF &rect)
{
    clearSelection();
    QPainterPath area;
    area.addRect(rect);
    setSelectionArea(area, Qt::ReplaceSelection, Qt::IntersectsItemShape);

    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    release.setScenePos(rect.bottomRight());
    release.setButton(Qt::LeftButton);
    release.setButtons(Qt::NoButton);
    release.setModifiers(Qt::NoModifier);
    mouseReleaseEvent(&release);
}

void GraphicsScene::selectItemsBySymbol(const Symbol *symbol)
{
    QList<GraphicNodePtr> primaries;
    QSet<const GraphicNode *> seen;
    for (GraphicsItem *item : graphicsItems()) {
        if (!item->symbol() || item->symbol() != symbol || !item->graphicNode())
            continue;
        const GraphicNodePtr primary = item->graphicNode()->getPrimaryNode();
        if (primary && !seen.contains(primary.data())) {
            seen.insert(primary.data());
            primaries.append(primary);
        }
    }
    m_controller->selectItems(fetchItemsFromNodes(primaries));
}

void GraphicsScene::highlightItemsBySymbols(const QList<SymbolPtr> &symbols)
{
    QSet<const Symbol *> chosen;
    for (const SymbolPtr &symbol : symbols)
        chosen.insert(symbol.data());
    for (GraphicsItem *item : graphicsItems()) {
        const bool highlighted = item->symbol() && chosen.contains(item->symbol());
        item->setDrawMode(highlighted ? GraphicsItem::HighLight : GraphicsItem::LowLight);
    }
}

void GraphicsScene::clearHighlightItems()
{
    for (GraphicsItem *item : graphicsItems())
        item->setDrawMode(GraphicsItem::Normal);
}

void GraphicsScene::clearClipboard()
{
    m_clipboard.clear();
}

void GraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        leftPress(event);
    } else if (event->button() == Qt::RightButton) {
        // A right click on a selection keeps it for the context menu that follows.
        if (rightPress(event))
            return;
    }
    QGraphicsScene::mousePressEvent(event);
}

void GraphicsScene::leftPress(QGraphicsSceneMouseEvent *event)
{
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    QList<GraphicsItem *> selection = m_controller->selectedItems();
    const QTransform device
            = views().isEmpty() ? QTransform() : views().constFirst()->viewportTransform();
    const QList<QGraphicsItem *> hits = items(squareAround(event->scenePos(), 1.0),
                                              Qt::IntersectsItemShape, Qt::DescendingOrder, device);

    GraphicsItem *target = nullptr;
    if (!shift) {
        for (QGraphicsItem *hit : hits) {
            GraphicsItem *item = canvasItem(hit);
            if (item && item->flags().testFlag(QGraphicsItem::ItemIsSelectable)) {
                target = item;
                break;
            }
            // A grip, or a selected item that cannot be picked by itself: the press belongs
            // to the selection as a whole.
            if (hit->parentItem() == m_controller) {
                target = selection.isEmpty() ? nullptr : selection.constFirst();
                break;
            }
        }
        if (!target) {
            if (m_controller->hasItem())
                m_controller->removeItems();
        } else {
            if (!selection.contains(target))
                m_controller->selectItems({target});
            m_controller->setZValue(ControllerOnTop);
        }
        return;
    }

    for (QGraphicsItem *hit : hits) {
        GraphicsItem *item = canvasItem(hit);
        if (item && item->flags().testFlag(QGraphicsItem::ItemIsSelectable)) {
            target = item;
            break;
        }
    }
    if (!target)
        return;
    if (selection.contains(target))
        selection.removeOne(target);
    else
        selection.append(target);
    m_controller->selectItems(selection);
    m_controller->setZValue(ControllerOnTop);
}

bool GraphicsScene::rightPress(QGraphicsSceneMouseEvent *event)
{
    m_selectMenu->clear();
    const QList<QGraphicsItem *> hits = items(squareAround(event->scenePos(), 5.0),
                                              Qt::IntersectsItemShape, Qt::DescendingOrder);
    for (QGraphicsItem *hit : hits) {
        GraphicsItem *item = canvasItem(hit);
        if (!item || (item->parentItem() && item->parentItem() != m_controller))
            continue;
        const QString label = item->itemType() == GraphicsItem::GroupItemType
                                      ? tr("Group item")
                                      : (item->symbol() ? item->symbol()->name() : QString());
        // The items may be rebuilt before the user chooses; a vanished one selects nothing.
        const QPointer<GraphicsItem> chosen(item);
        connect(m_selectMenu->addAction(label), &QAction::triggered, this, [this, chosen] {
            if (chosen)
                m_controller->selectItems({chosen.data()});
        });
    }
    if (!m_controller->hasItem())
        return false;
    event->accept();
    return true;
}

void GraphicsScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsScene::mouseMoveEvent(event);
}

void GraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsScene::mouseReleaseEvent(event);
    if (m_controller->hasItem())
        return;
    // The view's rubber band marks what it touched with Qt's own selected state; the press
    // that started it on empty space has emptied the selection.
    QList<GraphicsItem *> touched;
    for (QGraphicsItem *item : selectedItems()) {
        if (GraphicsItem *canvas = canvasItem(item))
            touched.append(canvas);
    }
    if (!touched.isEmpty())
        m_controller->selectItems(touched);
}

void GraphicsScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    const QList<GraphicsItem *> selection = m_controller->selectedItems();
    if (selection.size() == 1 && selection.constFirst()->itemType() == GraphicsItem::TextItemType) {
        if (auto *text = qobject_cast<TextImageData *>(selection.constFirst()->imageData()))
            emit editTextImageDataRequired(text);
    }
    QGraphicsScene::mouseDoubleClickEvent(event);
}

void GraphicsScene::keyPressEvent(QKeyEvent *event)
{
    QGraphicsScene::keyPressEvent(event);
    if (!m_controller->hasItem())
        return;
    QPointF step;
    switch (event->key()) {
    case Qt::Key_Left:
        step = QPointF(-1, 0);
        break;
    case Qt::Key_Up:
        step = QPointF(0, -1);
        break;
    case Qt::Key_Right:
        step = QPointF(1, 0);
        break;
    case Qt::Key_Down:
        step = QPointF(0, 1);
        break;
    default:
        return;
    }
    if (event->modifiers().testFlag(Qt::ShiftModifier))
        step *= 5;
    m_controller->moveSelectedItemPosition(step);
    // Taken here, the key does not go on to scroll the view as well.
    event->accept();
}
