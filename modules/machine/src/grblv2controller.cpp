#include "grblv2controller.h"

#include "device.h"
#include "machinedebug.h"

#include <QElapsedTimer>
#include <QPointF>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

namespace {

constexpr int RealtimeWriteWaitMs = 100;

const QRegularExpression &statePattern()
{
    static const QRegularExpression pattern(QStringLiteral("<(.+)>"));
    return pattern;
}

const QRegularExpression &positionPattern()
{
    static const QRegularExpression pattern(
            QStringLiteral(R"(MPos:(-?\d+.\d+),(-?\d+.\d+),(-?\d+.\d+))"));
    return pattern;
}

const QRegularExpression &pinPattern()
{
    static const QRegularExpression pattern(QStringLiteral("Pn:([D|C|X|Y]+)"));
    return pattern;
}

// The shape of a whole report: a state word (with an optional sub-state) and fields of the form
// "Key:value".
const QRegularExpression &stateFieldPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[A-Za-z]+(:\d+)?$)"));
    return pattern;
}

const QRegularExpression &fieldPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[A-Za-z]+:[^|<>]*$)"));
    return pattern;
}

const QRegularExpression &pinFieldPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^Pn:[XYZABCDHPRS]+$)"));
    return pattern;
}

const QRegularExpression &bufferPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^Bf:(\d+),(\d+)$)"));
    return pattern;
}

const QRegularExpression &dwellPattern()
{
    static const QRegularExpression pattern(
            QStringLiteral(R"(^\s*G0*4(?!\d)[^P]*P(\d+(?:\.\d+)?))"));
    return pattern;
}

const QRegularExpression &alarmPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(ALARM:(\d+))"));
    return pattern;
}

const QString BannerTexts[] = {
        QStringLiteral("[MSG:'$H'|'$X' to unlock]"),
        QStringLiteral("['$' for help]"),
        QStringLiteral("ALARM"),
};

// The Grbl form of the reset banner, whatever the firmware's name and help text:
// "Grbl 1.1h ['$' for help]", "GrblHAL 1.1f ['$' or '$HELP' for help]".
const QRegularExpression &bannerPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(Grbl\w*\s+\S+\s+\[[^\]\r\n]*help\])"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool holdsBanner(const QString &text)
{
    for (const QString &banner : BannerTexts) {
        if (text.contains(banner))
            return true;
    }
    return bannerPattern().match(text).hasMatch();
}

// A report that passed the check, with what it says.
struct StatusReport
{
    QString stateField;
    std::optional<QPointF> position;
    // Planner blocks and receive-buffer bytes free.
    std::optional<std::pair<int, int>> bufferFree;
};

// Checks a whole report before anything of it is taken: a garbled line must not clear the door
// and limit flags or move the head. Empty when the line is no report or does not parse.
std::optional<StatusReport> parseStatus(const QString &line)
{
    const QRegularExpressionMatch match = statePattern().match(line);
    if (!match.hasMatch())
        return std::nullopt;
    const QStringList fields = match.captured(1).split(QLatin1Char('|'));
    if (fields.isEmpty() || !stateFieldPattern().match(fields.first()).hasMatch())
        return std::nullopt;

    StatusReport report;
    report.stateField = fields.first();
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const QString &field = fields.at(i);
        if (!fieldPattern().match(field).hasMatch())
            return std::nullopt;
        if (field.startsWith(QLatin1String("MPos:"))) {
            const QRegularExpressionMatch position = positionPattern().match(field);
            if (!position.hasMatch())
                return std::nullopt;
            bool xOk = false;
            bool yOk = false;
            const double x = position.captured(1).toDouble(&xOk);
            const double y = position.captured(2).toDouble(&yOk);
            if (!xOk || !yOk || !std::isfinite(x) || !std::isfinite(y))
                return std::nullopt;
            report.position = QPointF(x, y);
        } else if (field.startsWith(QLatin1String("Pn:"))
                   && !pinFieldPattern().match(field).hasMatch()) {
            return std::nullopt;
        } else if (field.startsWith(QLatin1String("Bf:"))) {
            const QRegularExpressionMatch buffer = bufferPattern().match(field);
            if (!buffer.hasMatch())
                return std::nullopt;
            bool blocksOk = false;
            bool bytesOk = false;
            const int blocks = buffer.captured(1).toInt(&blocksOk);
            const int bytes = buffer.captured(2).toInt(&bytesOk);
            if (!blocksOk || !bytesOk)
                return std::nullopt;
            report.bufferFree = std::make_pair(blocks, bytes);
        }
    }
    return report;
}

