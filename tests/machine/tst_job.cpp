/*
 * Checks a job from raw text to its last acknowledgement, with no machine: the text is normalised
 * or refused when the job is built, lines are then taken from the front, and acknowledgements
 * retire the oldest lines in flight. The tests drive that order by hand with takeFirstLine() and
 * recieveNewLine(), and compare counts, rates and time estimates on the way. Copies are made in
 * mid-stream to show that a job's text is shared while its position and estimates are its own.
 * Refused lines, and the sentence that reports them, come last.
 */
#include <machine/job.h>
#include <machine/jobend.h>
#include <machine/timeestimator.h>

#include <QTest>

#include <optional>

namespace {

// Feeds the text through addGCode() to a fresh estimator, so a test can work out by itself the
// time a job should show for the lines it has sent or had acknowledged.
int estimateOf(const QString &text)
{
    TimeEstimator estimator;
    estimator.addGCode(text);
    return estimator.timeSec();
}

// Ten seconds along X, ten along Y at 600 mm/min, then the return to the origin.
const QString SlowSquare = QStringLiteral("G1F600\nG1X100Y0\nG1X100Y100");

} // namespace

// Qt Test calls each _data slot first and then its test once for every row, so each row starts
// with a job of its own.
class tst_Job : public QObject
{
    Q_OBJECT

private slots:
    void normalises_data();
    void normalises();
    void refusedTextIsAnEmptyJob();
    void normalTextIsHeldOnce_data();
    void normalTextIsHeldOnce();
    void streamsTheLinesOfItsText_data();
    void streamsTheLinesOfItsText();
    void charactersInFlightCountNewlines();
    void extraAcknowledgementsEmptyTheFlight();
    void ratesOfAFinishedJob();
    void timesFollowSentAndAcknowledgedLines();
    void copiesKeepTheirOwnEstimates();
    void remainingTimeCountsDownThroughRasterRuns();
    void remainingTimeFollowsTheMachinesPace();
    void beginsWithUnlock_data();
    void beginsWithUnlock();
    void refusalsCountedWithTheFirst();
};

// The newLines column counts newlines in the normalised text, not lines to send: the two differ
// for an empty job.
void tst_Job::normalises_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("gcode");
    QTest::addColumn<int>("newLines");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("blank-lines-collapse") << u"G0X1Y1\n\n\nG1X2Y2\n"_qs << u"G0X1Y1\nG1X2Y2\n"_qs
                                          << 2 << QStringList{u"G0X1Y1"_qs, u"G1X2Y2"_qs};
    QTest::newRow("outer-space-trimmed")
            << u"  \n G0X1Y1 \n\t"_qs << u"G0X1Y1\n"_qs << 1 << QStringList{u"G0X1Y1"_qs};
    // Nothing to send still normalises to a single newline, so the newline count is 1 while the
    // list of lines is empty. Refused texts end up in the same form.
    QTest::newRow("empty") << QString() << u"\n"_qs << 1 << QStringList();
    QTest::newRow("percent-first-refused") << u"%\nG0X1Y1"_qs << u"\n"_qs << 1 << QStringList();
    QTest::newRow("percent-later-kept") << u"G0X1Y1\n%layer"_qs << u"G0X1Y1\n%layer\n"_qs << 2
                                        << QStringList{u"G0X1Y1"_qs, u"%layer"_qs};
    // One "!" refuses the whole text, the good lines before and after it included, whereas "%"
    // does so only at the very start.
    QTest::newRow("bang-anywhere-refused")
            << u"G0X1Y1\nG1X2Y2!\nG0X0Y0"_qs << u"\n"_qs << 1 << QStringList();
    // Only truly empty lines collapse. A line of two spaces inside the text is sent like any other
    // and counts among the three newlines.
    QTest::newRow("white-space-line-kept")
            << u"G0X1Y1\n  \nG0X0Y0"_qs << u"G0X1Y1\n  \nG0X0Y0\n"_qs << 3
            << QStringList{u"G0X1Y1"_qs, u"  "_qs, u"G0X0Y0"_qs};
}

