/*
 * Switches the canvas tool, runs undo and redo, and fits the tool row to its width.
 * prepareToolRow() has to be called once the palettes exist: it lowers the minimum widths and
 * installs this object as event filter. From then on a resize of the row or the showing of a
 * palette leads to fitToolRow(), which starts from the roomy layout and gives up one thing after
 * another until the row fits.
 */
#include "canvastoolcontroller.h"

#include "ui_mainwindow.h"

#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QStackedWidget>
#include <QUndoStack>

#include <algorithm>

namespace {

// The spacing of the row and of its groups when there is room, and when there is not.
constexpr int RoomyRowSpacing = 16;
constexpr int RoomyGroupSpacing = 18;
constexpr int TightSpacing = 6;

} // namespace

CanvasToolController::CanvasToolController(GraphicsScene *scene, GraphicsView *view,
                                           QUndoStack *undoStack, Ui_MainWindow *form,
                                           QObject *parent)
    : QObject(parent)
    , m_scene(scene)
    , m_view(view)
    , m_undoStack(undoStack)
    , m_form(form)
{}

void CanvasToolController::setCanvasTool(int tool)
{
    // Stored before the view is told, so that onControlToolChanged(), should it run during that
    // call, already sees the new tool.
    m_tool = tool;
    m_view->setControlTool(GraphicsView::ControlTool(tool));
}

void CanvasToolController::onControlToolChanged()
{
    // A number outside the three tools leaves the buttons as they were.
    if (m_tool < SelectTool || m_tool > ZoomTool)
        return;
    // The pressed look, not the check state: the buttons are not checkable.
    m_form->selectToolButton->setDown(m_tool == SelectTool);
    m_form->panToolButton->setDown(m_tool == PanTool);
    m_form->zoomToolButton->setDown(m_tool == ZoomTool);
}

void CanvasToolController::clearCanvasSelection()
{
    m_scene->selectClear();
    m_scene->clearSelection();
}

void CanvasToolController::undo()
{
    // The selection goes even when the stack has nothing left to undo.
    clearCanvasSelection();
    m_undoStack->undo();
}

void CanvasToolController::redo()
{
    clearCanvasSelection();
    m_undoStack->redo();
}

void CanvasToolController::prepareToolRow(QWidget *propertyPalette, QWidget *headPositionPalette)
{
    m_propertyPalette = propertyPalette;
    m_headPositionPalette = headPositionPalette;
    // The row can shrink down to its first group; with its full minimum width it would keep the
    // window from getting narrower and never need fitting.
    m_form->toolWidgets->setMinimumWidth(m_form->frameTools->minimumSizeHint().width());
    m_form->propertyPaletteFrame->setMinimumWidth(0);
    m_form->headPositionPaletteFrame->setMinimumWidth(0);
    for (QWidget *palette : {propertyPalette, headPositionPalette}) {
        palette->setMinimumWidth(0);
        // A palette that comes up needs its room judged again.
        palette->installEventFilter(this);
    }
    m_form->toolWidgets->installEventFilter(this);
}

bool CanvasToolController::eventFilter(QObject *watched, QEvent *event)
{
    // fitToolRow() shows and hides fields inside a palette, not the palette itself, so it does not
    // set off this Show branch again.
    if ((watched == m_form->toolWidgets && event->type() == QEvent::Resize)
        || ((watched == m_propertyPalette || watched == m_headPositionPalette)
            && event->type() == QEvent::Show))
        fitToolRow();
    // Events are only watched here; the base class result lets them go on to their widget.
    return QObject::eventFilter(watched, event);
}

void CanvasToolController::fitToolRow()
{
    auto *row = qobject_cast<QBoxLayout *>(m_form->toolWidgets->layout());
    QWidget *palette = m_form->propertyStackedWidget->currentWidget();
    if (!row || !palette)
        return;
    // Looked up by name in the page that is shown. A page without such a field gives null, which
    // setShown() skips, so every page goes through the same steps.
    QWidget *rotate = palette->findChild<QWidget *>(QStringLiteral("rotateFrame"));
    QWidget *size = palette->findChild<QWidget *>(QStringLiteral("sizeFrame"));
    const QList<QFrame *> groups
            = {m_form->frameTools, m_form->framePreview, m_form->frameControls, m_form->frameOther};

    // What the row needs with its current spacing and fields: the groups and lines as they
    // are, and the palette page that is shown.
    const auto needed = [&] {
        int width = row->contentsMargins().left() + row->contentsMargins().right();
        int items = 0;
        for (int i = 0; i < row->count(); ++i) {
            QLayoutItem *item = row->itemAt(i);
            // Empty items, such as hidden widgets, take neither width nor spacing.
            if (item->isEmpty())
                continue;
            ++items;
            if (item->widget() == m_form->propertyStackedWidget) {
                // Hidden fields leave cached sizes behind in every layout of the page.
                for (QLayout *layout : palette->findChildren<QLayout *>())
                    layout->invalidate();
                // The page must have a layout of its own.
                palette->layout()->invalidate();
                width += palette->minimumSizeHint().width();
            } else {
                if (item->widget() && item->widget()->layout())
                    item->widget()->layout()->invalidate();
                width += item->widget() ? item->widget()->minimumSizeHint().width()
                                        : item->minimumSize().width();
            }
        }
        // Spacing lies between items only: five items of 900 in all need 964 with a spacing of 16
        // and 924 with 6.
        return width + row->spacing() * std::max(0, items - 1);
    };
    const auto setSpacing = [&](int rowSpacing, int groupSpacing) {
        row->setSpacing(rowSpacing);
        for (QFrame *group : groups) {
            if (auto *layout = qobject_cast<QBoxLayout *>(group->layout()))
                layout->setSpacing(groupSpacing);
        }
    };
    const auto setShown = [](QWidget *widget, bool shown) {
        if (widget)
            widget->setVisible(shown);
    };

    // Each call begins again with full spacing and both fields shown, so that a row that has grown
    // gets back what it gave up earlier.
    const int room = m_form->toolWidgets->width();
    setSpacing(RoomyRowSpacing, RoomyGroupSpacing);
    setShown(rotate, true);
    setShown(size, true);
    if (needed() <= room)
        return;
    setSpacing(TightSpacing, TightSpacing);
    if (needed() <= room)
        return;
    setShown(rotate, false);
    if (needed() <= room)
        return;
    // The last resort, so the width is not measured again.
    setShown(size, false);
}