QString stateName(GrblV2Controller::GrblState state)
{
    switch (state) {
    case GrblV2Controller::GrblState::Idle:
        return QStringLiteral("Idle");
    case GrblV2Controller::GrblState::Hold:
        return QStringLiteral("Hold");
    case GrblV2Controller::GrblState::Run:
        return QStringLiteral("Run");
    case GrblV2Controller::GrblState::Door:
        return QStringLiteral("Door");
    case GrblV2Controller::GrblState::Chiller:
        return QStringLiteral("Chiller");
    case GrblV2Controller::GrblState::Unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

} // namespace

GrblV2Controller::GrblV2Controller(Device *device, QObject *parent)
    : GrblController(device, parent)
    , m_clock([] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
    })
{
    changeControlMode(Idle);
    m_sinceLineTraffic.start();
    m_sinceBytes.start();
}

GrblV2Controller::~GrblV2Controller() = default;

void GrblV2Controller::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

void GrblV2Controller::update()
{
    if (!m_device)
        return;

    if (m_currentJob) {
        MachineDebug::status(QStringLiteral("send"),
                             QString::number(m_currentJob->sendNewLineCount()));
        MachineDebug::status(QStringLiteral("received"),
                             QString::number(m_currentJob->recievedNewLineCount()));
    }
    MachineDebug::status(QStringLiteral("userPause"), QString::number(m_state.userPause));
    MachineDebug::status(QStringLiteral("safetyPause"), QString::number(m_state.safetyPause));

    takeCurrentJob();
    // A hold sent again is the user's pause of a job: none once the job has ended.
    if (!m_currentJob) {
        m_ledger.jobEnded();
        publishLedger();
    }

    if (m_lastPoll.elapsed() > (m_ledger.holdOutstanding() ? HoldCheckMs : PollIntervalMs))
        poll();
    checkResponding();

    if (m_state.userPause)
        return;

    if (m_autoInterval.isSendStop()) {
        const bool moved = QPointF(m_state.positionX, m_state.positionY)
                           != QPointF(m_previousX, m_previousY);
        if (m_autoInterval.tryStartPausing(moved))
            m_state.autoIntervalPause = true;
        if (m_autoInterval.tryStopPausing())
            m_state.autoIntervalPause = false;
        return;
    }

    m_state.autoIntervalPause = false;
    if (m_jobs.empty()) {
        changeControlMode(Idle);
        return;
    }

    readInto(StreamReadWaitMs);
    handleLines(ReadKind::Streaming);
    // A machine known to be locked refuses every line: a job queued since its last report ends
    // as the next report would end it.
    if (m_state.alarm)
        onAlarm(m_state.alarmCode, false);
    // An alarm among the replies has ended the job.
    if (!m_currentJob)
        return;

    if (m_currentJob->hasLines())
        sendLines();
    // A write that failed has ended the job.
    if (!m_currentJob)
        return;
    releaseLostAcknowledgements();
    if (!m_currentJob->hasLines() && mayRetire())
        retireCurrentJob();
}

void GrblV2Controller::releaseLostAcknowledgements()
{
    const int missing = m_currentJob->unrecievedNewLineCount();
    if (missing <= 0 || m_idleReportsAfterLastLine < 2)
        return;
    const bool bufferKnown = m_rxFree >= 0 && m_mostRxFree >= 0;
    if (bufferKnown && !machineHoldsNothing())
        return;
    const qint64 quiet = LostAcknowledgementMs + (bufferKnown ? 0 : dwellMsInFlight());
    if (m_sinceLineTraffic.elapsed() < quiet)
        return;
    MachineDebug::error(
            QStringLiteral("The machine is idle; %1 lost acknowledgements given up").arg(missing));
    m_currentJob->recieveNewLine(missing);
}

bool GrblV2Controller::machineHoldsNothing() const
{
    return m_plannerFree >= m_mostPlannerFree && m_rxFree >= m_mostRxFree;
}