void tst_Job::normalises()
{
    QFETCH(QString, text);
    QFETCH(QString, gcode);
    QFETCH(int, newLines);
    QFETCH(QStringList, lines);

    const Job job(text, Job::Process);
    QCOMPARE(job.gcode(), gcode);
    QCOMPARE(job.totalNewLineCount(), newLines);
    QCOMPARE(job.lines(), lines);
    // Building a job sends nothing, and it counts as finished from the start only if it has no
    // lines.
    QCOMPARE(job.sendNewLineCount(), 0);
    QCOMPARE(job.isFinished(), lines.isEmpty());
}

// A refused text still gives a usable job: it keeps its type, is finished at once, and its rates
// are 0 although nothing is there to divide up.
void tst_Job::refusedTextIsAnEmptyJob()
{
    const Job job(u"G0X1Y1\n!"_qs, Job::Maintenance);
    QCOMPARE(job.type(), Job::Maintenance);
    QVERIFY(job.isFinished());
    QVERIFY(!job.hasLines());
    QCOMPARE(job.sendingRate(), 0.0);
    QCOMPARE(job.processRate(), 0.0);
    QCOMPARE(job.sendedCharCount(), 0);
}

// Text already in normal form has no outer space, no blank line and exactly one final newline. Any
// other row needs a rewritten text, which cannot share the caller's buffer.
void tst_Job::normalTextIsHeldOnce_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shared");
    QTest::newRow("normal") << u"G0X1Y1\nG1X2Y2\n"_qs << true;
    QTest::newRow("one-line") << u"G0X1Y1\n"_qs << true;
    QTest::newRow("no-final-newline") << u"G0X1Y1\nG1X2Y2"_qs << false;
    QTest::newRow("blank-line") << u"G0X1Y1\n\nG1X2Y2\n"_qs << false;
    QTest::newRow("two-final-newlines") << u"G0X1Y1\n\n"_qs << false;
    QTest::newRow("space-in-front") << u" G0X1Y1\n"_qs << false;
    QTest::newRow("space-after") << u"G0X1Y1 \n"_qs << false;
}

// A job of hundreds of megabytes must not be held by its caller and once more by the job, nor
// again by a copy of the job or while it streams.
void tst_Job::normalTextIsHeldOnce()
{
    QFETCH(QString, text);
    QFETCH(bool, shared);

    Job job(text, Job::Process);
    // QString shares its buffer between copies until one is changed, so equal constData() pointers
    // prove that no second copy of the characters exists.
    QCOMPARE(job.gcode().constData() == text.constData(), shared);
    const Job copy = job;
    QCOMPARE(copy.gcode().constData(), job.gcode().constData());
    const QChar *const held = job.gcode().constData();
    while (job.hasLines())
        job.takeFirstLine();
    job.recieveNewLine(job.unrecievedNewLineCount());
    QCOMPARE(job.gcode().constData(), held);
    // The first job has been drained by now, yet the copy made before still lists every line: they
    // share the text, not the position in it.
    QCOMPARE(copy.lines(), job.gcode().split(u'\n', Qt::SkipEmptyParts));
}

void tst_Job::streamsTheLinesOfItsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("plain") << u"G0X1Y1\nG1X22Y22\nG1X3Y3"_qs
                           << QStringList{u"G0X1Y1"_qs, u"G1X22Y22"_qs, u"G1X3Y3"_qs};
    // Lines are split at the newline alone, so a carriage return stays with its line, and a line
    // of nothing but "\r" is not empty and gets sent. The last line loses its own only because the
    // outer space is trimmed.
    QTest::newRow("carriage-returns-kept")
            << u"G0X1Y1\r\nG1X2Y2\r\n\r\nG0X0Y0\r\n"_qs
            << QStringList{u"G0X1Y1\r"_qs, u"G1X2Y2\r"_qs, u"\r"_qs, u"G0X0Y0"_qs};
    QTest::newRow("blank-and-space-lines") << u"\n\nG0X1Y1\n\n\n \n\tG1X2Y2\n\n"_qs
                                           << QStringList{u"G0X1Y1"_qs, u" "_qs, u"\tG1X2Y2"_qs};
    QTest::newRow("longest-last") << u"G0\nG1X1\nG1X100Y100"_qs
                                  << QStringList{u"G0"_qs, u"G1X1"_qs, u"G1X100Y100"_qs};
    QTest::newRow("empty") << u"\n\n"_qs << QStringList();
}

