/*
 * Carries the values of UserSetting::instance into the canvas, the generation settings, the open
 * document, the item list, the machine and the form's commands. onUserSettingDidUpdate runs these
 * steps in a fixed order and reads the settings anew each time, so it can be called repeatedly.
 * The setters for late parts just store a pointer, and a part that is still null is passed over
 * until a later run. Two steps compare before and after, and their results tell the caller whether
 * the job changed.
 */
#include "preferencescontroller.h"

#include "machinestatecontroller.h"
#include "projectfilecontroller.h"

#include <canvas/canvasgrid.h>
#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>
#include <canvas/propertypalette.h>
#include <document/documentptr.h>
#include <document/hatch.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/symbol.h>
#include <gcode/gcode.h>
#include <gcode/gcodeconfig.h>
#include <machine/machine.h>
#include <panels/symbollistpanel.h>
#include <setting/usersetting.h>

namespace {

// A model not listed here gets Gen1, so a new model that speaks another dialect needs its own
// case.
GCode::Version dialectOf(MachineType model)
{
    switch (model) {
    case MachineType::NibbetLaserPro:
    case MachineType::Pellam:
        return GCode::Gen2;
    case MachineType::Dunmore:
    case MachineType::OrrinA:
    case MachineType::OrrinB:
    case MachineType::OrrinC:
    case MachineType::OrrinD:
        return GCode::Kestro;
    default:
        return GCode::Gen1;
    }
}

} // namespace

PreferencesController::PreferencesController(GraphicsScene *scene, GraphicsView *view,
                                             GCodeConfig *config, Machine *machine,
                                             Ui_MainWindow *form, QObject *parent)
    : QObject(parent)
    , m_scene(scene)
    , m_view(view)
    , m_config(config)
    , m_machine(machine)
    , m_form(form)
{}

bool PreferencesController::onUserSettingDidUpdate()
{
    // The helpers below use the settings, scene and view unchecked and rely on this test.
    if (!UserSetting::instance || !m_scene || !m_view)
        return false;
    applyToCanvas();
    // Both results are stored before they are combined: calling the two functions inside the ||
    // would skip the document whenever the generation settings had changed.
    const bool settingsChanged = applyToGenerationSettings();
    const bool documentChanged = applyToDocument();
    if (m_itemList)
        m_itemList->setDisplayMode(
                SymbolListPanel::DisplayMode(UserSetting::instance->symbolListDisplayMode()));
    applyToMachine();
    // Runs with or without a connected machine, and m_itemList may still be null here.
    MachineStateController::applyCommandsOfMachineModel(m_form, m_itemList);
    return settingsChanged || documentChanged;
}

void PreferencesController::applyToCanvas()
{
    const UserSetting *settings = UserSetting::instance;
    const QSize area = settings->activeWorkArea();
    CanvasGrid *grid = m_scene->canvasGrid();
    const QRectF workArea(0, 0, area.width(), area.height());
    // Rebuilding the grid lines is not free; an unchanged area keeps them.
    if (grid->workArea() != workArea)
        grid->setWorkArea(workArea);
    grid->setGridLineSpacing(settings->gridLineSpacing(), settings->gridSubdivisions());
    if (!settings->displayCanbasGrid())
        grid->setDisplayMode(CanvasGrid::NoLines);

    const QSizeF viewport = m_view->baseViewportSize();
    // One differing side is enough: going from 400 x 400 to 400 x 300 resets the viewport. With an
    // unchanged area this is skipped, so changing some other setting does not refit the view.
    if (!qFuzzyCompare(viewport.width(), double(area.width()))
        || !qFuzzyCompare(viewport.height(), double(area.height()))) {
        m_view->setBaseViewportSize(area.width(), area.height());
        m_view->setViewportToCanvas();
    }

    m_view->setUnit(settings->displayUnit());
    if (m_propertyPalette)
        m_propertyPalette->setDisplayUnit(settings->displayUnit());
}

bool PreferencesController::applyToGenerationSettings()
{
    const UserSetting *settings = UserSetting::instance;
    // Has to be copied before the setters run, as the comparison below needs the old values.
    const GCodeConfig before = *m_config;
    m_config->setRemediationTransform(settings->remediationTransform());
    m_config->setScanCorrectionValue(settings->scanCorrectionValue());
    m_config->setSeekMode(settings->seekMode());
    m_config->setDefaultModeSeekSpeed(settings->defaultModeSeekSpeed());
    m_config->setMaintenanceSeekSpeed(settings->maintenanceSeekSpeed());
    m_config->setUseSubpathIteration(settings->useSubpathIteration());
    m_config->setEngraveVerDirection(settings->engraveVerDirection());
    m_config->setVersion(dialectOf(settings->machineType()));
    // Compares what the config holds now, not what was asked for. A setting added above needs a
    // line here too, or changing it will not lead to a new estimate.
    return before.remediationTransform() != m_config->remediationTransform()
           || !(before.scanCorrectionValue() == m_config->scanCorrectionValue())
           || before.seekMode() != m_config->seekMode()
           || before.defaultModeSeekSpeed() != m_config->defaultModeSeekSpeed()
           || before.maintenanceSeekSpeed() != m_config->maintenanceSeekSpeed()
           || before.useSubpathIteration() != m_config->useSubpathIteration()
           || before.engraveVerDirection() != m_config->engraveVerDirection()
           || before.version() != m_config->version();
}

bool PreferencesController::applyToDocument()
{
    // The settings are brought within the limits in place, outside the undo history, since
    // undoing would only break them again.
    Project *project = m_projectFiles ? m_projectFiles->project() : nullptr;
    if (!project)
        return false;
    bool changed = false;
    for (const SymbolPtr &symbol : project->symbols()) {
        LaserParameter *parameter = symbol->laserParameter();
        if (!parameter)
            continue;
        // The speed is set to its own value so that the setter can apply the current limits, and
        // reading it back shows whether it did: if 1200 comes back as 1000, the document has
        // changed.
        const auto speed = parameter->speed();
        parameter->setSpeed(speed);
        // Once true, changed stays true, while the remaining symbols are still worked through.
        changed = changed || parameter->speed() != speed;
        if (!LaserParameter::EnableVerticalHatching) {
            // This is a copy, so the pattern takes effect through setHatch. The old pattern has to
            // be compared before it is overwritten.
            Hatch hatch = parameter->hatch();
            changed = changed || hatch.pattern() != Hatch::Horizontal;
            hatch.setPattern(Hatch::Horizontal);
            parameter->setHatch(hatch);
        }
    }
    return changed;
}

void PreferencesController::applyToMachine()
{
    const UserSetting *settings = UserSetting::instance;
    if (!m_machine || !m_machine->isConnected())
        return;
    m_machine->setDriverPower(settings->driverPowerX(), settings->driverPowerY());
    // Asked again because the connection may have ended during the call above; the pauses are then
    // not sent.
    if (m_machine->isConnected())
        m_machine->setAutoInterval(settings->autoIntervalEnabled(), settings->autoIntervalRunTime(),
                                   settings->autoIntervalPauseTime());
}
