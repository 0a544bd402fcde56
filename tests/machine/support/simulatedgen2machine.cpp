/*
 * Simulates a machine that takes text lines and single-byte real-time commands on the peer end of
 * a pseudo-terminal. Its thread repeats pollOnce(): bytes pass through takeIncoming() and
 * deliverIncoming() to handleByte(), which hands real-time bytes to handleRealtime() and queues
 * finished lines. planLines() checks those lines and moves them into a planner, execute() finishes
 * the planned blocks in order, and the answers gather in m_outgoing until the end of the round.
 * The test thread shares this state under m_mutex, and m_changed wakes its waits. The destructor
 * ends the thread first and then judges the resumes and holds nobody asked for.
 */
#include "simulatedgen2machine.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <utility>

using namespace std::chrono_literals;

namespace {

constexpr unsigned char SoftReset = 0x18;
const QByteArray Build("20230401");

// Needs a G0 to G3 word and an X or Y with a number after it. The look-ahead keeps "G10 X5" from
// passing as G1; a line with coordinates but no G word counts as a setting and takes no time.
bool isMotion(const QByteArray &line)
{
    static const QRegularExpression motion(QStringLiteral(R"(G[0-3](?!\d).*[XY]-?\d)"));
    return motion.match(QString::fromLatin1(line)).hasMatch();
}

// A dwell, "G4 P<seconds>"; the seconds, or a negative number for any other line.
double dwellSeconds(const QByteArray &line)
{
    // Leading zeros are allowed and a further digit is not: "G04 P0.5" gives 0.5, while "G40" is
    // no dwell.
    static const QRegularExpression dwell(QStringLiteral(R"(^G0*4(?!\d)\s*P(\d+(?:\.\d+)?))"));
    const QRegularExpressionMatch match = dwell.match(QString::fromLatin1(line));
    return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
}

// Goes through a floating-point duration so that fractions of a millisecond survive, down to the
// tick of the clock.
SimulatedGen2Machine::Clock::duration milliseconds(double ms)
{
    return std::chrono::duration_cast<SimulatedGen2Machine::Clock::duration>(
            std::chrono::duration<double, std::milli>(ms));
}

} // namespace

SimulatedGen2Machine::SimulatedGen2Machine()
    : SimulatedGen2Machine(Options())
{}

SimulatedGen2Machine::SimulatedGen2Machine(const Options &options)
    : m_valid(m_terminal.isValid())
    , m_portName(m_terminal.portName())
    , m_options(options)
    , m_restoreClock([] {
        // The default restore clock reads the steady clock in milliseconds; only differences
        // between two readings are used.
        return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
    })
{
    // Started in the body, when the members are initialised, because run() uses them at once.
    // Without a valid terminal there is no thread, and the destructor has nothing to join.
    if (m_valid)
        m_thread = std::thread([this] { run(); });
}

SimulatedGen2Machine::~SimulatedGen2Machine()
{
    // The thread must have ended before the counts are read: a byte handled later could still
    // change them, and the members read below are read without the lock.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    const int unasked = m_options.failOnUnaskedCycleStart ? unaskedCycleStarts() : 0;
    // A repeat still waiting for the byte after it has none: it was no stop's.
    const int unaskedHoldCount
            = m_options.failOnUnaskedHold ? m_unaskedHolds + (m_repeatPending ? 1 : 0) : 0;
    if (unasked == 0 && unaskedHoldCount == 0)
        return;
    QByteArray message;
    if (unasked > 0)
        message = QByteArray::number(unasked) + " of " + QByteArray::number(m_cycleStartRequests)
                  + " cycle starts (\"~\") reached the simulated machine without a user's resume "
                    "permitted before them and not yet used ("
                  + QByteArray::number(m_permittedResumes) + " permitted)";
    if (unaskedHoldCount > 0)
        message += (message.isEmpty() ? "" : "; ") + QByteArray::number(unaskedHoldCount)
                   + " feed holds (\"!\") repeated a hold the machine had taken, or came after "
                     "the machine ignored one while it held";
    // Outside a test function there is no test to mark as failed, so the process is ended instead.
    if (!QTest::currentTestFunction())
        qFatal("%s", message.constData());
    // A test that failed already has said what went wrong first.
    if (!QTest::currentTestFailed())
        QTest::qFail(message.constData(), __FILE__, __LINE__);
}

SimulatedPortIdentity SimulatedGen2Machine::identity() const
{
    return {QStringLiteral("FT232R USB UART"), QString(), 115200};
}

// planLines() copies the time into each block, so a change reaches only lines planned after it;
// blocks already in the planner keep their old time.
void SimulatedGen2Machine::setLineTimeMs(double ms)
{
    setLocked(m_options.lineTimeMs, ms);
}

// With the banner off, reset() still clears the machine but sends nothing at all, neither the
// alarm nor the unlock message.
void SimulatedGen2Machine::setBannerOnReset(bool banner)
{
    setLocked(m_options.bannerOnReset, banner);
}

