// The main road end to end, with nothing simulated inside the program: the simulated-machine
// program answers on a pseudo-terminal that discovery finds through HC_EXTRA_SERIAL_PORTS, the
// window connects to it with the computer's own discovery, opens a project file, and runs the
// job from the START button to the progress dialog closing at 100 %.

#include "apptest.h"

#include <document/graphicdata.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>
#include <gcode/gcode.h>
#include <machine/machine.h>
#include <mainwindow.h>
#include <progressdialog.h>

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QUndoStack>

namespace {

// One simulated-machine process and the log of what its machine received and ran.
class SimulatedMachineProcess
{
public:
    bool start(const QString &kind, const QString &logPath)
    {
        m_logPath = logPath;
        m_process.setProgram(QStringLiteral(HC_SIMULATED_MACHINE));
        m_process.setArguments({QStringLiteral("--kind"), kind, QStringLiteral("--log"), logPath});
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        if (!QTest::qWaitFor([this] { return m_process.canReadLine(); }, 10000))
            return false;
        m_port = QString::fromUtf8(m_process.readLine()).trimmed();
        return !m_port.isEmpty();
    }

    ~SimulatedMachineProcess()
    {
        // Closing standard input ends the machine; a signal if it does not go.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
        }
    }

    // The entry HC_EXTRA_SERIAL_PORTS takes.
    QString port() const { return m_port; }

    // The lines logged with this prefix ("received", "executed"), prefix removed.
    QStringList logged(const QString &prefix) const
    {
        QFile file(m_logPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        const QString start = prefix + QLatin1Char(' ');
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(start))
                lines << line.mid(start.size());
        }
        return lines;
    }

private:
    QProcess m_process;
    QString m_logPath;
    QString m_port;
};

// The lines of the job that begins with versionLine, as the machine logged them.
QStringList jobLines(const QStringList &lines, const QString &versionLine)
{
    const qsizetype first = lines.indexOf(versionLine);
    return first < 0 ? QStringList() : lines.mid(first);
}

} // namespace

class tst_EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void programFindsTheSimulatedMachine();
    void jobRunsToTheEnd_data();
    void jobRunsToTheEnd();
    void jobForAnotherModelIsRefused();

private:
    QString fixtureProject();

    AppTestHome m_home;
};

void tst_EndToEnd::initTestCase()
{
    QVERIFY(m_home.setUp());
}

void tst_EndToEnd::cleanup()
{
    qunsetenv(DiscoveryEnvironment::ExtraPortsVariable);
}

// A project file of two outlines, as a user would have saved it.
QString tst_EndToEnd::fixtureProject()
{
    Project project;
    for (int i = 0; i < 2; ++i) {
        QPainterPath path;
        path.addEllipse(0, 0, 20, 12);
        const SymbolPtr symbol = SymbolPtr::create(new VectorStrokeImageData({path}, Qt::black),
                                                   QStringLiteral("outline %1").arg(i));
        project.addSymbol(symbol);
        project.addGraphicData(
                GraphicDataPtr::create(symbol, QTransform::fromTranslate(20 + 30 * i, 30)));
    }
    const QString path = m_home.path(QStringLiteral("fixture.hvpj"));
    return project.save(path) ? path : QString();
}

void tst_EndToEnd::programFindsTheSimulatedMachine()
{
    SimulatedMachineProcess simulated;
    QVERIFY(simulated.start(QStringLiteral("gen2"), m_home.path(QStringLiteral("program.log"))));

    // The program as a user starts it, on a home of its own with the first run done.
    m_home.seedSettings();
    delete UserSetting::instance;
    UserSetting::instance = nullptr;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QString::fromLatin1(DiscoveryEnvironment::ExtraPortsVariable),
                       simulated.port());
    environment.insert(QStringLiteral("HALVANESTCREATOR_INSTANCE_KEY"),
                       QStringLiteral("endtoend-%1").arg(QCoreApplication::applicationPid()));
    program.setProcessEnvironment(environment);
    program.setProgram(QStringLiteral(HC_PROGRAM));
    program.start();
    QVERIFY(program.waitForStarted(10000));

    // Discovery asks a second-generation machine for its version; the job loop then polls its
    // state. Both reach the simulated machine only if the program opened its port.
    const bool found = QTest::qWaitFor(
            [&] {
                return simulated.logged(QStringLiteral("received")).contains(QStringLiteral("$I"));
            },
            30000);
    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
    QVERIFY(found);
}

