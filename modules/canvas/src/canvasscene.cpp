#include "canvasscene.h"

#include "canvasgraphicsitem.h"
#include "canvasgrid.h"
#include "canvasitemcontroller.h"
#include "copycommand.h"
#include "deletecommand.h"
#include "groupcommand.h"
#include "loadcommand.h"
#include "scenesettle_p.h"
#include "stackordercommand.h"
#include "transformcommand.h"

#include <document/graphicgroup.h>
#include <document/graphicnode.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/textimagedata.h>

#include <QActionGroup>
#include <QCoreApplication>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QSet>
#include <QStyleOptionGraphicsItem>
#include <QUndoStack>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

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
    connect(this, &QGraphicsScene::sceneRectChanged, this,
            [this](const QRectF &rect) { m_announcedSceneRect = rect; });
    // While anything listens to changed(), Qt sends every change of an item to the views as a
    // scene rectangle, the old place of a moved item included, instead of repainting the
    // places it recorded per item when a view painted it. paintItems() paints without making
    // those records, so the views must learn of changes this way.
    // Connected before any view, so that the views see what was noted for this very report.
    connect(this, &QGraphicsScene::changed, this,
            [this] { m_reportedNotedChanges = std::exchange(m_notedChanges, {}); });
    m_grid = new CanvasGrid(QRectF(0, 0, 300, 230), QPageSize::Millimeter);
    // Below every item, also those placed below the rebuilt ones.
    m_grid->setZValue(std::numeric_limits<qreal>::lowest());
    addItem(m_grid);
    m_controller = new ItemController(undoStack);
    addItem(m_controller);

    buildContextMenu();
}

void GraphicsScene::noteChangeWithin(const QRectF &sceneRect)
{
    m_notedChanges.append(sceneRect);
}

bool GraphicsScene::changedOnlyWithinNoted(const QList<QRectF> &rects) const
{
    // Past a few texts at once, the repaint of all the view shows costs no more than looking.
    constexpr qsizetype MostNoted = 64;
    if (m_reportedNotedChanges.isEmpty() || m_reportedNotedChanges.size() > MostNoted
        || rects.size() > 3 * MostNoted)
        return false;
    // The scene reports a place a little larger than the item's bounds when those are empty.
    const auto within = [](const QRectF &rect, const QRectF &noted) {
        const double margin = 1e-4 * std::max({1.0, noted.width(), noted.height()});
        return noted.adjusted(-margin, -margin, margin, margin).contains(rect);
    };
    for (const QRectF &rect : rects) {
        if (std::none_of(m_reportedNotedChanges.cbegin(), m_reportedNotedChanges.cend(),
                         [&](const QRectF &noted) { return within(rect, noted); }))
            return false;
    }
    return true;
}