void SimulatedGen2Machine::setDoorOpen(bool open)
{
    std::lock_guard lock(m_mutex);
    // Opening the door sets a hold that closing it does not lift: the state goes from "Door:1" to
    // "Door:0" and stays there until a cycle start or a reset finds the door closed.
    m_doorOpen = open;
    if (open)
        m_doorHold = true;
}

void SimulatedGen2Machine::setChillerFault(bool fault)
{
    std::lock_guard lock(m_mutex);
    // Works as the door does: the hold outlasts the fault until a cycle start or a reset after the
    // fault has gone.
    m_chillerFault = fault;
    if (fault)
        m_chillerHold = true;
}

void SimulatedGen2Machine::setLimitPins(const QByteArray &pins)
{
    setLocked(m_limitPins, pins);
}

// The alarm is only noted here and raised by the machine's thread in its next round with an open
// port. There is one slot, with 0 for none, so a second call before that round replaces the first.
void SimulatedGen2Machine::raiseAlarm(int code)
{
    setLocked(m_pendingAlarm, code);
}

void SimulatedGen2Machine::refuseLines(const QByteArray &text, int code)
{
    std::lock_guard lock(m_mutex);
    // Refusals add up and are not used up: each later line that contains the text is refused, and
    // where several texts match, the one added first gives the code.
    m_refusals.append({text, code});
}

// Stops both planning and execution, so lines stay in the receive buffer and count as in flight. A
// dwell that has already begun still ends on time and is acknowledged.
void SimulatedGen2Machine::setStalled(bool stalled)
{
    setLocked(m_stalled, stalled);
}

void SimulatedGen2Machine::dropAcknowledgements(int count)
{
    locked([&] { m_dropAcknowledgements += count; });
}

void SimulatedGen2Machine::garbleAcknowledgements(int count)
{
    locked([&] { m_garbleAcknowledgements += count; });
}

// Answers that fall due while silent are discarded by reply() and not sent later. Lines are still
// executed, and bytes given to send() still go out.
void SimulatedGen2Machine::setSilent(bool silent)
{
    setLocked(m_silent, silent);
}

void SimulatedGen2Machine::holdReports(bool hold)
{
    std::lock_guard lock(m_mutex);
    m_holdReports = hold;
    if (!hold) {
        // The held reports go out together, in the order of their requests. Each was written when
        // its request came, so it may show a state the machine has since left.
        reply(std::exchange(m_heldReports, {}));
        m_heldReportCount = 0;
    }
    m_changed.notify_all();
}

int SimulatedGen2Machine::heldReportCount() const
{
    std::lock_guard lock(m_mutex);
    return m_heldReportCount;
}

void SimulatedGen2Machine::leaveStatusRequestsUnanswered(int count)
{
    locked([&] { m_unansweredRequests += count; });
}

// While set, a hold does not complete, whatever the deceleration time in the options; the state
// stays "Hold:1" and a "~" is dropped.
void SimulatedGen2Machine::setDecelerating(bool decelerating)
{
    setLocked(m_decelerating, decelerating);
}

// With 2, the machine still reports its hold to the next two "?" after the "~" and starts once the
// second has been dealt with. The delay is used up by the next "~" that gets that far, even if
// nothing is held then.
void SimulatedGen2Machine::delayNextCycleStart(int reports)
{
    setLocked(m_cycleStartDelay, reports);
}

void SimulatedGen2Machine::setIgnoreCycleStart(bool ignore)
{
    setLocked(m_ignoreCycleStart, ignore);
}

void SimulatedGen2Machine::pressHoldButton()
{
    // Goes straight to feedHold() and past holdRequested(), so a button press is not taken for a
    // "!" that might be a repeat. The press is counted even when the machine ignores it.
    std::lock_guard lock(m_mutex);
    ++m_holdButtonPresses;
    feedHold();
}

// Applies to one cycle start asked for over the line and takes precedence over the time in the
// options; a negative delay leaves the choice to the options.
void SimulatedGen2Machine::pressHoldButtonAfterCycleStart(double delayMs)
{
    setLocked(m_holdAfterCycleStartMs, delayMs);
}

void SimulatedGen2Machine::keepMovingUntilHeld()
{
    setLocked(m_keepMoving, true);
}

// The button needs no permission and is not among the cycle start requests. It also leaves a
// planned hold press for the next start that comes over the line.
void SimulatedGen2Machine::pressCycleStartButton()
{
    std::lock_guard lock(m_mutex);
    cycleStart(false);
}

int SimulatedGen2Machine::cycleStartCount() const
{
    std::lock_guard lock(m_mutex);
    return m_cycleStarts;
}

// Each "~" uses up one permission when it arrives, whether or not it starts anything, so
// permission has to be given before the byte is sent. The total is kept apart for the message in
// the destructor.
void SimulatedGen2Machine::permitResume(int count)
{
    locked([&] {
        m_permittedResumes += count;
        m_unusedPermissions += count;
    });
}

int SimulatedGen2Machine::cycleStartRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_cycleStartRequests;
}

