#pragma once

#include "pseudoterminal.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// One answer of the simulated machine.
struct PeerReply
{
    QByteArray bytes;
    int delayMs = 0; // counted from the moment the answer is due
    // The line goes dead this long after the bytes are out; -1 keeps it. Bytes the port has not
    // read by then are lost, as on a real line.
    int hangUpAfterMs = -1;
};

// A scriptable machine on the peer end of a pseudo-terminal, running on its own thread. It
// answers by rule: each byte it receives is offered to the byte rules first (a byte that a rule
// takes never becomes part of a line); other bytes collect into lines ended by "\n", which go to
// the line rules in the order they were added, the first that answers winning. Answers go out
// one after another in order, each after its delay, and only while a port is open; whatever is
// still queued when the port closes is lost, as on a real line. Faults can be injected into the
// coming answers.
//
// All member functions are safe to call from the test thread while the peer runs; responders run
// on the peer's thread.
class SimulatedPeer
{
public:
    enum class Fault {
        Drop,    // the answer never comes
        Corrupt, // same length and line ends, every other byte turned into '*'
        HangUp,  // the line goes dead instead of answering
    };
    using LineResponder = std::function<std::optional<PeerReply>(const QByteArray &line)>;

    SimulatedPeer();
    ~SimulatedPeer();
    SimulatedPeer(const SimulatedPeer &) = delete;
    SimulatedPeer &operator=(const SimulatedPeer &) = delete;

    bool isValid() const { return m_valid; }
    QString errorString() const { return m_errorString; }
    QString portName() const { return m_portName; }

    // Sent every time a port opens the line (configured for raw data).
    void onOpened(const PeerReply &greeting);
    void onByte(char byte, const PeerReply &reply);
    // Answers a line equal to text (without its "\n").
    void onLine(const QByteArray &text, const PeerReply &reply);
    // Answers the lines for which responder returns a reply.
    void onLine(LineResponder responder);
    void clearRules();

    // The next count answers (greetings included) suffer the fault.
    void injectFault(Fault fault, int count = 1);

    // Queues bytes that no request asked for, behind the answers already queued.
    void send(const QByteArray &bytes, int delayMs = 0);
    // Lets the line go dead behind the answers already queued.
    void hangUp();

    QByteArray received() const;
    QList<QByteArray> receivedLines() const;
    int openCount() const;
    int closeCount() const;
    bool isPortOpen() const;
    bool isHungUp() const;
    // The port's serial settings while it was last open, as last seen; a port may set its speed
    // a moment after it counts as open.
    LineSettings lineSettings() const;

    // Each wait ends as soon as its condition holds; the caps are for a loaded machine.
    bool waitForOpened(int timeoutMs = 10000);
    bool waitForClosed(int timeoutMs = 10000);
    bool waitForLines(int count, int timeoutMs = 10000);
    bool waitForReceived(qsizetype byteCount, int timeoutMs = 10000);
    // Waits until every queued answer has been written or dropped.
    bool waitForSent(int timeoutMs = 10000);

private:
    struct ByteRule
    {
        char byte;
        PeerReply reply;
    };
    struct Outgoing
    {
        QByteArray bytes;
        int delayMs = 0;
        int hangUpAfterMs = -1;
        bool written = false;
        std::optional<std::chrono::steady_clock::time_point> due;
    };

    void run();
    void pollOnce();
    void handleBytes(const QByteArray &bytes);
    void answer(const PeerReply &reply);
    void writeDue();
    void lineGone();
    void hangUpNow();

    template<typename Predicate>
    bool waitFor(int timeoutMs, Predicate predicate);

    PseudoTerminal m_terminal; // touched by the peer's thread only, once it runs
    // Fixed at construction: the peer's thread may hang the terminal up at any time.
    bool m_valid = false;
    QString m_portName;
    QString m_errorString;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<PeerReply> m_greeting;
    std::vector<ByteRule> m_byteRules;
    std::vector<LineResponder> m_lineRules;
    std::deque<Fault> m_faults;
    std::deque<Outgoing> m_outgoing;
    QByteArray m_received;
    QByteArray m_partialLine;
    QList<QByteArray> m_lines;
    int m_openCount = 0;
    int m_closeCount = 0;
    bool m_portOpen = false;
    bool m_hungUp = false;
    bool m_hangUpRequested = false;
    LineSettings m_lineSettings;

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
