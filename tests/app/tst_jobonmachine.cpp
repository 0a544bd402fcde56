// The job roads of the window against simulated machines that speak their wire protocol, with the
// program's own behaviours: a job made for another model than the one connected is refused on
// every road however the model was chosen, the remaining time of a running job counts down in the
// progress dialog, and the state line tells how a job ended.

#include "apptest.h"

#include <support/simulatedengraver.h>
#include <support/simulatedgen2machine.h>
#include <support/simulatedportlist.h>

#include <document/documentptr.h>
#include <document/graphicdata.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>
#include <gcode/gcode.h>
#include <jobcontroller.h>
#include <machine/machineinfo.h>
#include <mainwindow.h>
#include <progressdialog.h>

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QToolButton>
#include <QUndoStack>

#include <atomic>
#include <memory>
#include <optional>

namespace {

const QString MismatchText
        = QStringLiteral("The machine connected does not match the one located in your settings.");

enum class Kind { Engraver, Pellam };

// The window and the one machine it finds: the maker's diode engraver or a Pellam.
struct MachineWindow
{
    AppTestHome home;
    std::unique_ptr<SimulatedEngraver> engraver;
    std::unique_ptr<SimulatedGen2Machine> pellam;
    SimulatedPortList ports;
    std::unique_ptr<MainWindow> window;
    Machine *machine = nullptr;
    std::atomic<double> machineMs{0.0};

    // The settings name the machine's own model, with its work area, as the preferences leave
    // them. A Pellam's hold decelerates for decelerationMs, and it ignores a hold for
    // spindleRestoreMs after a cycle start, on the clock machineMs which the test drives.
    bool start(Kind kind, double lineTimeMs = 0.0, double decelerationMs = 0.0,
               double spindleRestoreMs = 0.0)
    {
        if (!home.setUp())
            return false;
        home.seedSettings();
        const MachineType model
                = kind == Kind::Engraver ? MachineType::NibbetLaser : MachineType::Pellam;
        UserSetting::instance->setMachineType(model);
        UserSetting::instance->setWorkArea(kind == Kind::Engraver ? QSize(300, 198)
                                                                  : QSize(320, 200));
        if (kind == Kind::Engraver) {
            engraver = std::make_unique<SimulatedEngraver>();
            if (!engraver->isValid())
                return false;
            ports.add(engraver->portName(), engraver->identity());
        } else {
            SimulatedGen2Machine::Options options;
            options.lineTimeMs = lineTimeMs;
            options.homingTimeMs = 30.0;
            options.decelerationMs = decelerationMs;
            options.spindleRestoreMs = spindleRestoreMs;
            pellam = std::make_unique<SimulatedGen2Machine>(options);
            if (!pellam->isValid())
                return false;
            pellam->setRestoreClock([this] { return machineMs.load(); });
            ports.add(pellam->portName(), pellam->identity());
        }
        machine = new Machine(&createMachineBehavior, ports.environment());
        window = std::make_unique<MainWindow>(nullptr, machine);
        window->onUserSettingDidUpdate();
        window->show();
        return QTest::qWaitForWindowExposed(window.get())
               && QTest::qWaitFor([this] { return machine->isConnected(); }, 10000);
    }

    ~MachineWindow()
    {
        if (window)
            window->undoStackForTests()->setClean();
    }

    template<typename T>
    T *child(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }

    enum Shape { Square, Ellipse };

    // count placements of their own item, side by side: squares of 10 mm, or ellipses of 20 x
    // 12 mm drawn in many short segments.
    void addItems(int count, Shape shape = Square)
    {
        Project *project = window->currentProject();
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            if (shape == Ellipse)
                path.addEllipse(0, 0, 20, 12);
            else
                path.addRect(0, 0, 10, 10);
            const SymbolPtr symbol = SymbolPtr::create(
                    new VectorStrokeImageData({path}, QColor::fromHsv((i * 7) % 360, 255, 200)),
                    QStringLiteral("box %1").arg(i));
            project->addSymbol(symbol);
            project->addGraphicData(GraphicDataPtr::create(
                    symbol, QTransform::fromTranslate(10 + (i % 10) * 24, 10 + (i / 10) * 24)));
        }
    }