int SimulatedGen2Machine::unaskedCycleStarts() const
{
    std::lock_guard lock(m_mutex);
    return m_unaskedCycleStarts;
}

int SimulatedGen2Machine::droppedCycleStarts() const
{
    std::lock_guard lock(m_mutex);
    return m_droppedCycleStarts;
}

// The machine calls this function with m_mutex held, so it must not call members that take the
// lock. Set it before the cycle start in question: the restore time is the difference of two
// readings, and both must come from the same clock.
void SimulatedGen2Machine::setRestoreClock(std::function<double()> nowMs)
{
    locked([&] { m_restoreClock = std::move(nowMs); });
}

int SimulatedGen2Machine::ignoredHolds() const
{
    std::lock_guard lock(m_mutex);
    return m_ignoredHolds;
}

int SimulatedGen2Machine::repeatedHolds() const
{
    std::lock_guard lock(m_mutex);
    return m_repeatedHolds;
}

int SimulatedGen2Machine::unaskedHolds() const
{
    std::lock_guard lock(m_mutex);
    // A repeat still open counts as unasked for now; the number falls again by one if the next
    // real-time byte other than "?" is a soft reset.
    return m_unaskedHolds + (m_repeatPending ? 1 : 0);
}

bool SimulatedGen2Machine::bannerSent() const
{
    std::lock_guard lock(m_mutex);
    // m_bannerEnd is a position in the count of all bytes written, set by reset(), so this holds
    // once the last byte of the banner has been written to the terminal.
    return m_bannerEnd >= 0 && m_bytesWritten >= m_bannerEnd;
}

int SimulatedGen2Machine::holdButtonPresses() const
{
    std::lock_guard lock(m_mutex);
    return m_holdButtonPresses;
}

void SimulatedGen2Machine::send(const QByteArray &bytes)
{
    std::lock_guard lock(m_mutex);
    m_toSend += bytes;
}

void SimulatedGen2Machine::hangUp()
{
    std::lock_guard lock(m_mutex);
    // Only a request: the machine's thread uses the terminal, so it also does the hanging up, at
    // the end of its round.
    m_hangUpRequested = true;
}

QByteArray SimulatedGen2Machine::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

QList<QByteArray> SimulatedGen2Machine::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

QList<QByteArray> SimulatedGen2Machine::executedLines() const
{
    std::lock_guard lock(m_mutex);
    return m_executed;
}

QByteArray SimulatedGen2Machine::realtimeBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_realtime;
}

int SimulatedGen2Machine::statusRequestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_statusRequests;
}

QList<QByteArray> SimulatedGen2Machine::reportedWords() const
{
    std::lock_guard lock(m_mutex);
    return m_reportedWords;
}

int SimulatedGen2Machine::acknowledgementCount() const
{
    std::lock_guard lock(m_mutex);
    return m_acknowledgements;
}

int SimulatedGen2Machine::errorCount() const
{
    std::lock_guard lock(m_mutex);
    return m_errors;
}

int SimulatedGen2Machine::resetCount() const
{
    std::lock_guard lock(m_mutex);
    return m_resets;
}

int SimulatedGen2Machine::inFlight() const
{
    std::lock_guard lock(m_mutex);
    return m_inFlight;
}

int SimulatedGen2Machine::maxInFlight() const
{
    std::lock_guard lock(m_mutex);
    return m_maxInFlight;
}

int SimulatedGen2Machine::budgetViolations() const
{
    std::lock_guard lock(m_mutex);
    return m_violations;
}

int SimulatedGen2Machine::droppedBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_droppedBytes;
}

int SimulatedGen2Machine::capacity() const
{
    // A ring buffer keeps one place free to tell full from empty, so a budget of 128 then holds
    // 127 characters.
    return m_options.budget - (m_options.ringBuffer ? 1 : 0);
}

QPointF SimulatedGen2Machine::position() const
{
    std::lock_guard lock(m_mutex);
    return m_position;
}

QByteArray SimulatedGen2Machine::stateWord() const
{
    std::lock_guard lock(m_mutex);
    return currentWord();
}

// Needs m_mutex held by the caller. It cuts the word out of a status line, between "<" and the
// first "|": for "<Hold:0|MPos:..." the bar is at 7, and the 6 characters from 1 on are "Hold:0".
QByteArray SimulatedGen2Machine::currentWord() const
{
    const QByteArray status = statusLine();
    return status.mid(1, status.indexOf('|') - 1);
}

bool SimulatedGen2Machine::isAirAssistOn() const
{
    std::lock_guard lock(m_mutex);
    return m_airAssist;
}

bool SimulatedGen2Machine::isPortOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_portOpen;
}

bool SimulatedGen2Machine::isHungUp() const
{
    std::lock_guard lock(m_mutex);
    return m_hungUp;
}

qint64 SimulatedGen2Machine::lineBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_lineBytes;
}

double SimulatedGen2Machine::lineSeconds() const
{
    std::lock_guard lock(m_mutex);
    return m_lineStarted ? std::chrono::duration<double>(m_lastLineByte - m_firstLineByte).count()
                         : 0.0;
}

