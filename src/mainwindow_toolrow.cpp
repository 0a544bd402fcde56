// The tool row gives way on a narrow window: first the room between its groups, then the
// palette's rotation field, then its size fields, so that what is shown is never cut.

#include "mainwindow.h"

#include "ui_mainwindow.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QStackedWidget>

#include <canvas/graphicslaserheaditem.h>
#include <canvas/headpositionpalette.h>
#include <canvas/propertypalette.h>

#include <algorithm>

namespace {

// The spacing of the row and of its groups when there is room, and when there is not.
constexpr int RoomyRowSpacing = 16;
constexpr int RoomyGroupSpacing = 18;
constexpr int TightSpacing = 6;

} // namespace

void MainWindow::prepareToolRow()
{
    // The window may be narrower than the whole row: the row makes do with the room it gets.
    ui->toolWidgets->setMinimumWidth(ui->frameTools->minimumSizeHint().width());
    ui->propertyPaletteFrame->setMinimumWidth(0);
    ui->headPositionPaletteFrame->setMinimumWidth(0);
    for (QWidget *palette :
         {static_cast<QWidget *>(propertyPalette), static_cast<QWidget *>(headPositionPalette)}) {
        palette->setMinimumWidth(0);
        // A palette that comes up needs its room judged again.
        palette->installEventFilter(this);
    }
    ui->toolWidgets->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == ui->toolWidgets && event->type() == QEvent::Resize)
        || ((watched == propertyPalette || watched == headPositionPalette)
            && event->type() == QEvent::Show))
        fitToolRow();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::fitToolRow()
{
    auto *row = qobject_cast<QBoxLayout *>(ui->toolWidgets->layout());
    QWidget *palette = ui->propertyStackedWidget->currentWidget();
    if (!row || !palette)
        return;
    QWidget *rotate = palette->findChild<QWidget *>(QStringLiteral("rotateFrame"));
    QWidget *size = palette->findChild<QWidget *>(QStringLiteral("sizeFrame"));
    const QList<QFrame *> groups
            = {ui->frameTools, ui->framePreview, ui->frameControls, ui->frameOther};

    // What the row needs with its current spacing and fields: the groups and lines as they
    // are, and the palette page that is shown.
    const auto needed = [&] {
        int width = row->contentsMargins().left() + row->contentsMargins().right();
        int items = 0;
        for (int i = 0; i < row->count(); ++i) {
            QLayoutItem *item = row->itemAt(i);
            if (item->isEmpty())
                continue;
            ++items;
            if (item->widget() == ui->propertyStackedWidget) {
                // Hidden fields leave cached sizes behind in every layout of the page.
                for (QLayout *layout : palette->findChildren<QLayout *>())
                    layout->invalidate();
                palette->layout()->invalidate();
                width += palette->minimumSizeHint().width();
            } else {
                if (item->widget() && item->widget()->layout())
                    item->widget()->layout()->invalidate();
                width += item->widget() ? item->widget()->minimumSizeHint().width()
                                        : item->minimumSize().width();
            }
        }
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

    const int room = ui->toolWidgets->width();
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
    setShown(size, false);
}
