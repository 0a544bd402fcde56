#include <support/gen2line.h>

#include <machine/machinestate.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <functional>

// The user's Pause, Resume and Stop pressed in any order, a few milliseconds apart, through the
// progress dialog's gate, mixed with the operator's hold and cycle start buttons at the machine
// and the firmware's behaviours (stale reports of a hold after a cycle start, a spindle restore
// that ignores holds, decelerations of any length). Each sequence is drawn from a seed; after each
// the machine is in the state of the user's last accepted press unless the operator pressed
// later, nothing went to the machine that the user did not ask for, the dialog never offered
// Resume over a report of the machine running, and every line of the job was answered once.
class tst_GrblV2PressSequences : public QObject
{
    Q_OBJECT

private slots:
    void seedsFoundFailing_data();
    void seedsFoundFailing();
    void randomSequences();
};

namespace {

// The progress dialog's Pause button: checked while the job shows paused, and enabled unless the
// machine is still stopping; checked and enabled, it offers Resume.
struct PauseButton
{
    void follow(const GrblControlState &controlState)
    {
        MachineState state;
        state.setMachineState(controlState);
        checked = state.isPause();
        enabled = !state.isStopping();
    }
    bool offersResume() const { return checked && enabled; }

    bool checked = false;
    bool enabled = true;
};

enum class Press { Pause, Resume, Stop, OperatorHold, OperatorStart };

QString nameOf(Press press)
{
    switch (press) {
    case Press::Pause:
        return QStringLiteral("pause");
    case Press::Resume:
        return QStringLiteral("resume");
    case Press::Stop:
        return QStringLiteral("stop");
    case Press::OperatorHold:
        return QStringLiteral("operator-hold");
    case Press::OperatorStart:
        return QStringLiteral("operator-start");
    }
    return QString();
}

class Sequence
{
public:
    explicit Sequence(quint32 seed)
        : m_seed(seed)
        , m_random(seed)
        , m_line(options(m_random))
    {
        m_log << QStringLiteral("seed %1: line %2 ms, deceleration %3 ms, spindle restore %4 ms")
                         .arg(seed)
                         .arg(m_options.lineTimeMs)
                         .arg(m_options.decelerationMs)
                         .arg(m_options.spindleRestoreMs);
    }

    // Empty when the sequence kept the rules, else what it did and what went wrong.
    QString run()
    {
        const QString text = mixedJob(150);
        if (!m_line.open() || !m_line.controller->addJob(Job(text, Job::Process))
            || !step([&] { return m_line.sim.lines().size() > 10; }, 15000))
            return failure(QStringLiteral("not started"));
        const int presses = m_random.bounded(2, 10);
        for (int i = 0; i < presses && m_failure.isEmpty() && !m_line.isIdle() && !m_stopped; ++i) {
            const int gapMs = m_random.bounded(0, 51);
            stepFor(gapMs);
            press(drawPress());
        }
        if (m_failure.isEmpty())
            settle();
        if (m_failure.isEmpty())
            checkWire(text);
        return m_failure.isEmpty() ? QString() : failure(m_failure);
    }

private:
    SimulatedGen2Machine::Options options(QRandomGenerator &random)
    {
        m_options = movingAt(random.bounded(8, 26));
        m_options.decelerationMs = random.bounded(2) == 0 ? 0.0 : random.bounded(5, 150);
        m_options.spindleRestoreMs = random.bounded(2) == 0 ? 0.0 : 11.0;
        // Counted here, with the seed, rather than failing the suite at the machine's end.
        m_options.failOnUnaskedCycleStart = false;
        m_options.failOnUnaskedHold = false;
        return m_options;
    }

    Press drawPress()
    {
        const int draw = m_random.bounded(100);
        if (draw < 65)
            return m_button.checked ? Press::Resume : Press::Pause;
        if (draw < 72)
            return Press::Stop;
        if (draw < 86)
            return Press::OperatorHold;
        return Press::OperatorStart;
    }