// Each line is read from the text where the one before ended; a copy made on the way goes on
// from the same line on its own.
void tst_Job::streamsTheLinesOfItsText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);

    Job job(text, Job::Process);
    std::optional<Job> copy;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QVERIFY(job.hasLines());
        QCOMPARE(job.lines(), lines.mid(i));
        // The longest line is sought among those not yet taken, so it can shrink on the way: for
        // lengths 6, 8 and 6 it is 8, 8, then 6.
        qsizetype longest = 0;
        for (qsizetype j = i; j < lines.size(); ++j)
            longest = std::max(longest, lines.at(j).size());
        QCOMPARE(job.longestLineLength(), int(longest));
        QCOMPARE(job.nextLineLength(), int(lines.at(i).size()));
        // The copy is made with one line taken and acknowledged, so it must go on from the second.
        if (i == 1)
            copy = job;
        QCOMPARE(job.takeFirstLine(), lines.at(i));
        QCOMPARE(job.sendNewLineCount(), int(i + 1));
        job.recieveNewLine(1);
    }
    QVERIFY(!job.hasLines());
    QVERIFY(job.lines().isEmpty());
    QCOMPARE(job.nextLineLength(), 0);
    QVERIFY(job.isFinished());
    QCOMPARE(job.longestLineLength(), 0);
    if (!copy)
        return;
    for (qsizetype i = 1; i < lines.size(); ++i)
        QCOMPARE(copy->takeFirstLine(), lines.at(i));
    QVERIFY(!copy->hasLines());
    // Both have now sent the same lines, one in a single go and one by way of a copy, so their
    // estimates must agree.
    QCOMPARE(copy->sendProcessTime(), job.sendProcessTime());
}

void tst_Job::charactersInFlightCountNewlines()
{
    Job job(u"G0X1\nG0X12\nG0X123"_qs, Job::Process);
    QCOMPARE(job.nextLineLength(), 4);
    QCOMPARE(job.takeFirstLine(), u"G0X1"_qs);
    QCOMPARE(job.takeFirstLine(), u"G0X12"_qs);
    // Each line in flight counts its newline too, 4 + 1 and 5 + 1, while nextLineLength() and
    // longestLineLength() leave it out.
    QCOMPARE(job.sendedCharCount(), 5 + 6);
    QCOMPARE(job.sended(), (QStringList{u"G0X1"_qs, u"G0X12"_qs}));
    QCOMPARE(job.unrecievedNewLineCount(), 2);
    QCOMPARE(job.longestLineLength(), 6);

    job.recieveNewLine(1);
    // An acknowledgement retires the oldest line: the 5 characters of the first go and the 6 of
    // the second stay.
    QCOMPARE(job.sendedCharCount(), 6);
    QCOMPARE(job.sended(), QStringList{u"G0X12"_qs});
    QVERIFY(!job.isFinished());
}

// Three acknowledgements for one line: the counters keep the surplus, 1 - 3 = -2 outstanding, but
// the flight stops at empty and the job still counts as finished.
void tst_Job::extraAcknowledgementsEmptyTheFlight()
{
    Job job(u"G0X1Y1"_qs, Job::Process);
    job.takeFirstLine();
    job.recieveNewLine(3);
    QCOMPARE(job.recievedNewLineCount(), 3);
    QVERIFY(job.sended().isEmpty());
    QCOMPARE(job.sendedCharCount(), 0);
    QCOMPARE(job.unrecievedNewLineCount(), -2);
    QVERIFY(job.isFinished());
}

void tst_Job::ratesOfAFinishedJob()
{
    Job job(u"G0X1Y1\nG0X2Y2"_qs, Job::Process);
    job.takeFirstLine();
    QCOMPARE(job.sendingRate(), 0.5);
    QCOMPARE(job.processRate(), 0.0);
    job.takeFirstLine();
    job.recieveNewLine(2);
    QVERIFY(job.isFinished());
    QCOMPARE(job.sendingRate(), 1.0);
    // With both lines acknowledged the process rate reads 0.99, not 1.0, so a finished job is to
    // be recognised by isFinished() and not by this rate.
    QCOMPARE(job.processRate(), 0.99);
}