void GraphicsScene::buildContextMenu()
{
    m_deleteAction
            = m_contextMenu.addAction(tr("Delete"), this, &GraphicsScene::deleteSelectedItems);
    m_copyAction = m_contextMenu.addAction(tr("Copy"), this, &GraphicsScene::copyItem);
    m_pasteAction = m_contextMenu.addAction(tr("Paste"), this, [this] { pasteItem(ViewCenter); });
    m_pasteInPlaceAction
            = m_contextMenu.addAction(tr("Paste in Place"), this, [this] { pasteItem(InPlace); });
    m_contextMenu.addSeparator();

    m_alignmentMenu = m_contextMenu.addMenu(tr("Alignment"));
    const auto addAlign
            = [this](const QString &text, const char *icon, AlignmentCommand::Align align) {
                  m_alignmentMenu->addAction(
                          QIcon(QStringLiteral(":/uiIcon/icon/%1.svg").arg(QLatin1String(icon))),
                          text, this, [this, align] { alignmentItems(align); });
              };
    addAlign(tr("Horizontal Align Left"), "icon_align_left", AlignmentCommand::AlignLeft);
    addAlign(tr("Horizontal Align Center"), "icon_align_hcenter", AlignmentCommand::AlignHCenter);
    addAlign(tr("Horizontal Align Right"), "icon_align_right", AlignmentCommand::AlignRight);
    m_alignmentMenu->addSeparator();
    addAlign(tr("Vertical Align Top"), "icon_align_top", AlignmentCommand::AlignTop);
    addAlign(tr("Vertical Align Center"), "icon_align_vcenter", AlignmentCommand::AlignVCenter);
    addAlign(tr("Vertical Align Bottom"), "icon_align_bottom", AlignmentCommand::AlignBottom);
    m_alignmentMenu->addSeparator();
    addAlign(tr("Distribute Horizontal Spacing"), "icon_distribute_hspacing",
             AlignmentCommand::DistributeHorizontal);
    addAlign(tr("Distribute Vertical Spacing"), "icon_distribute_vspacing",
             AlignmentCommand::DistributeVertical);
    m_alignmentMenu->addSeparator();
    auto *reference = new QActionGroup(m_alignmentMenu);
    reference->setExclusive(true);
    m_alignToSelectionAction = m_alignmentMenu->addAction(tr("Alignment to selection"));
    m_alignToCanvasAction = m_alignmentMenu->addAction(tr("Alignment to canvas"));
    for (QAction *action : {m_alignToSelectionAction, m_alignToCanvasAction}) {
        action->setCheckable(true);
        reference->addAction(action);
    }
    m_alignToCanvasAction->setChecked(true);
    m_contextMenu.addSeparator();

    m_transformMenu = m_contextMenu.addMenu(tr("Transform"));
    const auto addTransform = [this](const QString &text,
                                     ItemController::Transformation operation) {
        m_transformMenu->addAction(text, this, [this, operation] { transformItems(operation); });
    };
    addTransform(tr("rotate 180°"), ItemController::Rotate180);
    addTransform(tr("rotate 90° Clockwise"), ItemController::Rotate90Clockwise);
    addTransform(tr("rotate 90° Counter Clockwise"), ItemController::Rotate90CounterClockwise);
    m_transformMenu->addSeparator();
    addTransform(tr("Flip Horizontal"), ItemController::FlipHorizontal);
    addTransform(tr("Flip Vertical"), ItemController::FlipVertical);
    m_contextMenu.addSeparator();

    m_selectMenu = m_contextMenu.addMenu(tr("Select"));
    m_contextMenu.addSeparator();
    m_groupAction = m_contextMenu.addAction(tr("Group"), this, [this] { groupSelectedItems(); });
    m_ungroupAction
            = m_contextMenu.addAction(tr("Ungroup"), this, [this] { ungroupSelectedItem(); });
    m_contextMenu.addSeparator();
    m_sendToBackAction
            = m_contextMenu.addAction(tr("Send to Back"), this, &GraphicsScene::moveToBehind);
}

void GraphicsScene::updateContextMenu()
{
    const QList<GraphicsItem *> selected = m_controller->selectedItems();
    const bool any = !selected.isEmpty();
    const bool clip = !m_clipboard.isEmpty();
    m_deleteAction->setEnabled(any);
    m_copyAction->setEnabled(any);
    m_pasteAction->setEnabled(clip);
    m_pasteInPlaceAction->setEnabled(clip);
    m_groupAction->setEnabled(selected.size() > 1);
    m_ungroupAction->setEnabled(selected.size() == 1
                                && selected.first()->itemType() == GraphicsItem::GroupItemType);
    m_sendToBackAction->setEnabled(any);
    m_alignmentMenu->menuAction()->setEnabled(any);
    m_transformMenu->menuAction()->setEnabled(any);
    m_selectMenu->menuAction()->setEnabled(!m_selectMenu->isEmpty());
}

void GraphicsScene::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    updateContextMenu();
    m_contextMenu.exec(event->screenPos());
    event->accept();
}

void GraphicsScene::deleteSelectedItems()
{
    const QList<GraphicsItem *> items = m_controller->selectedItems();
    if (items.isEmpty() || !m_project)
        return;
    // The selection stays until the canvas is rebuilt without its items, which discards it
    // along with them.
    m_undoStack->push(new DeleteCommand(m_project, items));
    m_controller->removeItems();
    QGuiApplication::restoreOverrideCursor();
}

