// The setting dialogs of the maker's two engravers and the passcode prompts, against a simulated
// engraver on a pseudo-terminal reached through the program's own facade: what the user types
// and presses, and what arrives on the wire.

#include <support/engraverrig.h>
#include <support/modalsteps.h>
#include <support/srecordimage.h>

#include <settingsui/authorizedialog.h>
#include <settingsui/nibbetlaserdialog.h>
#include <settingsui/nibbetlaserprodialog.h>
#include <settingsui/passcodesettingdialog.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

using Model = SimulatedEngraver::Model;
using Reply = SimulatedEngraver::Reply;

const QString FourDigits = QStringLiteral("Please set a 4-digit number for the passcode.");

SimulatedEngraver::Options engraver(Model model, const QByteArray &version = {})
{
    SimulatedEngraver::Options options;
    options.model = model;
    options.controllerVersion = model == Model::Nibbet ? "1.5.0" : "1.2.1";
    if (model == Model::NibbetPro)
        options.wifiVersion = "1.2.4";
    if (!version.isEmpty())
        options.controllerVersion = version;
    return options;
}

// An engraver that has a configuration to report, connected through the facade.
struct Rig : EngraverRig
{
    explicit Rig(Model model, const QByteArray &version = {})
        : EngraverRig(engraver(model, version))
    {
        sim.setValue("G14", "1.5");
        sim.setValue("G15", "-2.25");
        sim.setValue("G18", "false");
        if (model == Model::NibbetPro) {
            sim.setValue("G25", "20");
            sim.setValue("G26", "60");
            sim.setValue("G35", "120");
            sim.setValue("G24", "70");
            sim.setValue("G28", "15.5");
            sim.setValue("G29", "21.456");
        }
    }

    // The dialog of this engraver, shown and done loading.
    template<typename Dialog>
    std::unique_ptr<Dialog> showDialog()
    {
        auto dialog = std::make_unique<Dialog>(machine.get(), nullptr);
        dialog->show();
        dialog->activateWindow();
        if (!QTest::qWaitForWindowActive(dialog.get()))
            return nullptr;
        if (!QTest::qWaitFor([&] { return button(dialog.get(), "writeButton")->isEnabled(); },
                             10000))
            return nullptr;
        return dialog;
    }

    static QPushButton *button(QWidget *dialog, const char *name)
    {
        return dialog->findChild<QPushButton *>(QLatin1String(name));
    }
    static QLineEdit *field(QWidget *dialog, const char *name)
    {
        return dialog->findChild<QLineEdit *>(QLatin1String(name));
    }

    bool sent(const QByteArray &line) const { return sim.commandLines().contains(line); }
    qsizetype sentCount(const QByteArray &prefix) const
    {
        const QList<QByteArray> lines = sim.commandLines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const QByteArray &line) { return line.startsWith(prefix); });
    }
    bool waitForSent(const QByteArray &line)
    {
        return sim.waitUntil([&] { return sent(line); }, 5000);
    }
};

// Types text into a field; characters beyond Latin-1 come as an input method gives them.
void type(QLineEdit *field, const QString &text)
{
    bool latin1 = true;
    for (QChar c : text)
        latin1 = latin1 && c.unicode() < 0x80;
    if (latin1)
        QTest::keyClicks(field, text);
    else
        field->insert(text);
}

// Replaces what a field holds with typed text, as a user selecting it all and typing.
void retype(QLineEdit *field, const QString &text, bool finish)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    type(field, text);
    if (finish)
        QTest::keyClick(field, Qt::Key_Return);
}

void clickOk(QWidget *dialog)
{
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("acceptButton")),
                      Qt::LeftButton);
}

// Types a passcode into the prompt of the machine's passcode and presses OK.
ModalSteps::Act enterPasscode(const QString &passcode)
{
    return [passcode](QWidget *prompt) {
        retype(prompt->findChild<QLineEdit *>(QStringLiteral("passCodeEdit")), passcode, false);
        clickOk(prompt);
    };
}

