/*
 * Plays each script word by word into a fresh RealtimeLedger and compares the words the ledger
 * ends with against the row's expected string. Commands enter with the number of status requests
 * written so far, and reports with the number of the request they answer, so the ledger can tell
 * whether a report was asked for before or after a command. Reports go in through take(), and
 * endOfReports() closes a batch. The ledger only gives verdicts: when it asks for the hold again,
 * the test must tell it that the hold was rewritten.
 */
#include <machine/realtimeledger.h>

#include <QStringList>
#include <QTest>

// The table of what a Grbl report proves about the real-time commands outstanding, one ordering
// of commands and reports per row. A script is words separated by spaces: "pause" and "resume"
// are the user's (each writes its command), "?" writes a status request, a state field
// ("Run", "Idle", "Hold:0", "Hold:1", "Door:0") is the report that answers the oldest request
// unanswered (with "*" the head stands elsewhere than where it held), "late" before one makes its
// request unknown, and "|" ends the reports read together. A hold the ledger says to send again
// is sent at once.
class tst_RealtimeLedger : public QObject
{
    Q_OBJECT

private slots:
    void whatReportsProve_data();
    void whatReportsProve();
};

void tst_RealtimeLedger::whatReportsProve_data()
{
    QTest::addColumn<QString>("script");
    // The status after it: "paused", "stopping", "dropped", "ignored", "outstanding", and the
    // machine's word for a hold of its own, of those that hold; "sent-again" when a hold went out
    // again.
    QTest::addColumn<QString>("expected");

    QTest::newRow("run-after-a-cycle-start-is-its") << "pause ? Hold:0 | resume ? Run |"
                                                    << "";
    // One Hold:0 at the same place may still show the hold being left, so it counts for nothing.
    // The next three rows each change one thing that makes it a new hold: a second report, another
    // position, or a deceleration.
    QTest::newRow("first-report-of-the-hold-left-is-no-hold")
            << "pause ? Hold:0 | resume ? Hold:0 |"
            << "";
    QTest::newRow("hold-reported-twice-after-the-resume-is-the-machines")
            << "pause ? Hold:0 | resume ? Hold:0 | ? Hold:0 |"
            << "paused Hold:0";
    QTest::newRow("hold-elsewhere-after-the-resume-is-the-machines")
            << "pause ? Hold:0 | resume ? Hold:0* |"
            << "paused Hold:0";
    QTest::newRow("deceleration-after-the-resume-is-the-machines")
            << "pause ? Hold:0 | resume ? Hold:1 |"
            << "paused stopping Hold:1";
    QTest::newRow("machines-own-hold-ended-by-a-run") << "? Hold:1 | ? Run |"
                                                      << "";
    // Both reports come before the "|", so the run overtakes the hold before endOfReports() is
    // called and no machine hold remains.
    QTest::newRow("older-hold-in-front-of-a-run-is-over") << "? Hold:0 Run |"
                                                          << "";
    QTest::newRow("resume-while-stopping-then-a-hold-was-dropped")
            << "pause ? Hold:1 | resume ? Hold:1 |"
            << "paused stopping dropped";
    QTest::newRow("dropped-resume-then-the-hold-complete")
            << "pause ? Hold:1 | resume ? Hold:1 | ? Hold:0 |"
            << "paused dropped";
    QTest::newRow("resume-while-stopping-then-a-run-was-taken") << "pause ? Hold:1 | resume ? Run |"
                                                                << "";
    // Both commands are written at request count 1 and the report answers request 2. Its Hold:0
    // may still be the first hold, so it does not settle the second pause.
    QTest::newRow("pause-behind-a-resume-not-left-stays-outstanding")
            << "pause ? Hold:0 | resume pause ? Hold:0 |"
            << "paused stopping outstanding";
    // This Run may come from the resume written just before the pause, so it neither ends the
    // pause nor sends the hold again. The next row adds the second Run, which does.
    QTest::newRow("run-behind-a-resume-is-not-the-operators")
            << "pause ? Hold:0 | resume pause ? Hold:0 | ? Run |"
            << "paused stopping outstanding";
    QTest::newRow("hold-passed-over-goes-out-again")
            << "pause ? Hold:0 | resume pause ? Hold:0 | ? Run | ? Run |"
            << "paused stopping outstanding sent-again";
    QTest::newRow("hold-passed-over-then-taken")
            << "pause ? Hold:0 | resume pause ? Hold:0 | ? Run | ? Run | ? Hold:0 |"
            << "paused sent-again";
    // Repeated holds clear "stopping" while "outstanding" stays: a hold can be complete before the
    // command is proven taken.
    QTest::newRow("hold-reported-past-the-stale-reports-is-complete")
            << "pause ? Hold:0 | resume pause ? Hold:0 | ? Hold:0 | ? Hold:0 |"
            << "paused outstanding";
    // The pause is written at count 1 and Hold:0 answers request 1, so that report was asked for
    // before the hold. The Run answers request 2 and is the first that counts, one too few to send
    // the hold again.
    QTest::newRow("report-asked-before-the-hold-proves-nothing") << "? pause Hold:0 | ? Run |"
                                                                 << "paused stopping outstanding";
    QTest::newRow("late-report-proves-nothing") << "pause ? late Hold:0 |"
                                                << "paused stopping outstanding";
    QTest::newRow("hold-taken") << "pause ? Hold:1 |"
                                << "paused stopping";
    QTest::newRow("hold-complete") << "pause ? Hold:1 | ? Hold:0 |"
                                   << "paused";
    QTest::newRow("one-run-after-the-hold-may-predate-it") << "pause ? Run |"
                                                           << "paused stopping outstanding";
    QTest::newRow("hold-ignored-goes-out-again") << "pause ? Run | ? Run |"
                                                 << "paused stopping outstanding sent-again";
    // Seven runs in a row against a cap of two repeats: "ignored" takes the place of
    // "outstanding", and the pause itself stays.
    QTest::newRow("holds-ignored-past-the-cap-are-told")
            << "pause ? Run | ? Run | ? Run | ? Run | ? Run | ? Run | ? Run |"
            << "paused stopping ignored sent-again";
    QTest::newRow("standing-machine-holds-nothing") << "pause ? Idle |"
                                                    << "paused outstanding";
    QTest::newRow("standing-machine-that-runs-again-is-watched")
            << "pause ? Idle | ? Run | ? Run |"
            << "paused stopping outstanding sent-again";
    // No resume is called here. A Run after a hold that was seen taken is enough to end the user's
    // pause.
    QTest::newRow("cycle-start-at-the-machine-after-the-users-hold") << "pause ? Hold:0 | ? Run |"
                                                                     << "";
    QTest::newRow("door-makes-the-hold-moot") << "pause ? Door:0 |"
                                              << "paused";
    // Three runs follow the pause, but the resume after the first withdraws the hold, so
    // "sent-again" must not appear.
    QTest::newRow("resume-ends-the-hold-sent-again") << "pause ? Run | resume ? Run | ? Run |"
                                                     << "";
}