void tst_Job::timesFollowSentAndAcknowledgedLines()
{
    Job job(SlowSquare, Job::Process);
    TimeEstimator whole;
    whole.calculate(job.gcode());
    QCOMPARE(job.totalTime(), whole.timeSec());
    QVERIFY(job.totalTime() >= 20);
    QCOMPARE(job.remainingTime(), job.totalTime());
    QCOMPARE(job.sendProcessTime(), 0);

    job.takeFirstLine();
    job.takeFirstLine();
    job.takeFirstLine();
    // A move is timed once the point after it is known: the last one waits for more text.
    QCOMPARE(job.sendProcessTime(), estimateOf(SlowSquare + u"\n"_qs));
    // Of the two ten-second moves only the first is timed here, hence 10 and not 20.
    QVERIFY(job.sendProcessTime() >= 10);

    // Once a move's line is done, so is the move's time.
    job.recieveNewLine(2);
    // Two lines are acknowledged, the feed rate and the move to X100. The third appears in the
    // expected text only to supply the next point, without which the estimator would not time that
    // move.
    QCOMPARE(job.remainingTime(),
             job.totalTime() - estimateOf(u"G1F600\nG1X100Y0\nG1X100Y100\n"_qs));
    job.recieveNewLine(1);
    // Both moves are done, about 20 seconds; the bound of 19 leaves room for whole-second
    // rounding.
    QVERIFY(job.remainingTime() < job.totalTime() - 19);
}

void tst_Job::copiesKeepTheirOwnEstimates()
{
    Job original(SlowSquare, Job::Process);
    original.takeFirstLine();
    original.takeFirstLine();
    original.recieveNewLine(1);
    const int sentBefore = original.sendProcessTime();
    const int remainingBefore = original.remainingTime();

    // Taken with a line in flight and the estimates half way. If the two jobs shared an estimator,
    // the copy's next line would move the original's times.
    Job copy = original;
    copy.takeFirstLine();
    copy.recieveNewLine(2);
    QCOMPARE(original.sendProcessTime(), sentBefore);
    QCOMPARE(original.remainingTime(), remainingBefore);

    // The copy goes on exactly as the original would have.
    original.takeFirstLine();
    original.recieveNewLine(2);
    QCOMPARE(copy.sendProcessTime(), original.sendProcessTime());
    QCOMPARE(copy.remainingTime(), original.remainingTime());
    QCOMPARE(copy.sendedCharCount(), original.sendedCharCount());
}

void tst_Job::remainingTimeCountsDownThroughRasterRuns()
{
    // A second-generation raster row: its runs carry no G word, so the estimate reads no point
    // in them.
    QStringList lines{QStringLiteral("G1F600"), QStringLiteral("G0X0Y10"),
                      QStringLiteral("G1X10Y10S0")};
    // Forty runs of 2 mm, from X12 to X90, about 0.2 s each at 600 mm/min.
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("X%1S%2").arg(10 + 2 * i).arg(i % 2 ? 300 : 0);
    lines << QStringLiteral("G1X100Y20S0") << QStringLiteral("G1X0Y20S0");
    Job job(lines.join(QLatin1Char('\n')), Job::Process);
    QVERIFY(job.totalTime() >= 20);

    QList<int> remaining;
    while (job.hasLines()) {
        job.takeFirstLine();
        job.recieveNewLine(1);
        remaining << job.remainingTime();
    }
    // Never up; through the row's runs down a little with each, not still and then at once.
    for (qsizetype i = 1; i < remaining.size(); ++i)
        QVERIFY2(remaining.at(i) <= remaining.at(i - 1), qPrintable(QString::number(i)));
    // Entries 3 to 42 of the list are those after the forty runs, so each pair compared lies
    // within the row. A fall of more than a second would mean the row's time was taken off in one
    // lump.
    for (qsizetype i = 4; i < 43; ++i)
        QVERIFY2(remaining.at(i - 1) - remaining.at(i) <= 1, qPrintable(QString::number(i)));
    // Twenty-five runs lie between the two entries, about 5 s of motion, so the time must really
    // have fallen and not merely never risen.
    QVERIFY(remaining.at(10) > remaining.at(35) + 4);
    QCOMPARE(remaining.last(), 0);
}