void GraphicsScene::copyItem()
{
    const QList<GraphicNodePtr> nodes = fetchNodesFromItems(m_controller->selectedItems());
    if (nodes.isEmpty())
        return;
    clearClipboard();
    for (const GraphicNodePtr &node : nodes)
        m_clipboard.append(node->copy());
}

void GraphicsScene::pasteItem(PastePosition position)
{
    if (m_clipboard.isEmpty() || !m_project)
        return;
    auto command = std::make_unique<PasteCommand>(m_clipboard, m_project, this, position);
    // Items deleted since the copy come back with it; their text counts as the text dialog's
    // does, and is refused before anything changes.
    const TextCost added = TextCost::ofSymbols(command->symbols());
    if (added.characters > 0) {
        TextCost cost = TextCost::ofProject(*m_project);
        cost += added;
        if (!cost.withinDocument()) {
            emit refused(tr("The items cannot be pasted."),
                         tr("The texts of one project may have at most %L1 characters that draw "
                            "something (blanks and line breaks aside) and %L2 characters in all. "
                            "With the pasted items the project would have %L3 and %L4.")
                                 .arg(TextCost::MaxDrawnCharacters)
                                 .arg(TextCost::MaxCharacters)
                                 .arg(cost.drawn)
                                 .arg(cost.characters));
            return;
        }
    }
    m_controller->removeItems();
    const QList<GraphicNodePtr> copies = command->copies();
    m_undoStack->push(command.release());
    // The items just placed for the copies, when the paste placed only them; finding them among
    // all items would cost as much as the drawing.
    m_controller->selectItems(m_placedNodes == copies ? m_placedItems
                                                      : fetchItemsFromNodes(copies));
}

GraphicGroupPtr GraphicsScene::groupSelectedItems()
{
    const QList<GraphicsItem *> items = m_controller->selectedItems();
    if (items.size() < 2 || !m_project)
        return {};
    // A file gives back groups only as deep as GraphicGroup::MaxDepth: none deeper is made.
    if (!GraphicGroup::canGroup(fetchNodesFromItems(items))) {
        emit refused(tr("The items cannot be grouped."),
                     tr("Groups may be nested at most %L1 levels deep, and grouping these items "
                        "would nest them deeper. Ungroup some of them first.")
                             .arg(GraphicGroup::MaxDepth));
        return {};
    }
    const Transform frame = m_controller->controlTransform();
    // Kept until the rebuild discards it with the items it holds.
    auto *command = new GroupCommand(m_project, frame, items);
    m_undoStack->push(command);
    const GraphicGroupPtr group = command->group();
    if (group)
        m_controller->selectItems(fetchItemsFromNodes({group}));
    return group;
}

QList<GraphicNodePtr> GraphicsScene::ungroupSelectedItem()
{
    const QList<GraphicsItem *> items = m_controller->selectedItems();
    if (items.size() != 1 || items.first()->itemType() != GraphicsItem::GroupItemType || !m_project)
        return {};
    auto *groupItem = static_cast<GraphicsItemGroup *>(items.first());
    m_controller->removeItems();
    auto *command = new UngroupCommand(m_project, groupItem);
    m_undoStack->push(command);
    const QList<GraphicNodePtr> released = command->children();
    m_controller->selectItems(fetchItemsFromNodes(released));
    return released;
}

void GraphicsScene::changeStackOrder(bool toFront)
{
    const QList<GraphicNodePtr> nodes = fetchNodesFromItems(m_controller->selectedItems());
    if (nodes.isEmpty() || !m_project)
        return;
    m_controller->removeItems();
    // An undoable step of its own, so that the new order counts as a change of the project.
    m_undoStack->push(new StackOrderCommand(
            m_project, nodes, toFront ? StackOrderCommand::Front : StackOrderCommand::Back));
}

void GraphicsScene::moveToFront()
{
    changeStackOrder(true);
}

void GraphicsScene::moveToBehind()
{
    changeStackOrder(false);
}

void GraphicsScene::alignmentItems(AlignmentCommand::Align align)
{
    const QList<GraphicsItem *> items = m_controller->selectedItems();
    if (items.isEmpty())
        return;
    const QRectF reference = m_alignToCanvasAction->isChecked() ? m_grid->workArea()
                                                                : m_controller->sceneBoundingRect();
    m_undoStack->push(new AlignmentCommand(items, m_controller, align, reference));
}