ModalSteps::Act setNewPasscode(const QString &passcode)
{
    return [passcode](QWidget *dialog) {
        retype(dialog->findChild<QLineEdit *>(QStringLiteral("passcodeLineEdit")), passcode, false);
        retype(dialog->findChild<QLineEdit *>(QStringLiteral("validateLineEdit")), passcode, false);
        clickOk(dialog);
    };
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Small firmware images of both kinds.
struct Images
{
    QTemporaryDir dir;
    QString stm = dir.filePath(QStringLiteral("main.mot"));
    QString esp = dir.filePath(QStringLiteral("radio.bin"));

    bool write()
    {
        constexpr quint32 Base = 0x08000000;
        return writeFile(stm, SRecordImage::image({{Base, SRecordImage::pattern(600, 1)}}, Base))
               && writeFile(esp, SRecordImage::pattern(3000, 2));
    }
};

QList<QWidget *> enabledOf(QWidget *dialog, const QStringList &names)
{
    QList<QWidget *> enabled;
    for (const QString &name : names) {
        auto *widget = dialog->findChild<QWidget *>(name);
        if (widget && widget->isEnabled())
            enabled << widget;
    }
    return enabled;
}

const QStringList NibbetControls{"offsetX",
                                 "offsetY",
                                 "loadButton",
                                 "writeButton",
                                 "passcodeEnableButton",
                                 "passcodeDisableButton",
                                 "firmwareUpdateButton",
                                 "closeButton"};

} // namespace

Q_DECLARE_METATYPE(SimulatedEngraver::Model)
Q_DECLARE_METATYPE(SimulatedEngraver::Reply)

class tst_EngraverDialogs : public QObject
{
    Q_OBJECT

private slots:
    void offsetEditsAndWrite_data();
    void offsetEditsAndWrite();
    void writtenOffsetReadsBackRounded();
    void fanAndLightEditsAndWrite_data();
    void fanAndLightEditsAndWrite();
    void firmwareGate_data();
    void firmwareGate();
    void forcedUpdate_data();
    void forcedUpdate();
    void leavingForcedModeRestoresEveryControl();
    void listensOnlyWhileShown();
    void destroyedWhileAFieldHasFocus();

    void passcodeEnableThenDisable_data();
    void passcodeEnableThenDisable();
    void passcodeChangeWithoutRealReply_data();
    void passcodeChangeWithoutRealReply();
    void passcodePromptCancelledSendsNothing();
    void newPasscodeChecks_data();
    void newPasscodeChecks();
    void authorizeRefusesMalformedEntries_data();
    void authorizeRefusesMalformedEntries();
    void authorizeLockOutAfterThreeRefusals();
    void authorizeRefusedThenAccepted();
    void cancelledAuthorizeDropsTheLateAnswer();
};

void tst_EngraverDialogs::offsetEditsAndWrite_data()
{
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QString>("shownX");
    QTest::addColumn<QString>("shownY");
    QTest::addColumn<QByteArray>("wireX");
    QTest::addColumn<QByteArray>("wireY");

    QTest::newRow("both taken") << "2.5"
                                << "-1"
                                << "2.5"
                                << "-1" << QByteArray("P06,2.50") << QByteArray("P07,-1.00");
    QTest::newRow("clamped high") << "12"
                                  << "1"
                                  << "10"
                                  << "1" << QByteArray("P06,10.00") << QByteArray("P07,1.00");
    QTest::newRow("clamped low") << "-10.5"
                                 << "0"
                                 << "-10"
                                 << "0" << QByteArray("P06,-10.00") << QByteArray("P07,0.00");
    QTest::newRow("shown to six digits")
            << "0.1234567"
            << "0.0000001"
            << "0.123457"
            << "1e-07" << QByteArray("P06,0.12") << QByteArray("P07,0.00");
    QTest::newRow("blanks around") << " 3 "
                                   << "4"
                                   << "3"
                                   << "4" << QByteArray("P06,3.00") << QByteArray("P07,4.00");
    // A field that does not read keeps the other field's new value out as well.
    for (const char *bad : {"abc", "nan", "inf", "-inf", "1,5"})
        QTest::newRow(qPrintable(QStringLiteral("refused %1").arg(QLatin1String(bad))))
                << bad << "3"
                << "1.5"
                << "-2.25" << QByteArray("P06,1.50") << QByteArray("P07,-2.25");
}

