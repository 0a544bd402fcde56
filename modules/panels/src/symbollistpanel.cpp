#include "symbollistpanel.h"

#include "addmenupanel.h"
#include "parametersettingpanel.h"
#include "popuppressrelay_p.h"
#include "symbolcell.h"
#include "symbollistmodel.h"

#include "ui_thumbnailpanel.h"

#include <canvas/canvasitemcontroller.h>
#include <canvas/canvasscene.h>
#include <canvas/deletecommand.h>
#include <canvas/orderchangecommand.h>
#include <canvas/parametercommand.h>
#include <document/imagedata.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <setting/usersetting.h>
#include <widgets/tooltipcheckbox.h>
#include <widgets/tooltippushbutton.h>

#include <QAction>
#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QLayout>
#include <QListView>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

#include <algorithm>
#include <new>

namespace {

// How long a click on a cell is ignored after the parameter popup closed: the click that
// closes a popup by landing on a cell must not open it again.
constexpr int ClickPauseMs = 200;

// Whether the artwork is processed in the way a process-type entry of the menu names.
bool matchesProcessType(const ImageData *art, int type)
{
    if (!art)
        return false;
    const auto *text
            = art->type() == ImageData::Text ? static_cast<const TextImageData *>(art) : nullptr;
    const int textType = text ? int(text->processType()) : -1;
    switch (type) {
    case 1:
        return art->type() == ImageData::VectorFill || textType == int(ProcessType::Fill)
               || textType == int(ProcessType::FillAndStroke);
    case 2:
        return art->type() == ImageData::VectorStroke || textType == int(ProcessType::Stroke)
               || textType == int(ProcessType::FillAndStroke);
    case 0:
        return art->type() == ImageData::Raster;
    default:
        return false;
    }
}

} // namespace