void GraphicsScene::transformItems(ItemController::Transformation operation)
{
    if (m_controller->selectedItems().isEmpty())
        return;
    m_controller->addSelectedItemsTransformation(operation);
}

void GraphicsScene::instantiateGraphicsItem(const SymbolPtr &symbol, const QPointF &position)
{
    if (!symbol || !m_project)
        return;
    m_undoStack->push(new InstantiateCommand(m_project, symbol, position));
}

GraphicsScene::~GraphicsScene()
{
    if (m_project)
        disconnect(m_project, nullptr, this, nullptr);
    m_controller->removeItems();
    deleteCanvasItems();
    delete m_controller;
    delete m_grid;
    // QGraphicsScene's destructor deletes what is left after this class is gone.
    while (m_topmost)
        unlinkTopLevel(m_topmost);
}

void GraphicsScene::linkTopLevel(GraphicsItem *item)
{
    item->m_stackingScene = this;
    item->m_stackSerial = ++m_stackSerials;
    ++m_topLevelCount;
    // Placed right above `below` (at the bottom where there is none).
    const auto linkAbove = [this, item](GraphicsItem *below) {
        item->m_below = below;
        item->m_above = below ? below->m_above : m_bottommost;
        (item->m_above ? item->m_above->m_below : m_topmost) = item;
        (below ? below->m_above : m_bottommost) = item;
    };
    if (item->m_stackDepth > 0.0) {
        // Items placed above the rebuilt ones lie at the top of the list by their depth. The
        // latest placed, and a selection of them let go, find their place near the top.
        GraphicsItem *below = m_topmost;
        while (below && below->m_stackDepth > item->m_stackDepth)
            below = below->m_below;
        linkAbove(below);
        if (!m_lowestRaised || m_lowestRaised->m_stackDepth > item->m_stackDepth)
            m_lowestRaised = item;
        return;
    }
    if (item->m_stackDepth == 0.0) {
        if (item->m_stackSerial > m_rebuiltSerials)
            ++m_outOfOrder;
        // Above the other rebuilt ones, below those placed above them all.
        linkAbove(m_lowestRaised ? m_lowestRaised->m_below : m_topmost);
        return;
    }
    // Items placed below the rebuilt ones lie at the bottom of the list by their depth. The
    // latest placed, and a selection of them let go, find their place near the bottom.
    GraphicsItem *above = m_bottommost;
    while (above && above->m_stackDepth < item->m_stackDepth)
        above = above->m_above;
    linkAbove(above ? above->m_below : m_topmost);
}

void GraphicsScene::unlinkTopLevel(GraphicsItem *item)
{
    if (item->m_stackingScene != this)
        return;
    if (item->m_stackDepth == 0.0 && item->m_stackSerial > m_rebuiltSerials)
        --m_outOfOrder;
    // Every item above the lowest raised one is raised too.
    if (item == m_lowestRaised)
        m_lowestRaised = item->m_above;
    --m_topLevelCount;
    (item->m_above ? item->m_above->m_below : m_topmost) = item->m_below;
    (item->m_below ? item->m_below->m_above : m_bottommost) = item->m_above;
    item->m_stackingScene = nullptr;
    item->m_above = nullptr;
    item->m_below = nullptr;
}

QList<GraphicsItem *> GraphicsScene::topLevelGraphicsItems() const
{
    QList<GraphicsItem *> result;
    for (GraphicsItem *item = m_topmost; item; item = item->m_below)
        result.append(item);
    return result;
}

void GraphicsScene::sortTopmostFirst(QList<GraphicsItem *> &items)
{
    // Each item's place is read once: compared where they lie, the items of a large selection,
    // scattered through memory, would be fetched again at every comparison.
    // Qt stacks top-level items by their Z value (the depth of those placed below the rebuilt
    // ones), then by when they joined.
    struct Keyed
    {
        qreal depth;
        quint64 serial;
        GraphicsItem *item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(items.size()));
    for (GraphicsItem *item : std::as_const(items)) {
        if (item->m_stackingScene)
            keyed.push_back({item->m_stackDepth, item->m_stackSerial, item});
        else
            keyed.push_back({std::numeric_limits<qreal>::lowest(), 0, item});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        return a.depth != b.depth ? a.depth > b.depth : a.serial > b.serial;
    });
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i] = keyed[size_t(i)].item;
}