// The counts of cycle start requests, permissions and unasked, repeated or ignored holds are kept,
// since the destructor judges the machine's whole life by some of them.
void SimulatedGen2Machine::clearRecords()
{
    std::lock_guard lock(m_mutex);
    m_lineBytes = 0;
    m_lineStarted = false;
    m_received.clear();
    m_lines.clear();
    m_executed.clear();
    m_realtime.clear();
    m_statusRequests = 0;
    m_reportedWords.clear();
    m_acknowledgements = 0;
    m_errors = 0;
    m_resets = 0;
    m_cycleStarts = 0;
    m_holdButtonPresses = 0;
    // Characters held now are still held after the clearing, so the maximum restarts from them and
    // not from zero.
    m_maxInFlight = m_inFlight;
    m_violations = 0;
    m_droppedBytes = 0;
}

bool SimulatedGen2Machine::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // The condition runs with m_mutex held: it must read members directly, as the waits below do,
    // and not through functions that lock. On a timeout the result is the condition's last value.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), condition);
}

bool SimulatedGen2Machine::waitForOpened(int timeoutMs)
{
    return waitUntil([this] { return m_portOpen; }, timeoutMs);
}

bool SimulatedGen2Machine::waitForLines(int count, int timeoutMs)
{
    return waitUntil([this, count] { return m_lines.size() >= count; }, timeoutMs);
}

bool SimulatedGen2Machine::waitForState(const QByteArray &word, int timeoutMs)
{
    // Compares only the start of the report, so "Hold" is met by both "Hold:0" and "Hold:1", while
    // "Hold:0" waits for the end of the deceleration.
    const QByteArray start = QByteArray("<") + word;
    return waitUntil([this, start] { return statusLine().startsWith(start); }, timeoutMs);
}

void SimulatedGen2Machine::run()
{
    while (!m_stop) {
        if (m_terminal.peerFd() < 0) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        pollOnce();
    }
}

void SimulatedGen2Machine::pollOnce()
{
    // Reads before taking the lock, so that the test thread can get at the state while this thread
    // waits for bytes.
    const PseudoTerminal::Round round = m_terminal.readRound(200us);
    const QByteArray &bytes = round.bytes;
    if (round.gone) {
        lineGone();
        std::this_thread::sleep_for(2ms);
        return;
    }

    const Clock::time_point now = Clock::now();
    bool hangUpNow = false;
    {
        std::lock_guard lock(m_mutex);
        // Open once the port is configured for raw data, as the real line would be.
        if (!m_portOpen && m_terminal.lineSettings().raw) {
            m_portOpen = true;
            m_incomingFreeAt = now;
        }
        if (m_portOpen) {
            takeIncoming(bytes, now);
            deliverIncoming(now);
            if (m_pendingAlarm != 0) {
                alarm(m_pendingAlarm);
                m_pendingAlarm = 0;
            }
            if (!m_toSend.isEmpty()) {
                m_outgoing += m_toSend;
                m_toSend.clear();
            }
            if (m_holdPressPlanned && now >= m_holdPressAt) {
                m_holdPressPlanned = false;
                ++m_holdButtonPresses;
                feedHold();
            }
            // Planning comes first so that lines just received can start in this round. The second
            // pass lets a dwell of no length, begun in the first, end at once, and plans the lines
            // behind it.
            planLines(now);
            execute(now);
            planLines(now);
            writeOutgoing();
        }
        hangUpNow = m_hangUpRequested;
    }
    // Wakes the waits after each such round, even if no byte came, because some conditions, such
    // as the end of a deceleration, come true by time alone.
    m_changed.notify_all();

    if (hangUpNow) {
        // Recorded first: whoever sees the line die must find the machine hung up.
        {
            std::lock_guard lock(m_mutex);
            m_hangUpRequested = false;
            m_hungUp = true;
        }
        // Done with the lock released, since lineGone() takes it itself.
        m_terminal.hangUp();
        lineGone();
    }
}

// Models the time on the line: a chunk starts when it is read or when the one before it is
// through, whichever is later. At 1000 bytes a second, 10 bytes read at 0 ms occupy the line until
// 10 ms, so 5 bytes read at 4 ms arrive from 10 to 15 ms.
void SimulatedGen2Machine::takeIncoming(const QByteArray &bytes, Clock::time_point now)
{
    if (bytes.isEmpty())
        return;
    if (m_options.bytesPerSecond <= 0) {
        for (const char byte : bytes)
            handleByte(byte, now);
        return;
    }
    const Clock::time_point start = std::max(now, m_incomingFreeAt);
    m_incoming.push_back({bytes, start});
    m_incomingFreeAt = start + byteTime() * bytes.size();
}

