/*
 * Plays a G-code machine on the far end of a pseudo-terminal and measures how well its buffer is
 * kept filled. A single worker thread runs pollOnce(): bytes read pass through takeIncoming() and
 * deliverIncoming(), which spread them over time at the configured line rate, then handleByte()
 * and handleLine() put whole lines into m_held. execute() finishes those lines by a simulated
 * clock, and its answers go through emitBytes() and m_outgoing to writeOutgoing(). With a line
 * rate set, bytes carry computed times rather than the moment a round happens to run. The test
 * thread shares the state under m_mutex.
 */
#include "simulatedgen1machine.h"

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A line that sets something rather than moving the head executes at once.
constexpr auto LateRound = 3ms;

// Decides between zero time and lineTimeMs in handleLine(): "M5" and "~G1" count as settings,
// "G1X10" as a move.
bool isSettingLine(const QByteArray &line)
{
    return line.startsWith('~') || line.startsWith('#') || !line.contains('G');
}

double seconds(SimulatedGen1Machine::Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

} // namespace

SimulatedGen1Machine::SimulatedGen1Machine()
    : SimulatedGen1Machine(Options())
{}

SimulatedGen1Machine::SimulatedGen1Machine(const Options &options)
    : m_valid(m_terminal.isValid())
    , m_portName(m_terminal.portName())
    , m_errorString(m_terminal.errorString())
    , m_options(options)
{
    if (m_valid)
        m_thread = std::thread([this] { run(); });
}

SimulatedGen1Machine::~SimulatedGen1Machine()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

SimulatedPortIdentity SimulatedGen1Machine::identity() const
{
    return {QStringLiteral("STMicroelectronics Virtual COM Port"), QString(), 115200};
}

// Affects lines that arrive from now on; those already held keep the time handleLine() stored with
// them.
void SimulatedGen1Machine::setLineTimeMs(double ms)
{
    std::lock_guard lock(m_mutex);
    m_options.lineTimeMs = ms;
}

void SimulatedGen1Machine::setStatusLetters(const QByteArray &letters)
{
    std::lock_guard lock(m_mutex);
    m_statusLetters = letters;
}

// While stalled, execute() finishes nothing, yet lines are still taken in and "?" is still
// answered.
void SimulatedGen1Machine::setStalled(bool stalled)
{
    std::lock_guard lock(m_mutex);
    m_stalled = stalled;
}

void SimulatedGen1Machine::dropAcknowledgements(int count)
{
    std::lock_guard lock(m_mutex);
    m_dropAcknowledgements += count;
}

// Only sets a flag; pollOnce() acts on it in a round with the port open, so a request made earlier
// waits until then. The same holds for send().
void SimulatedGen1Machine::stopOnItsOwn()
{
    std::lock_guard lock(m_mutex);
    m_stopRequested = true;
}

void SimulatedGen1Machine::send(const QByteArray &bytes)
{
    std::lock_guard lock(m_mutex);
    m_toSend += bytes;
}

void SimulatedGen1Machine::hangUp()
{
    std::lock_guard lock(m_mutex);
    m_hangUpRequested = true;
}

QByteArray SimulatedGen1Machine::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

QList<QByteArray> SimulatedGen1Machine::jobLines() const
{
    std::lock_guard lock(m_mutex);
    return m_jobLines;
}

QList<QByteArray> SimulatedGen1Machine::executedLines() const
{
    std::lock_guard lock(m_mutex);
    return m_executedLines;
}

int SimulatedGen1Machine::statusRequestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_statusRequests;
}

int SimulatedGen1Machine::stopByteCount() const
{
    std::lock_guard lock(m_mutex);
    return m_stopBytes;
}

int SimulatedGen1Machine::acknowledgementCount() const
{
    std::lock_guard lock(m_mutex);
    return m_acknowledgements;
}

int SimulatedGen1Machine::inFlight() const
{
    std::lock_guard lock(m_mutex);
    return m_inFlight;
}