template<typename Visit>
void GraphicsScene::visitGraphicsItems(Visit visit) const
{
    // Group members (and the members of groups in groups) follow their group.
    QList<QGraphicsItem *> pending;
    for (GraphicsItem *item = m_topmost; item; item = item->m_below)
        pending.append(item);
    for (GraphicsItem *item : m_controller->selectedItems())
        pending.append(item);
    while (!pending.isEmpty()) {
        QGraphicsItem *next = pending.takeLast();
        GraphicsItem *canvas = canvasItem(next);
        if (!canvas)
            continue;
        visit(canvas);
        if (canvas->itemType() == GraphicsItem::GroupItemType)
            pending.append(canvas->childItems());
    }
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
    // The selected items go with the others, without being handed back to the top level first.
    m_controller->discardItems();
    clearClipboard();
    if (m_project)
        disconnect(m_project, &Project::projectChanged, this, &GraphicsScene::onProjectChanged);
    m_project = nullptr;
    deleteCanvasItems();
    m_highlighting = false;
}

void GraphicsScene::onProjectChanged(const ProjectEvent &event)
{
    if (event.kind != ProjectEvent::GraphicDataAdded
        && event.kind != ProjectEvent::GraphicDataRemoved)
        return;
    // Thrown on, the failure would leave the project half changed inside an undo command that
    // the stack never takes over.
    try {
        if (!m_project)
            return;
        const bool done = !event.wholeStep
                          && (event.kind == ProjectEvent::GraphicDataAdded
                                      ? placeAppended(event.nodes) || placeInFront(event.nodes)
                                      : takeOutTopLevel(event.nodes));
        if (!done)
            syncFromProject();
    } catch (const std::bad_alloc &) {
        m_controller->discardItems();
        deleteCanvasItems();
        emit outOfMemory();
    }
}

qsizetype GraphicsScene::letGoOfSelection(const QSet<const GraphicNode *> &going)
{
    const QList<GraphicsItem *> selected = m_controller->selectedItems();
    if (selected.isEmpty())
        return 0;
    const bool allGo
            = std::all_of(selected.cbegin(), selected.cend(), [&going](GraphicsItem *item) {
                  return going.contains(item->graphicNode());
              });
    if (!allGo) {
        m_controller->removeItems();
        return 0;
    }
    m_controller->discardItems();
    return selected.size();
}

bool GraphicsScene::placeAppended(const QList<GraphicNodePtr> &nodes)
{
    // Appended to the root group, the placements stack below all others in the order they
    // come: each one's item goes below the lowest so far.
    const QList<GraphicNodePtr> children = m_project->rootGroup()->children();
    const qsizetype first = children.size() - nodes.size();
    if (nodes.isEmpty() || first < 0)
        return false;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (!nodes.at(i) || children.at(first + i) != nodes.at(i))
            return false;
    }
    letGoOfSelection({});
    // The placements before them are rebuilt where the items no longer stack as the document
    // reads, or do not number them (the canvas missed a change). The new ones are placed below
    // either way, so that the paste after this one need not rebuild.
    if (m_outOfOrder > 0 || m_topLevelCount != first)
        rebuildFirst(first);
    // Items that joined since the last pass of the event loop would be searched for in Qt's
    // waiting lists by the next removal.
    scenesettle::settle(this);
    QRectF extent;
    QList<GraphicsItem *> placed;
    for (const GraphicNodePtr &node : nodes) {
        if (GraphicsItem *item = addAtDepth(node.data(), m_lowestDepth - 1.0, extent)) {
            placed.append(item);
            m_lowestDepth -= 1.0;
        }
    }
    reachOut(extent);
    m_placedNodes = nodes;
    m_placedItems = placed;
    return true;
}