void tst_EngraverDialogs::offsetEditsAndWrite()
{
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QString, shownX);
    QFETCH(QString, shownY);
    QFETCH(QByteArray, wireX);
    QFETCH(QByteArray, wireY);

    Rig rig(Model::Nibbet);
    QVERIFY(rig.start());
    auto dialog = rig.showDialog<NibbetLaserDialog>();
    QVERIFY(dialog);
    QLineEdit *offsetX = Rig::field(dialog.get(), "offsetX");
    QLineEdit *offsetY = Rig::field(dialog.get(), "offsetY");
    QCOMPARE(offsetX->text(), QStringLiteral("1.5"));
    QCOMPARE(offsetY->text(), QStringLiteral("-2.25"));

    // Y is typed without finishing; finishing X reads both.
    retype(offsetY, y, false);
    retype(offsetX, x, true);
    QCOMPARE(offsetX->text(), shownX);
    QCOMPARE(offsetY->text(), shownY);

    rig.sim.clearRecords();
    QTest::mouseClick(Rig::button(dialog.get(), "writeButton"), Qt::LeftButton);
    QVERIFY(rig.waitForSent("S02"));
    QCOMPARE(rig.sim.commandLines(), (QList<QByteArray>{wireX, wireY, "S02"}));
}

void tst_EngraverDialogs::writtenOffsetReadsBackRounded()
{
    Rig rig(Model::Nibbet);
    QVERIFY(rig.start());
    auto dialog = rig.showDialog<NibbetLaserDialog>();
    QVERIFY(dialog);
    QLineEdit *offsetX = Rig::field(dialog.get(), "offsetX");
    retype(offsetX, QStringLiteral("1.234"), true);
    QTest::mouseClick(Rig::button(dialog.get(), "writeButton"), Qt::LeftButton);
    QVERIFY(rig.waitForSent("S02"));

    // Load twice before an answer: two reads, and the controls wait for them.
    QSignalSpy configs(rig.machine.get(), &Machine::machineConfigDidUpdated);
    QTest::mouseClick(Rig::button(dialog.get(), "loadButton"), Qt::LeftButton);
    QTest::mouseClick(Rig::button(dialog.get(), "loadButton"), Qt::LeftButton);
    QVERIFY(!Rig::button(dialog.get(), "writeButton")->isEnabled());
    QVERIFY(Rig::button(dialog.get(), "loadButton")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(configs.count(), 2, 10000);
    QCOMPARE(offsetX->text(), QStringLiteral("1.23"));
    QVERIFY(Rig::button(dialog.get(), "writeButton")->isEnabled());
}

void tst_EngraverDialogs::fanAndLightEditsAndWrite_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("wire");

    // What the engraver holds: idle 20, processing 60, run-on 120, light 70.
    QTest::newRow("idle clamped high") << "fanPowerIdle"
                                       << "70" << QByteArray("P17,50");
    QTest::newRow("idle clamped low") << "fanPowerIdle"
                                      << "3" << QByteArray("P17,5");
    QTest::newRow("processing clamped") << "fanPowerProcess"
                                        << "10" << QByteArray("P18,30");
    QTest::newRow("run-on clamped") << "fanOffDelay"
                                    << "900" << QByteArray("P21,600");
    QTest::newRow("light clamped low") << "ledPowerOpened"
                                       << "5" << QByteArray("P16,10");
    QTest::newRow("light clamped high") << "ledPowerOpened"
                                        << "101" << QByteArray("P16,100");
    QTest::newRow("not whole keeps all three") << "fanPowerIdle"
                                               << "40.5" << QByteArray("P17,20");
    QTest::newRow("light not a number") << "ledPowerOpened"
                                        << "nan" << QByteArray("P16,70");
}

