/*
 * Plays the far end of a serial line on a thread of its own. Each round polls the terminal, turns
 * received bytes into events, matches those against the scripted rules, queues the replies and
 * writes what is due. The test thread scripts rules, faults and unasked bytes and reads back what
 * was seen. Both threads share this state under one mutex, and a condition variable wakes the
 * waits after a change. The mutex is not recursive, so a function that locks it is called after
 * the caller has released its own lock.
 */
#include "simulatedpeer.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Works on its own copy: "ok\r\n" becomes "***\n", so a reader that splits at line feeds still
// gets a whole line, with the wrong content.
QByteArray corrupted(QByteArray bytes)
{
    for (char &byte : bytes) {
        if (byte != '\n')
            byte = '*';
    }
    return bytes;
}

} // namespace

SimulatedPeer::SimulatedPeer()
    : m_valid(m_terminal.isValid())
    , m_portName(m_terminal.portName())
    , m_errorString(m_terminal.errorString())
{
    // Started in the body, once the members the loop uses are initialised. Without a valid
    // terminal no thread runs and scripted rules are merely stored.
    if (m_valid)
        m_thread = std::thread([this] { run(); });
}

SimulatedPeer::~SimulatedPeer()
{
    // The loop tests the flag between rounds. The join has to come before the members go, since
    // the thread still uses them until then.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void SimulatedPeer::onOpened(const PeerReply &greeting)
{
    std::lock_guard lock(m_mutex);
    // A later call replaces the greeting. A port that is already open gets the new one at its next
    // opening.
    m_greeting = greeting;
}

void SimulatedPeer::onByte(char byte, const PeerReply &reply)
{
    std::lock_guard lock(m_mutex);
    // Rules are searched from the front, so of two rules for the same byte the earlier one
    // answers.
    m_byteRules.push_back({byte, reply});
}

void SimulatedPeer::onLine(const QByteArray &text, const PeerReply &reply)
{
    // Wrapped as a responder so that fixed texts and functions share one ordered list; an empty
    // result passes the line on to the next rule.
    onLine([text, reply](const QByteArray &line) -> std::optional<PeerReply> {
        if (line == text)
            return reply;
        return std::nullopt;
    });
}

void SimulatedPeer::onLine(LineResponder responder)
{
    std::lock_guard lock(m_mutex);
    m_lineRules.push_back(std::move(responder));
}

void SimulatedPeer::clearRules()
{
    std::lock_guard lock(m_mutex);
    // Pending faults, queued answers and the record of received data stay as they are.
    m_greeting.reset();
    m_byteRules.clear();
    m_lineRules.clear();
}

void SimulatedPeer::injectFault(Fault fault, int count)
{
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < count; ++i)
        m_faults.push_back(fault);
}

void SimulatedPeer::send(const QByteArray &bytes, int delayMs)
{
    std::lock_guard lock(m_mutex);
    // Does not pass through answer(), so these bytes use up no injected fault.
    m_outgoing.push_back({bytes, delayMs, -1, false, std::nullopt});
}

void SimulatedPeer::hangUp()
{
    std::lock_guard lock(m_mutex);
    // Merely a request: the peer's thread carries it out at the end of a round.
    m_hangUpRequested = true;
}

QByteArray SimulatedPeer::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

QList<QByteArray> SimulatedPeer::receivedLines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

int SimulatedPeer::openCount() const
{
    std::lock_guard lock(m_mutex);
    return m_openCount;
}

int SimulatedPeer::closeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_closeCount;
}

bool SimulatedPeer::isPortOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_portOpen;
}

bool SimulatedPeer::isHungUp() const
{
    std::lock_guard lock(m_mutex);
    return m_hungUp;
}

LineSettings SimulatedPeer::lineSettings() const
{
    std::lock_guard lock(m_mutex);
    return m_lineSettings;
}

// The predicate runs with the mutex held, so it must read the members directly; a getter such as
// isPortOpen() would lock again and deadlock. On timeout the result is the predicate's last value.
template<typename Predicate>
bool SimulatedPeer::waitFor(int timeoutMs, Predicate predicate)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), predicate);
}

