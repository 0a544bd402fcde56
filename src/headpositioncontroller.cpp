/*
 * Turns button presses, marker moves on the canvas and palette requests into head moves, and keeps
 * form, palette and scene in step with them. Much hangs on setPositionCheckMode: entering creates
 * the marker and wires it to onLaserHeadPositionUpdated and the palette, leaving deletes it and
 * parks the head. The user origin is written to the machine, the settings and the palette
 * together, by onUserOriginRequested when it is set and by cancelUserOriginMode when it is
 * dropped. Both must reach the machine before the check is left, since parking reads the origin
 * from there.
 */
#include "headpositioncontroller.h"

#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <canvas/canvasgraphicsitem.h>
#include <canvas/canvasgrid.h>
#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>
#include <canvas/graphicslaserheaditem.h>
#include <canvas/headpositionpalette.h>
#include <machine/machine.h>
#include <setting/usersetting.h>
#include <widgets/messagedialog.h>
#include <widgets/tooltippushbutton.h>

#include <QStackedWidget>
#include <QToolButton>

namespace {

// Where the Kestro machines keep their origin corner: the head parks there and the marker
// starts there.
constexpr QPointF DunmoreOrigin(950.0, 0.0);
constexpr QPointF OrrinOrigin(0.0, 0.0);
// Compared with machineSeries(); these two series use the fixed corners above and are refused a
// user origin.
constexpr int DunmoreSeries = 3;
constexpr int OrrinSeries = 4;

// Two models share TolvarCo2. A model without a case of its own gets Other, so a new one still has
// a marker.
GraphicsLaserHeadItem::HeadType headTypeOf(MachineType model)
{
    switch (model) {
    case MachineType::TolvarLaserMini:
        return GraphicsLaserHeadItem::TolvarMini;
    case MachineType::TolvarLaserCo2:
    case MachineType::TolvarLaserDS:
        return GraphicsLaserHeadItem::TolvarCo2;
    case MachineType::NibbetLaser:
        return GraphicsLaserHeadItem::Nibbet;
    case MachineType::NibbetLaserPro:
        return GraphicsLaserHeadItem::NibbetPro;
    default:
        return GraphicsLaserHeadItem::Other;
    }
}

// Read again for each move, so a changed setting counts from the next one; without settings moveTo
// is given 0.
int maintenanceSeekSpeed()
{
    return UserSetting::instance ? UserSetting::instance->maintenanceSeekSpeed() : 0;
}

} // namespace

HeadPositionController::HeadPositionController(Machine *machine, GraphicsScene *scene,
                                               GraphicsView *view, HeadPositionPalette *palette,
                                               Ui_MainWindow *form, QObject *parent)
    : QObject(parent)
    , m_machine(machine)
    , m_scene(scene)
    , m_view(view)
    , m_palette(palette)
    , m_form(form)
{}

void HeadPositionController::onOriginButtonPushed()
{
    // Pressed by the user (the parking after a stop comes only while connected): say why the
    // head does not move.
    if (!m_machine->isConnected()) {
        MessageDialog::showCaution(MainWindow::tr("No machine is connected"),
                                   MainWindow::tr("Please connect the machine and try again."));
        return;
    }
    // goToOrigin takes no point, so the marker's place is worked out here beside the move: the
    // user origin in that mode, otherwise (950, 0) for series 3 and (0, 0) for any other.
    QPointF marker;
    if (m_machine->isUserOriginMode()) {
        m_machine->moveTo(m_machine->userOrigin(), maintenanceSeekSpeed());
        marker = m_machine->userOrigin();
    } else {
        m_machine->goToOrigin();
        marker = m_machine->machineSeries() == DunmoreSeries ? DunmoreOrigin : OrrinOrigin;
    }
    // The marker exists only during the position check; outside it only the head moves.
    if (m_laserHeadItem) {
        m_laserHeadItem->setPos(marker);
        m_palette->updateUI();
    }
}

void HeadPositionController::onPositionButtonPushed(bool on)
{
    setPositionCheckMode(on);
}