    void press(Press press)
    {
        bool accepted = true;
        switch (press) {
        case Press::Pause:
            accepted = m_button.enabled && !m_button.checked;
            if (accepted)
                m_line.controller->pause();
            break;
        case Press::Resume:
            accepted = m_button.offersResume();
            if (accepted) {
                // The firmware may answer a few more reports of the hold before it starts.
                const int stale = m_random.bounded(4);
                if (stale < 3)
                    m_line.sim.delayNextCycleStart(stale);
                m_log << QStringLiteral("(%1 stale reports)").arg(stale < 3 ? stale : 0);
                resume();
            }
            break;
        case Press::Stop:
            m_line.controller->sendStop();
            m_stopped = true;
            break;
        case Press::OperatorHold:
            m_line.sim.pressHoldButton();
            break;
        case Press::OperatorStart:
            m_line.sim.pressCycleStartButton();
            break;
        }
        m_log << nameOf(press) + (accepted ? QString() : QStringLiteral(" (not offered)"));
        if (!accepted)
            return;
        if (press == Press::OperatorHold || press == Press::OperatorStart) {
            m_operatorLast = true;
        } else {
            m_operatorLast = false;
            m_lastUserPress = press;
            m_userPresses.append(press);
        }
        followState();
    }

    // The user's resume: the one cycle start the machine may receive for it.
    void resume()
    {
        m_line.sim.permitResume();
        m_line.controller->resume();
        followState();
    }

    void followState()
    {
        m_button.follow(m_line.controller->getState());
        // A report of the machine running taken with Resume on offer: the user could resume a
        // machine that runs, or take a job for held that is not.
        if (m_button.offersResume() && m_line.controller->machineState() == GrblState::Run
            && m_failure.isEmpty())
            m_failure = QStringLiteral("Resume offered over a report of the machine running");
    }

    bool step(const std::function<bool()> &condition, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            m_line.controller->update();
            followState();
        }
        return true;
    }

    void stepFor(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        step([&] { return clock.elapsed() >= ms; }, ms + 1000);
    }

    // The job shows paused with Resume on offer, and the machine holds, or stands with every
    // line it received run (a pause that came as it ran out holds nothing).
    bool shownHeld()
    {
        if (!m_button.offersResume())
            return false;
        if (m_line.sim.stateWord() == "Idle")
            return m_line.sim.executedLines().size() == m_line.sim.lines().size()
                   && m_line.controller->machineState() == GrblState::Idle;
        return m_line.controller->machineState() == GrblState::Hold
               && m_line.sim.stateWord() == "Hold:0";
    }

    // Waits for what the last presses lead to, checks it, and takes the job to its end.
    void settle()
    {
        if (m_stopped) {
            if (!step([&] { return m_line.isIdle(); }, 15000))
                m_failure = QStringLiteral("the stop did not end the job");
            else if (m_line.sim.resetCount() != 1)
                m_failure = QStringLiteral("%1 resets for the stop").arg(m_line.sim.resetCount());
            return;
        }
        if (!m_operatorLast && m_lastUserPress == Press::Pause) {
            if (!step([&] { return shownHeld() || m_line.isIdle(); }, 15000) || m_line.isIdle()) {
                m_failure = QStringLiteral("not held after the user's pause; the machine says %1")
                                    .arg(QString::fromLatin1(m_line.sim.stateWord()));
                return;
            }
            if (!m_line.controller->getState().machineHold.isEmpty()) {
                m_failure = QStringLiteral("the user's hold shown as the machine's");
                return;
            }
            // Stays so, with nothing sent, for two more reports.
            const int requests = m_line.sim.statusRequestCount();
            const int sent = m_line.controller->currentJob()->sendNewLineCount();
            step([&] { return m_line.sim.statusRequestCount() >= requests + 2; }, 15000);
            if (!shownHeld() || m_line.controller->currentJob()->sendNewLineCount() != sent) {
                m_failure = QStringLiteral("the user's hold did not last");
                return;
            }
        }
        // The rest of the job tells nothing more.
        m_line.sim.setLineTimeMs(1.0);
        const bool resumedLast = !m_operatorLast && m_lastUserPress == Press::Resume;
        for (int round = 0; round < 6 && !m_line.isIdle(); ++round) {
            step([&] { return m_line.isIdle() || shownHeld(); }, 30000);
            if (m_line.isIdle())
                break;
            if (!shownHeld()) {
                m_failure = QStringLiteral("neither ended nor shown held; the machine says %1")
                                    .arg(QString::fromLatin1(m_line.sim.stateWord()));
                return;
            }
            if (resumedLast && round == 0) {
                m_failure = QStringLiteral("held after the user's resume");
                return;
            }
            m_log << QStringLiteral("resume (to finish)");
            m_userPresses.append(Press::Resume);
            resume();
        }
        if (!m_line.isIdle())
            m_failure = QStringLiteral("the job did not end");
    }

