#pragma once

#include "pseudoterminal.h"
#include "simulatedmachine.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A first-generation machine on the peer end of a pseudo-terminal, running on its own thread. It
// checks what a real one relies on: the characters of job lines that it holds unacknowledged
// never exceed its buffer (the budget); every breach is counted. It greets when its port opens,
// executes lines one after another (a set time per motion line, setting lines at once),
// acknowledges each executed line, answers "?" with its position and status letters at once,
// and stops at the "!" byte. On command it stalls, drops acknowledgements, stops on its own or
// hangs up. It records every byte received.
//
// Optionally its line runs at a given byte rate in both directions, so that the use of the line
// and the time its buffer runs dry can be measured.
//
// All member functions are safe to call from the test thread while the machine runs.
class SimulatedGen1Machine
{
public:
    using Clock = std::chrono::steady_clock;

    struct Options
    {
        QByteArray modelWord = "TolvarLaserMini";
        QByteArray version = "1.23";
        int budget = 64;
        double lineTimeMs = 0.0; // execution time of each motion line
        int bytesPerSecond = 0;  // 0: the line takes no time
    };

    explicit SimulatedGen1Machine(const Options &options);
    SimulatedGen1Machine();
    ~SimulatedGen1Machine();
    SimulatedGen1Machine(const SimulatedGen1Machine &) = delete;
    SimulatedGen1Machine &operator=(const SimulatedGen1Machine &) = delete;

    bool isValid() const { return m_valid; }
    QString errorString() const { return m_errorString; }
    QString portName() const { return m_portName; }
    // What the port list shows for this machine.
    SimulatedPortIdentity identity() const;

    void setLineTimeMs(double ms);
    // Letters sent with every acknowledgement and position report, "D" for an open door.
    void setStatusLetters(const QByteArray &letters);
    // A stalled machine executes nothing; position requests are still answered.
    void setStalled(bool stalled);
    // The next count executed lines are not acknowledged.
    void dropAcknowledgements(int count);
    // The machine stops on its own: drops what it holds and sends "!".
    void stopOnItsOwn();
    // Sends bytes nobody asked for, behind the answers already on their way.
    void send(const QByteArray &bytes);
    // The line goes dead, as with a pulled cable.
    void hangUp();

    QByteArray received() const;
    // The job lines received, without "\n", in order; status requests are not among them.
    QList<QByteArray> jobLines() const;
    QList<QByteArray> executedLines() const;
    int statusRequestCount() const;
    int stopByteCount() const;
    int acknowledgementCount() const;
    // Characters of job lines held unacknowledged now, and the most ever held.
    int inFlight() const;
    int maxInFlight() const;
    // Job lines whose arrival took the held characters past the budget.
    int budgetViolations() const;
    QPointF position() const;
    bool isPortOpen() const;
    bool isHungUp() const;
    int openCount() const;

    // Bytes of job lines, and the time from the first of them to the last reaching the machine.
    qint64 jobBytes() const;
    double jobSeconds() const;
    // Time the machine stood without a line to execute before a further line arrived.
    double starvedSeconds() const;
    // The longest of those waits, and how many there were.
    double longestStarvedSeconds() const;
    int starvedCount() const;
    // Waits that ended while this thread was not run by the host, and so could not be timed.
    int unmeasuredStarvedCount() const;
    // Forgets the records above (not the rules) for a new measurement.
    void clearRecords();

    // Each wait ends as soon as its condition holds; the caps are for a loaded machine.
    bool waitForOpened(int timeoutMs = 15000);
    bool waitForClosed(int timeoutMs = 15000);
    bool waitForJobLines(int count, int timeoutMs = 15000);
    bool waitForExecuted(int count, int timeoutMs = 15000);
    bool waitForStatusRequests(int count, int timeoutMs = 15000);
    bool waitForStopBytes(int count, int timeoutMs = 15000);
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

private:
    struct Held
    {
        QByteArray line;
        int size = 0; // with its newline
        double timeMs = 0.0;
    };
    struct WireChunk
    {
        QByteArray bytes;
        Clock::time_point start; // the first byte is through one byte time after this
        bool late = false;       // read in a round that came late
    };

    void run();
    void pollOnce();
    void takeIncoming(const QByteArray &bytes, Clock::time_point now, bool late);
    void deliverIncoming(Clock::time_point now);
    void handleByte(char byte, Clock::time_point at, bool late);
    void handleLine(const QByteArray &line, Clock::time_point at, bool late);
    void execute(Clock::time_point now);
    void emitBytes(const QByteArray &bytes, Clock::time_point at);
    void writeOutgoing(Clock::time_point now);
    void lineGone();
    Clock::duration byteTime() const;
    QByteArray statusLine() const;

    PseudoTerminal m_terminal; // the machine's thread only, once it runs
    bool m_valid = false;
    QString m_portName;
    QString m_errorString;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Options m_options;
    QByteArray m_statusLetters;
    bool m_stalled = false;
    int m_dropAcknowledgements = 0;
    bool m_stopRequested = false;
    bool m_hangUpRequested = false;
    QByteArray m_toSend;

    bool m_portOpen = false;
    bool m_hungUp = false;
    int m_openCount = 0;
    std::deque<WireChunk> m_incoming;
    Clock::time_point m_incomingFreeAt;
    std::deque<WireChunk> m_outgoing;
    Clock::time_point m_outgoingFreeAt;
    QByteArray m_partialLine;
    std::deque<Held> m_held;
    bool m_executing = false;
    Clock::time_point m_executionEnd;
    int m_inFlight = 0;
    QPointF m_position;

    QByteArray m_received;
    QList<QByteArray> m_jobLines;
    QList<QByteArray> m_executedLines;
    int m_statusRequests = 0;
    int m_stopBytes = 0;
    int m_acknowledgements = 0;
    int m_maxInFlight = 0;
    int m_violations = 0;
    qint64 m_jobBytes = 0;
    bool m_jobStarted = false;
    Clock::time_point m_firstJobByte;
    Clock::time_point m_lastJobByte;
    bool m_idle = false; // ran dry after executing at least one line
    Clock::time_point m_idleSince;
    Clock::duration m_starved{};
    Clock::duration m_longestStarved{};
    int m_starvedCount = 0;
    int m_unmeasuredStarvedCount = 0;
    Clock::time_point m_lastRound;

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