int SimulatedGen1Machine::maxInFlight() const
{
    std::lock_guard lock(m_mutex);
    return m_maxInFlight;
}

int SimulatedGen1Machine::budgetViolations() const
{
    std::lock_guard lock(m_mutex);
    return m_violations;
}

QPointF SimulatedGen1Machine::position() const
{
    std::lock_guard lock(m_mutex);
    return m_position;
}

bool SimulatedGen1Machine::isPortOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_portOpen;
}

bool SimulatedGen1Machine::isHungUp() const
{
    std::lock_guard lock(m_mutex);
    return m_hungUp;
}

int SimulatedGen1Machine::openCount() const
{
    std::lock_guard lock(m_mutex);
    return m_openCount;
}

qint64 SimulatedGen1Machine::jobBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_jobBytes;
}

double SimulatedGen1Machine::jobSeconds() const
{
    std::lock_guard lock(m_mutex);
    return m_jobStarted ? seconds(m_lastJobByte - m_firstJobByte) : 0.0;
}

double SimulatedGen1Machine::starvedSeconds() const
{
    std::lock_guard lock(m_mutex);
    return seconds(m_starved);
}

double SimulatedGen1Machine::longestStarvedSeconds() const
{
    std::lock_guard lock(m_mutex);
    return seconds(m_longestStarved);
}

int SimulatedGen1Machine::starvedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_starvedCount;
}

int SimulatedGen1Machine::unmeasuredStarvedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_unmeasuredStarvedCount;
}

void SimulatedGen1Machine::clearRecords()
{
    std::lock_guard lock(m_mutex);
    m_received.clear();
    m_jobLines.clear();
    m_executedLines.clear();
    m_statusRequests = 0;
    m_stopBytes = 0;
    m_acknowledgements = 0;
    // Lines still held count toward the new maximum, so it restarts at the present fill, not at 0.
    m_maxInFlight = m_inFlight;
    m_violations = 0;
    m_jobBytes = 0;
    m_jobStarted = false;
    // A wait that began before the clearing is not counted as starvation when the next line ends
    // it.
    m_idle = false;
    m_starved = {};
    m_longestStarved = {};
    m_starvedCount = 0;
    m_unmeasuredStarvedCount = 0;
}

// The condition runs with m_mutex held, so the waits below read the members directly instead of
// using the accessors, which lock the same mutex. It is tested once before waiting, so one that
// already holds returns true at once.
bool SimulatedGen1Machine::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), condition);
}

bool SimulatedGen1Machine::waitForOpened(int timeoutMs)
{
    return waitUntil([this] { return m_portOpen; }, timeoutMs);
}

bool SimulatedGen1Machine::waitForClosed(int timeoutMs)
{
    return waitUntil([this] { return !m_portOpen; }, timeoutMs);
}

bool SimulatedGen1Machine::waitForJobLines(int count, int timeoutMs)
{
    return waitUntil([this, count] { return m_jobLines.size() >= count; }, timeoutMs);
}

bool SimulatedGen1Machine::waitForExecuted(int count, int timeoutMs)
{
    return waitUntil([this, count] { return m_executedLines.size() >= count; }, timeoutMs);
}

bool SimulatedGen1Machine::waitForStatusRequests(int count, int timeoutMs)
{
    return waitUntil([this, count] { return m_statusRequests >= count; }, timeoutMs);
}

bool SimulatedGen1Machine::waitForStopBytes(int count, int timeoutMs)
{
    return waitUntil([this, count] { return m_stopBytes >= count; }, timeoutMs);
}

void SimulatedGen1Machine::run()
{
    while (!m_stop) {
        if (m_terminal.peerFd() < 0) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        pollOnce();
    }
}