SymbolListPanel::SymbolListPanel(QUndoStack *undoStack, GraphicsScene *scene, QWidget *container)
    : QFrame(container)
    , ui(std::make_unique<Ui_ThumbnailPanel>())
    , m_undoStack(undoStack)
    , m_scene(scene)
    , m_container(container)
{
    ui->setupUi(this);
    m_listView = ui->listView;
    if (container) {
        if (QLayout *layout = container->layout())
            layout->addWidget(this);
    }

    m_model = new SymbolListModel(this);
    m_listView->setModel(m_model);
    watchSelection();
    connect(m_model, &QAbstractItemModel::rowsMoved, this, &SymbolListPanel::onListOrderChanged);

    m_listView->setDragDropMode(QAbstractItemView::InternalMove);
    m_listView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Ctrl+click and Shift+click choose several rows, as on the canvas.
    m_listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listView->setDragEnabled(true);
    m_listView->setAcceptDrops(true);
    m_listView->setDropIndicatorShown(false);

    m_delegate = new FixedSizeDelegate(m_listView, ThumbnailCell::CellSize);
    m_listView->setItemDelegate(m_delegate);
    m_listView->viewport()->installEventFilter(this);
    connect(m_listView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &SymbolListPanel::createCellsOrSaySo);
    // A cell never gets narrower than its form: a scroll bar that took its width from the
    // viewport would cover the end of every cell's values. While the bar shows, the list and the
    // side pane are that much wider instead.
    m_listMinimumWidth = m_listView->minimumWidth();
    m_containerMinimumWidth = container ? container->minimumWidth() : 0;
    connect(m_listView->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &SymbolListPanel::fitScrollBar);

    m_dropIndicator = new QFrame(m_listView->viewport());
    m_dropIndicator->setObjectName(QStringLiteral("dropIndicator"));
    m_dropIndicator->setFrameShape(QFrame::NoFrame);
    m_dropIndicator->setFixedHeight(3);
    m_dropIndicator->setStyleSheet(QStringLiteral("background-color: #859bb9"));
    m_dropIndicator->hide();

    m_contextMenu.addSeparator();
    m_enableAction = m_contextMenu.addAction(tr("Enable"));
    m_enableAction->setCheckable(true);
    m_contextMenu.addSeparator();
    m_deleteAction = m_contextMenu.addAction(tr("Delete this item"));
    m_selectAction = m_contextMenu.addAction(tr("Select this objects"));
    m_textEditAction = m_contextMenu.addAction(tr("Text Edit"));
    m_imageEditAction = m_contextMenu.addAction(tr("Image Edit"));
    m_contextMenu.addSeparator();
    m_processTypeMenu = m_contextMenu.addMenu(tr("Multi-Select By Process Type"));
    m_vectorFillAction = m_processTypeMenu->addAction(tr("Vector Fill"));
    m_vectorStrokeAction = m_processTypeMenu->addAction(tr("Vector Stroke"));
    m_rasterAction = m_processTypeMenu->addAction(tr("Raster"));
    m_disableMultiSelectAction = m_contextMenu.addAction(tr("Disable Multi-Select Mode"));

    connect(m_enableAction, &QAction::triggered, this, &SymbolListPanel::onEnableMenuPushed);
    connect(m_deleteAction, &QAction::triggered, this, &SymbolListPanel::onDeleteMenuPushed);
    connect(m_selectAction, &QAction::triggered, this, &SymbolListPanel::onSelectMenuPushed);
    connect(m_textEditAction, &QAction::triggered, this, &SymbolListPanel::onTextEditMenuPushed);
    connect(m_imageEditAction, &QAction::triggered, this, &SymbolListPanel::onImageEditMenuPushed);
    connect(&m_contextMenu, &QMenu::aboutToHide, this, &SymbolListPanel::clearCellsHighLight);
    connect(m_disableMultiSelectAction, &QAction::triggered, this,
            [this] { setMultiSelectionMode(false); });
    connect(m_vectorFillAction, &QAction::triggered, this,
            [this] { selectSymbolsByProcessType(1); });
    connect(m_vectorStrokeAction, &QAction::triggered, this,
            [this] { selectSymbolsByProcessType(2); });
    connect(m_rasterAction, &QAction::triggered, this, [this] { selectSymbolsByProcessType(0); });
    connect(ui->detailedModeButton, &QPushButton::clicked, this,
            [this] { setDisplayMode(Detailed); });
    connect(ui->defaultModeButton, &QPushButton::clicked, this,
            [this] { setDisplayMode(Default); });

    m_settingPanel = new ParameterSettingPanel(m_undoStack, this);
    m_settingPanel->setWindowFlags(Qt::Popup);
    m_settingPanel->hide();
    // The click on the list that closes the popup also counts there: a Ctrl+click adds its row.
    new PopupPressRelay(m_settingPanel);
    connect(m_settingPanel, &ParameterSettingPanel::panelHidden, this,
            &SymbolListPanel::onSettingPanelHidden);

    connect(m_listView, &QWidget::customContextMenuRequested, this,
            &SymbolListPanel::onContextMenuRequested);
    connect(m_listView, &QAbstractItemView::clicked, this, &SymbolListPanel::itemClicked);

    m_addMenuPanel = new AddMenuPanel(this);
    m_addMenuPanel->setWindowFlags(Qt::Popup);
    m_addMenuPanel->hide();
    connect(ui->addButton, &QToolButton::clicked, this, &SymbolListPanel::showAddMenuPanel);
    connect(m_addMenuPanel, &AddMenuPanel::addFromLocalFileButtonPushed, this,
            &SymbolListPanel::hideAddMenuPanel);
    connect(m_addMenuPanel, &AddMenuPanel::addFromCatalogButtonPushed, this,
            &SymbolListPanel::hideAddMenuPanel);
    connect(m_addMenuPanel, &AddMenuPanel::addFromTextDataButtonPushed, this,
            &SymbolListPanel::hideAddMenuPanel);
    connect(m_addMenuPanel, &AddMenuPanel::addFromScanButtonPushed, this,
            &SymbolListPanel::hideAddMenuPanel);

    connect(ui->multiSelectCheck, &QCheckBox::clicked, this,
            &SymbolListPanel::setMultiSelectionMode);
    m_contextRow = -1;
    m_clickEnabled = true;

    if (m_scene && m_scene->itemController())
        connect(m_scene->itemController(), &ItemController::targetItemsChanged, this,
                &SymbolListPanel::followCanvasSelection);
}

SymbolListPanel::~SymbolListPanel()
{
    // The view outlives this part of the panel while its widgets are torn down.
    disconnect(m_listView->verticalScrollBar(), nullptr, this, nullptr);
    m_listView->viewport()->removeEventFilter(this);
    // The popup's targets belong to the project, which may go first.
    m_settingPanel->removeTargetParameter();
}

QToolButton *SymbolListPanel::addButton() const
{
    return ui->addButton;
}

ToolTipCheckBox *SymbolListPanel::multiSelectCheck() const
{
    return ui->multiSelectCheck;
}

ToolTipPushButton *SymbolListPanel::defaultModeButton() const
{
    return ui->defaultModeButton;
}

ToolTipPushButton *SymbolListPanel::detailedModeButton() const
{
    return ui->detailedModeButton;
}

void SymbolListPanel::setProject(Project *project)
{
    if (m_project)
        disconnect(m_project, &Project::projectChanged, this, &SymbolListPanel::onProjectChanged);
    m_project = project;
    if (m_project)
        connect(m_project, &Project::projectChanged, this, &SymbolListPanel::onProjectChanged);
    rebuild();
}

void SymbolListPanel::removeProject()
{
    if (m_project)
        disconnect(m_project, &Project::projectChanged, this, &SymbolListPanel::onProjectChanged);
    m_project = nullptr;
    // The cells show items of the project that goes; the rows go with them.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (existingCellAt(row))
            m_listView->setIndexWidget(m_model->index(row), nullptr);
    }
    m_model->setSymbols({});
    m_cells.clear();
    m_listView->reset();
    m_listView->setCurrentIndex(m_model->index(0));
    m_chosenShownValid = false;
    m_settingPanel->removeTargetParameter();
}