qint64 GrblV2Controller::dwellMsInFlight() const
{
    qint64 total = 0;
    for (const QString &line : m_currentJob->sended()) {
        const QRegularExpressionMatch dwell = dwellPattern().match(line);
        if (dwell.hasMatch())
            total += qint64(dwell.captured(1).toDouble() * 1000.0);
    }
    return total;
}

void GrblV2Controller::checkResponding()
{
    if (m_device->isOpen() && !m_state.noResponse && m_sinceBytes.elapsed() >= NoResponseMs) {
        MachineDebug::error(QStringLiteral("The machine does not respond"));
        m_state.noResponse = true;
    }
}

void GrblV2Controller::noteBytesReceived()
{
    m_sinceBytes.start();
    if (m_state.noResponse) {
        MachineDebug::log(QStringLiteral("The machine answers again"));
        m_state.noResponse = false;
    }
}

void GrblV2Controller::poll()
{
    if (writeRealtimeByte('?', false)) {
        ++m_polls;
        ++m_reportsOwed;
    } else if (m_device->isOpen()) {
        onWriteFault(QStringLiteral("status request"));
    }
    m_lastPoll.start();
    m_linesWrittenAtPoll = m_linesWritten;
    if (m_device->isOpen()) {
        // A machine about to count as silent is not waited for beyond that moment.
        const qint64 untilSilent = NoResponseMs - m_sinceBytes.elapsed();
        readReports(int(std::clamp<qint64>(untilSilent, 1, PollReplyWaitMs)));
    } else {
        handleLines(ReadKind::AfterPoll);
    }
}

void GrblV2Controller::readReports(int waitMs)
{
    // Replies to lines may be ahead of the report on the line. The poll reads on until the
    // report has come, so that what the machine says now is acted on now: while the job is
    // held no other read runs, and a report left behind would be taken a poll late.
    QElapsedTimer clock;
    clock.start();
    do {
        readInto(int(std::max<qint64>(1, waitMs - clock.elapsed())));
        handleLines(ReadKind::AfterPoll);
    } while (m_reportsOwed > 0 && m_device->isOpen() && !isInterrupted()
             && clock.elapsed() < waitMs);
    // What the machine left unanswered is not waited for again.
    m_reportsOwed = 0;
}

void GrblV2Controller::readInto(int waitMs)
{
    if (!m_device->isOpen())
        return;
    if (m_device->bytesAvailable() == 0)
        m_device->waitForData(waitMs);
    const QByteArray bytes = m_device->safeReadAll();
    if (bytes.isEmpty())
        return;
    noteBytesReceived();
    m_rxBuffer += bytes;
}

void GrblV2Controller::handleLines(ReadKind kind)
{
    qsizetype start = 0;
    for (qsizetype end = m_rxBuffer.indexOf('\n'); end >= 0;
         end = m_rxBuffer.indexOf('\n', start)) {
        const QString line = QString::fromUtf8(m_rxBuffer.mid(start, end - start));
        start = end + 1;
        MachineDebug::read(line);
        // What comes with a report answers the poll, even when the report came too late for
        // the poll's own read.
        m_answeredPoll = 0;
        if (statePattern().match(line).hasMatch()) {
            kind = ReadKind::AfterPoll;
            // The report that settles what is owed answers the last request; one that comes
            // after the poll gave up waiting is not known to answer any.
            if (m_reportsOwed > 0 && --m_reportsOwed == 0)
                m_answeredPoll = m_polls;
        }
        if (kind == ReadKind::AfterPoll) {
            takeReply(line);
            acknowledge(line, kind);
        } else {
            acknowledge(line, kind);
            takeReply(line);
        }
    }
    m_answeredPoll = 0;
    m_rxBuffer.remove(0, start);
    // The last of the reports read together tells what the machine does now; an older hold in
    // front of a report of it running is over.
    m_ledger.endOfReports();
    publishLedger();
    if (m_rxBuffer.size() > MaxReplyLineLength) {
        // No reply of the machine is this long: line noise.
        MachineDebug::error(
                QStringLiteral("Reply line too long; %1 bytes dropped").arg(m_rxBuffer.size()));
        m_rxBuffer.clear();
    }
}

