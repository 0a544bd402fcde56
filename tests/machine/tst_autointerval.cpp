/*
 * Tests when a job's sending stops for an automatic pause and when that pause ends. Most cases
 * send lines of a slow job until its time estimate is positive, acknowledge them where a pause
 * needs it, and then query the interval. The base class measures its run phase by the estimated
 * time of the sent lines, while the Kestro variant goes by the clock. The last case checks how a
 * controller passes its settings on.
 */
#include <machine/autointerval.h>
#include <machine/autointervalkestro.h>
#include <machine/grblv1controller.h>
#include <machine/job.h>

#include <QTest>

namespace {

// Straight moves of ten seconds each at 600 mm/min.
Job slowJob(Job::Type type = Job::Process)
{
    // The first line just sets the feed; 100 mm at 600 mm/min then takes 10 s.
    return Job(u"G1F600\nG1X100Y0\nG1X200Y0\nG1X300Y0\nG1X400Y0"_qs, type);
}

// Sends lines until the estimate of the sent lines is positive.
void sendUntilTimed(Job &job)
{
    // The check for remaining lines ends the loop even if the estimate never turns positive.
    while (job.hasLines() && job.sendProcessTime() <= 0)
        job.takeFirstLine();
}

} // namespace

class tst_AutoInterval : public QObject
{
    Q_OBJECT

private slots:
    void runOverIsStrict();
    void onlyEnabledProcessJobsStop_data();
    void onlyEnabledProcessJobsStop();
    void pauseWaitsForMachineAndHead();
    void pauseEndsAfterPauseTime();
    void userResumeEndsPauseOnlyWhenRunIsOver();
    void resetForgetsJobAndPause();
    void kestroRunsByTheClock();
    void controllerKeepsTimesWhenDisabled();
};

void tst_AutoInterval::runOverIsStrict()
{
    Job job = slowJob();
    sendUntilTimed(job);
    const int sent = job.sendProcessTime();
    QVERIFY(sent >= 10);

    AutoInterval interval;
    interval.setEnabled(true);
    interval.setJob(&job);
    // With an estimate of 10, a run time of 10 does not stop the sending yet, while 9 does.
    interval.setRunTime(sent);
    QVERIFY(!interval.isSendStop());
    interval.setRunTime(sent - 1);
    QVERIFY(interval.isSendStop());
}

void tst_AutoInterval::onlyEnabledProcessJobsStop_data()
{
    QTest::addColumn<bool>("enabled");
    // The job type travels as an int and is cast back in the test, so the enum needs no
    // registration as a metatype.
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("stops");
    QTest::newRow("process-enabled-stops") << true << int(Job::Process) << true;
    QTest::newRow("maintenance-never-stops") << true << int(Job::Maintenance) << false;
    QTest::newRow("disabled-never-stops") << false << int(Job::Process) << false;
}

void tst_AutoInterval::onlyEnabledProcessJobsStop()
{
    QFETCH(bool, enabled);
    QFETCH(int, type);
    QFETCH(bool, stops);

    Job job = slowJob(Job::Type(type));
    sendUntilTimed(job);
    AutoInterval interval;
    interval.setEnabled(enabled);
    // One second is below the estimate of the sent lines, so the run is over in every row and the
    // switch and the job type decide.
    interval.setRunTime(1);
    interval.setJob(&job);
    QCOMPARE(interval.isSendStop(), stops);
}

void tst_AutoInterval::pauseWaitsForMachineAndHead()
{
    Job job = slowJob();
    AutoInterval interval;
    QVERIFY(!interval.tryStartPausing(false)); // no job

    interval.setJob(&job);
    job.takeFirstLine();
    QVERIFY(!interval.tryStartPausing(false)); // a line is unacknowledged
    // Acknowledges the one line sent, which leaves the head's motion as the remaining obstacle.
    job.recieveNewLine(1);
    QVERIFY(!interval.tryStartPausing(true)); // the head still moves
    QVERIFY(interval.tryStartPausing(false));
    QVERIFY(interval.isAutoPausing());
    QVERIFY(!interval.tryStartPausing(false)); // already pausing

    AutoIntervalKestro kestro;
    Job other = slowJob();
    kestro.setJob(&other);
    other.takeFirstLine();
    // This variant starts its pause although a line is unacknowledged and the head still moves.
    QVERIFY(kestro.tryStartPausing(true));
    QVERIFY(kestro.isAutoPausing());
}