void HeadPositionController::setPositionCheckMode(bool on)
{
    // Asking for the mode already in force does nothing, not even the parking move, so
    // onUserOriginRequested can pass false without knowing whether a check is running.
    if (on == m_positionCheckMode)
        return;
    // Only entering needs a connection. Leaving goes on without one, so that the artwork and the
    // panels are enabled again after the machine has gone.
    if (on && !m_machine->isConnected()) {
        m_form->positionButton->setChecked(false);
        m_positionCheckMode = false;
        return;
    }

    m_positionCheckMode = on;
    // While the head follows the marker, the artwork stays where it is.
    m_scene->selectClear();
    // On entering, this runs before the marker is added to the scene, so the marker is not
    // disabled with the artwork.
    for (GraphicsItem *item : m_scene->graphicsItems()) {
        item->setEnabled(!on);
        item->setItemSelectable(!on);
    }
    m_view->reset();

    const int series = m_machine->machineSeries();
    if (on) {
        m_view->zoom(0.8);
        m_form->positionButton->setChecked(true);
        m_form->propertyStackedWidget->setCurrentIndex(1);

        const MachineType model = UserSetting::instance ? UserSetting::instance->machineType()
                                                        : MachineType::TolvarLaserMini;
        const QSize area
                = UserSetting::instance ? UserSetting::instance->activeWorkArea() : QSize();
        m_laserHeadItem = new GraphicsLaserHeadItem(headTypeOf(model));
        m_laserHeadItem->setWorkArea(QRectF(0, 0, area.width(), area.height()));
        m_palette->setLaserHeadItem(m_laserHeadItem);
        m_scene->addItem(m_laserHeadItem);
        if (series == DunmoreSeries || series == OrrinSeries) {
            // The Kestro boards have a fixed origin corner and no user origin.
            m_palette->hideUserOriginButton();
            m_laserHeadItem->setPos(series == DunmoreSeries ? DunmoreOrigin : OrrinOrigin);
        }
        // Comes after the series corner, so a user origin in force has the last word on where the
        // marker starts.
        if (m_machine->isUserOriginMode())
            m_laserHeadItem->setPos(m_machine->userOrigin());
        m_palette->updateUI();
        // Connected only once the marker stands in its place, so the setPos calls above send the
        // head nowhere through this controller.
        connect(m_laserHeadItem, &GraphicsLaserHeadItem::positionUpdated, this,
                &HeadPositionController::onLaserHeadPositionUpdated);
        connect(m_laserHeadItem, &GraphicsLaserHeadItem::positionUpdated, m_palette,
                &HeadPositionPalette::updateUI);
    } else {
        m_form->positionButton->setChecked(false);
        m_form->propertyStackedWidget->setCurrentIndex(0);
        if (m_laserHeadItem) {
            // The palette lets go of the marker while it still exists, and the pointer is cleared
            // after the delete because onOriginButtonPushed and laserHeadItem() go by it.
            disconnect(m_laserHeadItem, nullptr, this, nullptr);
            disconnect(m_laserHeadItem, nullptr, m_palette, nullptr);
            m_palette->removeLaserHeadItem();
            delete m_laserHeadItem;
            m_laserHeadItem = nullptr;
        }
        // Series 3 parks at (950, 0), series 4 at (0, 0), and any other at the origin the machine
        // holds at this moment.
        QPointF park = m_machine->userOrigin();
        if (series == DunmoreSeries)
            park = DunmoreOrigin;
        else if (series == OrrinSeries)
            park = OrrinOrigin;
        m_machine->moveTo(park, maintenanceSeekSpeed());
    }

    // Switched off while the check lasts, so the start button cannot be used while the marker
    // leads the head.
    const QList<QWidget *> frames = {m_form->startButton, m_form->framePreview,
                                     m_form->frameControls, m_form->sidePanelFrame};
    for (QWidget *frame : frames)
        frame->setEnabled(!on);
    m_form->frameTools->setEnabled(true);
}

void HeadPositionController::onLaserHeadPositionUpdated(QPointF point)
{
    if (!m_machine->isConnected())
        return;
    // A point outside the grid is dropped, not clamped: the head keeps to the last point accepted.
    // QRectF::contains counts the edges as inside.
    if (m_scene->canvasGrid()->boundingRect().contains(point))
        m_machine->moveTo(point, maintenanceSeekSpeed());
}

// Both directions ask first and change nothing unless the dialog is accepted. The point is read
// only when set is true.
void HeadPositionController::onUserOriginRequested(bool set, QPointF point)
{
    if (!m_machine->isConnected())
        return;
    const int series = m_machine->machineSeries();
    if (series == DunmoreSeries || series == OrrinSeries)
        return;

    MessageDialog dialog(MessageDialog::Question);
    if (set) {
        dialog.setTitle(MainWindow::tr("Set user origin mode"));
        dialog.setDescription(
                MainWindow::tr("Set user origin to X:%1 Y:%2").arg(point.x()).arg(point.y())
                + QLatin1Char('\n')
                + MainWindow::tr("The position set here is the upper left origin on the canvas.")
                + MainWindow::tr(
                        "This mode is canceled when communication with the processing machine is "
                        "disconnected.")
                + QStringLiteral("\n\n")
                + MainWindow::tr(
                        "In case of shaft misalignment, cancel this mode and return to the origin.")
                + QLatin1Char('\n')
                + MainWindow::tr(
                        "When you press OK, the laser head moves to the machine origin once.")
                + QStringLiteral("\n\n\n"));
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The dialog ran an event loop; a machine that went meanwhile takes no origin.
        if (!m_machine->isConnected())
            return;
        if (UserSetting::instance)
            UserSetting::instance->setUserOrigin(point);
        // Given to the machine before the check ends, because setPositionCheckMode(false) parks
        // the head at userOrigin().
        m_machine->setUserOriginMode(true, point.x(), point.y());
        // Colour, text and tooltip mark the mode on the button; cancelUserOriginMode puts back
        // each of the three, so a further mark needs its undoing there.
        m_form->originButton->setStyleSheet(QStringLiteral("color:#bf2b20"));
        setPositionCheckMode(false);
        m_palette->setUserOriginMode(true);
        m_form->originButton->setText(MainWindow::tr("*Origin"));
        m_form->originButton->setToolTip(MainWindow::tr("Return to user origin"));
        return;
    }

    dialog.setTitle(MainWindow::tr("Reset user origin"));
    dialog.setDescription(
            MainWindow::tr("When you press OK, the laser head moves to the machine origin once."));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Cancelled before the check is left, so that parking no longer asks for the old origin. The
    // goToOrigin below is still needed: with no check running, setPositionCheckMode(false) returns
    // without a move.
    cancelUserOriginMode();
    setPositionCheckMode(false);
    m_machine->goToOrigin();
}

// Sends no move itself; the caller decides where the head goes. Without a connection only the
// machine's part is skipped, while settings, palette and button are still reset.
void HeadPositionController::cancelUserOriginMode()
{
    if (m_machine->isConnected())
        m_machine->setUserOriginMode(false, 0.0, 0.0);
    if (UserSetting::instance)
        UserSetting::instance->setUserOrigin(QPointF(0.0, 0.0));
    m_form->originButton->setStyleSheet(QString());
    m_palette->setUserOriginMode(false);
    m_form->originButton->setText(MainWindow::tr("Origin"));
    m_form->originButton->setToolTip(MainWindow::tr("Return to origin"));
}