// The order within a round matters: bytes are delivered before execute(), so a line without
// execution time that reaches an idle machine is finished in the same round, and writeOutgoing()
// comes last, so that its answer can leave in that round too.
void SimulatedGen1Machine::pollOnce()
{
    // Short rounds: the line and the executor are timed to well under a millisecond.
    const PseudoTerminal::Round round = m_terminal.readRound(200us);
    const QByteArray &bytes = round.bytes;
    if (round.gone) {
        lineGone();
        std::this_thread::sleep_for(2ms);
        return;
    }

    const Clock::time_point now = Clock::now();
    // A round that comes late (the host did not run this thread) reads bytes that arrived at
    // some unknown moment before: they cannot show how long the machine waited.
    const bool late = m_lastRound.time_since_epoch().count() != 0 && now - m_lastRound > LateRound;
    m_lastRound = now;
    bool hangUpNow = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_portOpen) {
            // Open once the port is configured for raw data: a greeting sent while the line
            // still echoes would come back.
            if (m_terminal.lineSettings().raw) {
                m_portOpen = true;
                ++m_openCount;
                m_incomingFreeAt = now;
                m_outgoingFreeAt = now;
                emitBytes("# " + m_options.modelWord + ' ' + m_options.version + '\n', now);
            }
        }
        if (m_portOpen) {
            if (!bytes.isEmpty())
                takeIncoming(bytes, now, late);
            deliverIncoming(now);
            if (m_stopRequested) {
                m_stopRequested = false;
                m_held.clear();
                m_executing = false;
                m_inFlight = 0;
                emitBytes("!\n", now);
            }
            if (!m_toSend.isEmpty()) {
                emitBytes(m_toSend, now);
                m_toSend.clear();
            }
            execute(now);
            writeOutgoing(now);
        }
        hangUpNow = m_hangUpRequested;
    }
    m_changed.notify_all();

    if (hangUpNow) {
        // Recorded first: whoever sees the line die must find the machine hung up.
        {
            std::lock_guard lock(m_mutex);
            m_hangUpRequested = false;
            m_hungUp = true;
            m_portOpen = false;
            m_outgoing.clear();
            m_incoming.clear();
            m_held.clear();
            m_inFlight = 0;
        }
        m_terminal.hangUp();
    }
    if (hangUpNow)
        m_changed.notify_all();
}

// Needs bytesPerSecond above 0, which the callers check; 10000 bytes per second give 100
// microseconds.
SimulatedGen1Machine::Clock::duration SimulatedGen1Machine::byteTime() const
{
    return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / m_options.bytesPerSecond));
}

// Models the wire: a batch begins when the one before it has passed. At 10000 bytes per second, 50
// bytes read at 0 ms occupy it until 5 ms, so 20 more read at 2 ms start at 5 ms and end at 7 ms.
// A rate of 0 or less skips the wire and handles the bytes at once.
void SimulatedGen1Machine::takeIncoming(const QByteArray &bytes, Clock::time_point now, bool late)
{
    if (m_options.bytesPerSecond <= 0) {
        for (const char byte : bytes)
            handleByte(byte, now, late);
        return;
    }
    const Clock::time_point start = std::max(now, m_incomingFreeAt);
    m_incoming.push_back({bytes, start, late});
    m_incomingFreeAt = start + byteTime() * bytes.size();
}

// Hands over the bytes whose transfer has ended by now, each with its own computed arrival time,
// so the starvation figures do not include the delay of the round.
void SimulatedGen1Machine::deliverIncoming(Clock::time_point now)
{
    if (m_options.bytesPerSecond <= 0)
        return;
    const Clock::duration step = byteTime();
    while (!m_incoming.empty()) {
        WireChunk &head = m_incoming.front();
        qsizetype through = 0;
        while (through < head.bytes.size() && head.start + step * (through + 1) <= now) {
            handleByte(head.bytes.at(through), head.start + step * (through + 1), head.late);
            ++through;
        }
        head.bytes.remove(0, through);
        // Moving the start along with the removed bytes keeps the remaining ones at the times they
        // had.
        head.start += step * through;
        if (!head.bytes.isEmpty())
            return;
        m_incoming.pop_front();
    }
}

