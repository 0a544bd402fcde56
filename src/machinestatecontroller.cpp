/*
 * Turns what the machine reports into what the main window shows. A change of connection refreshes
 * the indicator, the menu entries and the model comparison; each state report then rebuilds the
 * state line, raises or hides the boxes and decides whether capture is possible. Handlers read the
 * state from the machine, not from the signal, and read it again after a box, because a box can
 * run an event loop in which newer reports are handled. Guards against opening a box twice
 * therefore rest on the dialogs' own visibility and on a few remembered values, which a lost
 * connection partly resets.
 */
#include "machinestatecontroller.h"

#include "drawerwarningdialog.h"
#include "headpositioncontroller.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <machine/machine.h>
#include <machine/machineinfo.h>
#include <panels/addmenupanel.h>
#include <panels/symbollistpanel.h>
#include <setting/usersetting.h>
#include <settingsui/authorizedialog.h>
#include <settingsui/dunmoredialog.h>
#include <settingsui/nibbetlaserdialog.h>
#include <settingsui/nibbetlaserprodialog.h>
#include <settingsui/orrinseriesdialog.h>
#include <settingsui/usersettingdialog.h>
#include <widgets/messagedialog.h>
#include <widgets/tooltippushbutton.h>

#include <QAction>
#include <QLabel>
#include <QMessageBox>