void GrblV2Controller::acknowledge(const QString &line, ReadKind kind)
{
    if (!m_currentJob)
        return;
    if (line.contains(QLatin1String("ok"))) {
        m_sinceLineTraffic.start();
        acknowledgeOne();
        return;
    }
    if (!line.contains(QLatin1String("error")))
        return;
    MachineDebug::error(line);
    // The report read right after a poll may carry the lock-out error of a line the machine
    // refused while in alarm; it is not taken as the answer to a job line there.
    if (kind == ReadKind::AfterPoll && line.contains(QLatin1String("error:9")))
        return;
    m_sinceLineTraffic.start();
    // The refused line is skipped and streaming goes on, but the job's end must tell of it.
    if (m_currentJob->unrecievedNewLineCount() > 0)
        m_currentJob->recordRefusal(line);
    acknowledgeOne();
}

void GrblV2Controller::acknowledgeOne()
{
    if (m_currentJob->unrecievedNewLineCount() <= 0) {
        // Nothing is in flight: counting it would let more than the budget go out later and
        // could end a job the machine has not run.
        MachineDebug::error(QStringLiteral("Acknowledgement without a line in flight ignored"));
        return;
    }
    m_currentJob->recieveNewLine(1);
}

void GrblV2Controller::lineWritten(const QString &line)
{
    ++m_linesWritten;
    m_reportsAfterLastLine = 0;
    m_idleReportsAfterLastLine = 0;
    m_sinceLineTraffic.start();
    if (!m_ignoreTildeNewLine)
        return;
    const int tildes = int(line.count(QLatin1Char('~')));
    for (int i = 0; i < tildes && m_currentJob; ++i)
        acknowledgeOne();
}

bool GrblV2Controller::mayRetire() const
{
    // The machine takes every line before it has run it; only a report asked for after the last
    // of them tells whether it is done. An older Idle report would end the job too early.
    if (m_reportsAfterLastLine < 1)
        return false;
    if (m_currentJob->isFinished() && m_machineState == GrblState::Idle)
        return true;
    // A locked machine refuses a head move and never turns Idle by itself; its refusals may come
    // in a read that does not count them. Two reports still locked after the last line (the
    // first may predate a homing command that unlocks it) end the head move.
    return m_state.alarm && m_currentJob->type() == Job::Maintenance && m_reportsAfterLastLine >= 2;
}

void GrblV2Controller::parseResponce(const QString &line)
{
    takeReply(line);
    m_ledger.endOfReports();
    publishLedger();
}

void GrblV2Controller::takeReply(const QString &line)
{
    const QRegularExpressionMatch alarm = alarmPattern().match(line);
    if (alarm.hasMatch()) {
        bool ok = false;
        const int code = alarm.captured(1).toInt(&ok);
        onAlarm(ok ? code : 0, true);
        return;
    }

    if (!statePattern().match(line).hasMatch())
        return;
    const std::optional<StatusReport> report = parseStatus(line);
    if (!report) {
        MachineDebug::error(QStringLiteral("Status report ignored: ") + line);
        return;
    }
    if (m_linesWrittenAtPoll == m_linesWritten)
        ++m_reportsAfterLastLine;

    m_state.doorOpen = false;
    m_state.badWaterTemperature = false;
    m_state.limitHit = false;

    // Taken first: what the state word tells may depend on where the head stands.
    if (report->position) {
        m_previousX = m_state.positionX;
        m_previousY = m_state.positionY;
        m_state.positionX = report->position->x();
        m_state.positionY = report->position->y();
    }

    if (line.contains(QLatin1String("Run"))) {
        m_machineState = GrblState::Run;
        m_state.safetyPause = false;
    } else if (line.contains(QLatin1String("Idle"))) {
        m_machineState = GrblState::Idle;
        m_state.safetyPause = false;
    } else if (line.contains(QLatin1String("Hold"))) {
        m_machineState = GrblState::Hold;
        m_state.safetyPause = false;
    } else if (line.contains(QLatin1String("Door"))) {
        m_machineState = GrblState::Door;
        m_state.safetyPause = true;
    } else if (line.contains(QLatin1String("Chiller"))) {
        m_machineState = GrblState::Chiller;
        m_state.safetyPause = true;
        m_state.badWaterTemperature = true;
    } else {
        m_machineState = GrblState::Unknown;
    }
    takeReport(report->stateField, report->position);
    MachineDebug::log(QStringLiteral("# GrblState ") + stateName(m_machineState));
    if (m_linesWrittenAtPoll == m_linesWritten) {
        if (m_machineState == GrblState::Idle)
            ++m_idleReportsAfterLastLine;
        else
            m_idleReportsAfterLastLine = 0;
    }

    if (report->bufferFree) {
        m_plannerFree = report->bufferFree->first;
        m_rxFree = report->bufferFree->second;
        // What an empty machine reports is learnt only while nothing of ours is in flight: a
        // report taken during a job may already show a full buffer.
        const bool nothingInFlight = !m_currentJob || m_currentJob->unrecievedNewLineCount() <= 0;
        if (nothingInFlight && m_linesWrittenAtPoll == m_linesWritten) {
            m_mostPlannerFree = std::max(m_mostPlannerFree, m_plannerFree);
            m_mostRxFree = std::max(m_mostRxFree, m_rxFree);
        }
    }

    const QRegularExpressionMatch pins = pinPattern().match(line);
    if (pins.hasMatch()) {
        const QString letters = pins.captured(1);
        if (letters.contains(QLatin1Char('D')))
            m_state.doorOpen = true;
        if (letters.contains(QLatin1Char('C')))
            m_state.badWaterTemperature = true;
        if (letters.contains(QLatin1Char('X')) || letters.contains(QLatin1Char('Y')))
            m_state.limitHit = true;
    }

    if (report->stateField.startsWith(QLatin1String("Alarm")))
        onAlarm(m_state.alarmCode, false);
    else {
        m_state.alarm = false;
        m_state.alarmCode = 0;
    }
}