bool SimulatedPeer::waitForOpened(int timeoutMs)
{
    return waitFor(timeoutMs, [this] { return m_portOpen; });
}

bool SimulatedPeer::waitForClosed(int timeoutMs)
{
    // The port is also closed before its first opening, and the open count keeps that from ending
    // the wait. A hung-up peer counts even if no port ever opened.
    return waitFor(timeoutMs, [this] { return !m_portOpen && (m_openCount > 0 || m_hungUp); });
}

bool SimulatedPeer::waitForLines(int count, int timeoutMs)
{
    return waitFor(timeoutMs, [this, count] { return m_lines.size() >= count; });
}

bool SimulatedPeer::waitForReceived(qsizetype byteCount, int timeoutMs)
{
    return waitFor(timeoutMs, [this, byteCount] { return m_received.size() >= byteCount; });
}

bool SimulatedPeer::waitForSent(int timeoutMs)
{
    // An answer with a hang-up stays queued until the line dies, so the wait covers that too. The
    // condition also holds when nothing has been queued yet.
    return waitFor(timeoutMs, [this] { return m_outgoing.empty(); });
}

void SimulatedPeer::run()
{
    while (!m_stop) {
        if (m_terminal.peerFd() < 0) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        pollOnce();
    }
}

void SimulatedPeer::pollOnce()
{
    const int fd = m_terminal.peerFd();
    // The cap of 2 ms lets a round go on to delayed answers when no input arrives.
    pollfd end{fd, POLLIN, 0};
    ::poll(&end, 1, 2);

    bool gone = (end.revents & POLLHUP) != 0;
    if (end.revents & POLLIN) {
        char buffer[4096];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // Handled before a hang-up seen in the same round, so the last bytes of a closing port are
        // still recorded.
        if (count > 0)
            handleBytes(QByteArray(buffer, count));
        else if (count < 0 && errno == EIO)
            gone = true;
    }

    if (gone) {
        lineGone();
        // Without a port on the other end the peer's end polls as hung up at once.
        std::this_thread::sleep_for(2ms);
    } else if (!isPortOpen()) {
        // The port counts as open once it is configured for raw data: a greeting sent while the
        // line still edits and echoes would come back to the peer.
        const LineSettings settings = m_terminal.lineSettings();
        if (settings.raw) {
            std::optional<PeerReply> greeting;
            {
                // The greeting is copied here and answered after the block, because answer() takes
                // the same mutex.
                std::lock_guard lock(m_mutex);
                m_portOpen = true;
                ++m_openCount;
                m_lineSettings = settings;
                greeting = m_greeting;
            }
            m_changed.notify_all();
            if (greeting)
                answer(*greeting);
        }
    } else {
        // A port may switch to raw data before it sets its speed. Settings that are no longer
        // raw are the ones the port puts back as it closes, not the ones it ran with.
        const LineSettings settings = m_terminal.lineSettings();
        if (settings.raw) {
            std::lock_guard lock(m_mutex);
            m_lineSettings = settings;
        }
    }

    writeDue();

    bool hangUpNow = false;
    {
        std::lock_guard lock(m_mutex);
        // Checked after writeDue(), so queued answers go first. With no port open nothing can
        // drain the queue, so it is not waited for.
        hangUpNow = m_hangUpRequested && (m_outgoing.empty() || !m_portOpen);
    }
    if (hangUpNow)
        this->hangUpNow();
}