void SymbolListPanel::onProjectChanged(const ProjectEvent &event)
{
    // The popup must not go on showing, and offering to change, an item the user just deleted.
    if (event.kind == ProjectEvent::SymbolsRemoved && m_settingPanel->isVisible()) {
        for (const SymbolPtr &symbol : event.symbols) {
            if (symbol && symbol->laserParameter()
                && m_settingPanel->targets().contains(symbol->laserParameter())) {
                m_settingPanel->hide();
                break;
            }
        }
    }
    // Thrown on, the failure would leave the project half changed inside an undo command that
    // the stack never takes over.
    try {
        if (!followChange(event))
            rebuild();
    } catch (const std::bad_alloc &) {
        emit outOfMemory();
    }
}

bool SymbolListPanel::followChange(const ProjectEvent &event)
{
    if (!m_project || event.kind == ProjectEvent::SymbolOrderChanged || event.wholeStep)
        return false;
    // The rows come out of the model's list and the project's in one walk, each a run of
    // rows that one side has and the other not; at most a few runs, or a rebuild costs less
    // than the view's layout after each.
    constexpr int MostRuns = 8;
    struct Run
    {
        int row;
        QList<Symbol *> symbols;
    };
    const bool adding = event.kind == ProjectEvent::SymbolsAdded;
    const bool removing = event.kind == ProjectEvent::SymbolsRemoved;
    // A change of placements alone, or an addition of no items (a paste of placements),
    // leaves the items, and so the rows, as they are.
    const bool itemsChanged = (adding || removing) && !event.symbols.isEmpty();
    const QList<SymbolPtr> items = itemsChanged ? m_project->symbols() : QList<SymbolPtr>();
    const QList<Symbol *> rows = itemsChanged ? m_model->symbols() : QList<Symbol *>();
    QList<Run> runs;
    qsizetype item = 0;
    qsizetype row = 0;
    while (item < items.size() || row < rows.size()) {
        if (item < items.size() && row < rows.size() && items.at(item).data() == rows.at(row)) {
            ++item;
            ++row;
            continue;
        }
        // Added rows stand where the project's new items stand; removed ones where they were.
        Symbol *extra = nullptr;
        if (adding && item < items.size())
            extra = items.at(item++).data();
        else if (removing && row < rows.size())
            extra = rows.at(row++);
        else
            return false;
        const int at = int(adding ? item - 1 : row - 1);
        if (runs.isEmpty() || runs.last().row + runs.last().symbols.size() != at) {
            if (runs.size() == MostRuns)
                return false;
            runs.append(Run{at, {}});
        }
        runs.last().symbols.append(extra);
    }

    // What a rebuild does besides making the rows: out of multi-select mode, no current row.
    if (m_multiSelectMode) {
        setMultiSelectionMode(false);
    } else {
        m_contextRow = -1;
        updateHighlightGraphicsItems();
    }
    if (QItemSelectionModel *selection = m_listView->selectionModel()) {
        // The canvas's selection is shown again below, once the rows are those of the project.
        const QScopedValueRollback quiet(m_followingCanvas, true);
        selection->clear();
        m_chosenShownValid = false;
    }
    if (!runs.isEmpty()) {
        if (adding) {
            for (const Run &run : std::as_const(runs))
                m_model->insertSymbols(run.row, run.symbols);
        } else {
            // From the end, so that the rows before a run stay where the walk found them.
            for (auto run = runs.crbegin(); run != runs.crend(); ++run)
                m_model->removeSymbols(run->row, int(run->symbols.size()));
        }
        const int scroll = m_listView->verticalScrollBar()->value();
        m_listView->doItemsLayout();
        m_listView->verticalScrollBar()->setValue(scroll);
    }
    // As a rebuild would, only the rows near the viewport keep or get their cells.
    const auto [first, last] = rowsNearViewport();
    QList<MadeCell> kept;
    for (const MadeCell &made : std::as_const(m_cells)) {
        if (!made.cell || !made.row.isValid())
            continue;
        if (made.row.row() >= first && made.row.row() <= last)
            kept.append(made);
        else if (m_listView->indexWidget(made.row) == made.cell)
            m_listView->setIndexWidget(made.row, nullptr);
    }
    m_cells = kept;
    createCellsNearViewport();
    followCanvasSelection();
    return true;
}