void tst_EngraverDialogs::fanAndLightEditsAndWrite()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QByteArray, wire);

    Rig rig(Model::NibbetPro);
    QVERIFY(rig.start());
    auto dialog = rig.showDialog<NibbetLaserProDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("waterTemperatureLabel"))->text(),
             QStringLiteral("21.46"));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("waterFlowValueLabel"))->text(),
             QStringLiteral("15.50"));
    QLineEdit *edited = dialog->findChild<QLineEdit *>(field);
    QCOMPARE(Rig::field(dialog.get(), "fanPowerIdle")->text(), QStringLiteral("20"));

    // An unfinished edit of another fan field falls back with a refused one.
    QLineEdit *other = Rig::field(dialog.get(), "fanPowerProcess");
    if (field == QLatin1String("fanPowerIdle"))
        retype(other, QStringLiteral("80"), false);
    edited->setFocus();
    retype(edited, text, false);
    // Write takes the focus, which finishes the edit, as a user's click does.
    rig.sim.clearRecords();
    QTest::mouseClick(Rig::button(dialog.get(), "writeButton"), Qt::LeftButton);
    QVERIFY(rig.waitForSent("S02"));
    QVERIFY2(rig.sent(wire), rig.sim.commandLines().join(' ').constData());
    QCOMPARE(QByteArray("P17,") + Rig::field(dialog.get(), "fanPowerIdle")->text().toLatin1(),
             rig.sim.commandLines().at(2));
    if (field == QLatin1String("fanPowerIdle") && text == QLatin1String("40.5")) {
        QCOMPARE(other->text(), QStringLiteral("60"));
        QVERIFY(rig.sent("P18,60"));
    }
}

void tst_EngraverDialogs::firmwareGate_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("update");

    QTest::newRow("the program's version") << QByteArray("1.5.0") << false;
    QTest::newRow("newer") << QByteArray("1.5.2") << false;
    QTest::newRow("older") << QByteArray("1.4.9") << true;
}

void tst_EngraverDialogs::firmwareGate()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, update);

    Rig rig(Model::Nibbet, version);
    QVERIFY(rig.start());
    auto dialog = rig.showDialog<NibbetLaserDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("firmwareVersionLabel"))->text(),
             QString::fromLatin1(version));
    QCOMPARE(Rig::button(dialog.get(), "firmwareUpdateButton")->isEnabled(), update);
    QVERIFY(!dialog->isForceUpdateMode());
}

// A dialog deleted with a field in focus hides itself in QDialog's destructor; the field's
// focus-out must not reach the dialog's own slots then (the sanitizer build reports the call).
void tst_EngraverDialogs::destroyedWhileAFieldHasFocus()
{
    Rig rig(Model::Nibbet);
    QVERIFY(rig.start());
    auto dialog = rig.showDialog<NibbetLaserDialog>();
    QVERIFY(dialog);
    QLineEdit *offsetX = Rig::field(dialog.get(), "offsetX");
    QApplication::setActiveWindow(dialog.get());
    offsetX->setFocus();
    QTRY_VERIFY(offsetX->hasFocus());
    retype(offsetX, QStringLiteral("2.5"), false);
    dialog.reset();
    QVERIFY(rig.machine->isConnected());
}

void tst_EngraverDialogs::forcedUpdate_data()
{
    QTest::addColumn<bool>("refusedMidway");
    QTest::newRow("refused midway") << true;
    QTest::newRow("to the end") << false;
}