void SimulatedGen2Machine::deliverIncoming(Clock::time_point now)
{
    const Clock::duration step = byteTime();
    while (!m_incoming.empty()) {
        WireChunk &head = m_incoming.front();
        qsizetype through = 0;
        // A byte counts as received when its last bit is through, and is handled with that time,
        // not the time of the round. With 1 ms a byte and a start at 0, at 2.5 ms two bytes are
        // handled, for 1 and 2 ms, and the rest starts at 2 ms.
        while (through < head.bytes.size() && head.start + step * (through + 1) <= now) {
            handleByte(head.bytes.at(through), head.start + step * (through + 1));
            ++through;
        }
        head.bytes.remove(0, through);
        head.start += step * through;
        if (!head.bytes.isEmpty())
            return;
        m_incoming.pop_front();
    }
}

SimulatedGen2Machine::Clock::duration SimulatedGen2Machine::byteTime() const
{
    // The lower limit of 1 avoids a division by zero when no rate is set; deliverIncoming() asks
    // for the byte time in that case too.
    return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / std::max(1, m_options.bytesPerSecond)));
}

void SimulatedGen2Machine::handleByte(char byte, Clock::time_point at)
{
    m_received += byte;
    const auto value = static_cast<unsigned char>(byte);
    // Real-time bytes are taken out wherever they come, even in the middle of a line. They use no
    // buffer space and do not become part of the line.
    if (byte == '?' || byte == '!' || byte == '~' || value == SoftReset || value >= 0x80) {
        handleRealtime(value);
        return;
    }
    if (!m_lineStarted) {
        m_lineStarted = true;
        // The time given is that of the byte's end, so one byte time is taken off to measure from
        // its beginning.
        m_firstLineByte = at - (m_options.bytesPerSecond > 0 ? byteTime() : Clock::duration{});
    }
    m_lastLineByte = at;
    ++m_lineBytes;
    if (m_options.dropOverflow && m_inFlight >= capacity()) {
        // The line that lost a byte (or two lines merged by a lost newline) is garbage now.
        ++m_droppedBytes;
        m_partialCorrupt = true;
        return;
    }
    ++m_inFlight;
    m_maxInFlight = std::max(m_maxInFlight, m_inFlight);
    if (byte == '\r')
        return;
    if (byte != '\n') {
        m_partialLine += byte;
        return;
    }
    // A line whose arrival takes the held characters past the buffer would overwrite data.
    if (m_inFlight > capacity())
        ++m_violations;
    m_lines.append(m_partialLine);
    // m_rxLines and m_rxCorrupt run in step, one flag for each line; whatever adds to, removes
    // from or clears one must do the same to the other.
    m_rxLines.push_back(m_partialLine);
    m_rxCorrupt.push_back(m_partialCorrupt);
    m_partialLine.clear();
    m_partialCorrupt = false;
}

void SimulatedGen2Machine::handleRealtime(unsigned char byte)
{
    if (byte == '?') {
        ++m_statusRequests;
        const bool unanswered = m_unansweredRequests > 0 || m_silent;
        // An unanswered request leaves an empty word, so the list keeps one entry for each
        // request. A report that is held back is listed here already, with the state at the time
        // of the request.
        m_reportedWords.append(unanswered ? QByteArray() : currentWord());
        if (m_unansweredRequests > 0) {
            --m_unansweredRequests;
        } else if (m_holdReports) {
            m_heldReports += statusLine();
            ++m_heldReportCount;
        } else {
            reply(statusLine());
        }
        // A stalled firmware answers first and starts the cycle it was asked for afterwards.
        if (m_pendingCycleStartReports > 0 && --m_pendingCycleStartReports == 0)
            cycleStart(true);
        return;
    }
    m_realtime += char(byte);
    // This byte settles an open repeat: after "!!" a soft reset shows that the second "!" belonged
    // to a stop, while "~" or another "!" makes it unasked. "?" has returned above and settles
    // nothing, so status requests may come in between.
    if (std::exchange(m_repeatPending, false) && byte != SoftReset)
        ++m_unaskedHolds;
    if (byte == '!') {
        holdRequested();
    } else if (byte == '~') {
        // The user's resume ends the pause whose hold might be sent again.
        m_holdRequested = false;
        m_lastHoldUntaken = false;
        ++m_cycleStartRequests;
        if (m_unusedPermissions > 0)
            --m_unusedPermissions;
        else
            ++m_unaskedCycleStarts;
        // The request has been counted and its permission used by now, even if it has no effect.
        // While a late start is pending, further requests do not add a second one.
        if (m_ignoreCycleStart || m_pendingCycleStartReports > 0)
            return;
        // A cycle start before the hold is complete does nothing.
        if (m_hold && isDecelerating()) {
            ++m_droppedCycleStarts;
            return;
        }
        // Only a hold is left late: a machine that runs has nothing to restore, and a cycle start
        // that came after a hold would otherwise undo it.
        const int delay = std::exchange(m_cycleStartDelay, 0);
        if (delay > 0 && m_hold) {
            m_pendingCycleStartReports = delay;
            return;
        }
        cycleStart(true);
    } else if (byte == SoftReset) {
        reset();
    }
}