bool GraphicsScene::placeInFront(const QList<GraphicNodePtr> &nodes)
{
    // Put in front of the root group (an import, an item placed again), the placements stack
    // above all others, the first topmost.
    const QList<GraphicNodePtr> children = m_project->rootGroup()->children();
    if (nodes.isEmpty() || nodes.size() > children.size())
        return false;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (!nodes.at(i) || children.at(i) != nodes.at(i))
            return false;
    }
    letGoOfSelection({});
    // Above items that do not stack as the document reads, the new ones would not either.
    if (m_outOfOrder > 0 || m_topLevelCount != children.size() - nodes.size())
        return false;
    scenesettle::settle(this);
    QRectF extent;
    QList<GraphicsItem *> placed;
    for (auto it = nodes.crbegin(); it != nodes.crend(); ++it) {
        if (GraphicsItem *item = addAtDepth(it->data(), m_highestDepth + 1.0, extent)) {
            placed.prepend(item);
            m_highestDepth += 1.0;
        }
    }
    reachOut(extent);
    m_placedNodes = nodes;
    m_placedItems = placed;
    return true;
}

GraphicsItem *GraphicsScene::addAtDepth(GraphicNode *node, double depth, QRectF &extent)
{
    if (m_buildProbe)
        m_buildProbe();
    GraphicsItem *item = GraphicsItem::createFromNode(node);
    if (!item)
        return nullptr;
    item->m_stackDepth = depth;
    item->setZValue(depth);
    addItem(item);
    extent |= item->sceneBoundingRect();
    return item;
}

void GraphicsScene::reachOut(const QRectF &extent)
{
    // A new rectangle makes the index file every item again: only when the items reach out.
    if (!extent.isNull() && !m_announcedSceneRect.contains(extent))
        setSceneRect(m_announcedSceneRect.united(extent));
}

bool GraphicsScene::takeOutTopLevel(const QList<GraphicNodePtr> &nodes)
{
    QSet<const GraphicNode *> going;
    going.reserve(nodes.size());
    for (const GraphicNodePtr &node : nodes) {
        if (node)
            going.insert(node.data());
    }
    if (going.isEmpty())
        return false;
    const qsizetype discarded = letGoOfSelection(going);
    if (m_outOfOrder > 0)
        return false;
    // Deleted where they were selected; the others are top-level items. Those placed below the
    // rebuilt ones lie at the bottom of the list, the latest lowest, where an undone paste
    // finds its own; those placed above them at the top, where an undone import finds its
    // own. The list is searched from both ends at once.
    qsizetype missing = going.size() - discarded;
    QList<GraphicsItem *> found;
    GraphicsItem *low = m_bottommost;
    GraphicsItem *high = m_topmost;
    while (low && missing > 0) {
        if (going.contains(low->graphicNode())) {
            found.append(low);
            --missing;
        }
        if (low == high)
            break;
        low = low->m_above;
        if (missing > 0 && going.contains(high->graphicNode())) {
            found.append(high);
            --missing;
        }
        if (low == high)
            break;
        high = high->m_below;
    }
    if (missing != 0)
        return false;
    m_placedNodes.clear();
    m_placedItems.clear();
    scenesettle::settle(this);
    for (GraphicsItem *item : std::as_const(found))
        delete item;
    return m_topLevelCount == m_project->rootGroup()->childCount();
}

void GraphicsScene::syncFromProject()
{
    if (m_project)
        rebuildFirst(m_project->rootGroup()->childCount());
}

void GraphicsScene::rebuildFirst(qsizetype count)
{
    m_controller->discardItems();
    deleteCanvasItems();
    m_lowestDepth = 0;
    m_highestDepth = 0;
    m_highlighting = false;
    // Later additions stack above earlier ones, so the first child, added last, is on top.
    const QList<GraphicNodePtr> children = m_project->rootGroup()->children().first(count);
    QRectF extent = m_grid->sceneBoundingRect();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (m_buildProbe)
            m_buildProbe();
        if (GraphicsItem *item = GraphicsItem::createFromNode(it->data())) {
            addItem(item);
            extent |= item->sceneBoundingRect();
        }
    }
    // A scene without a rectangle of its own works out the bounds of all its items again after
    // every change of any item, which makes each edit cost as much as the whole drawing. The
    // views keep rectangles of their own; the scene's serves only its index, which files items
    // beyond it in its outermost cells.
    setSceneRect(extent);
    m_rebuiltSerials = m_stackSerials;
    m_outOfOrder = 0;
}