namespace {

// These are compared with the series number the connected machine gives, not with the model chosen
// in the settings.
constexpr int DunmoreSeries = 3;
constexpr int OrrinSeries = 4;
constexpr int EngraverSeries = 1;

// The Tolvar diode model names itself with this word; on it the door contact is a foot switch.
const QString FootSwitchModel = QStringLiteral("TolvarLaserMini");

// Works on a copy of the label's palette, so its other roles stay as they are. The colour is set
// for all colour groups, so a disabled or inactive window shows it too.
void setLabelColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setBrush(QPalette::All, QPalette::Text, color);
    // A label draws its text in the window-text role; without it the colour would not show.
    palette.setBrush(QPalette::All, QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

MachineStateController::MachineStateController(Machine *machine, Ui_MainWindow *form,
                                               SymbolListPanel *itemList,
                                               HeadPositionController *head, QWidget *window)
    : QObject(window)
    , m_machine(machine)
    , m_form(form)
    , m_itemList(itemList)
    , m_head(head)
{
    // The box has no buttons: the state reports show it, and they hide it once the connection
    // error has gone.
    auto *errorBox = new MessageDialog(MessageDialog::NoButtons);
    errorBox->setObjectName(QStringLiteral("communicationErrorDialog"));
    errorBox->setTitle(MainWindow::tr("Communication error was detected"));
    errorBox->setDescription(
            MainWindow::tr("An error occurred in communication with the firmware. Please "
                           "perform 'Go to Origin' and reconnect the USB cable to the "
                           "machine."));
    // A box without parent would keep the program running after the window has closed.
    errorBox->setAttribute(Qt::WA_QuitOnClose, false);
    // This box has no parent to delete it, so the controller owns it. The dialogs made below
    // belong to the window and are held as plain pointers.
    m_communicationErrorDialog.reset(errorBox);
    m_drawerWarningDialog = new DrawerWarningDialog(window);
    m_drawerWarningDialog->setObjectName(QStringLiteral("drawerWarningDialog"));

    // The setting and passcode dialogs are made up front, since later guards ask whether they are
    // hidden without first testing the pointers.
    m_authorizeDialog = new AuthorizeDialog(machine, window);
    m_nibbetLaserDialog = new NibbetLaserDialog(machine, window);
    m_nibbetLaserProDialog = new NibbetLaserProDialog(machine, window);
    m_dunmoreDialog = new DunmoreDialog(machine, window);
    m_orrinSeriesDialog = new OrrinSeriesDialog(machine, window);
}

// Defined here because the header only declares QDialog, and deleting one through a unique_ptr
// needs the complete class.
MachineStateController::~MachineStateController() = default;

// The first call makes the dialog and later calls return the same one. The controller keeps
// ownership, so a caller must not delete it.
QDialog *MachineStateController::preferencesDialog()
{
    if (!m_userSettingDialog) {
        m_userSettingDialog = std::make_unique<UserSettingDialog>();
        m_userSettingDialog->setAttribute(Qt::WA_QuitOnClose, false);
    }
    return m_userSettingDialog.get();
}

// This slot and the one for disconnection share one path, which asks the machine whether it is
// connected. A signal that arrives late therefore still shows the present state.
void MachineStateController::onMachineConnected()
{
    connectionChanged();
}

void MachineStateController::onMachineDisconnected()
{
    connectionChanged();
}

// Blocks in its own event loop until the user answers. The machine may disconnect meanwhile, so a
// caller that goes on must test the connection again.
void MachineStateController::showMachineMismatchWarning()
{
    QMessageBox warning(
            QMessageBox::Warning, QString(),
            MainWindow::tr("The machine connected does not match the one located in your "
                           "settings."),
            QMessageBox::Ok);
    warning.setInformativeText(
            MainWindow::tr("Please select the correct machine in user settings."));
    warning.exec();
}

// Only the last compared model is remembered. With a mismatched machine, choosing model A warns,
// saving the settings again with A does not, and changing to B compares anew; going back to A
// would warn once more if it does not fit.
bool MachineStateController::warnOfModelMismatch()
{
    // These early returns leave the remembered model untouched, so the comparison is still made
    // once onboarding is finished and a machine is there.
    const UserSetting *settings = UserSetting::instance;
    if (!settings || !settings->onboardingFinished() || !m_machine->isConnected())
        return false;
    const MachineType model = settings->machineType();
    if (m_comparedModel == model)
        return false;
    // Remembered before the box opens, because a settings update handled in the box's event loop
    // would otherwise raise a second warning for the same model.
    m_comparedModel = model;
    if (MachineInfo::isCorrectMachineType(model, m_machine->firmType()))
        return false;
    showMachineMismatchWarning();
    return true;
}

void MachineStateController::onUserSettingDidUpdate()
{
    // A model chosen while the machine is connected is as wrong as one found at connection;
    // the job roads refuse its jobs, and the user hears why now rather than at START.
    warnOfModelMismatch();
}

// Brings the window in line with the connection as it is now. The connected branch returns early;
// everything after it belongs to a machine that has gone.
void MachineStateController::connectionChanged()
{
    // A new connection may bring another machine, so a model that was compared before must be
    // compared again.
    m_comparedModel.reset();
    if (m_machine->isConnected()) {
        if (warnOfModelMismatch()) {
            // The box ran an event loop: the machine may have gone meanwhile, and its
            // disconnection has already been shown.
            if (!m_machine->isConnected())
                return;
            // Outdated firmware is left to the state report, which opens the firmware dialog for
            // the engravers that have one. open() returns at once, so the indicator below is set
            // while the preferences are still showing.
            if (m_machine->getState().connectionError() != ConnectionError::FirmwareOutdated)
                preferencesDialog()->open();
        }
        setLabelColor(m_form->machineNameLabel, Qt::gray);
        m_form->machineNameLabel->setText(MainWindow::tr("Connected"));
        m_form->connectionColorLabel->setStyleSheet(QStringLiteral("background-color:green"));
        setMachineSettingActionsEnabled(m_machine->machineSeries());
        emit userSettingsApplyRequested();
        return;
    }
    setLabelColor(m_form->machineNameLabel, Qt::red);
    m_form->machineNameLabel->setText(MainWindow::tr("No Connection"));
    m_form->connectionColorLabel->setStyleSheet(QStringLiteral("background-color:red"));
    // Text and label are cleared directly: showStateLine() returns early without a connection and
    // would leave the last line standing.
    m_jobEndText.clear();
    m_form->machineStateLabel->setText(QString());
    setMachineSettingActionsEnabled(Machine::NoMachineSeries);
    // Lets the next connection ask about a software update again when no About box is set.
    m_softwareUpdateAsked = false;
    m_head->setPositionCheckMode(false);
    m_head->cancelUserOriginMode();
}

// At most one entry is enabled, since the three series numbers differ; a number that matches none
// disables them all.
void MachineStateController::setMachineSettingActionsEnabled(int series)
{
    m_form->actionNibbetLaser->setEnabled(series == EngraverSeries);
    m_form->actionDunmore->setEnabled(series == DunmoreSeries);
    m_form->actionOrrinSeries->setEnabled(series == OrrinSeries);
}

// ---- state reports ---------------------------------------------------------------------------

void MachineStateController::setJobEndText(const QString &text)
{
    // The text is kept even when no machine is connected, although the line is not redrawn then.
    m_jobEndText = text;
    showStateLine();
}

void MachineStateController::showStateLine()
{
    if (!m_machine->isConnected())
        return;
    // One snapshot serves the whole line, so its parts describe the same moment.
    const MachineState state = m_machine->getState();
    QStringList texts;
    if (state.isChillerOff() || state.isChillerOffWarning())
        texts << MainWindow::tr("chiller is off");
    if (state.isBadWaterTemp())
        texts << MainWindow::tr("water temperature warning");
    if (state.isDoorOpen())
        texts << (state.machineName() == FootSwitchModel ? MainWindow::tr("foot switch error")
                                                         : MainWindow::tr("door is open"));
    if (state.isDrawerOpen())
        texts << MainWindow::tr("drawer is open");
    if (state.isLimitHit())
        texts << MainWindow::tr("limit switch error");
    if (state.isBufferOverFlow())
        texts << MainWindow::tr("buffer overflow");
    if (state.isTransmissionError())
        texts << MainWindow::tr("transmission error");
    if (state.isPowerOff())
        texts << MainWindow::tr("power off");
    // A job whose bar stands still must not look like a machine at work.
    if (state.isNotResponding())
        texts << MainWindow::tr("machine does not respond");
    // The progress dialog closes without a word; the line keeps how the job ended.
    if (!m_jobEndText.isEmpty())
        texts << m_jobEndText;
    // Nothing else matters to a machine that takes no command until it is unlocked.
    if (state.isAuthorizationRequired())
        texts = QStringList{MainWindow::tr("Authorization Required")};
    // An open door and an open drawer give "door is open / drawer is open". With nothing to tell,
    // the list is empty and the label goes blank.
    m_form->machineStateLabel->setText(texts.join(QStringLiteral(" / ")));
}

// Runs for each state report and can be entered again from a box it has opened. The state line
// comes first, so it is up to date before a box holds this call up.
void MachineStateController::onUpdateMachineState()
{
    if (!m_machine->isConnected())
        return;

    showStateLine();

    // One warning per opening of the drawer. The box runs an event loop in which further
    // reports arrive here; the hidden test keeps them from opening it a second time.
    MachineState state = m_machine->getState();
    if (state.isDrawerOpen() != m_lastMachineState.isDrawerOpen() && state.isDrawerOpen()
        && m_drawerWarningDialog && m_drawerWarningDialog->isHidden())
        m_drawerWarningDialog->exec();
    // Read afresh instead of taken from the copy above. If the drawer was shut while the box was
    // open, nested reports have recorded that; storing the old copy would mark it open again and
    // the next opening would pass without a warning.
    m_lastMachineState = m_machine->getState();

    // The first case only shows a box, so a repeated report does no harm. The two firmware cases
    // leave the communication box as it stands; any other value hides it.
    switch (m_machine->getState().connectionError()) {
    case ConnectionError::NoResponse:
        m_communicationErrorDialog->show();
        break;
    case ConnectionError::FirmwareOutdated:
        if (m_machine->firmType() == FirmType::NibbetLaser)
            runNibbetLaserDialog(true);
        if (m_machine->firmType() == FirmType::NibbetLaserPro)
            runNibbetLaserProDialog(true);
        break;
    case ConnectionError::FirmwareNewer:
        runAboutDialog(true);
        break;
    default:
        m_communicationErrorDialog->hide();
        break;
    }

    // The cases above may have waited in a message box, so the buttons are set from the state as
    // it is now.
    state = m_machine->getState();
    const int series = m_machine->machineSeries();
    // An Orrin machine (series 4) with its lid open and no capture running gives true; it turns
    // false as soon as a capture starts. Dunmore (series 3) gives false even with the lid open.
    const bool canCapture = (series == EngraverSeries || series == OrrinSeries)
                            && state.isDoorOpen() && !state.isCapturing();
    m_form->captureButton->setEnabled(canCapture);
    if (AddMenuPanel *addMenu = m_itemList ? m_itemList->addMenuPanel() : nullptr)
        addMenu->setScanButtonEnable(canCapture);
    m_form->actionFromScan->setEnabled(canCapture);
}

// An engraver leaves the start mode alone. On the other two series each configuration report sets
// it, so removing the rotary attachment brings mode 1 back to 0.
void MachineStateController::onUpdateMachineConfig()
{
    if (!m_machine->isConnected())
        return;
    const int series = m_machine->machineSeries();
    if (series != DunmoreSeries && series != OrrinSeries)
        return;
    // A rotary attachment cannot run a streamed job: the job goes to the board as a file.
    emit startModeRequested(m_machine->machineConfig().enableRotate() ? 1 : 0);
}

void MachineStateController::onAuthorizedChanged(bool authorized)
{
    if (!authorized)
        runAuthorizeDialog();
}

void MachineStateController::applyCommandsOfMachineModel()
{
    applyCommandsOfMachineModel(m_form, m_itemList);
}

// Static, so it can run before a controller exists. It reads the model from the settings, which
// must have been created by then, and needs no machine.
void MachineStateController::applyCommandsOfMachineModel(Ui_MainWindow *form,
                                                         SymbolListPanel *itemList)
{
    const MachineType model = UserSetting::instance->machineType();
    const QList<QAction *> modelActions = {
            form->actionNibbetLaser,       form->actionDunmore,         form->actionOrrinSeries,
            form->actionExportProcessFile, form->actionSendProcessFile, form->actionCameraSetting};
    // Hiding everything first clears the entries of the model chosen before: after a change from
    // Orrin to Dunmore, the Orrin and camera entries are gone.
    for (QAction *action : modelActions)
        action->setVisible(false);

    // Stays false for Dunmore and for models the switch does not name, which hides capture and
    // scan.
    bool scan = false;
    switch (model) {
    case MachineType::NibbetLaser:
    case MachineType::NibbetLaserPro:
        scan = true;
        // Both engraver models share this entry; the firmware of the connected machine decides
        // later which dialog it opens.
        form->actionNibbetLaser->setVisible(true);
        break;
    case MachineType::Dunmore:
        form->actionDunmore->setVisible(true);
        form->actionExportProcessFile->setVisible(true);
        form->actionSendProcessFile->setVisible(true);
        break;
    case MachineType::OrrinA:
    case MachineType::OrrinB:
    case MachineType::OrrinC:
    case MachineType::OrrinD:
        scan = true;
        form->actionOrrinSeries->setVisible(true);
        form->actionExportProcessFile->setVisible(true);
        form->actionSendProcessFile->setVisible(true);
        form->actionCameraSetting->setVisible(true);
        // The menu names the models by the names they are sold under.
        if (model == MachineType::OrrinA)
            form->actionOrrinSeries->setText(MainWindow::tr("OrrinE..."));
        else if (model == MachineType::OrrinD)
            form->actionOrrinSeries->setText(MainWindow::tr("OrrinF..."));
        else
            form->actionOrrinSeries->setText(MainWindow::tr("OrrinB..."));
        break;
    default:
        break;
    }

    // Capture and scan wait, disabled, for the state report that finds the lid open.
    AddMenuPanel *addMenu = itemList ? itemList->addMenuPanel() : nullptr;
    form->captureButton->setVisible(scan);
    form->captureButton->setEnabled(false);
    form->actionFromScan->setVisible(scan);
    form->actionFromScan->setEnabled(false);
    if (addMenu) {
        addMenu->setScanButtonHidden(!scan);
        if (scan)
            addMenu->setScanButtonEnable(false);
    }
}

// The entry is shown by the model in the settings, but the dialog follows the firmware actually
// connected. With any other firmware nothing opens.
void MachineStateController::onNibbetLaserSettingPushed()
{
    if (!m_machine->isConnected())
        return;
    if (m_machine->firmType() == FirmType::NibbetLaser)
        runNibbetLaserDialog(false);
    if (m_machine->firmType() == FirmType::NibbetLaserPro)
        runNibbetLaserProDialog(false);
}

void MachineStateController::onDunmoreSettingPushed()
{
    if (m_machine->isConnected() && m_machine->firmType() == FirmType::Dunmore)
        runDunmoreDialog();
}

void MachineStateController::onOrrinSeriesSettingPushed()
{
    if (!m_machine->isConnected())
        return;
    switch (m_machine->firmType()) {
    case FirmType::OrrinA:
    case FirmType::OrrinB:
    case FirmType::OrrinC:
    case FirmType::OrrinD:
        runOrrinSeriesDialog();
        break;
    default:
        break;
    }
}

// With an About box set, only its visibility counts: the first report shows it and asks, further
// ones return while it is open, and one after it is closed asks again. Without a box, the flag
// allows one question per connection.
void MachineStateController::runAboutDialog(bool softwareUpdateRequired)
{
    // Each report of the newer firmware comes here, also from within the question below.
    if (m_aboutDialog ? !m_aboutDialog->isHidden() : m_softwareUpdateAsked)
        return;
    if (m_aboutDialog)
        m_aboutDialog->show();
    if (!softwareUpdateRequired)
        return;
    // Set before the question opens, because reports handled while it waits must already find it.
    m_softwareUpdateAsked = true;
    MessageDialog::showCaution(MainWindow::tr("Update Required"),
                               MainWindow::tr("Software update required."));
}

void MachineStateController::closeMachineDialogs()
{
    // The Orrin dialog is left as it is.
    for (QDialog *dialog : {static_cast<QDialog *>(m_nibbetLaserDialog),
                            static_cast<QDialog *>(m_nibbetLaserProDialog),
                            static_cast<QDialog *>(m_dunmoreDialog)}) {
        if (dialog)
            dialog->close();
    }
}

// From the menu the dialog runs modally and the call returns when it closes. A forced update shows
// it without blocking, so that the caution can appear along with it.
void MachineStateController::runEngraverDialog(EngraverSettingDialog *dialog, bool forceUpdate)
{
    if (!forceUpdate) {
        dialog->exec();
        return;
    }
    // Reports keep coming while the question below is open; the dialog is shown by then.
    if (!dialog->isHidden())
        return;
    dialog->show();
    dialog->setForceUpdateMode(true);
    MessageDialog::showCaution(MainWindow::tr("Update Required"),
                               MainWindow::tr("Firmware update required."));
}

void MachineStateController::runNibbetLaserDialog(bool forceUpdate)
{
    runEngraverDialog(m_nibbetLaserDialog, forceUpdate);
}

void MachineStateController::runNibbetLaserProDialog(bool forceUpdate)
{
    runEngraverDialog(m_nibbetLaserProDialog, forceUpdate);
}

void MachineStateController::runDunmoreDialog()
{
    m_dunmoreDialog->exec();
}

void MachineStateController::runOrrinSeriesDialog()
{
    m_orrinSeriesDialog->exec();
}

void MachineStateController::runAuthorizeDialog()
{
    // The setting dialogs ask for the passcode themselves while they are open.
    if (!m_authorizeDialog->isHidden() || !m_nibbetLaserDialog->isHidden()
        || !m_nibbetLaserProDialog->isHidden())
        return;
    // Blocks until closed. A further refusal arriving meanwhile finds the dialog visible and
    // returns above.
    m_authorizeDialog->exec();
}