    // Presses START and confirms the job: the names of the boxes that showed meanwhile.
    QStringList pressStart() const
    {
        ModalScript confirm({QStringLiteral("Start")});
        QTest::mouseClick(child<QPushButton>("startButton"), Qt::LeftButton);
        return confirm.seen;
    }

    // The Pellam's job runs past its opening dwell, with the head moving: a hold stops it.
    bool runsPastTheDwell() const
    {
        return QTest::qWaitFor(
                [this] {
                    return pellam->executedLines().size() > 16 && pellam->stateWord() == "Run";
                },
                20000);
    }

    // A Pellam runs a job of twelve squares past its opening dwell, the progress dialog showing:
    // its pause button and message line are pauseButton and messageLabel.
    bool runPausableJob(double lineTimeMs, double decelerationMs = 0.0,
                        double spindleRestoreMs = 0.0)
    {
        if (!start(Kind::Pellam, lineTimeMs, decelerationMs, spindleRestoreMs))
            return false;
        addItems(12);
        ProgressDialog *progress = window->jobProgressDialog();
        pauseButton = progress->findChild<QPushButton *>(QStringLiteral("pauseButton"));
        messageLabel = progress->findChild<QLabel *>(QStringLiteral("messageLabel"));
        return pauseButton && messageLabel
               && pressStart() == QStringList{QStringLiteral("ConfirmDialog")}
               && QTest::qWaitForWindowExposed(progress) && runsPastTheDwell();
    }
    QPushButton *pauseButton = nullptr;
    QLabel *messageLabel = nullptr;

    // The job lines the machine has received so far.
    QList<QByteArray> jobLines() const
    {
        return engraver ? engraver->gcodeLines() : pellam->lines();
    }
};

// Answers every modal box while it lives, as a user who wants the job to run: the confirmation
// with Start, a message with OK, any other box is rejected. It keeps the text of each.
struct Boxes
{
    Boxes() { arm(); }
    QStringList seen;

private:
    void arm()
    {
        answerNextModal(&context, [this](QWidget *box) {
            seen << modalText(box);
            if (!clickButton(box, QStringLiteral("Start"))
                && !clickButton(box, QStringLiteral("OK"))) {
                if (auto *dialog = qobject_cast<QDialog *>(box))
                    dialog->reject();
            }
            arm();
        });
    }
    QObject context;
};

} // namespace

class tst_JobOnMachine : public QObject
{
    Q_OBJECT

private slots:
    void wrongModelJob_refusedOnEveryRoad_data();
    void wrongModelJob_refusedOnEveryRoad();
    void remainingTime_countsDown();
    void stateLineTellsHowTheJobEnded();
    void progressStaysWhileTheJobRuns();
    void resumeFromTheProgressDialog_data();
    void resumeFromTheProgressDialog();
    void resumeRightAfterThePause_data();
    void resumeRightAfterThePause();
    void pauseRightAfterTheResume_data();
    void pauseRightAfterTheResume();
};

void tst_JobOnMachine::wrongModelJob_refusedOnEveryRoad_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("model"); // as the preferences name it
    QTest::addColumn<bool>("throughDialog");
    QTest::addColumn<QString>("road");

    const int engraver = int(Kind::Engraver);
    const int pellam = int(Kind::Pellam);
    QTest::newRow("engraver, OrrinB in the preferences, START")
            << engraver << "OrrinB" << true << "start";
    QTest::newRow("engraver, OrrinB in the preferences, send")
            << engraver << "OrrinB" << true << "send";
    QTest::newRow("engraver, OrrinB in the preferences, export")
            << engraver << "OrrinB" << true << "export";
    QTest::newRow("engraver, OrrinB saved, START") << engraver << "OrrinB" << false << "start";
    QTest::newRow("Pellam, Nibbet Laser in the preferences, START")
            << pellam << "Nibbet Laser" << true << "start";
    QTest::newRow("Pellam, OrrinB saved, export") << pellam << "OrrinB" << false << "export";
}