void SymbolListPanel::rebuild()
{
    setMultiSelectionMode(false);
    const int scroll = m_listView->verticalScrollBar()->value();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row);
        if (m_listView->indexWidget(index))
            m_listView->setIndexWidget(index, nullptr);
    }

    // The old model may be the one emitting rowsMoved right now: the order command is pushed
    // from that signal, and its project event lands here.
    disconnect(m_model, &QAbstractItemModel::rowsMoved, this, &SymbolListPanel::onListOrderChanged);
    m_model->deleteLater();
    m_cells.clear();
    m_model = new SymbolListModel(this);
    // The rows go in before the view sees the model: a visible view lays out every row and cell
    // again at each inserted row, which makes a row-by-row fill quadratic.
    if (m_project) {
        QList<Symbol *> symbols;
        for (const SymbolPtr &symbol : m_project->symbols())
            symbols.append(symbol.data());
        m_model->setSymbols(symbols);
    }
    m_listView->setModel(m_model);
    watchSelection();
    connect(m_model, &QAbstractItemModel::rowsMoved, this, &SymbolListPanel::onListOrderChanged);
    m_listView->setGridSize(cellSize());
    m_delegate->setSize(cellSize());
    // The scroll range follows the rows only once the view has laid them out.
    m_listView->doItemsLayout();
    m_listView->verticalScrollBar()->setValue(scroll);
    createCellsNearViewport();
    followCanvasSelection();
}

void SymbolListPanel::watchSelection()
{
    m_chosenShownValid = false;
    // The view makes a selection model of its own for every model it is given.
    if (QItemSelectionModel *selection = m_listView->selectionModel())
        connect(selection, &QItemSelectionModel::selectionChanged, this,
                &SymbolListPanel::onListSelectionChanged);
}

void SymbolListPanel::onListSelectionChanged(const QItemSelection &selected,
                                             const QItemSelection &deselected)
{
    for (const auto &[ranges, chosen] :
         {std::pair{&deselected, false}, std::pair{&selected, true}}) {
        for (const QItemSelectionRange &range : *ranges) {
            for (int row = range.top(); row <= range.bottom(); ++row) {
                if (SymbolCell *cell = existingCellAt(row))
                    cell->setChosen(chosen);
            }
        }
    }
    followChosenRowsInPopup();
    if (m_followingCanvas || !m_scene)
        return;
    // Rows the user chose: the canvas chooses their items, and the list then shows what the
    // canvas chose, which holds whole groups.
    const QSet<const Symbol *> symbols = symbolsOfChosenRows();
    m_chosenShownValid = false;
    {
        const QScopedValueRollback choosing(m_choosingOnCanvas, true);
        if (symbols.isEmpty())
            m_scene->selectClear();
        else
            m_scene->selectItemsBySymbols(symbols);
    }
    followCanvasSelection();
}

QSet<const Symbol *> SymbolListPanel::symbolsOfChosenRows() const
{
    QSet<const Symbol *> symbols;
    if (const QItemSelectionModel *selection = m_listView->selectionModel()) {
        for (const QItemSelectionRange &range : selection->selection()) {
            for (int row = range.top(); row <= range.bottom(); ++row) {
                if (const Symbol *symbol = m_model->symbolAt(row))
                    symbols.insert(symbol);
            }
        }
    }
    return symbols;
}

void SymbolListPanel::followCanvasSelection()
{
    if (m_choosingOnCanvas || !m_scene || !m_listView->selectionModel())
        return;
    const QSet<const Symbol *> chosen = m_scene->selectedSymbols();
    // Moves and remeasures of the selection come here too; they change no row.
    if (m_chosenShownValid && chosen == m_chosenShown)
        return;
    // Rows the user chose just now stay as the view holds them, so that a Shift+click still
    // stretches from where the last plain click began.
    if (symbolsOfChosenRows() == chosen) {
        m_chosenShown = chosen;
        m_chosenShownValid = true;
        return;
    }
    QItemSelection rows;
    const int count = m_model->rowCount();
    for (int row = 0; row < count; ++row) {
        if (!chosen.contains(m_model->symbolAt(row)))
            continue;
        int last = row;
        while (last + 1 < count && chosen.contains(m_model->symbolAt(last + 1)))
            ++last;
        rows.append(QItemSelectionRange(m_model->index(row), m_model->index(last)));
        row = last;
    }
    const QScopedValueRollback quiet(m_followingCanvas, true);
    m_listView->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    m_chosenShown = chosen;
    m_chosenShownValid = true;
}

void SymbolListPanel::addSymbol(Symbol *symbol)
{
    updateThumbnail(m_model->addSymbol(symbol, false));
}

void SymbolListPanel::updateThumbnail(const QModelIndex &index)
{
    if (index.isValid())
        updateThumbnail(index, m_listView->visualRect(index));
}