// '!' acts in the middle of a line and drops the part collected so far. Clearing m_idle keeps the
// pause after a stop out of the starvation count.
void SimulatedGen1Machine::handleByte(char byte, Clock::time_point at, bool late)
{
    m_received += byte;
    if (byte == '!') {
        // The immediate stop: everything held is dropped, nothing more is acknowledged.
        ++m_stopBytes;
        m_held.clear();
        m_executing = false;
        m_inFlight = 0;
        m_partialLine.clear();
        m_idle = false;
        return;
    }
    if (byte != '\n') {
        m_partialLine += byte;
        return;
    }
    const QByteArray line = m_partialLine;
    m_partialLine.clear();
    handleLine(line, at, late);
}

void SimulatedGen1Machine::handleLine(const QByteArray &line, Clock::time_point at, bool late)
{
    if (line == "?") {
        // Answered at once, as a real-time request; it never waits in the buffer.
        ++m_statusRequests;
        emitBytes(statusLine(), at);
        return;
    }

    const int size = int(line.size()) + 1;
    m_jobLines.append(line);
    // The time given is when the newline was through, so the line's own wire time is taken off: 20
    // bytes at 10000 per second that end at 7 ms began at 5 ms.
    if (!m_jobStarted) {
        m_jobStarted = true;
        m_firstJobByte
                = at - (m_options.bytesPerSecond > 0 ? byteTime() * size : Clock::duration{});
    }
    m_lastJobByte = at;
    m_jobBytes += size;

    // m_idle is set only when execute() has emptied the buffer, so the wait before a first line is
    // no starvation. A late round shows that the buffer ran dry but not for how long, so it is
    // counted apart and adds no time.
    if (m_idle && m_held.empty() && !m_executing) {
        const Clock::duration gap = at - m_idleSince;
        if (late) {
            ++m_unmeasuredStarvedCount;
        } else {
            m_starved += gap;
            m_longestStarved = std::max(m_longestStarved, gap);
            ++m_starvedCount;
        }
        m_idle = false;
    }
    // Counts bytes until their line has been executed. Filling the budget exactly is allowed: with
    // 100, lines of 60 and 40 bytes fit, and a further line on top is a violation.
    m_inFlight += size;
    m_maxInFlight = std::max(m_maxInFlight, m_inFlight);
    if (m_inFlight > m_options.budget)
        ++m_violations;
    m_held.push_back({line, size, isSettingLine(line) ? 0.0 : m_options.lineTimeMs});
    // A line arriving at an idle machine starts when it arrives.
    if (!m_executing && m_held.size() == 1)
        m_executionEnd = std::max(m_executionEnd, at);
}