void tst_JobOnMachine::wrongModelJob_refusedOnEveryRoad()
{
    QFETCH(int, kind);
    QFETCH(QString, model);
    QFETCH(bool, throughDialog);
    QFETCH(QString, road);

    MachineWindow rig;
    QVERIFY(rig.start(Kind(kind)));
    rig.addItems(3);

    {
        // The model changes while the machine stays connected: the window says at once that it
        // is not the machine's.
        std::optional<Boxes> boxes;
        if (throughDialog) {
            QObject context;
            answerNextModal(&context, [&](QWidget *box) {
                auto *models = box->findChild<QComboBox *>(QStringLiteral("modelForm"));
                auto *buttons = box->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
                QVERIFY(models && buttons);
                models->setCurrentText(model);
                boxes.emplace();
                buttons->button(QDialogButtonBox::Ok)->click();
            });
            rig.child<QAction>("actionUserSetting")->trigger();
            QVERIFY(boxes);
        } else {
            // As the preferences would store it.
            boxes.emplace();
            UserSetting::instance->setMachineType(MachineInfo::getMachineType(model));
            UserSetting::instance->setWorkArea(QSize(650, 450));
            UserSetting::instance->save();
        }
        QTRY_COMPARE(boxes->seen, QStringList{MismatchText});
        QCOMPARE(UserSetting::instance->machineType(), MachineInfo::getMachineType(model));
    }
    QVERIFY(rig.machine->isConnected());
    QCOMPARE(rig.child<QLabel>("machineNameLabel")->text(), QStringLiteral("Connected"));

    const QString exported = rig.home.path(QStringLiteral("job.vx"));
    rig.window->jobFlows()->exportFileChooser = [exported] {
        return exported;
    };
    int namesAsked = 0;
    rig.window->jobFlows()->jobNameAsker = [&namesAsked] {
        ++namesAsked;
        return QStringLiteral("job");
    };
    const qsizetype linesBefore = rig.jobLines().size();
    {
        Boxes boxes;
        if (road == QLatin1String("start"))
            QTest::mouseClick(rig.child<QPushButton>("startButton"), Qt::LeftButton);
        else if (road == QLatin1String("send"))
            rig.child<QAction>("actionSendProcessFile")->trigger();
        else
            rig.child<QAction>("actionExportProcessFile")->trigger();
        QTRY_VERIFY(!boxes.seen.isEmpty());
        // Time for a job that went out anyway to reach the machine.
        QTest::qWait(500);
        QCOMPARE(boxes.seen, QStringList{MismatchText});
    }
    QCOMPARE(rig.jobLines().size(), linesBefore);
    QCOMPARE(namesAsked, 0);
    QVERIFY(!QFile::exists(exported));
    QVERIFY(!rig.window->jobProgressDialog()->isVisible());
    QCOMPARE(rig.child<QLabel>("machineNameLabel")->text(), QStringLiteral("Connected"));
}

namespace {

// The seconds a remaining-time text stands for: "1 hr 5 min", "2 min 30 sec", "50 sec"; -1 for
// a text without a time.
int secondsOf(const QString &text)
{
    static const QRegularExpression part(QStringLiteral("(\\d+) (hr|min|sec)"));
    int seconds = -1;
    for (const QRegularExpressionMatch &match : part.globalMatch(text)) {
        const int value = match.captured(1).toInt();
        const QString unit = match.captured(2);
        seconds = std::max(seconds, 0) + value * (unit == u"hr" ? 3600 : unit == u"min" ? 60 : 1);
    }
    return seconds;
}

} // namespace