void SymbolListPanel::updateThumbnail(const QModelIndex &index, const QRect &place)
{
    if (!index.isValid())
        return;
    if (m_cellProbe)
        m_cellProbe();
    Symbol *symbol = m_model->symbolAt(index.row());
    SymbolCell *cell = nullptr;
    QSize size;
    if (m_displayMode == Detailed) {
        cell = new ShrinkCell(symbol);
        size = ShrinkCell::CellSize;
    } else {
        cell = new ThumbnailCell(symbol);
        size = ThumbnailCell::CellSize;
    }
    // Replacing an index widget deletes the old one later.
    m_listView->setIndexWidget(index, cell);
    m_cells.append({QPersistentModelIndex(index), cell});
    if (place.isValid())
        cell->setGeometry(place);
    m_listView->setGridSize(size);
    m_delegate->setSize(size);
    cell->setMultiSelectMode(m_multiSelectMode);
    cell->setSelected(m_model->data(index, SymbolListModel::SelectedRole).toBool());
    if (const QItemSelectionModel *selection = m_listView->selectionModel())
        cell->setChosen(selection->isSelected(index));

    const QPersistentModelIndex row(index);
    connect(m_model, &QAbstractItemModel::dataChanged, cell,
            [cell, row](const QModelIndex &topLeft, const QModelIndex &bottomRight,
                        const QList<int> &roles) {
                if (!row.isValid() || row.row() < topLeft.row() || row.row() > bottomRight.row()
                    || !roles.contains(SymbolListModel::SelectedRole))
                    return;
                cell->setSelected(row.data(SymbolListModel::SelectedRole).toBool());
            });
    connect(cell->selectedCheckbox(), &QCheckBox::clicked, this, [this, row](bool checked) {
        if (row.isValid())
            m_model->setData(row, checked, SymbolListModel::SelectedRole);
        updateHighlightGraphicsItems();
    });
}

void SymbolListPanel::updateAllThumbnails()
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (existingCellAt(row))
            m_listView->setIndexWidget(m_model->index(row), nullptr);
    }
    m_cells.clear();
    m_listView->setGridSize(cellSize());
    m_delegate->setSize(cellSize());
    m_listView->doItemsLayout();
    createCellsOrSaySo();
}

void SymbolListPanel::fitScrollBar()
{
    const QScrollBar *bar = m_listView->verticalScrollBar();
    const int extra = bar->maximum() > bar->minimum() ? bar->sizeHint().width() : 0;
    m_listView->setMinimumWidth(m_listMinimumWidth + extra);
    setMinimumWidth(m_listMinimumWidth + extra);
    if (m_container)
        m_container->setMinimumWidth(std::max(m_containerMinimumWidth, m_listMinimumWidth + extra));
}

QSize SymbolListPanel::cellSize() const
{
    return m_displayMode == Detailed ? ShrinkCell::CellSize : ThumbnailCell::CellSize;
}

std::pair<int, int> SymbolListPanel::rowsNearViewport() const
{
    const int rows = m_model->rowCount();
    const int height = std::max(cellSize().height(), 1);
    if (rows == 0)
        return {0, -1};
    // Rows are laid out one below the other at the cell's height.
    const int top = m_listView->verticalScrollBar()->value();
    const int visible = m_listView->viewport()->height();
    return {std::clamp((top - visible / 2) / height, 0, rows - 1),
            std::clamp((top + visible + visible / 2) / height, 0, rows - 1)};
}

void SymbolListPanel::createCellsNearViewport()
{
    const auto [first, last] = rowsNearViewport();
    if (last < first)
        return;
    // The places are read before any cell is made: each cell given to the view asks it for a
    // layout, which reading a place would then run, once per cell.
    QList<QRect> places;
    places.reserve(last - first + 1);
    for (int row = first; row <= last; ++row)
        places << m_listView->visualRect(m_model->index(row));
    for (int row = first; row <= last; ++row) {
        if (!existingCellAt(row))
            updateThumbnail(m_model->index(row), places.at(row - first));
    }
}

void SymbolListPanel::createCellsOrSaySo()
{
    try {
        createCellsNearViewport();
    } catch (const std::bad_alloc &) {
        emit outOfMemory();
    }
}

SymbolCell *SymbolListPanel::existingCellAt(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    return qobject_cast<SymbolCell *>(m_listView->indexWidget(m_model->index(row)));
}

SymbolCell *SymbolListPanel::cellAt(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    if (SymbolCell *cell = existingCellAt(row))
        return cell;
    // Making a cell changes only the view, not what the panel shows of the project.
    const_cast<SymbolListPanel *>(this)->updateThumbnail(m_model->index(row));
    return existingCellAt(row);
}

Symbol *SymbolListPanel::symbolAt(int row) const
{
    return m_model->symbolAt(row);
}

Symbol *SymbolListPanel::contextSymbol() const
{
    return symbolAt(m_contextRow);
}

void SymbolListPanel::setDisplayMode(DisplayMode mode)
{
    if (mode == m_displayMode)
        return;
    m_displayMode = mode;
    if (UserSetting::instance) {
        UserSetting::instance->setSymbolListDisplayMode(int(mode));
        UserSetting::instance->save();
    }
    if (auto *splitter
        = qobject_cast<QSplitter *>(m_container ? m_container->parentWidget() : nullptr)) {
        // The handle takes its share of the width; without it the splitter scales both panes
        // and the side pane misses its width by a pixel or two.
        const int width = splitter->width() - splitter->handleWidth();
        const int pane = mode == Detailed ? DetailedPaneWidth : DefaultPaneWidth;
        splitter->setSizes({width - pane, pane});
    }
    updateAllThumbnails();
}