void GraphicsScene::deleteCanvasItems()
{
    m_placedNodes.clear();
    m_placedItems.clear();
    // Two rebuilds within one command (undo of a group) would otherwise search the scene's
    // waiting lists once per item.
    scenesettle::settle(this);
    // A group item takes its members with it. Deleted without being removed first: an item
    // leaving the scene from its destructor is dropped from the index in one pass over it
    // with all the others, where a removal takes it out of each cell of the index in turn.
    // Topmost first: the scene's own list of top-level items is then shortened at its end.
    while (m_topmost)
        delete m_topmost;
}

namespace {

// Whether QGraphicsScene, painting the item, would do no more than set the painter's transform
// and opacity, save the painter's state, call paint() and restore the state: a path item alone
// at the top level, drawn straight. A path item sets each of the painter's settings it draws
// with (the pen, the brush, antialiasing) before it draws, so that items of that kind painted
// one after another need the state saved only around them all.
bool paintedStraight(const QGraphicsItem *item)
{
    constexpr QGraphicsItem::GraphicsItemFlags Special
            = QGraphicsItem::ItemClipsToShape | QGraphicsItem::ItemClipsChildrenToShape
              | QGraphicsItem::ItemIgnoresTransformations | QGraphicsItem::ItemHasNoContents
              | QGraphicsItem::ItemContainsChildrenInShape;
    const GraphicsItem *canvas = canvasItem(const_cast<QGraphicsItem *>(item));
    return canvas && canvas->itemType() == GraphicsItem::PathItemType && !(item->flags() & Special)
           && item->childItems().isEmpty() && !item->graphicsEffect()
           && item->cacheMode() == QGraphicsItem::NoCache && item->isVisible();
}

} // namespace