void tst_AutoInterval::pauseEndsAfterPauseTime()
{
    Job job = slowJob();
    sendUntilTimed(job);
    // Acknowledges everything sent, since an outstanding line would keep the pause from starting.
    job.recieveNewLine(job.sendNewLineCount());
    AutoInterval interval;
    interval.setEnabled(true);
    interval.setRunTime(1);
    interval.setPauseTime(0);
    interval.setJob(&job);
    QVERIFY(interval.isSendStop());
    QVERIFY(!interval.tryStopPausing()); // no pause runs yet
    QVERIFY(interval.tryStartPausing(false));
    // Polled because even a pause time of 0 may need a moment to pass; the call that returns true
    // also ends the pause.
    QVERIFY(QTest::qWaitFor([&] { return interval.tryStopPausing(); }, 1000));
    QVERIFY(!interval.isAutoPausing());
    // The next run phase counts from the end of the pause, although the sent time is over.
    QVERIFY(!interval.isSendStop());
}

void tst_AutoInterval::userResumeEndsPauseOnlyWhenRunIsOver()
{
    Job job = slowJob();
    sendUntilTimed(job);
    job.recieveNewLine(job.sendNewLineCount());
    AutoInterval interval;
    interval.setEnabled(true);
    // The longest pause keeps it from running out by itself, so a pause that ends here was ended
    // by the user.
    interval.setPauseTime(AutoInterval::MaxPauseTime);
    interval.setRunTime(AutoInterval::MaxRunTime);
    interval.setJob(&job);

    interval.resumeByUser(); // the run is not over: recorded nowhere
    // Now the run is over. Had the earlier resume been remembered, the pause started next would
    // end at once.
    interval.setRunTime(1);
    QVERIFY(interval.tryStartPausing(false));
    QVERIFY(!interval.tryStopPausing());

    interval.resumeByUser();
    QVERIFY(interval.tryStopPausing());
    QVERIFY(!interval.isAutoPausing());
    // Holds despite the run time of 1, because the resume also starts a new run phase.
    QVERIFY(!interval.isSendStop());
}

void tst_AutoInterval::resetForgetsJobAndPause()
{
    Job job = slowJob();
    AutoInterval interval;
    interval.setJob(&job);
    QVERIFY(interval.tryStartPausing(false));
    interval.reset();
    QCOMPARE(interval.job(), nullptr);
    QVERIFY(!interval.isAutoPausing());
    QVERIFY(!interval.isSendStop());
}

void tst_AutoInterval::kestroRunsByTheClock()
{
    Job job = slowJob();
    AutoIntervalKestro interval;
    interval.setEnabled(true);
    interval.setRunTime(0);
    interval.setJob(&job);
    // Nothing was sent, yet the run time passes.
    QTRY_VERIFY_WITH_TIMEOUT(interval.isSendStop(), 1000);
    QVERIFY(interval.tryStartPausing(false));
    // Raised from 0 so that the new run phase cannot be over again by the time it is checked.
    interval.setRunTime(AutoInterval::MaxRunTime);
    interval.stopPauseTimer();
    QVERIFY(!interval.isAutoPausing());
    QVERIFY(!interval.isSendStop());
    interval.reset();
    interval.setRunTime(0);
    // Gives a clock that still ran the time to pass the limit of 0.
    QTest::qWait(2);
    QVERIFY(!interval.isSendStop()); // no job, no clock
}

void tst_AutoInterval::controllerKeepsTimesWhenDisabled()
{
    // No device is needed, as just the stored settings are read back.
    GrblV1Controller controller(nullptr);
    controller.setAutoInteval(true, 700, 200);
    // Switching off ignores the times passed along: 700 and 200 stay, not 900 and 400. Switching
    // on again takes over the new ones.
    controller.setAutoInteval(false, 900, 400);
    QVERIFY(!controller.autoInterval().isEnabled());
    QCOMPARE(controller.autoInterval().runTime(), 700);
    QCOMPARE(controller.autoInterval().pauseTime(), 200);
    controller.setAutoInteval(true, 1000, 500);
    QCOMPARE(controller.autoInterval().runTime(), 1000);
    QCOMPARE(controller.autoInterval().pauseTime(), 500);
}

// Runs without a GUI but with an application object, whose event loop the waits above use. The moc
// file is included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_AutoInterval)
#include "tst_autointerval.moc"