bool SymbolListPanel::prepareContextMenu(const QPoint &pos)
{
    m_contextRow = m_listView->indexAt(pos).row();
    Symbol *symbol = contextSymbol();
    if (m_contextRow < 0 || !symbol)
        return false;
    m_deleteAction->setEnabled(true);
    m_selectAction->setEnabled(true);
    const LaserParameter *parameter = symbol->laserParameter();
    m_enableAction->setChecked(parameter && parameter->enable());
    const int type = symbol->imageData() ? symbol->imageData()->type() : -1;
    m_textEditAction->setVisible(type == ImageData::Text);
    m_imageEditAction->setVisible(type == ImageData::Raster);
    for (QAction *action :
         {m_enableAction, m_selectAction, m_textEditAction, m_imageEditAction, m_deleteAction})
        action->setEnabled(!m_multiSelectMode);
    m_disableMultiSelectAction->setEnabled(m_multiSelectMode);
    m_processTypeMenu->setEnabled(true);
    return true;
}

void SymbolListPanel::onContextMenuRequested(const QPoint &pos)
{
    if (!prepareContextMenu(pos))
        return;
    m_contextMenu.exec(m_listView->viewport()->mapToGlobal(pos));
}

void SymbolListPanel::onEnableMenuPushed()
{
    Symbol *symbol = contextSymbol();
    LaserParameter *parameter = symbol ? symbol->laserParameter() : nullptr;
    if (!parameter || !m_undoStack)
        return;
    LaserParameterValue value = parameter->value();
    value.setEnable(m_enableAction->isChecked());
    m_undoStack->push(new ParameterCommand({parameter}, value));
}

void SymbolListPanel::onDeleteMenuPushed()
{
    Symbol *symbol = contextSymbol();
    if (!symbol || !m_project || !m_undoStack)
        return;
    SymbolPtr shared;
    for (const SymbolPtr &each : m_project->symbols()) {
        if (each.data() == symbol)
            shared = each;
    }
    if (!shared)
        return;
    if (m_scene && m_scene->itemController())
        m_scene->itemController()->removeItems();
    m_undoStack->push(new DeleteSymbolCommand(m_project, shared));
}

void SymbolListPanel::onSelectMenuPushed()
{
    if (Symbol *symbol = contextSymbol(); symbol && m_scene)
        m_scene->selectItemsBySymbol(symbol);
}

void SymbolListPanel::onTextEditMenuPushed()
{
    if (Symbol *symbol = contextSymbol())
        emit textEditMenuDidPushed(symbol);
}

void SymbolListPanel::onImageEditMenuPushed()
{
    if (Symbol *symbol = contextSymbol())
        emit imageEditMenuDidPushed(symbol);
}

void SymbolListPanel::setMultiSelectionMode(bool enabled)
{
    ui->multiSelectCheck->setChecked(enabled);
    m_multiSelectMode = enabled;
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_model->setData(m_model->index(row), false, SymbolListModel::SelectedRole);
    // While the checks choose the items to edit, a click on a row chooses nothing on the
    // canvas; the rows still show what the canvas chose.
    if (enabled) {
        m_listView->setDragDropMode(QAbstractItemView::NoDragDrop);
        m_listView->setSelectionMode(QAbstractItemView::NoSelection);
    } else {
        m_listView->setDragDropMode(QAbstractItemView::InternalMove);
        m_listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_contextRow = -1;
    }
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (SymbolCell *cell = existingCellAt(row))
            cell->setMultiSelectMode(enabled);
    }
    updateHighlightGraphicsItems();
}

void SymbolListPanel::selectSymbolsByProcessType(int type)
{
    setMultiSelectionMode(true);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const Symbol *symbol = m_model->symbolAt(row);
        const bool matches = symbol && matchesProcessType(symbol->imageData(), type);
        m_model->setData(m_model->index(row), matches, SymbolListModel::SelectedRole);
    }
    updateHighlightGraphicsItems();
}

void SymbolListPanel::selectSymbolsBySameImageType()
{
    m_contextRow = m_listView->currentIndex().row();
    const Symbol *current = contextSymbol();
    if (m_contextRow < 0 || !current || !current->imageData())
        return;
    const int type = current->imageData()->type();
    setMultiSelectionMode(true);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const Symbol *symbol = m_model->symbolAt(row);
        const bool same = symbol && symbol->imageData() && symbol->imageData()->type() == type;
        m_model->setData(m_model->index(row), same, SymbolListModel::SelectedRole);
    }
    updateHighlightGraphicsItems();
}