void SimulatedGen2Machine::holdRequested()
{
    if (m_holdRequested) {
        // Sent again: the user's pause only when the machine did not take the last one and
        // does not hold now. Otherwise it may still be the stop's, which resets next.
        if (m_lastHoldUntaken && !m_hold)
            ++m_repeatedHolds;
        else
            m_repeatPending = true;
    }
    m_holdRequested = true;
    // Must come after the check above, which asks about the hold before this one.
    m_lastHoldUntaken = !feedHold();
}

// Returns whether the machine holds afterwards, including when it held already; the deceleration
// then does not begin anew.
bool SimulatedGen2Machine::feedHold()
{
    // While the firmware restores the spindle after a cycle start it does not look at a hold:
    // the head runs on, and so does a planned move until the next hold.
    if (m_cycleStarted && m_options.spindleRestoreMs > 0.0 && !m_hold
        && m_restoreClock() - m_cycleStartAtMs < m_options.spindleRestoreMs) {
        ++m_ignoredHolds;
        return false;
    }
    m_keepMoving = false;
    // A feed hold stops a moving head; an idle machine ignores it.
    if (m_hold)
        return true;
    // A dwell has no block in the planner, so a hold during one is not taken either.
    if (m_planner.empty())
        return false;
    m_hold = true;
    m_holdSince = Clock::now();
    return true;
}

bool SimulatedGen2Machine::isDecelerating() const
{
    return m_hold
           && (m_decelerating
               || Clock::now() - m_holdSince < milliseconds(m_options.decelerationMs));
}

// Releases what can be released: the feed hold, and the door and chiller holds if their cause is
// gone. It runs for the "~" byte, for a late start and for the button, so it clears the record of
// requested holds itself.
void SimulatedGen2Machine::cycleStart(bool fromLine)
{
    ++m_cycleStarts;
    m_cycleStarted = true;
    m_cycleStartAtMs = m_restoreClock();
    m_holdRequested = false;
    m_lastHoldUntaken = false;
    double holdAfterMs = -1.0;
    if (fromLine) {
        // The single-use delay is taken and removed in one step; if none was set, the options
        // decide, and a negative value there means no press.
        holdAfterMs = std::exchange(m_holdAfterCycleStartMs, -1.0);
        if (holdAfterMs < 0.0)
            holdAfterMs = m_options.holdAfterCycleStartMs;
    }
    if (holdAfterMs >= 0.0) {
        m_holdPressPlanned = true;
        m_holdPressAt = Clock::now() + milliseconds(holdAfterMs);
        // Keeps the last move going until the planned press, which would otherwise find an idle
        // machine and be ignored.
        m_keepMoving = true;
    }
    m_hold = false;
    if (!m_doorOpen)
        m_doorHold = false;
    if (!m_chillerFault)
        m_chillerHold = false;
}

void SimulatedGen2Machine::reset()
{
    ++m_resets;
    // Has to be read before the planner is cleared. Any block left counts as motion, even one that
    // is standing in a hold.
    const bool wasMoving = !m_planner.empty();
    m_rxLines.clear();
    m_rxCorrupt.clear();
    m_partialLine.clear();
    m_partialCorrupt = false;
    m_dwelling = false;
    m_planner.clear();
    m_running = false;
    m_inFlight = 0;
    m_hold = false;
    m_keepMoving = false;
    m_pendingCycleStartReports = 0;
    m_holdRequested = false;
    m_lastHoldUntaken = false;
    m_cycleStarted = false;
    // A door that is still open holds the machine after the reset too; a hold left over from a
    // door since closed is lifted.
    m_doorHold = m_doorOpen;
    m_chillerHold = m_chillerFault;
    // Position is lost when the head is stopped in motion: the machine locks until homed.
    if (wasMoving)
        m_alarm = true;
    if (!m_options.bannerOnReset)
        return;
    if (wasMoving)
        reply("ALARM:3\r\n");
    reply("\r\n" + m_options.bannerName + ' ' + m_options.version + ' ' + m_options.bannerHelp
          + "\r\n");
    if (m_alarm)
        reply("[MSG:'$H'|'$X' to unlock]\r\n");
    // Whatever waits to go out goes before it.
    m_bannerEnd = m_bytesWritten + m_outgoing.size();
}

// Discards the buffered and planned lines as reset() does, without acknowledging those still
// waiting, but sends no banner. The machine stays locked until "$X" or "$H"; a soft reset does not
// unlock it.
void SimulatedGen2Machine::alarm(int code)
{
    m_alarm = true;
    m_rxLines.clear();
    m_rxCorrupt.clear();
    m_partialLine.clear();
    m_partialCorrupt = false;
    m_dwelling = false;
    m_planner.clear();
    m_running = false;
    m_inFlight = 0;
    m_hold = false;
    reply("ALARM:" + QByteArray::number(code) + "\r\n");
}

// Asked by execute() alone. Of these, only the stall stops planLines(), so during a feed hold
// lines are still taken and acknowledged until the planner is full.
bool SimulatedGen2Machine::isHeld() const
{
    return m_stalled || m_hold || m_doorHold || m_chillerHold || m_alarm;
}

