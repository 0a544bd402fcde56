/*
 * Streams jobs and follows the machine by its replies, one update() call at a time. Each step
 * takes a job, sends a status request if one is due, reads the replies and only then decides
 * whether to hold, send or retire, so budget freed by a reply is used at once. With a job current,
 * a reply line without a position counts as an acknowledgement. Position reports feed
 * m_stillCount, which tells whether the head has come to rest. An ordinary job ends only when its
 * lines are out and the head rests, so update() has to be called repeatedly.
 */
#include "grblv1controller.h"

#include "device.h"
#include "machinedebug.h"

#include <QRegularExpression>

#include <cmath>

namespace {

constexpr int PollIntervalMs = 1000;
// Used while a request is still unanswered, so a silent or busy machine is not flooded with
// further ones.
constexpr int UnansweredPollIntervalMs = 10000;
// Kept short because update() waits this long whenever nothing has arrived.
constexpr int ReadWaitMs = 10;

// Deliberately loose: a report with damaged numbers must still be told from an acknowledgement, or
// it would free budget that the machine has not freed.
const QRegularExpression &positionLike()
{
    static const QRegularExpression pattern(QStringLiteral("X.*Y.*"));
    return pattern;
}

// Strict form that yields the numbers: "X12.5Y-3.0" gives 12.5 and -3.0.
const QRegularExpression &positionPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(X(-?\d+.\d+)Y(-?\d+.\d+))"));
    return pattern;
}

// Sets a flag from its letter; reports the debug text when it is set.
void applyLetter(const QString &line, QChar letter, bool &flag, const char *text)
{
    // Overwritten by each line that gets this far, so the flag clears as soon as a line comes
    // without the letter.
    flag = line.contains(letter);
    if (flag && text)
        MachineDebug::error(QLatin1String(text));
}

// The error letters stay set until the status is reset.
void applyStickyLetter(const QString &line, QChar letter, bool &flag, const char *text)
{
    if (!line.contains(letter))
        return;
    flag = true;
    MachineDebug::error(QLatin1String(text));
}

} // namespace

GrblV1Controller::GrblV1Controller(Device *device, QObject *parent)
    : GrblController(device, parent)
{}

GrblV1Controller::~GrblV1Controller() = default;

// The stop character goes straight to the port, ahead of any lines still waiting in the job. The
// queue is dropped even if the write fails, so nothing more is sent.
void GrblV1Controller::sendStop()
{
    m_state.userPause = false;
    if (m_device && m_device->isOpen()) {
        // A port that closed meanwhile is a disconnection and sets no write fault. onWriteFault()
        // is not used because it would record a lost connection as the job's end, while this stop
        // was asked for.
        if (!writeCompletely(QByteArrayLiteral("!")) && m_device->isOpen()) {
            m_writeFault = true;
            m_lastError = QStringLiteral("The stop could not be written to the machine");
            MachineDebug::error(m_lastError);
        }
        MachineDebug::write(QStringLiteral("!"));
    }
    cancelQueue();
}

// Only holds back further lines; those already sent are not recalled, and update() goes on polling
// and reading.
bool GrblV1Controller::pause()
{
    if (m_controlMode != Stream)
        return false;
    m_state.userPause = true;
    return true;
}

// Ends a pause by the interval too. The position becomes unknown so that the standstill during the
// pause is not taken for the end of the job; the head counts as moving until new reports arrive.
void GrblV1Controller::resume()
{
    if (m_controlMode != Stream)
        return;
    m_state.userPause = false;
    m_state.autoIntervalPause = false;
    m_autoInterval.resumeByUser();
    m_state.positionX = InvalidPosition;
    m_state.positionY = InvalidPosition;
}