QList<LaserParameter *> SymbolListPanel::editedParameters(LaserParameter *main) const
{
    QList<LaserParameter *> result;
    if (m_multiSelectMode) {
        for (Symbol *symbol : selectedSymbols()) {
            if (symbol->laserParameter())
                result.append(symbol->laserParameter());
        }
        return result;
    }
    // The rows shown chosen are the items the edit reaches, the clicked one among them (a plain
    // click chooses it, or the group holding it), so one item chosen alone is edited alone.
    result.append(main);
    if (const QItemSelectionModel *selection = m_listView->selectionModel()) {
        for (const QItemSelectionRange &range : selection->selection()) {
            for (int row = range.top(); row <= range.bottom(); ++row) {
                const Symbol *symbol = m_model->symbolAt(row);
                LaserParameter *parameter = symbol ? symbol->laserParameter() : nullptr;
                if (parameter && parameter != main)
                    result.append(parameter);
            }
        }
    }
    return result;
}

void SymbolListPanel::followChosenRowsInPopup()
{
    LaserParameter *main = m_settingPanel->mainTarget();
    if (m_multiSelectMode || !main || !m_settingPanel->isVisible())
        return;
    m_settingPanel->setTargets(editedParameters(main));
    updateHighlightGraphicsItems();
}

QList<Symbol *> SymbolListPanel::selectedSymbols() const
{
    QList<Symbol *> result;
    if (m_multiSelectMode) {
        // The model's flags are the selection; cells only show it.
        for (int row = 0; row < m_model->rowCount(); ++row) {
            Symbol *symbol = m_model->symbolAt(row);
            if (symbol
                && m_model->data(m_model->index(row), SymbolListModel::SelectedRole).toBool())
                result.append(symbol);
        }
    } else if (Symbol *symbol = contextSymbol()) {
        result.append(symbol);
        // While the popup shows, the canvas shows every item its edits reach.
        const QList<LaserParameter *> targets = m_settingPanel->isVisible()
                                                        ? m_settingPanel->targets()
                                                        : QList<LaserParameter *>();
        if (targets.size() > 1) {
            const QSet<const LaserParameter *> edited(targets.cbegin(), targets.cend());
            for (int row = 0; row < m_model->rowCount(); ++row) {
                Symbol *other = m_model->symbolAt(row);
                if (other && other != symbol && edited.contains(other->laserParameter()))
                    result.append(other);
            }
        }
    }
    return result;
}

void SymbolListPanel::updateHighlightGraphicsItems()
{
    if (!m_scene)
        return;
    m_scene->clearHighlightItems();
    const QList<Symbol *> chosen = selectedSymbols();
    if (chosen.isEmpty() || !m_project)
        return;
    // The scene names items by their shared pointers, which only the project holds.
    QList<SymbolPtr> shared;
    const QList<SymbolPtr> all = m_project->symbols();
    for (Symbol *symbol : chosen) {
        const auto found = std::find_if(all.cbegin(), all.cend(), [symbol](const SymbolPtr &each) {
            return each.data() == symbol;
        });
        if (found != all.cend())
            shared.append(*found);
    }
    if (!shared.isEmpty())
        m_scene->highlightItemsBySymbols(shared);
}

void SymbolListPanel::clearCellsHighLight()
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (SymbolCell *cell = existingCellAt(row))
            cell->resetColor();
    }
}

void SymbolListPanel::itemClicked(const QModelIndex &index)
{
    if (!m_clickEnabled)
        return;
    if (m_multiSelectMode) {
        if (!m_model->data(index, SymbolListModel::SelectedRole).toBool())
            return;
        updateHighlightGraphicsItems();
    }
    // A click with Ctrl or Shift adds to or takes from the rows chosen; only a plain click
    // opens the row's laser settings. The rows chosen are the canvas's selection either way
    // (onListSelectionChanged).
    if (!m_multiSelectMode && (m_clickModifiers & (Qt::ControlModifier | Qt::ShiftModifier)))
        return;
    m_contextRow = m_listView->currentIndex().row();
    showSettingPanel();
}

void SymbolListPanel::hideSettingPanel()
{
    m_settingPanel->hide();
}

void SymbolListPanel::showSettingPanel()
{
    Symbol *main = contextSymbol();
    if (!main || !main->laserParameter())
        return;
    m_settingPanel->setTargetParameter(editedParameters(main->laserParameter()),
                                       main->laserParameter());

    const QRect cell = m_listView->visualRect(m_model->index(m_contextRow));
    const int x = mapToGlobal(QPoint(0, 0)).x() - m_settingPanel->width();
    int y = m_listView->viewport()->mapToGlobal(cell.topLeft()).y();
    const QWidget *top = window();
    const int bottom = top->mapToGlobal(QPoint(0, top->height())).y();
    if (y + m_settingPanel->height() > bottom)
        y = bottom - m_settingPanel->height();
    m_settingPanel->move(x, y);

    const ImageData *art = main->imageData();
    const int type = art ? art->type() : -1;
    if (type == ImageData::Raster) {
        m_settingPanel->setDpiEditable(true);
    } else if (type == ImageData::VectorFill) {
        m_settingPanel->setPitchEditable(true);
    } else if (type == ImageData::Text) {
        const auto *text = static_cast<const TextImageData *>(art);
        m_settingPanel->setPitchEditable(text->processType() != ProcessType::Stroke);
    } else {
        m_settingPanel->setDpiEditable(false);
        m_settingPanel->setPitchEditable(false);
    }

    m_settingPanel->show();
    // A window system may place a popup's first showing by its frame; the place is the
    // client area's.
    m_settingPanel->move(x, y);
    updateHighlightGraphicsItems();
    setMenuBarsEnabled(false);
}