// Takes lines from the receive buffer while the planner has room, and answers each one. The order
// of the checks decides the answer: a corrupt line gives error:2 even in an alarm, an alarm gives
// error:9 before the refusals are looked at, and only then is the line carried out.
void SimulatedGen2Machine::planLines(Clock::time_point now)
{
    if (m_dwelling) {
        if (now < m_dwellEnd)
            return;
        endDwell(now);
    }
    while (!m_stalled && !m_rxLines.empty() && int(m_planner.size()) < m_options.plannerBlocks) {
        // Homing holds the parser until it is done.
        if (!m_planner.empty() && m_planner.back().kind == BlockKind::Homing)
            return;
        const QByteArray line = m_rxLines.front();
        if (takeDwell(line, now))
            return;
        // A dwell waits for the head to stand still.
        if (!m_alarm && !m_rxCorrupt.front() && dwellSeconds(line) >= 0.0)
            return;
        m_rxLines.pop_front();
        const bool corrupt = m_rxCorrupt.front();
        m_rxCorrupt.pop_front();
        // Buffer space is freed when a line is parsed, not when it is executed: "G1 X5" gives back
        // 6 characters, its newline included.
        m_inFlight -= int(line.size()) + 1;
        if (corrupt) {
            ++m_errors;
            reply("error:2\r\n");
            continue;
        }

        const bool unlock = line == "$X" || line == "$H" || line == "$I";
        if (m_alarm && !unlock) {
            ++m_errors;
            reply("error:9\r\n");
            continue;
        }
        bool refused = false;
        for (const auto &[text, code] : std::as_const(m_refusals)) {
            if (line.contains(text)) {
                ++m_errors;
                reply("error:" + QByteArray::number(code) + "\r\n");
                refused = true;
                break;
            }
        }
        if (refused)
            continue;

        if (line == "$I") {
            reply("[VER:" + m_options.version + '.' + Build + ':' + m_options.name + "]\r\n");
            if (m_options.statesBuffer)
                reply("[OPT:V," + QByteArray::number(m_options.plannerBlocks) + ','
                      + QByteArray::number(m_options.budget) + "]\r\n");
            acknowledge();
        } else if (line == "$X") {
            m_alarm = false;
            reply("[MSG:Caution: Unlocked]\r\n");
            acknowledge();
        } else if (line == "$H") {
            // The lock has to go before homing starts, since execute() does nothing in an alarm.
            // The acknowledgement waits for finishBlock(), so the sender gets its "ok" only when
            // the machine is home.
            m_alarm = false;
            m_planner.push_back({line, BlockKind::Homing, m_options.homingTimeMs});
        } else if (line.startsWith("$J=")) {
            m_planner.push_back({line, BlockKind::Jog, m_options.lineTimeMs});
            acknowledge();
        } else {
            const bool motion = isMotion(line);
            // A setting takes no time but still passes through the planner, so it takes effect
            // after the moves sent before it. The "ok" below says that the line was planned, not
            // that it was executed.
            m_planner.push_back({line, motion ? BlockKind::Motion : BlockKind::Setting,
                                 motion ? m_options.lineTimeMs : 0.0});
            acknowledge();
        }
    }
}

// Starts a dwell only if the planner is empty, and returns whether it took the line. The receive
// buffer must not be empty. The acknowledgement comes from endDwell(), so a sender that waits for
// it also waits for the moves before the dwell.
bool SimulatedGen2Machine::takeDwell(const QByteArray &line, Clock::time_point now)
{
    const double seconds = dwellSeconds(line);
    if (seconds < 0.0 || m_alarm || !m_planner.empty() || m_rxCorrupt.front())
        return false;
    m_rxLines.pop_front();
    m_rxCorrupt.pop_front();
    m_inFlight -= int(line.size()) + 1;
    m_dwelling = true;
    m_dwellLine = line;
    // The scale shortens or stretches the wait: "G4 P2" with a scale of 0.1 lasts 200 ms.
    m_dwellEnd = now + milliseconds(seconds * 1000.0 * m_options.dwellScale);
    return true;
}

void SimulatedGen2Machine::endDwell(Clock::time_point now)
{
    Q_UNUSED(now);
    m_dwelling = false;
    m_executed.append(m_dwellLine);
    acknowledge();
}

void SimulatedGen2Machine::execute(Clock::time_point now)
{
    const Clock::time_point last = m_lastExecute;
    // Noted in held rounds too, so that each of them adds only the time since the round before it.
    m_lastExecute = now;
    if (isHeld()) {
        // The head stands; its block goes on from where it stopped once released.
        if (m_running)
            m_blockEnd += now - last;
        return;
    }
    // Goes on through blocks that take no time, so a run of settings is done in one round. A block
    // with a time starts at the time of this round.
    while (!m_planner.empty()) {
        if (!m_running) {
            m_running = true;
            m_blockEnd = now + milliseconds(m_planner.front().timeMs);
        }
        if (now < m_blockEnd)
            return;
        // Only the last block is stretched, 1 ms at a time, and only while no line waits behind
        // it; feedHold() or reset() ends this.
        if (m_keepMoving && m_planner.size() == 1 && m_rxLines.empty()) {
            m_blockEnd = now + milliseconds(1);
            return;
        }
        const Block done = m_planner.front();
        m_planner.pop_front();
        m_running = false;
        finishBlock(done);
        planLines(now);
    }
}