void tst_Job::remainingTimeFollowsTheMachinesPace()
{
    // Twenty moves of a second each, as the motion model sees them.
    QStringList lines{QStringLiteral("G1F600")};
    for (int i = 1; i <= 20; ++i)
        lines << QStringLiteral("G1X%1Y0").arg(10 * i);
    Job job(lines.join(QLatin1Char('\n')), Job::Process);
    QVERIFY(job.totalTime() >= 20);
    for (int i = 0; i < 4; ++i)
        job.takeFirstLine();
    // Four lines are sent, the feed rate and three moves, but only the feed rate and the first
    // move are done: about one second by the model.
    job.recieveNewLine(2);
    const int byTheModel = job.remainingTime();
    QVERIFY(byTheModel < job.totalTime());

    // A machine that has run for much longer than the model gives the lines it has done: what
    // is left takes it as long again.
    job.setRunning(true);
    // A real wait, as the pace is measured in elapsed time: 1.5 s spent on about one second of
    // modelled work.
    QTest::qSleep(1500);
    job.setRunning(false);
    const int held = job.remainingTime();
    QVERIFY2(held > byTheModel, qPrintable(QStringLiteral("%1 %2").arg(held).arg(byTheModel)));

    // Held, the machine shows no pace: the time left stands still.
    QTest::qSleep(300);
    QCOMPARE(job.remainingTime(), held);

    // Copies run on the same clock; at the end nothing is left.
    Job copy = job;
    QCOMPARE(copy.remainingTime(), held);
    while (copy.hasLines())
        copy.takeFirstLine();
    copy.recieveNewLine(copy.unrecievedNewLineCount());
    // The slow pace must not leave a remainder once every line is acknowledged; one second is
    // allowed for rounding.
    QVERIFY(copy.remainingTime() <= 1);
}

// What counts is the first line that is not a comment, with space in front of it ignored. A "$H"
// after a move comes too late, and a text of comments alone has no such line.
void tst_Job::beginsWithUnlock_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("unlocks");
    QTest::newRow("homing-after-header") << u"# TOLVAR GCode Gen2.0\n$H\nG1X1Y1"_qs << true;
    QTest::newRow("unlock") << u"$X"_qs << true;
    QTest::newRow("after-every-comment-form") << u"; a\n(b)\n  $H\nG1X1Y1"_qs << true;
    QTest::newRow("homing-only-at-the-end") << u"G1X1Y1\n$H"_qs << false;
    QTest::newRow("comments-only") << u"# a\n; b"_qs << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_Job::beginsWithUnlock()
{
    QFETCH(QString, text);
    QFETCH(bool, unlocks);
    QCOMPARE(Job(text, Job::Process).beginsWithUnlock(), unlocks);
}

void tst_Job::refusalsCountedWithTheFirst()
{
    Job job(u"# header\nG1X1Y1\nG1X2Y2\nG1X3Y3"_qs, Job::Process);
    while (job.hasLines())
        job.takeFirstLine();
    // A locked machine refuses the header too; a comment skips nothing and is not counted.
    job.recordRefusal(u"error:9\r"_qs);
    job.recieveNewLine(1);
    QCOMPARE(job.refusedLineCount(), 0);
    job.recordRefusal(u"error:20\r"_qs);
    job.recieveNewLine(1);
    job.recieveNewLine(1);
    job.recordRefusal(u"error:5"_qs);
    job.recieveNewLine(1);
    QCOMPARE(job.refusedLineCount(), 2);
    // The carriage return that came with the reply is gone, so the text can stand inside a
    // sentence.
    QCOMPARE(job.firstRefusal(), u"error:20"_qs);
    QCOMPARE(job.firstRefusedLine(), 2);
    QCOMPARE(JobEnd::linesRefused(2, job.firstRefusal(), job.firstRefusedLine()).text(),
             u"2 lines refused by the machine; first: error:20 at line 2"_qs);
    QCOMPARE(JobEnd::linesRefused(1, u"error:9"_qs, 7).text(),
             u"1 line refused by the machine; first: error:9 at line 7"_qs);
}

// No application object is created: nothing tested here needs an event loop, and the waits above
// are plain sleeps.
QTEST_APPLESS_MAIN(tst_Job)
#include "tst_job.moc"