void SymbolListPanel::setMenuBarsEnabled(bool enabled)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<QMainWindow *>(widget)) {
            // menuWidget() does not create a bar the window never had.
            if (QWidget *bar = window->menuWidget())
                bar->setEnabled(enabled);
        }
    }
}

void SymbolListPanel::onSettingPanelHidden()
{
    setMenuBarsEnabled(true);
    m_contextRow = -1;
    clearCellsHighLight();
    updateHighlightGraphicsItems();
    m_clickEnabled = false;
    QTimer::singleShot(ClickPauseMs, this, [this] { m_clickEnabled = true; });
}

void SymbolListPanel::showAddMenuPanel()
{
    const QPoint corner = mapToGlobal(QPoint(0, 0));
    const QPoint place(corner.x() - m_addMenuPanel->width(), corner.y());
    m_addMenuPanel->move(place);
    m_addMenuPanel->show();
    m_addMenuPanel->move(place);
}

void SymbolListPanel::hideAddMenuPanel()
{
    m_addMenuPanel->hide();
}

int SymbolListPanel::indicatorY(const QPoint &pos) const
{
    const QModelIndex index = m_listView->indexAt(pos);
    if (index.isValid()) {
        const QRect rect = m_listView->visualRect(index);
        return pos.y() < (rect.top() + rect.bottom()) / 2 ? rect.top() : rect.bottom();
    }
    const int rows = m_model->rowCount();
    if (rows > 0)
        return m_listView->visualRect(m_model->index(rows - 1)).bottom();
    return 0;
}

int SymbolListPanel::dropDestination(const QPoint &pos) const
{
    const QModelIndex index = m_listView->indexAt(pos);
    if (!index.isValid())
        return m_model->rowCount();
    const QRect rect = m_listView->visualRect(index);
    return pos.y() >= (rect.top() + rect.bottom()) / 2 ? index.row() + 1 : index.row();
}

bool SymbolListPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_listView->viewport())
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        // The view's clicked() that follows carries no keys.
        m_clickModifiers = static_cast<QMouseEvent *>(event)->modifiers();
        return QFrame::eventFilter(watched, event);
    case QEvent::Resize: {
        // The view lays its rows out again only when told (its resize mode is Fixed): without
        // that, rows as wide as the viewport was reach under a scroll bar that came since.
        const auto *resize = static_cast<QResizeEvent *>(event);
        if (resize->size().width() != resize->oldSize().width())
            m_listView->doItemsLayout();
        createCellsOrSaySo();
        return QFrame::eventFilter(watched, event);
    }
    case QEvent::Show:
        createCellsOrSaySo();
        return QFrame::eventFilter(watched, event);
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        const QPoint pos = drag->position().toPoint();
        drag->acceptProposedAction();
        const int y = indicatorY(pos);
        m_dropIndicator->setGeometry(0, y - 1, m_listView->viewport()->width(), 3);
        m_dropIndicator->raise();
        m_dropIndicator->show();
        return true;
    }
    case QEvent::DragLeave:
        m_dropIndicator->hide();
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        m_dropIndicator->hide();
        // The row the drag began on, which the press made current; other rows chosen with it
        // stay where they are, as the order command moves one item.
        const QModelIndex dragged = m_listView->currentIndex();
        if (!dragged.isValid())
            return true;
        const int first = dragged.row();
        const int count = 1;
        const int destination = dropDestination(drop->position().toPoint());
        if (destination < first || destination > first + count) {
            // The move pushes the order command, whose project event replaces the model; keep
            // this one alive until the call returns.
            SymbolListModel *model = m_model;
            const bool moved
                    = model->moveRows(QModelIndex(), first, count, QModelIndex(), destination);
            m_listView->viewport()->update();
            for (int row = 0; row < m_model->rowCount(); ++row) {
                if (SymbolCell *cell = existingCellAt(row))
                    cell->resetColor();
            }
            if (moved)
                drop->acceptProposedAction();
        }
        return true;
    }
    default:
        return QFrame::eventFilter(watched, event);
    }
}

void SymbolListPanel::onListOrderChanged(const QModelIndex &, int sourceStart, int,
                                         const QModelIndex &, int destinationRow)
{
    const int position = sourceStart < destinationRow ? destinationRow - 1 : destinationRow;
    if (m_project && m_undoStack)
        m_undoStack->push(new OrderChangeCommand(m_project, sourceStart, position));
    updateAllThumbnails();
}