// m_executionEnd is the machine's clock: the end of the running line, or else of the last one.
// Line times are added to it and not to now, so late rounds do not slow the machine. Three 10 ms
// lines started at 0 end at 10, 20 and 30; a round at 25 finishes two of them and leaves the third
// running.
void SimulatedGen1Machine::execute(Clock::time_point now)
{
    static const QRegularExpression axis(QStringLiteral(R"(([XY])(-?\d+(?:\.\d+)?))"));
    while (!m_stalled && !m_held.empty()) {
        if (!m_executing) {
            const Held &head = m_held.front();
            m_executionEnd += std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double, std::milli>(head.timeMs));
            m_executing = true;
        }
        if (now < m_executionEnd)
            return;

        const Held done = m_held.front();
        m_held.pop_front();
        m_executing = false;
        m_inFlight -= done.size;
        m_executedLines.append(done.line);
        if (done.line.contains("G30")) {
            m_position = QPointF(0.0, 0.0);
        } else if (done.line.contains("G0") || done.line.contains("G1")) {
            // Only the axes named in the line change: from 0,0 "G1X10.5S200" leads to 10.5,0.
            const QString text = QString::fromLatin1(done.line);
            for (auto it = axis.globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                if (match.captured(1) == QLatin1String("X"))
                    m_position.setX(match.captured(2).toDouble());
                else
                    m_position.setY(match.captured(2).toDouble());
            }
        }
        // The line has been executed and its room freed all the same; just the answer is withheld.
        if (m_dropAcknowledgements > 0) {
            --m_dropAcknowledgements;
        } else {
            ++m_acknowledgements;
            // An unknown command letter is answered with the error letter E.
            emitBytes((done.line.startsWith('#') ? QByteArray("E") : QByteArray("ok"))
                              + m_statusLetters + '\n',
                      m_executionEnd);
        }
        if (m_held.empty()) {
            // Idle since the line's computed end, which may lie before this round, so the gap in
            // handleLine() is not cut short.
            m_idle = true;
            m_idleSince = m_executionEnd;
        }
    }
    // A stalled machine starts nothing; its clock picks up when it goes on.
    if (m_stalled && !m_executing)
        m_executionEnd = now;
}

QByteArray SimulatedGen1Machine::statusLine() const
{
    return "X" + QByteArray::number(m_position.x(), 'f', 2) + "Y"
           + QByteArray::number(m_position.y(), 'f', 2) + m_statusLetters + '\n';
}

// The outgoing direction has its own wire, worked like the one in takeIncoming(): a text starts at
// its time or when the one before is through, whichever is later. Without a rate writeOutgoing()
// ignores the time.
void SimulatedGen1Machine::emitBytes(const QByteArray &bytes, Clock::time_point at)
{
    if (m_options.bytesPerSecond <= 0) {
        m_outgoing.push_back({bytes, at});
        return;
    }
    const Clock::time_point start = std::max(at, m_outgoingFreeAt);
    m_outgoing.push_back({bytes, start});
    m_outgoingFreeAt = start + byteTime() * bytes.size();
}

void SimulatedGen1Machine::writeOutgoing(Clock::time_point now)
{
    // Everything due goes out in one write, so that answers to one request arrive together.
    QByteArray due;
    const bool timed = m_options.bytesPerSecond > 0;
    const Clock::duration step = timed ? byteTime() : Clock::duration{};
    // Collects in order and stops at the first chunk not fully through, since later bytes must not
    // overtake it.
    for (WireChunk &chunk : m_outgoing) {
        qsizetype through = chunk.bytes.size();
        if (timed) {
            through = 0;
            while (through < chunk.bytes.size() && chunk.start + step * (through + 1) <= now)
                ++through;
        }
        due += chunk.bytes.left(through);
        if (through < chunk.bytes.size())
            break;
    }
    if (due.isEmpty())
        return;
    const ssize_t written = ::write(m_terminal.peerFd(), due.constData(), due.size());
    if (written <= 0)
        return; // the port does not read: try again on the next round
    // Only what the port took is removed, across chunks if need be; the start moves along so that
    // the rest keeps its times.
    qsizetype left = written;
    while (left > 0 && !m_outgoing.empty()) {
        WireChunk &head = m_outgoing.front();
        const qsizetype taken = std::min(left, head.bytes.size());
        head.bytes.remove(0, taken);
        head.start += step * taken;
        left -= taken;
        if (head.bytes.isEmpty())
            m_outgoing.pop_front();
    }
}

// Runs in each round while the line is gone, but resets only once per opening. What was on the
// wire, held or half received is lost, while the records stay for the test to read.
void SimulatedGen1Machine::lineGone()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_portOpen)
            return;
        m_portOpen = false;
        m_outgoing.clear();
        m_incoming.clear();
        m_partialLine.clear();
        m_held.clear();
        m_executing = false;
        m_inFlight = 0;
    }
    m_changed.notify_all();
}