void tst_EngraverDialogs::forcedUpdate()
{
    QFETCH(bool, refusedMidway);
    Images images;
    QVERIFY(images.write());
    Rig rig(Model::Nibbet, "1.4.9");
    rig.stmPath = images.stm;
    rig.espPath = images.esp;
    QVERIFY(rig.start());
    NibbetLaserDialog dialog(rig.machine.get(), nullptr);
    QSignalSpy configs(rig.machine.get(), &Machine::machineConfigDidUpdated);
    // As the window does for an outdated machine.
    dialog.show();
    dialog.setForceUpdateMode(true);
    QVERIFY(configs.wait(10000));
    const QList<QWidget *> onlyUpdate{
            dialog.findChild<QWidget *>(QStringLiteral("firmwareUpdateButton")),
            dialog.findChild<QWidget *>(QStringLiteral("closeButton"))};
    QCOMPARE(enabledOf(&dialog, NibbetControls), onlyUpdate);

    // The radio module does not take its image.
    if (refusedMidway)
        rig.sim.script("U11", Reply{QByteArray("NG\n"), 0, false, false});
    ModalSteps steps;
    steps.message(true).message(true);
    QTest::mouseClick(Rig::button(&dialog, "firmwareUpdateButton"), Qt::LeftButton);
    // Running: nothing can be used, and the dialog does not go away.
    QVERIFY(!dialog.isEnabled());
    dialog.close();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(steps.done(), 30000);
    QCOMPARE(steps.seen.first(), QStringLiteral("Do you want to update the firmware?"));
    QVERIFY(rig.sim.records().size() > 0);
    QVERIFY(dialog.isEnabled());

    if (refusedMidway) {
        QCOMPARE(steps.seen.last(), QStringLiteral("Firmware update failed."));
        // Still forced, ready to try again.
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.isForceUpdateMode());
        QCOMPARE(enabledOf(&dialog, NibbetControls), onlyUpdate);
        return;
    }
    // The machine restarts and is let go; the dialog closes with every control given back.
    QCOMPARE(steps.seen.last(), QStringLiteral("Firmware update was successful."));
    QTRY_VERIFY(!dialog.isVisible());
    QVERIFY(!dialog.isForceUpdateMode());
    QCOMPARE(rig.sim.radioImage().size(), 3000);
    QVERIFY(QTest::qWaitFor([&] { return !rig.disconnected->isEmpty(); }, 10000));
    for (const char *name : {"offsetX", "loadButton", "writeButton", "passcodeEnableButton"})
        QVERIFY2(dialog.findChild<QWidget *>(QLatin1String(name))->isEnabled(), name);
}

void tst_EngraverDialogs::leavingForcedModeRestoresEveryControl()
{
    Rig rig(Model::NibbetPro);
    QVERIFY(rig.start());
    NibbetLaserProDialog dialog(rig.machine.get(), nullptr);
    QSignalSpy configs(rig.machine.get(), &Machine::machineConfigDidUpdated);
    dialog.show();
    dialog.setForceUpdateMode(true);
    auto *tabs = dialog.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QCOMPARE(tabs->currentIndex(), int(NibbetLaserProDialog::FirmwarePage));
    QVERIFY(!tabs->widget(NibbetLaserProDialog::SettingPage)->isEnabled());
    QVERIFY(!Rig::button(&dialog, "compressorEnableButton")->isEnabled());

    // The machine is up to date after all: the mode ends with the configuration.
    QVERIFY(configs.wait(10000));
    QVERIFY(!dialog.isForceUpdateMode());
    QVERIFY(tabs->widget(NibbetLaserProDialog::SettingPage)->isEnabled());
    QVERIFY(tabs->widget(NibbetLaserProDialog::ControlPage)->isEnabled());
    for (const char *name :
         {"loadButton", "writeButton", "offsetX", "fanPowerIdle", "compressorEnableButton",
          "compressorDisableButton", "passcodeEnableButton"})
        QVERIFY2(dialog.findChild<QWidget *>(QLatin1String(name))->isEnabled(), name);
    QVERIFY(!Rig::button(&dialog, "firmwareUpdateButton")->isEnabled());
    QCOMPARE(tabs->currentIndex(), int(NibbetLaserProDialog::FirmwarePage));
}