void tst_EndToEnd::jobRunsToTheEnd_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("versionLine");
    QTest::newRow("gen2") << "gen2" << int(MachineType::Pellam) << GCode::VersionCommentGen2;
    QTest::newRow("gen1") << "gen1" << int(MachineType::TolvarLaserMini)
                          << GCode::VersionCommentGen1;
}

void tst_EndToEnd::jobRunsToTheEnd()
{
    QFETCH(QString, kind);
    QFETCH(int, model);
    QFETCH(QString, versionLine);

    SimulatedMachineProcess simulated;
    QVERIFY(simulated.start(kind, m_home.path(kind + QStringLiteral(".log"))));
    qputenv(DiscoveryEnvironment::ExtraPortsVariable, simulated.port().toUtf8());
    const QString project = fixtureProject();
    QVERIFY(!project.isEmpty());

    m_home.seedSettings();
    UserSetting::instance->setMachineType(MachineType(model));
    // The facade of the computer's own ports and board library, as the program makes it.
    MainWindow window;
    window.onUserSettingDidUpdate();
    window.show();
    auto *machineName = window.findChild<QLabel *>(QStringLiteral("machineNameLabel"));
    QTRY_VERIFY_WITH_TIMEOUT(window.machineFacade()->getState().isConnect(), 30000);
    QCOMPARE(machineName->text(), QStringLiteral("Connected"));

    window.loadProject(project);
    QCOMPARE(window.windowTitle(), QStringLiteral("fixture"));

    QSignalSpy rates(window.machineFacade(), &Machine::processRateUpdated);
    ProgressDialog *progress = window.jobProgressDialog();
    ModalScript confirm({QStringLiteral("Start")});
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("startButton")),
                      Qt::LeftButton);
    QCOMPARE(confirm.seen, QStringList{QStringLiteral("ConfirmDialog")});
    QVERIFY(progress->isVisible());

    // The dialog closes itself when the machine reports the whole job processed.
    QTRY_VERIFY_WITH_TIMEOUT(!progress->isVisible(), 60000);
    QVERIFY(!rates.isEmpty());
    QCOMPARE(rates.last().at(0).toDouble(), 1.0);

    const QStringList received
            = jobLines(simulated.logged(QStringLiteral("received")), versionLine);
    QVERIFY2(received.size() > 10, qPrintable(received.join(QLatin1Char('\n'))));
    QCOMPARE(received.first(), versionLine);
    QTRY_COMPARE_WITH_TIMEOUT(jobLines(simulated.logged(QStringLiteral("executed")), versionLine),
                              received, 10000);

    window.undoStackForTests()->setClean();
}

void tst_EndToEnd::jobForAnotherModelIsRefused()
{
    SimulatedMachineProcess simulated;
    QVERIFY(simulated.start(QStringLiteral("gen2"), m_home.path(QStringLiteral("other.log"))));
    qputenv(DiscoveryEnvironment::ExtraPortsVariable, simulated.port().toUtf8());
    const QString project = fixtureProject();
    QVERIFY(!project.isEmpty());

    // The first-generation model chosen, a second-generation machine connected, and the first
    // run not over: the warning on connection waits for it, the job road must not.
    m_home.seedSettings();
    UserSetting::instance->setMachineType(MachineType::TolvarLaserMini);
    UserSetting::instance->setOnboardingFinished(false);
    MainWindow window;
    window.onUserSettingDidUpdate();
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(window.machineFacade()->getState().isConnect(), 30000);
    window.loadProject(project);

    // The job road refuses it before anything is confirmed or sent, and says why.
    ProgressDialog *progress = window.jobProgressDialog();
    {
        ModalScript boxes({QStringLiteral("OK")});
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("startButton")),
                          Qt::LeftButton);
        QCOMPARE(boxes.seen, QStringList{QStringLiteral("The machine connected does not match "
                                                        "the one located in your settings.")});
        QVERIFY(boxes.missing.isEmpty());
    }
    QVERIFY(!progress->isVisible());
    QTest::qWait(500);
    // Nothing of the job reached the machine.
    QVERIFY(jobLines(simulated.logged(QStringLiteral("received")), GCode::VersionCommentGen1)
                    .isEmpty());

    window.undoStackForTests()->setClean();
}

QTEST_MAIN(tst_EndToEnd)
#include "tst_endtoend.moc"