void tst_JobOnMachine::remainingTime_countsDown()
{
    // Outlines of many short segments on a machine that takes 200 ms for each: far slower than
    // the motion model thinks, as a real machine is on fine curves.
    MachineWindow rig;
    QVERIFY(rig.start(Kind::Pellam, 200.0));
    rig.addItems(2, MachineWindow::Ellipse);
    ProgressDialog *progress = rig.window->jobProgressDialog();
    auto *label = progress->findChild<QLabel *>(QStringLiteral("remainingTimeLabel"));
    auto *bar = progress->findChild<QProgressBar *>(QStringLiteral("progressBar"));
    QVERIFY(label && bar);
    QCOMPARE(rig.pressStart(), QStringList{QStringLiteral("ConfirmDialog")});
    QVERIFY(progress->isVisible());

    // What the label says, each time it changes, with the bar's value then.
    QList<QPair<int, int>> shown; // percent, seconds
    QElapsedTimer clock;
    clock.start();
    while (progress->isVisible() && clock.elapsed() < 180000) {
        const int seconds = secondsOf(label->text());
        if (seconds >= 0 && (shown.isEmpty() || shown.last().second != seconds))
            shown.append({bar->value(), seconds});
        QTest::qWait(20);
    }
    QVERIFY(!progress->isVisible());
    QVERIFY(!shown.isEmpty());
    QString trace;
    for (const auto &[percent, seconds] : std::as_const(shown))
        trace += QStringLiteral("%1%: %2 s; ").arg(percent).arg(seconds);
    qDebug().noquote() << "remaining time shown:" << trace;

    // The job has time left from its start, and the time falls while it runs: it takes several
    // values between a tenth and nine tenths of the job, and ends them lower than it began.
    QVERIFY2(shown.first().second > 0, qPrintable(trace));
    QList<int> running;
    for (const auto &[percent, seconds] : std::as_const(shown)) {
        if (percent >= 10 && percent <= 90)
            running << seconds;
    }
    QVERIFY2(running.size() >= 3, qPrintable(trace));
    QVERIFY2(running.last() < running.first(), qPrintable(trace));
    QVERIFY2(running.last() > 0, qPrintable(trace));
}