void SimulatedGen2Machine::finishBlock(const Block &block)
{
    static const QRegularExpression axis(QStringLiteral(R"(([XY])(-?\d+(?:\.\d+)?))"));
    m_executed.append(block.line);
    switch (block.kind) {
    case BlockKind::Homing:
        m_position = QPointF(0.0, 0.0);
        acknowledge();
        break;
    case BlockKind::Motion:
    case BlockKind::Jog:
        // Numbers are taken as absolute coordinates, and an axis that is not named keeps its
        // value: after "G1 X10 Y-2.5", "G1 X20" leads to 20, -2.5. The position changes only here,
        // so reports during a move show where it began.
        for (auto it = axis.globalMatch(QString::fromLatin1(block.line)); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (match.captured(1) == QLatin1String("X"))
                m_position.setX(match.captured(2).toDouble());
            else
                m_position.setY(match.captured(2).toDouble());
        }
        break;
    case BlockKind::Setting:
        if (block.line.startsWith("M8"))
            m_airAssist = true;
        else if (block.line.startsWith("M9"))
            m_airAssist = false;
        break;
    }
}

// Acknowledgements to be dropped are used up before those to be garbled, and neither kind is
// counted as an acknowledgement.
void SimulatedGen2Machine::acknowledge()
{
    if (m_dropAcknowledgements > 0) {
        --m_dropAcknowledgements;
        return;
    }
    if (m_garbleAcknowledgements > 0) {
        --m_garbleAcknowledgements;
        reply("0k\r\n");
        return;
    }
    ++m_acknowledgements;
    reply("ok\r\n");
}

void SimulatedGen2Machine::reply(const QByteArray &bytes)
{
    if (!m_silent)
        m_outgoing += bytes;
}

QByteArray SimulatedGen2Machine::statusLine() const
{
    QByteArray word = "Idle";
    // The first condition that holds gives the word, so an alarm hides an open door, and a door
    // hides a feed hold.
    if (m_alarm)
        word = "Alarm";
    else if (m_doorHold)
        word = m_doorOpen ? "Door:1" : "Door:0";
    else if (m_chillerHold)
        word = "Chiller";
    else if (m_hold)
        word = isDecelerating() ? "Hold:1" : "Hold:0";
    else if (!m_planner.empty())
        word = m_planner.front().kind == BlockKind::Homing ? "Home"
               : m_planner.front().kind == BlockKind::Jog  ? "Jog"
                                                           : "Run";
    QByteArray pins = m_limitPins;
    if (m_doorOpen)
        pins += 'D';
    if (m_chillerFault)
        pins += 'C';
    QByteArray line = '<' + word + "|MPos:" + QByteArray::number(m_position.x(), 'f', 3) + ','
                      + QByteArray::number(m_position.y(), 'f', 3) + ",0.000|FS:0,0";
    if (!pins.isEmpty())
        line += "|Pn:" + pins;
    // States the free planner blocks and free characters: with 16 blocks, 2 of them planned, and
    // 27 of 127 characters held, it reads "Bf:14,100".
    if (m_options.reportsBuffer)
        line += "|Bf:" + QByteArray::number(m_options.plannerBlocks - int(m_planner.size())) + ','
                + QByteArray::number(capacity() - m_inFlight);
    return line + ">\r\n";
}

void SimulatedGen2Machine::writeOutgoing()
{
    if (m_outgoing.isEmpty())
        return;
    const ssize_t written = ::write(m_terminal.peerFd(), m_outgoing.constData(), m_outgoing.size());
    // The terminal may take only part of the bytes; the rest stays in front for the next round, as
    // does everything when the write fails.
    if (written > 0) {
        m_outgoing.remove(0, written);
        m_bytesWritten += written;
    }
}

void SimulatedGen2Machine::lineGone()
{
    {
        std::lock_guard lock(m_mutex);
        // Called again in each round while the line is gone, so only the first call after an open
        // port has an effect.
        if (!m_portOpen)
            return;
        m_portOpen = false;
        // What was on its way or in the buffers is lost with the line, whereas the alarm, the
        // holds, the position and the records outlast it.
        m_outgoing.clear();
        m_partialLine.clear();
        m_partialCorrupt = false;
        m_rxLines.clear();
        m_rxCorrupt.clear();
        m_dwelling = false;
        m_planner.clear();
        m_incoming.clear();
        m_running = false;
        m_inFlight = 0;
    }
    // pollOnce() returns before its own notification when the line is gone, so the waits must be
    // woken here.
    m_changed.notify_all();
}