void GrblV1Controller::update()
{
    if (!m_device)
        return;

    if (m_currentJob) {
        MachineDebug::status(QStringLiteral("send"),
                             QString::number(m_currentJob->sendNewLineCount()));
        MachineDebug::status(QStringLiteral("received"),
                             QString::number(m_currentJob->recievedNewLineCount()));
    }
    MachineDebug::status(QStringLiteral("position"),
                         QStringLiteral("%1, %2").arg(m_state.positionX).arg(m_state.positionY));
    MachineDebug::status(QStringLiteral("moving"),
                         isHeadMoving(1) ? QStringLiteral("yes") : QStringLiteral("no"));

    // Comes before reading, since replies are credited only to a current job.
    takeCurrentJob();

    poll();
    readReplies();

    if (m_autoInterval.isSendStop()) {
        // Busy until the same position has been reported at least twice, so the pause starts with
        // the head at rest and not while buffered lines still run.
        const bool headBusy = m_state.positionX == InvalidPosition || m_stillCount <= 0;
        if (m_autoInterval.tryStartPausing(headBusy))
            m_state.autoIntervalPause = true;
        if (m_autoInterval.tryStopPausing()) {
            m_state.autoIntervalPause = false;
            // The rest during the pause says nothing about the job, so counting starts afresh.
            m_stillCount = 0;
        }
        return;
    }

    m_state.autoIntervalPause = false;
    if (m_state.userPause)
        return;
    if (m_jobs.empty())
        changeControlMode(Idle);
    if (!m_currentJob)
        return;

    // The checks for the end of the job come only once no line is left to send.
    if (m_currentJob->hasLines()) {
        sendLines();
    } else if (m_currentJob->type() == Job::Maintenance
               && m_currentJob->unrecievedNewLineCount() <= 0) {
        // A head move needs no wait for the head to come to rest.
        retireCurrentJob();
    } else if (m_state.positionX != InvalidPosition && m_stillCount > 0) {
        // All lines are out and the head rests. Missing acknowledgements are merely logged here;
        // isFinished() decides whether the job may go.
        if (m_currentJob->unrecievedNewLineCount() > 0) {
            MachineDebug::console(QStringLiteral("!!!!! [Caution] !!!!!"));
            MachineDebug::console(
                    QStringLiteral(
                            "* Process may finished, but job has unrecieved newline count : ")
                    + QString::number(m_currentJob->unrecievedNewLineCount()));
        }
        if (m_currentJob->isFinished())
            retireCurrentJob();
    }
}

// With all requests answered the next goes out after more than 1000 ms, otherwise after more than
// 10000 ms. A position that reads correctly sets the count of unanswered requests back to zero.
void GrblV1Controller::poll()
{
    const qint64 sinceLastPoll = m_lastPoll.elapsed();
    if (!((m_unansweredPolls == 0 && sinceLastPoll > PollIntervalMs)
          || sinceLastPoll > UnansweredPollIntervalMs))
        return;
    if (!writeCompletely(QByteArrayLiteral("?\n")) && m_device->isOpen())
        onWriteFault(QStringLiteral("status request"));
    // Clock and count advance after a failed write as well, so the next attempt waits for the
    // longer interval.
    m_lastPoll.start();
    ++m_unansweredPolls;
}

// A read can end in the middle of a line, so the remainder stays in m_rxBuffer for the next call
// and only complete lines are handled.
void GrblV1Controller::readReplies()
{
    if (m_device->bytesAvailable() == 0)
        m_device->waitForData(ReadWaitMs);
    const QByteArray data = m_device->safeReadAll();
    // At most one position is taken per call. Several identical reports read together thus raise
    // m_stillCount by one and do not feign a long standstill.
    m_positionTaken = false;
    if (data.isEmpty())
        return;

    m_rxBuffer += data;
    qsizetype start = 0;
    for (qsizetype end = m_rxBuffer.indexOf('\n'); end >= 0;
         end = m_rxBuffer.indexOf('\n', start)) {
        handleReplyLine(m_rxBuffer.mid(start, end - start));
        start = end + 1;
    }
    // Removed once after the loop: "ok\nok\nX1" hands over two lines and keeps "X1".
    m_rxBuffer.remove(0, start);
    if (m_rxBuffer.size() > MaxReplyLineLength) {
        // No reply of the machine is this long: line noise. Its rest still ends one line.
        MachineDebug::error(
                QStringLiteral("Reply line too long; %1 bytes dropped").arg(m_rxBuffer.size()));
        m_rxBuffer.clear();
    }

    // The job is tested again because a line handled above may have cancelled the queue and
    // cleared the pointer.
    if (m_currentJob && m_positionTaken && m_state.positionX != InvalidPosition && m_stillCount > 4
        && m_currentJob->unrecievedNewLineCount() > 0) {
        // The head has stood still for five reports while lines are unacknowledged: an
        // acknowledgement was lost on the way. Release one per report so the job can end.
        MachineDebug::console(QStringLiteral("Gcode is still there, but the machine is down."));
        MachineDebug::console(QStringLiteral("Line:%1").arg(m_currentJob->sendNewLineCount()));
        m_currentJob->recieveNewLine(1);
    }
}

void GrblV1Controller::handleReplyLine(const QByteArray &bytes)
{
    const QString line = QString::fromUtf8(bytes);
    MachineDebug::read(line);
    // Comes before parsing, which can cancel the queue and take the job away. Lines starting with
    // '#' count as well, as only the position pattern is looked at.
    if (m_currentJob && !positionLike().match(line).hasMatch())
        acknowledgeOne();
    parseResponce(line);
}