void GrblV2Controller::takeReport(const QString &stateField, const std::optional<QPointF> &position)
{
    RealtimeLedger::Report report;
    report.word = RealtimeLedger::wordOf(stateField);
    report.stateField = stateField;
    report.request = m_answeredPoll;
    report.position = position;
    switch (m_ledger.take(report, MaxHoldRepeats)) {
    case RealtimeLedger::Verdict::Nothing:
        break;
    case RealtimeLedger::Verdict::SendHoldAgain:
        // The user's pause of a job still in force: the same hold, once more.
        if (!m_currentJob)
            break;
        MachineDebug::error(QStringLiteral("The machine ignored the hold; sent again"));
        writeFeedHold();
        m_ledger.holdRewritten(m_polls);
        break;
    case RealtimeLedger::Verdict::HoldsIgnored:
        MachineDebug::error(QStringLiteral("The machine ignored the hold %1 times; it runs on")
                                    .arg(m_ledger.holdRepeats() + 1));
        break;
    }
    publishLedger();
}

void GrblV2Controller::publishLedger()
{
    m_state.userPause = m_ledger.userPause();
    m_state.machineHold = m_ledger.machineHold();
    m_state.stopping = m_ledger.stopping();
    m_state.resumeDropped = m_ledger.resumeDropped();
    m_state.holdIgnored = m_ledger.holdIgnored();
}

void GrblV2Controller::onAlarm(int code, bool announced)
{
    m_state.alarm = true;
    if (announced || m_state.alarmCode == 0)
        m_state.alarmCode = code;
    // A new alarm ends whatever is queued. A machine found locked ends a job but still takes
    // head moves and a job that begins by homing or unlocking it: that is how it leaves the
    // alarm.
    bool ends = announced;
    for (const Job &job : m_jobs)
        ends = ends || (job.type() == Job::Process && !job.beginsWithUnlock());
    if (ends && !m_jobs.empty())
        stopJobsByFault(JobEnd::alarm(m_state.alarmCode),
                        QStringLiteral("The machine raised alarm %1; the job is stopped")
                                .arg(m_state.alarmCode));
}

void GrblV2Controller::keepAlarmCodes()
{
    const QString text = QString::fromUtf8(m_rxBuffer);
    for (auto it = alarmPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch alarm = it.next();
        bool ok = false;
        const int code = alarm.captured(1).toInt(&ok);
        m_state.alarm = true;
        if (ok)
            m_state.alarmCode = code;
    }
}