    // What reached the machine: every line once, each "~" for a resume of the user's, each "!"
    // for a pause of the user's (again only while it was in force) or the stop.
    void checkWire(const QString &text)
    {
        const QList<QByteArray> lines = linesOf(text);
        if (m_stopped) {
            if (lines.mid(0, m_line.sim.lines().size()) != m_line.sim.lines())
                m_failure = QStringLiteral("the lines were not sent once each, in order");
        } else if (m_line.sim.lines() != lines
                   || m_line.sim.acknowledgementCount() != lines.size()) {
            m_failure = QStringLiteral("%1 lines sent and %2 answered of %3")
                                .arg(m_line.sim.lines().size())
                                .arg(m_line.sim.acknowledgementCount())
                                .arg(lines.size());
            return;
        }
        QString pattern = QStringLiteral("^");
        for (const Press press : std::as_const(m_userPresses))
            pattern += press == Press::Pause    ? QStringLiteral("!+")
                       : press == Press::Resume ? QStringLiteral("~?")
                                                : QStringLiteral("!\\x18");
        pattern += QLatin1Char('$');
        QByteArray bytes = m_line.sim.realtimeBytes();
        bytes.replace(char(GrblV2Controller::RealtimePrefix), QByteArray());
        const QString wire = QString::fromLatin1(bytes);
        if (!QRegularExpression(pattern).match(wire).hasMatch()) {
            m_failure = QStringLiteral("real-time bytes %1 for the presses %2")
                                .arg(QString::fromLatin1(bytes.toHex(' ')), pattern);
            return;
        }
        if (m_line.sim.unaskedCycleStarts() > 0 || m_line.sim.unaskedHolds() > 0)
            m_failure = QStringLiteral("%1 unasked cycle starts, %2 unasked holds")
                                .arg(m_line.sim.unaskedCycleStarts())
                                .arg(m_line.sim.unaskedHolds());
    }

    QString failure(const QString &what) const
    {
        QByteArray bytes = m_line.sim.realtimeBytes();
        bytes.replace(char(GrblV2Controller::RealtimePrefix), QByteArray());
        const QList<QByteArray> words = m_line.sim.reportedWords();
        return m_log.join(QLatin1Char(' ')) + QStringLiteral(": ") + what
               + QStringLiteral(" (real-time bytes \"%1\", last reports %2)")
                         .arg(QString::fromLatin1(bytes.toPercentEncoding()),
                              QString::fromLatin1(
                                      words.mid(std::max<qsizetype>(0, words.size() - 16))
                                              .join(' ')));
    }

    quint32 m_seed;
    QRandomGenerator m_random;
    SimulatedGen2Machine::Options m_options;
    Line m_line;
    PauseButton m_button;
    QStringList m_log;
    QList<Press> m_userPresses;
    Press m_lastUserPress = Press::Resume;
    bool m_operatorLast = false;
    bool m_stopped = false;
    QString m_failure;
};

} // namespace

void tst_GrblV2PressSequences::seedsFoundFailing_data()
{
    QTest::addColumn<quint32>("seed");
    // A pause right after a resume, behind reports of the hold the firmware had not left yet,
    // taken for the new hold: the job ran on to its end.
    for (const quint32 seed : {39u, 48u, 95u})
        QTest::addRow("seed-%u", seed) << seed;
    // A cycle start held back by stale reports in front of the user's hold, and a hold taken
    // within the head's first step, shown complete too early or never.
    QTest::addRow("seed-33") << 33u;
}

// Seeds whose sequences once broke a rule.
void tst_GrblV2PressSequences::seedsFoundFailing()
{
    QFETCH(quint32, seed);
    const QString failure = Sequence(seed).run();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// Seeds from HC_PRESS_SEEDS ("N" for 1 to N, "A-B"), a run's worth by default.
void tst_GrblV2PressSequences::randomSequences()
{
    const QList<quint32> seeds = seedsFromEnvironment("HC_PRESS_SEEDS", 40);
    QStringList failures;
    for (const quint32 seed : seeds) {
        const QString failure = Sequence(seed).run();
        if (failure.isEmpty())
            continue;
        // Told at once: a long run may be cut short.
        qWarning("%s", qPrintable(failure));
        failures.append(failure);
    }
    qInfo("%lld of %lld sequences kept the rules", qlonglong(seeds.size() - failures.size()),
          qlonglong(seeds.size()));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(tst_GrblV2PressSequences)
#include "tst_grblv2presssequences.moc"
