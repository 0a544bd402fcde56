#pragma once

#include <machine/machineinfo.h>
#include <machine/machinestate.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class AuthorizeDialog;
class DunmoreDialog;
class EngraverSettingDialog;
class HeadPositionController;
class Machine;
class NibbetLaserDialog;
class NibbetLaserProDialog;
class OrrinSeriesDialog;
class QDialog;
class QWidget;
class SymbolListPanel;
class Ui_MainWindow;

// The machine as the window shows it: the connection indicator and the state line, the boxes a
// state report raises (communication error, drawer, firmware too old or too new, passcode), the
// machine setting dialogs of the Setting menu, and which of the model's commands the menus
// offer. It makes the dialogs once and keeps them until the window goes.
//
// GUI thread only. Several boxes run event loops in which further reports arrive; each is
// guarded so that it opens once.
class MachineStateController : public QObject
{
    Q_OBJECT

public:
    // The window is the parent of the drawer box and the setting dialogs; the head commands
    // leave their modes when the machine goes.
    MachineStateController(Machine *machine, Ui_MainWindow *form, SymbolListPanel *itemList,
                           HeadPositionController *head, QWidget *window);
    ~MachineStateController() override;

    // The About box, which a firmware newer than the program shows.
    void setAboutDialog(QWidget *dialog) { m_aboutDialog = dialog; }
    QDialog *communicationErrorBox() const { return m_communicationErrorDialog.get(); }
    QDialog *drawerWarningBox() const { return m_drawerWarningDialog; }
    // The preferences dialog, made when first needed.
    QDialog *preferencesDialog();
    // The Setting menu's machine entries and the capture and scan commands of the chosen model.
    // The window shows them before its controllers exist, and the item list may be missing.
    void applyCommandsOfMachineModel();
    static void applyCommandsOfMachineModel(Ui_MainWindow *form, SymbolListPanel *itemList);
    // Closes the setting dialogs that must not outlive the window (the Orrin one stays).
    void closeMachineDialogs();

    // The warning that the machine connected is not the model of the settings, as the
    // connection and the job roads give it.
    static void showMachineMismatchWarning();
    // How the last job ended, shown in the state line after the machine's own state until the
    // next job starts or the machine goes; empty for nothing.
    void setJobEndText(const QString &text);

public slots:
    void connectionChanged();
    void onMachineConnected();
    void onMachineDisconnected();
    void onUpdateMachineState();
    void onUpdateMachineConfig();
    void onAuthorizedChanged(bool authorized);
    void onNibbetLaserSettingPushed();
    void onDunmoreSettingPushed();
    void onOrrinSeriesSettingPushed();
    // The settings may name another model now: the machine connected is compared with it.
    void onUserSettingDidUpdate();

signals:
    // A new connection takes the user's settings: the window applies them everywhere.
    void userSettingsApplyRequested();
    // A rotary attachment on a controller board makes the job a file to send (1) instead of a
    // stream to start (0).
    void startModeRequested(int mode);

private:
    // Warns once per model when the machine connected is not the model of the settings;
    // returns whether it warned.
    bool warnOfModelMismatch();
    void showStateLine();
    void setMachineSettingActionsEnabled(int series);
    void runEngraverDialog(EngraverSettingDialog *dialog, bool forceUpdate);
    void runNibbetLaserDialog(bool forceUpdate);
    void runNibbetLaserProDialog(bool forceUpdate);
    void runDunmoreDialog();
    void runOrrinSeriesDialog();
    void runAuthorizeDialog();
    void runAboutDialog(bool softwareUpdateRequired);

    Machine *m_machine;
    Ui_MainWindow *m_form;
    SymbolListPanel *m_itemList;
    HeadPositionController *m_head;
    QPointer<QWidget> m_aboutDialog;
    MachineState m_lastMachineState;
    std::unique_ptr<QDialog> m_userSettingDialog;
    std::unique_ptr<QDialog> m_communicationErrorDialog;
    QDialog *m_drawerWarningDialog = nullptr;
    AuthorizeDialog *m_authorizeDialog = nullptr;
    NibbetLaserDialog *m_nibbetLaserDialog = nullptr;
    NibbetLaserProDialog *m_nibbetLaserProDialog = nullptr;
    DunmoreDialog *m_dunmoreDialog = nullptr;
    OrrinSeriesDialog *m_orrinSeriesDialog = nullptr;
    // A firmware newer than the program shows the About box; the question about a software
    // update comes once while it stays open.
    bool m_softwareUpdateAsked = false;
    // The model of the settings that the machine connected was last compared with.
    std::optional<MachineType> m_comparedModel;
    QString m_jobEndText;
};