void GrblV2Controller::writeFeedHold()
{
    writeRealtimeByte(RealtimePrefix, false);
    writeRealtimeByte('!', false);
    // Out now, without waiting: a hold that lingers in the port's buffer holds nothing.
    m_device->flush();
    MachineDebug::write(QStringLiteral("0xA0 !"));
}

bool GrblV2Controller::pause()
{
    // A machine already held by its door or chiller gets no second hold.
    const bool holdWritten = !m_state.safetyPause && m_device;
    if (holdWritten)
        writeFeedHold();
    if (m_controlMode != Stream)
        return false;
    // The hold is complete only once a report says so.
    m_ledger.paused(holdWritten, m_polls);
    publishLedger();
    return true;
}

void GrblV2Controller::resume()
{
    // A hold of our own counts even before a report has shown it: a resume within the poll
    // interval of the pause would otherwise leave the machine holding.
    const bool held = m_machineState == GrblState::Hold || m_machineState == GrblState::Door
                      || m_machineState == GrblState::Chiller || m_state.userPause;
    // Where the head stands in a complete hold: the firmware may report that hold once more
    // before it starts the cycle.
    std::optional<QPointF> heldAt;
    if (m_machineState == GrblState::Hold && m_state.positionX != InvalidPosition)
        heldAt = QPointF(m_state.positionX, m_state.positionY);
    // Once: a firmware that drops it (the hold was not complete) leaves the machine holding,
    // which the next reports show for the user to resume again.
    const bool cycleStartWritten = m_device && held;
    if (cycleStartWritten)
        writeCycleStart();
    m_ledger.resumed(cycleStartWritten, m_polls, heldAt);
    publishLedger();
    if (m_controlMode == Idle || m_controlMode == Stop)
        return;
    changeControlMode(Stream);
    if (m_state.autoIntervalPause)
        m_autoInterval.resumeByUser();
    m_state.positionX = InvalidPosition;
    m_state.positionY = InvalidPosition;
}

void GrblV2Controller::writeCycleStart()
{
    if (!m_device)
        return;
    writeRealtimeByte(RealtimePrefix, false);
    writeRealtimeByte('~', false);
    m_device->flush();
    MachineDebug::write(QStringLiteral("0xA0 ~"));
}

void GrblV2Controller::sendStop()
{
    m_ledger.clear();
    publishLedger();
    if (m_device && m_device->isOpen()) {
        const bool written = writeRealtimeByte('!', true) && writeRealtimeByte(SoftReset, true);
        if (!written && m_device->isOpen()) {
            m_writeFault = true;
            m_lastError = QStringLiteral("The stop could not be written to the machine");
            MachineDebug::error(m_lastError);
        }
        // The machine answers the reset with its banner once it has stopped; a machine that
        // stays silent must not hold the connection thread for as long as the port is open.
        const qint64 start = m_clock();
        while (written && m_device->isOpen() && !holdsBanner(QString::fromUtf8(m_rxBuffer))) {
            const qint64 left = StopBannerTimeoutMs - (m_clock() - start);
            if (left <= 0) {
                MachineDebug::error(QStringLiteral("No banner after the reset"));
                break;
            }
            if (m_device->bytesAvailable() == 0)
                m_device->waitForData(int(std::min<qint64>(left, StopBannerSliceMs)));
            const QByteArray bytes = m_device->safeReadAll();
            if (!bytes.isEmpty())
                noteBytesReceived();
            m_rxBuffer += bytes;
            if (isInterrupted())
                break;
        }
        // The banner and whatever came before it answer the reset, not a job; only an alarm
        // among them (a stop in motion locks the machine) is kept, with its code.
        keepAlarmCodes();
        m_rxBuffer.clear();
        m_reportsOwed = 0;
    }
    cancelQueue();
}

bool GrblV2Controller::writeRealtimeByte(unsigned char byte, bool waitWritten)
{
    for (int attempt = 0; attempt < MaxWriteAttempts; ++attempt) {
        if (!m_device->isOpen() || isInterrupted())
            return false;
        const qint64 written = m_device->safeWriteByte(byte);
        if (waitWritten)
            m_device->waitForBytesWritten(RealtimeWriteWaitMs);
        if (written == 1)
            return true;
    }
    return false;
}