void tst_EngraverDialogs::listensOnlyWhileShown()
{
    Rig rig(Model::NibbetPro);
    QVERIFY(rig.start());
    auto dialog = rig.showDialog<NibbetLaserProDialog>();
    QVERIFY(dialog);
    QTest::mouseClick(Rig::button(dialog.get(), "closeButton"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    dialog->show();
    QTRY_VERIFY(Rig::button(dialog.get(), "writeButton")->isEnabled());

    // One answer seen once: a later Load leaves the loading state at the first answer, and a
    // configuration that comes while the dialog is hidden changes nothing.
    QTest::mouseClick(Rig::button(dialog.get(), "closeButton"), Qt::LeftButton);
    rig.sim.setValue("G14", "4");
    QSignalSpy configs(rig.machine.get(), &Machine::machineConfigDidUpdated);
    emit rig.machine->loadMachineConfig();
    QVERIFY(configs.wait(10000));
    QCOMPARE(Rig::field(dialog.get(), "offsetX")->text(), QStringLiteral("1.5"));

    // ON and OFF work while a read is outstanding.
    rig.sim.script("G14", Reply{QByteArray(), 0, true, false});
    dialog->show();
    QTest::qWait(100);
    QVERIFY(!Rig::button(dialog.get(), "writeButton")->isEnabled());
    auto *tabs = dialog->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    tabs->setCurrentIndex(NibbetLaserProDialog::ControlPage);
    QVERIFY(Rig::button(dialog.get(), "compressorEnableButton")->isEnabled());
    QVERIFY(Rig::button(dialog.get(), "exhaustFanDisableButton")->isEnabled());
}

// ---- passcode --------------------------------------------------------------------------------

void tst_EngraverDialogs::passcodeEnableThenDisable_data()
{
    QTest::addColumn<Model>("model");
    QTest::newRow("small engraver") << Model::Nibbet;
    QTest::newRow("CO2 engraver") << Model::NibbetPro;
}

void tst_EngraverDialogs::passcodeEnableThenDisable()
{
    QFETCH(Model, model);
    Rig rig(model);
    QVERIFY(rig.start());
    std::unique_ptr<EngraverSettingDialog> dialog;
    if (model == Model::Nibbet)
        dialog = rig.showDialog<NibbetLaserDialog>();
    else
        dialog = rig.showDialog<NibbetLaserProDialog>();
    QVERIFY(dialog);
    if (auto *tabs = dialog->findChild<QTabWidget *>(QStringLiteral("tabWidget")))
        tabs->setCurrentIndex(NibbetLaserProDialog::ControlPage);

    // No lock yet: straight to the new passcode, whose leading zeros the wire keeps.
    rig.sim.clearRecords();
    {
        ModalSteps steps;
        steps.then("PasscodeSettingDialog", setNewPasscode(QStringLiteral("0042"))).box();
        QTest::mouseClick(Rig::button(dialog.get(), "passcodeEnableButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(steps.done(), 10000);
        QCOMPARE(steps.seen.last(), QStringLiteral("The setting is completed."));
    }
    QCOMPARE(rig.sim.commandLines().mid(0, 2), (QList<QByteArray>{"P10,true", "P11,0042"}));
    QCOMPARE(rig.sim.passcode(), 42);
    // The result reloads the configuration, which now tells of the lock.
    QTRY_VERIFY_WITH_TIMEOUT(rig.machine->machineConfig().authorizeEnabled(), 10000);
    QTRY_VERIFY(Rig::button(dialog.get(), "passcodeDisableButton")->isEnabled());

    // With the lock on, the current passcode comes first; a wrong one costs an attempt.
    rig.sim.clearRecords();
    {
        ModalSteps steps;
        steps.then("AuthorizeDialog", enterPasscode(QStringLiteral("1234")))
                .box()
                .then("AuthorizeDialog", enterPasscode(QStringLiteral("0042")))
                .box();
        QTest::mouseClick(Rig::button(dialog.get(), "passcodeDisableButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(steps.done(), 10000);
        QCOMPARE(steps.seen.at(1), QStringLiteral("The passcode is different."));
        QCOMPARE(steps.seen.last(), QStringLiteral("The setting is completed."));
    }
    QCOMPARE(rig.sim.commandLines().mid(0, 3),
             (QList<QByteArray>{"S03,1234", "S03,0042", "P10,false"}));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.machine->machineConfig().authorizeEnabled(), 10000);
}

void tst_EngraverDialogs::passcodeChangeWithoutRealReply_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::newRow("no reply") << Reply{QByteArray(), 0, true, false};
    QTest::newRow("refused") << Reply{QByteArray("NG\n"), 0, false, false};
}

void tst_EngraverDialogs::passcodeChangeWithoutRealReply()
{
    QFETCH(Reply, reply);
    Rig rig(Model::Nibbet);
    QVERIFY(rig.start());
    auto dialog = rig.showDialog<NibbetLaserDialog>();
    QVERIFY(dialog);
    rig.sim.script("P10", reply);
    ModalSteps steps;
    steps.then("PasscodeSettingDialog", setNewPasscode(QStringLiteral("5678"))).box();
    QTest::mouseClick(Rig::button(dialog.get(), "passcodeEnableButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(steps.done(), 15000);
    QCOMPARE(steps.seen.last(), QStringLiteral("Setting failed. Please try again."));
    QVERIFY(!rig.sent("P11,5678"));
}

void tst_EngraverDialogs::passcodePromptCancelledSendsNothing()
{
    Rig rig(Model::Nibbet);
    rig.sim.setValue("G18", "true");
    QVERIFY(rig.start());
    auto dialog = rig.showDialog<NibbetLaserDialog>();
    QVERIFY(dialog);
    QVERIFY(rig.machine->machineConfig().authorizeEnabled());
    rig.sim.clearRecords();
    for (const char *name : {"passcodeEnableButton", "passcodeDisableButton"}) {
        ModalSteps steps;
        steps.then("AuthorizeDialog", [](QWidget *prompt) {
            QTest::mouseClick(prompt->findChild<QPushButton *>(QStringLiteral("cancelButton")),
                              Qt::LeftButton);
        });
        QTest::mouseClick(Rig::button(dialog.get(), name), Qt::LeftButton);
        QVERIFY(steps.done());
    }
    QTest::qWait(200);
    QVERIFY(rig.sim.commandLines().isEmpty());
    // A result that comes anyway finds no one listening.
    ModalSteps none;
    none.box();
    emit rig.machine->setPasscodeSuccessed(true);
    QTest::qWait(200);
    QVERIFY(!none.done());
}

void tst_EngraverDialogs::newPasscodeChecks_data()
{
    QTest::addColumn<QString>("passcode");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("four digits") << "0042"
                                 << "0042"
                                 << "" << true;
    QTest::newRow("no confirmation yet") << "1234"
                                         << ""
                                         << "" << false;
    QTest::newRow("other order") << "1234"
                                 << "4321"
                                 << "The passcodes do not match." << false;
    for (const char *bad : {"", "123", "12345", " 123", "+123", "-123", "12a4", "１２３４"})
        QTest::newRow(qPrintable(QStringLiteral("refused '%1'").arg(QString::fromUtf8(bad))))
                << QString::fromUtf8(bad) << QString::fromUtf8(bad) << FourDigits << false;
}

void tst_EngraverDialogs::newPasscodeChecks()
{
    QFETCH(QString, passcode);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    QFETCH(bool, accepted);

    PasscodeSettingDialog dialog(nullptr, nullptr);
    dialog.show();
    auto *first = dialog.findChild<QLineEdit *>(QStringLiteral("passcodeLineEdit"));
    auto *second = dialog.findChild<QLineEdit *>(QStringLiteral("validateLineEdit"));
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("messageLabel"));
    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("acceptButton"));
    // Never shown in the clear, not even while typing.
    QCOMPARE(first->echoMode(), QLineEdit::Password);
    QCOMPARE(second->echoMode(), QLineEdit::Password);

    type(first, passcode);
    type(second, confirmation);
    // Typing checks as it goes; with nothing typed OK is still offered, and checks when pressed.
    if (!passcode.isEmpty()) {
        QCOMPARE(label->text(), message);
        QCOMPARE(ok->isEnabled(), accepted);
    }
    ok->setEnabled(true);
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(label->text(), message);
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    QCOMPARE(dialog.isVisible(), !accepted);
    if (accepted)
        QCOMPARE(dialog.getPasscode(), 42);
}

void tst_EngraverDialogs::authorizeRefusesMalformedEntries_data()
{
    QTest::addColumn<QString>("entry");
    for (const char *bad : {"", "123", "12345", " 123", "+123", "-123", "12a4", "１２３４"})
        QTest::newRow(qPrintable(QStringLiteral("'%1'").arg(QString::fromUtf8(bad))))
                << QString::fromUtf8(bad);
}

void tst_EngraverDialogs::authorizeRefusesMalformedEntries()
{
    QFETCH(QString, entry);
    Rig rig(Model::Nibbet);
    QVERIFY(rig.start());
    AuthorizeDialog prompt(rig.machine.get(), nullptr);
    prompt.show();
    QCOMPARE(prompt.findChild<QLineEdit *>(QStringLiteral("passCodeEdit"))->echoMode(),
             QLineEdit::Password);
    ModalSteps noBox;
    noBox.box();
    // Three times over: none of them uses up an attempt.
    for (int i = 0; i < 3; ++i) {
        enterPasscode(entry)(&prompt);
        QCOMPARE(prompt.findChild<QLabel *>(QStringLiteral("messageLabel"))->text(), FourDigits);
    }
    QTest::qWait(300);
    QVERIFY(prompt.isVisible());
    QVERIFY(!noBox.done());
    QCOMPARE(rig.sentCount("S03"), 0);
}

void tst_EngraverDialogs::authorizeLockOutAfterThreeRefusals()
{
    Rig rig(Model::Nibbet);
    QVERIFY(rig.start());
    AuthorizeDialog prompt(rig.machine.get(), nullptr);
    ModalSteps steps;
    for (const char *wrong : {"1111", "2222", "3333"})
        steps.then("AuthorizeDialog", enterPasscode(QString::fromLatin1(wrong))).box();
    QCOMPARE(prompt.exec(), int(QDialog::Rejected));
    QVERIFY(steps.done());
    QCOMPARE(steps.seen.count(QStringLiteral("The passcode is different.")), 3);
    QCOMPARE(rig.sentCount("S03"), 3);

    // Shown again, it starts over.
    prompt.show();
    QVERIFY(prompt.findChild<QLineEdit *>(QStringLiteral("passCodeEdit"))->text().isEmpty());
    prompt.hide();
}

void tst_EngraverDialogs::authorizeRefusedThenAccepted()
{
    Rig rig(Model::Nibbet);
    QVERIFY(rig.start());
    AuthorizeDialog prompt(rig.machine.get(), nullptr);
    ModalSteps steps;
    steps.then("AuthorizeDialog", enterPasscode(QStringLiteral("1111")))
            .box()
            .then("AuthorizeDialog", enterPasscode(QStringLiteral("1234")));
    QCOMPARE(prompt.exec(), int(QDialog::Accepted));
    QCOMPARE(steps.seen.count(QStringLiteral("The passcode is different.")), 1);
}

void tst_EngraverDialogs::cancelledAuthorizeDropsTheLateAnswer()
{
    Rig rig(Model::Nibbet);
    QVERIFY(rig.start());
    rig.sim.script("S03", Reply{QByteArray("NG\n"), 800, false, false});
    AuthorizeDialog prompt(rig.machine.get(), nullptr);
    QSignalSpy answers(rig.machine.get(), &Machine::authorizeChanged);
    prompt.show();
    enterPasscode(QStringLiteral("9999"))(&prompt);
    QTest::mouseClick(prompt.findChild<QPushButton *>(QStringLiteral("cancelButton")),
                      Qt::LeftButton);
    QVERIFY(!prompt.isVisible());

    ModalSteps none;
    none.box();
    QVERIFY(answers.wait(10000));
    QCOMPARE(answers.first().at(0).toBool(), false);
    QTest::qWait(200);
    QVERIFY(!none.done());
}

QTEST_MAIN(tst_EngraverDialogs)
#include "tst_engraverdialogs.moc"