void SimulatedPeer::handleBytes(const QByteArray &bytes)
{
    // Rules are looked up under the lock, responders run outside it so that they may use the peer.
    struct Event
    {
        std::optional<PeerReply> reply;
        std::optional<QByteArray> line;
    };
    std::vector<Event> events;
    std::vector<LineResponder> lineRules;
    {
        std::lock_guard lock(m_mutex);
        m_received += bytes;
        // A responder may add or clear rules while this copy is in use; the change counts from the
        // next read on.
        lineRules = m_lineRules;
        // With a byte rule for 0x13, the input "G0", 0x13, "7\n" yields the reply to 0x13 first
        // and then the line "G07". An unfinished line is kept for the next read.
        for (const char byte : bytes) {
            const auto rule = std::find_if(m_byteRules.cbegin(), m_byteRules.cend(),
                                           [byte](const ByteRule &r) { return r.byte == byte; });
            if (rule != m_byteRules.cend()) {
                events.push_back({rule->reply, std::nullopt});
                continue;
            }
            if (byte != '\n') {
                m_partialLine += byte;
                continue;
            }
            m_lines.append(m_partialLine);
            events.push_back({std::nullopt, m_partialLine});
            m_partialLine.clear();
        }
    }
    m_changed.notify_all();

    for (const Event &event : events) {
        if (event.reply) {
            answer(*event.reply);
            continue;
        }
        for (const LineResponder &responder : lineRules) {
            if (const std::optional<PeerReply> reply = responder(*event.line)) {
                answer(*reply);
                break;
            }
        }
    }
}

void SimulatedPeer::answer(const PeerReply &reply)
{
    std::lock_guard lock(m_mutex);
    Outgoing outgoing{reply.bytes, reply.delayMs, reply.hangUpAfterMs, false, std::nullopt};
    // Each answer uses up one fault: after injectFault(Fault::Drop, 2) two answers vanish and the
    // third goes out.
    if (!m_faults.empty()) {
        const Fault fault = m_faults.front();
        m_faults.pop_front();
        switch (fault) {
        case Fault::Drop:
            return;
        case Fault::Corrupt:
            outgoing.bytes = corrupted(outgoing.bytes);
            break;
        case Fault::HangUp:
            // An empty answer still takes its turn and its delay in the queue, so earlier answers
            // get out before the line dies.
            outgoing.bytes.clear();
            outgoing.hangUpAfterMs = 0;
            break;
        }
    }
    m_outgoing.push_back(outgoing);
}

void SimulatedPeer::writeDue()
{
    bool hangUpNow = false;
    {
        std::lock_guard lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        while (m_portOpen && !m_outgoing.empty()) {
            Outgoing &head = m_outgoing.front();
            // The delay starts when the answer reaches the head: delays of 10 and 20 ms put two
            // answers out at about 10 and 30 ms.
            if (!head.due)
                head.due = now + std::chrono::milliseconds(head.delayMs);
            if (now < *head.due)
                break;
            if (head.written) {
                // The answer is out and its hang-up is due.
                hangUpNow = true;
                m_outgoing.pop_front();
                break;
            }
            if (!head.bytes.isEmpty()) {
                const ssize_t written
                        = ::write(m_terminal.peerFd(), head.bytes.constData(), head.bytes.size());
                if (written < 0)
                    break; // the port does not read: try again on the next round
                // The rest keeps its due time, which has passed, so the next round carries on with
                // it without a new delay.
                head.bytes.remove(0, written);
                if (!head.bytes.isEmpty())
                    break;
            }
            if (head.hangUpAfterMs < 0) {
                m_outgoing.pop_front();
                continue;
            }
            // The entry stays at the head with its due time now set for the hang-up, which holds
            // back later answers. With 0 ms the next turn of this loop hangs up.
            head.written = true;
            head.due = now + std::chrono::milliseconds(head.hangUpAfterMs);
        }
    }
    m_changed.notify_all();
    if (hangUpNow)
        this->hangUpNow();
}

void SimulatedPeer::lineGone()
{
    {
        std::lock_guard lock(m_mutex);
        // A closed port may poll as hung up round after round; this counts one close per opening.
        if (!m_portOpen)
            return;
        m_portOpen = false;
        ++m_closeCount;
        m_outgoing.clear();
        // Half a line must not become the start of the first line after the next opening.
        m_partialLine.clear();
    }
    m_changed.notify_all();
}

void SimulatedPeer::hangUpNow()
{
    // Recorded first: whoever sees the line die must find the peer hung up.
    {
        std::lock_guard lock(m_mutex);
        m_hungUp = true;
        m_hangUpRequested = false;
        // lineGone() then finds the port closed already, so a hang-up by the peer does not raise
        // closeCount().
        m_portOpen = false;
        m_outgoing.clear();
    }
    m_terminal.hangUp();
    m_changed.notify_all();
}