// The caller has checked that a job is current.
void GrblV1Controller::acknowledgeOne()
{
    if (m_currentJob->unrecievedNewLineCount() <= 0) {
        // Nothing is in flight: counting it would let more than the budget go out later.
        MachineDebug::error(QStringLiteral("Acknowledgement without a line in flight ignored"));
        return;
    }
    m_currentJob->recieveNewLine(1);
}

// After a G30 the last known position no longer holds. Marking it unknown keeps the job from being
// retired on a standstill measured before that move.
void GrblV1Controller::lineWritten(const QString &line)
{
    if (line.contains(QLatin1String("G30"))) {
        m_state.positionX = InvalidPosition;
        m_state.positionY = InvalidPosition;
    }
}

// Comment and correction lines return early, so letters in their text set no flags. In all other
// lines a capital letter counts wherever it stands; the search is case-sensitive, so "ok" sets
// nothing.
void GrblV1Controller::parseResponce(const QString &line)
{
    if (line.left(3).contains(QLatin1Char('#'))) {
        MachineDebug::log(line);
        return;
    }
    if (line.contains(QLatin1Char('^'))) {
        MachineDebug::error(QStringLiteral("\nFEC Correction!\n"));
        return;
    }
    // Together with 'R' the mark only sets the stop request further down and leaves the queue
    // alone.
    if (line.contains(QLatin1Char('!')) && !line.contains(QLatin1Char('R'))) {
        // The machine stopped on its own: the job is over, not finished.
        if (m_jobs.empty()) {
            cancelQueue();
            MachineDebug::error(QStringLiteral("Chatch Exception"));
        } else {
            stopJobsByFault(JobEnd::stoppedByMachine(), QStringLiteral("Chatch Exception"));
        }
    }

    applyStickyLetter(line, u'N', m_state.badNumberError, "Bad Number Error");
    applyStickyLetter(line, u'E', m_state.commandLetterError, "Command Letter Error");
    applyStickyLetter(line, u'U', m_state.unsupportedError, "Unsupported Error");
    applyLetter(line, u'B', m_state.bufferOverflow, "Buffer Over Flow");
    applyLetter(line, u'T', m_state.transmissionError, "Transmission Error");
    applyLetter(line, u'P', m_state.powerOff, "Power Error");
    applyLetter(line, u'L', m_state.limitHit, "LimitSwitch Error");
    applyLetter(line, u'R', m_state.stopRequest, nullptr);
    applyLetter(line, u'D', m_state.doorOpen, nullptr);
    // The letter is heeded only if the machine's name contains "Nibbet"; for others the flag stays
    // false.
    m_state.drawerOpen = line.contains(QLatin1Char('M'))
                         && m_state.machineName.contains(QLatin1String("Nibbet"));
    applyLetter(line, u'C', m_state.chillerOff, "Chiller Error");

    if (!m_positionTaken) {
        const QRegularExpressionMatch match = positionPattern().match(line);
        if (match.hasMatch()) {
            bool xOk = false;
            bool yOk = false;
            const double x = match.captured(1).toDouble(&xOk);
            const double y = match.captured(2).toDouble(&yOk);
            // A number that does not read is noise, not a position.
            if (xOk && yOk && std::isfinite(x) && std::isfinite(y)) {
                m_positionTaken = true;
                m_unansweredPolls = 0;
                // Saved before being overwritten, as the comparison below needs both positions.
                m_previousX = m_state.positionX;
                m_previousY = m_state.positionY;
                m_state.positionX = x;
                m_state.positionY = y;
                // An exact comparison is enough, since equal report text reads as equal numbers.
                // 10.0, 5.0 reported twice counts one standstill, and 10.1, 5.0 sets it back to 0.
                // The first report after an unknown position always differs.
                if (std::abs(x - m_previousX) + std::abs(y - m_previousY) != 0.0)
                    m_stillCount = 0;
                else
                    ++m_stillCount;
            }
        }
    }

    // Takes everything after the first 'V' up to the end of the line, so "V1.1" is kept as "1.1".
    const qsizetype version = line.indexOf(QLatin1Char('V'));
    if (version >= 0)
        m_state.infoText = line.mid(version + 1);
}

// The head is at rest only after n repeats of a known position: for n = 1 the same report must
// have come twice.
bool GrblV1Controller::isHeadMoving(int n) const
{
    return m_state.positionX == InvalidPosition || m_stillCount < n;
}