void GraphicsScene::paintItems(QPainter *painter, const QRectF &exposed)
{
    const QList<QGraphicsItem *> reached = items(exposed, Qt::IntersectsItemBoundingRect,
                                                 Qt::AscendingOrder, painter->worldTransform());
    // drawItems() paints whole top-level subtrees, and a subtree lies together in the stacking.
    QList<QGraphicsItem *> topLevel;
    topLevel.reserve(reached.size());
    for (QGraphicsItem *item : reached) {
        QGraphicsItem *top = item->topLevelItem();
        if (topLevel.isEmpty() || topLevel.constLast() != top)
            topLevel.append(top);
    }
    // Items that joined the scene are made ready by drawItems() before it paints anything.
    drawItems(painter, 0, nullptr, nullptr, nullptr);
    // Without a widget, drawItems() keeps no record of where it painted; it reads no options,
    // but takes an array of them for each item, so it is called a slice at a time. Its work per
    // item (the item's state and style options, the painter's state saved and restored) is
    // most of the paint of a small item; the items it does nothing special for are painted
    // here as it would paint them.
    constexpr qsizetype Slice = 256;
    std::vector<QStyleOptionGraphicsItem> options(size_t(std::min(Slice, topLevel.size())));
    const QTransform view = painter->worldTransform();
    // Like drawItems(), an item is left out whose box on the device, widened by a pixel, covers
    // no pixel at all.
    constexpr int Margin = 1;
    qsizetype at = 0;
    while (at < topLevel.size()) {
        qsizetype end = at;
        while (end < topLevel.size() && !paintedStraight(topLevel.at(end)))
            ++end;
        for (qsizetype from = at; from < end; from += Slice) {
            const int count = int(std::min(Slice, end - from));
            drawItems(painter, count, topLevel.data() + from, options.data(), nullptr);
        }
        at = end;
        while (end < topLevel.size() && paintedStraight(topLevel.at(end)))
            ++end;
        if (end == at)
            continue;
        const QStyleOptionGraphicsItem option;
        painter->save();
        for (; at < end; ++at) {
            QGraphicsItem *item = topLevel.at(at);
            const qreal opacity = item->opacity();
            if (opacity < 0.001)
                continue;
            const QTransform placed = item->sceneTransform() * view;
            const QRect box = placed.mapRect(item->boundingRect())
                                      .toAlignedRect()
                                      .adjusted(-Margin, -Margin, Margin, Margin);
            if (box.normalized().isEmpty())
                continue;
            painter->setWorldTransform(placed);
            painter->setOpacity(opacity);
            item->paint(painter, &option, nullptr);
        }
        painter->restore();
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
    visitGraphicsItems([&shown](GraphicsItem *item) { shown.insert(item->graphicNode(), item); });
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
    for (GraphicsItem *item = m_topmost; item; item = item->m_below) {
        if (item->isVisible())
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
    selectItemsBySymbols({symbol});
}

void GraphicsScene::selectItemsBySymbols(const QSet<const Symbol *> &symbols)
{
    QList<GraphicNodePtr> primaries;
    QSet<const GraphicNode *> seen;
    for (GraphicsItem *item : graphicsItems()) {
        if (!item->symbol() || !symbols.contains(item->symbol()) || !item->graphicNode())
            continue;
        const GraphicNodePtr primary = item->graphicNode()->getPrimaryNode();
        if (primary && !seen.contains(primary.data())) {
            seen.insert(primary.data());
            primaries.append(primary);
        }
    }
    m_controller->selectItems(fetchItemsFromNodes(primaries));
}

QSet<const Symbol *> GraphicsScene::selectedSymbols() const
{
    QSet<const Symbol *> result;
    for (GraphicsItem *item : m_controller->selectedItems()) {
        if (item->itemType() == GraphicsItem::GroupItemType) {
            for (GraphicsItem *member :
                 static_cast<GraphicsItemGroup *>(item)->getChildItemList(true)) {
                if (member->symbol())
                    result.insert(member->symbol());
            }
        } else if (item->symbol()) {
            result.insert(item->symbol());
        }
    }
    return result;
}

void GraphicsScene::highlightItemsBySymbols(const QList<SymbolPtr> &symbols)
{
    QSet<const Symbol *> chosen;
    for (const SymbolPtr &symbol : symbols)
        chosen.insert(symbol.data());
    m_highlighting = true;
    for (GraphicsItem *item : graphicsItems()) {
        const bool highlighted = item->symbol() && chosen.contains(item->symbol());
        item->setDrawMode(highlighted ? GraphicsItem::HighLight : GraphicsItem::LowLight);
    }
}

void GraphicsScene::clearHighlightItems()
{
    // Asked for at every change of the item list, which a paste makes too: a walk over every
    // item, sorted, only when some may show otherwise.
    if (!m_highlighting)
        return;
    m_highlighting = false;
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
            if (m_controller->takesPressOn(hit)) {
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
        if (!item || (item->parentItem() && !m_controller->carries(item)))
            continue;
        const QString label = item->itemType() == GraphicsItem::GroupItemType
                                      ? tr("Group item")
                                      : (item->symbol() ? item->symbol()->name() : QString());
        // The items may be rebuilt before the user chooses; a vanished one selects nothing.
        // Items are not objects a guard could follow: the chosen one is looked for among those
        // showing its placement, and only compared with, never reached through, the pointer.
        const QWeakPointer<GraphicNode> node
                = item->graphicNode() ? item->graphicNode()->sharedFromThis() : GraphicNodePtr();
        connect(m_selectMenu->addAction(label), &QAction::triggered, this, [this, item, node] {
            const GraphicNodePtr shown = node.toStrongRef();
            if (!shown)
                return;
            const QList<GraphicsItem *> found = fetchItemsFromNodes({shown});
            if (found.contains(item))
                m_controller->selectItems({item});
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
    if (touched.isEmpty())
        return;
    // Qt lists its selected items in hash order, which changes from run to run. In their
    // stacking, edits that keep the selection's order, such as sending it to the back, keep
    // the items' order among themselves, and a large selection is walked through memory in
    // the order it was built.
    sortTopmostFirst(touched);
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