void tst_RealtimeLedger::whatReportsProve()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    // The cap handed to take() on each report. The row of seven runs is long enough for this
    // value, so raising it means lengthening that script.
    constexpr int MaxRepeats = 2;
    RealtimeLedger ledger;
    // Requests and answers are counted apart, because a command may be written while a request is
    // still unanswered. For "pause ? Hold:1" the pause is marked 0 and the report carries 1, which
    // makes the report newer than the hold.
    quint64 requests = 0;
    quint64 answered = 0;
    bool late = false;
    bool sentAgain = false;
    const QPointF heldAt(1.0, 1.0);
    // The split keeps empty parts, so a double space in a script would yield an empty word, which
    // the last branch would take for a report.
    for (const QString &word : script.split(QLatin1Char(' '))) {
        if (word == QLatin1String("pause")) {
            ledger.paused(true, requests);
        } else if (word == QLatin1String("resume")) {
            // The position of the hold being left goes along, so that a later hold report can be
            // compared with it.
            ledger.resumed(true, requests, heldAt);
        } else if (word == QLatin1String("?")) {
            ++requests;
        } else if (word == QLatin1String("|")) {
            ledger.endOfReports();
        } else if (word == QLatin1String("late")) {
            late = true;
        } else {
            QString stateField = word;
            RealtimeLedger::Report report;
            // The star must be read before it is removed below, since wordOf() and the state field
            // are given the text without it.
            report.position = stateField.endsWith(QLatin1Char('*')) ? QPointF(2.0, 2.0) : heldAt;
            stateField.remove(QLatin1Char('*'));
            report.word = RealtimeLedger::wordOf(stateField);
            report.stateField = stateField;
            // Counted for a late report too, so the reports after it keep their right numbers. The
            // exchange below uses up the mark, and only one report gets request 0.
            ++answered;
            report.request = std::exchange(late, false) ? 0 : answered;
            if (ledger.take(report, MaxRepeats) == RealtimeLedger::Verdict::SendHoldAgain) {
                sentAgain = true;
                // Marks the new hold with the present request count, so reports to requests
                // written earlier cannot speak for it.
                ledger.holdRewritten(requests);
            }
        }
    }
    // The words are added in a fixed order, which the expected strings must follow. When nothing
    // holds, the joined text is empty and matches "".
    QStringList status;
    if (ledger.userPause())
        status << QStringLiteral("paused");
    if (ledger.stopping())
        status << QStringLiteral("stopping");
    if (ledger.resumeDropped())
        status << QStringLiteral("dropped");
    if (ledger.holdIgnored())
        status << QStringLiteral("ignored");
    if (ledger.holdOutstanding())
        status << QStringLiteral("outstanding");
    if (!ledger.machineHold().isEmpty())
        status << ledger.machineHold();
    if (sentAgain)
        status << QStringLiteral("sent-again");
    QCOMPARE(status.join(QLatin1Char(' ')), expected);
}

QTEST_GUILESS_MAIN(tst_RealtimeLedger)
#include "tst_realtimeledger.moc"