void tst_JobOnMachine::stateLineTellsHowTheJobEnded()
{
    MachineWindow rig;
    QVERIFY(rig.start(Kind::Pellam, 20.0));
    rig.addItems(2);
    auto *stateLine = rig.child<QLabel>("machineStateLabel");
    ProgressDialog *progress = rig.window->jobProgressDialog();
    auto start = [&] {
        QCOMPARE(rig.pressStart(), QStringList{QStringLiteral("ConfirmDialog")});
        QVERIFY(progress->isVisible());
    };

    // Run to its end: the dialog closes, the line says so and keeps saying it.
    start();
    QVERIFY(stateLine->text().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!progress->isVisible(), 60000);
    QTRY_COMPARE(stateLine->text(), QStringLiteral("Processing has finished"));
    QTest::qWait(600);
    QCOMPARE(stateLine->text(), QStringLiteral("Processing has finished"));

    // Stopped from the progress dialog: the next start clears the line, the stop tells it, and
    // the head's return home a second later, which the machine ends like a job, changes nothing.
    rig.pellam->setLineTimeMs(300.0);
    start();
    QCOMPARE(stateLine->text(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(rig.pellam->executedLines().size() > 8, 20000);
    QTest::mouseClick(progress->findChild<QPushButton *>(QStringLiteral("stopButton")),
                      Qt::LeftButton);
    QVERIFY(!progress->isVisible());
    QCOMPARE(stateLine->text(), QStringLiteral("Processing was stopped by the user"));
    QTest::qWait(2500);
    QCOMPARE(stateLine->text(), QStringLiteral("Processing was stopped by the user"));
}

void tst_JobOnMachine::progressStaysWhileTheJobRuns()
{
    // Lines slow enough for the job to run through every attempt to close the dialog.
    MachineWindow rig;
    QVERIFY(rig.start(Kind::Pellam, 300.0));
    rig.addItems(2);
    ProgressDialog *progress = rig.window->jobProgressDialog();
    auto *stop = progress->findChild<QPushButton *>(QStringLiteral("stopButton"));
    QVERIFY(stop);
    QCOMPARE(rig.pressStart(), QStringList{QStringLiteral("ConfirmDialog")});
    QVERIFY(QTest::qWaitForWindowExposed(progress));
    QTRY_VERIFY_WITH_TIMEOUT(rig.pellam->executedLines().size() > 4, 20000);

    // Escape, the window manager's close (Alt+F4) and a close of the program's own.
    QTest::keyClick(progress, Qt::Key_Escape);
    QVERIFY(progress->isVisible());
    QCloseEvent windowManagerClose;
    QCoreApplication::sendEvent(progress, &windowManagerClose);
    QVERIFY(!windowManagerClose.isAccepted());
    QVERIFY(progress->isVisible());
    QVERIFY(!progress->close());
    QVERIFY(progress->isVisible());
    QVERIFY(progress->isModal());
    QVERIFY(stop->isVisible());

    // The job runs on, and only the dialog's own stop ends it.
    const qsizetype executed = rig.pellam->executedLines().size();
    QTRY_VERIFY_WITH_TIMEOUT(rig.pellam->executedLines().size() > executed, 20000);
    QVERIFY(progress->isVisible());
    QVERIFY(!rig.pellam->realtimeBytes().contains('\x18'));
    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(!progress->isVisible());
    QTRY_VERIFY(rig.pellam->realtimeBytes().contains('\x18'));
    QCOMPARE(rig.child<QLabel>("machineStateLabel")->text(),
             QStringLiteral("Processing was stopped by the user"));
}

void tst_JobOnMachine::resumeFromTheProgressDialog_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("the user resumes") << QStringLiteral("resume");
    QTest::newRow("the operator holds after the resume") << QStringLiteral("hold-at-the-machine");
    QTest::newRow("the operator starts the cycle") << QStringLiteral("start-at-the-machine");
}

// The user pauses in the progress dialog while the machine still decelerates: Resume waits,
// disabled, with the window saying so, until the hold is complete. After it, the job goes on
// only at a command: the user's Resume (one cycle start each) or the machine's own cycle start
// button, which the dialog follows; a hold pressed at the machine after the user's resume stays
// until the user resumes again.
void tst_JobOnMachine::resumeFromTheProgressDialog()
{
    QFETCH(QString, road);
    MachineWindow rig;
    QVERIFY(rig.runPausableJob(60.0));
    ProgressDialog *progress = rig.window->jobProgressDialog();
    QPushButton *pause = rig.pauseButton;
    QLabel *message = rig.messageLabel;

    rig.pellam->setDecelerating(true);
    // As on a busy computer: the window's thread is held past a publication of the machine's
    // state, which then waits in its queue, taken before the press, to be shown after it.
    QThread::msleep(400);
    // From the press to the complete hold, whatever the machine publishes, Resume is not offered.
    QStringList offeredTooEarly;
    QMetaObject::Connection watch
            = connect(rig.machine, &Machine::machineStateDidUpdated, progress, [&] {
                  if (!pause->isChecked() || pause->isEnabled())
                      offeredTooEarly << rig.pellam->stateWord();
              });
    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(pause->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!pause->isEnabled(), 10000);
    QCOMPARE(message->text(), QStringLiteral("The machine is still stopping…"));
    QVERIFY(rig.pellam->waitForState("Hold:1"));
    // A click on the waiting button resumes nothing.
    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(pause->isChecked());
    disconnect(watch);
    QCOMPARE(offeredTooEarly, QStringList());

    rig.pellam->setDecelerating(false);
    QTRY_VERIFY_WITH_TIMEOUT(pause->isEnabled(), 10000);
    QVERIFY(pause->isChecked());
    QCOMPARE(message->text(), QString());
    QCOMPARE(rig.pellam->cycleStartRequests(), 0);

    int resumes = 0;
    const auto resume = [&] {
        rig.pellam->permitResume();
        ++resumes;
        QTest::mouseClick(pause, Qt::LeftButton);
    };
    if (road == QLatin1String("start-at-the-machine")) {
        rig.pellam->pressCycleStartButton();
        QTRY_VERIFY_WITH_TIMEOUT(!pause->isChecked(), 10000);
    } else {
        if (road == QLatin1String("hold-at-the-machine"))
            rig.pellam->pressHoldButtonAfterCycleStart(100.0);
        resume();
        QVERIFY(!pause->isChecked());
        if (road == QLatin1String("hold-at-the-machine")) {
            QTRY_VERIFY_WITH_TIMEOUT(pause->isChecked() && pause->isEnabled(), 10000);
            QCOMPARE(message->text(),
                     QStringLiteral("The machine holds the job (Hold:0). Resume to go on."));
            QVERIFY(rig.pellam->stateWord().startsWith("Hold"));
            resume();
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(!progress->isVisible(), 60000);
    QTRY_COMPARE(rig.child<QLabel>("machineStateLabel")->text(),
                 QStringLiteral("Processing has finished"));
    QCOMPARE(rig.pellam->cycleStartRequests(), resumes);
    QCOMPARE(rig.pellam->holdButtonPresses(), road == QLatin1String("hold-at-the-machine") ? 1 : 0);
}

void tst_JobOnMachine::resumeRightAfterThePause_data()
{
    QTest::addColumn<int>("delayMs");
    for (const int delayMs : {0, 30, 60, 100, 200, 400})
        QTest::addRow("after-%d-ms", delayMs) << delayMs;
}

// The user presses Pause in the progress dialog and Resume a moment later, while the machine
// still decelerates into the hold for 300 ms and would drop a cycle start. Resume is not offered
// from the press of Pause until the machine reports the hold complete: the second press either
// finds it unavailable, and the user resumes once it is offered, or resumes the job for good. No
// cycle start is ever lost.
void tst_JobOnMachine::resumeRightAfterThePause()
{
    QFETCH(int, delayMs);
    MachineWindow rig;
    QVERIFY(rig.runPausableJob(60.0, 300.0));
    ProgressDialog *progress = rig.window->jobProgressDialog();
    QPushButton *pause = rig.pauseButton;
    QLabel *message = rig.messageLabel;
    rig.pellam->keepMovingUntilHeld();

    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(pause->isChecked());
    QVERIFY(!pause->isEnabled());
    QCOMPARE(message->text(), QStringLiteral("The machine is still stopping…"));
    // The user's own pace: when the second press comes, not how long anything takes.
    QTest::qWait(delayMs);

    int resumes = 0;
    const auto resume = [&] {
        rig.pellam->permitResume();
        ++resumes;
        QTest::mouseClick(pause, Qt::LeftButton);
    };
    const bool offered = pause->isEnabled() && pause->isChecked();
    if (offered) {
        resume();
    } else {
        // Unavailable: the press does nothing, and Resume comes once the hold is complete.
        if (!pause->isEnabled()) {
            QTest::mouseClick(pause, Qt::LeftButton);
            QVERIFY(pause->isChecked());
        }
        QTRY_VERIFY_WITH_TIMEOUT(pause->isEnabled() && pause->isChecked(), 10000);
        QVERIFY(rig.pellam->stateWord().startsWith("Hold:0"));
        QCOMPARE(rig.pellam->cycleStartRequests(), 0);
        resume();
    }
    QVERIFY(!pause->isChecked());
    // The one resume goes on to the end of the job.
    QTRY_VERIFY_WITH_TIMEOUT(!progress->isVisible(), 60000);
    QTRY_COMPARE(rig.child<QLabel>("machineStateLabel")->text(),
                 QStringLiteral("Processing has finished"));
    QCOMPARE(resumes, 1);
    QCOMPARE(rig.pellam->cycleStartRequests(), 1);
    QCOMPARE(rig.pellam->droppedCycleStarts(), 0);
    QCOMPARE(rig.pellam->cycleStartCount(), 1);
}

void tst_JobOnMachine::pauseRightAfterTheResume_data()
{
    QTest::addColumn<bool>("throughDialog");
    QTest::addColumn<int>("offsetMs");
    for (const int offsetMs : {0, 5, 10, 20, 50})
        QTest::addRow("dialog, after-%d-ms", offsetMs) << true << offsetMs;
    for (const int offsetMs : {0, 10, 50})
        QTest::addRow("machine, after-%d-ms", offsetMs) << false << offsetMs;
}

// The user resumes a paused job and pauses again at once: in the progress dialog, or through the
// machine's own pause and resume. The Pellam ignores a hold for 11 ms after it takes a cycle
// start, while it restores the spindle, and runs on; the pause reaches it offsetMs after the
// cycle start, on its clock. The program sends the hold again until the machine takes it: the
// machine holds, the dialog shows the job paused with Resume offered, and the next Resume runs
// the job to its end, every line answered once.
void tst_JobOnMachine::pauseRightAfterTheResume()
{
    QFETCH(bool, throughDialog);
    QFETCH(int, offsetMs);
    constexpr double SpindleRestoreMs = 11.0;
    MachineWindow rig;
    QVERIFY(rig.runPausableJob(60.0, 0.0, SpindleRestoreMs));
    ProgressDialog *progress = rig.window->jobProgressDialog();
    QPushButton *pause = rig.pauseButton;
    QLabel *message = rig.messageLabel;
    SimulatedGen2Machine &pellam = *rig.pellam;
    const auto press = [&](bool toPause) {
        if (!toPause)
            pellam.permitResume();
        if (throughDialog)
            QTest::mouseClick(pause, Qt::LeftButton);
        else if (toPause)
            rig.machine->pause();
        else
            rig.machine->resume();
    };
    const auto shownPaused = [&] {
        return pause->isChecked() && pause->isEnabled() && message->text().isEmpty()
               && pellam.stateWord() == "Hold:0";
    };

    pellam.keepMovingUntilHeld();
    press(true);
    QTRY_VERIFY_WITH_TIMEOUT(shownPaused(), 10000);
    pellam.keepMovingUntilHeld();
    press(false);
    QTRY_COMPARE_WITH_TIMEOUT(pellam.cycleStartCount(), 1, 10000);
    rig.machineMs = offsetMs;
    press(true);
    const bool ignored = offsetMs < SpindleRestoreMs;
    if (ignored) {
        // Ignored once and again while its clock stands: the hold goes out until it is taken.
        QTRY_VERIFY_WITH_TIMEOUT(pellam.ignoredHolds() >= 2, 10000);
        QCOMPARE(pellam.stateWord(), QByteArray("Run"));
        QVERIFY(pause->isChecked());
        rig.machineMs = SpindleRestoreMs;
    }
    QTRY_VERIFY_WITH_TIMEOUT(shownPaused(), 10000);
    QCOMPARE(pellam.ignoredHolds() > 0, ignored);
    QCOMPARE(pellam.repeatedHolds(), pellam.ignoredHolds());
    const QByteArray realtime = pellam.realtimeBytes();
    QCOMPARE(realtime.mid(realtime.lastIndexOf('~')).count('!'), 1 + pellam.ignoredHolds());

    press(false);
    QTRY_VERIFY_WITH_TIMEOUT(!progress->isVisible(), 60000);
    QTRY_COMPARE(rig.child<QLabel>("machineStateLabel")->text(),
                 QStringLiteral("Processing has finished"));
    QCOMPARE(pellam.cycleStartRequests(), 2);
    QCOMPARE(pellam.realtimeBytes().mid(pellam.realtimeBytes().lastIndexOf('~')).count('!'), 0);
    QTRY_COMPARE(pellam.acknowledgementCount() + pellam.errorCount(), pellam.lines().size());
    QCOMPARE(pellam.unaskedHolds(), 0);
}

QTEST_MAIN(tst_JobOnMachine)
#include "tst_jobonmachine.moc"
