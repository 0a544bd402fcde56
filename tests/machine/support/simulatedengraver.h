#pragma once

#include "pseudoterminal.h"
#include "simulatedmachine.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One of the maker's two engravers on the peer end of a pseudo-terminal, running on its own
// thread. In G-code mode it is a plain streaming machine of its dialect: the small engraver
// (Gen1) answers every line with "ok" and the line "?" with its position; the CO2 engraver
// (Gen2) answers every line with "ok" and the byte "?" with an Idle status report. The byte 0x13
// switches it to command mode and 0x11 back, each acknowledged with 0x06; a locked engraver
// answers 0x11 with 0x07 until it is given its passcode (S03). In command mode it answers the
// whole vocabulary: versions, configuration reads and writes, passcode, camera id and picture,
// the fan and end-of-run commands, and the boot loader's two update sequences, whose raw data
// it takes in byte for byte. Any answer can be replaced by a scripted one (late, silent, "NG",
// or a hang-up), a filler byte 0x12 can be slipped into every reply, and the picture can stall
// or the line go dead in the middle of it.
//
// Everything is recorded: every byte, the events in order (mode switches as "<13>" and "<11>",
// command lines, G-code lines), the erase list, the records and the radio image written.
// All member functions are safe to call from the test thread while the engraver runs.
class SimulatedEngraver
{
public:
    enum class Model { Nibbet, NibbetPro };

    struct Options
    {
        Model model = Model::Nibbet;
        QByteArray wifiVersion = "1.5.3";
        QByteArray controllerVersion = "1.5.0";
        QByteArray name; // empty: the model's own
        bool locked = false;
        int passcode = 1234;
        // The status reports say the lid is open, as they do while the user places material.
        bool lidOpen = false;
    };

    // A scripted answer to one request: bytes sent after delayMs; silent sends nothing;
    // hangUp lets the line go dead once the bytes are out.
    struct Reply
    {
        QByteArray bytes;
        int delayMs = 0;
        bool silent = false;
        bool hangUp = false;
    };

    // How the picture comes after its size field.
    struct Picture
    {
        QByteArray jpeg;
        QByteArray sizeField; // empty: the size of jpeg
        int chunks = 1;
        int chunkDelayMs = 0;
        int stopAfterBytes = -1;   // the rest never comes
        int hangUpAfterBytes = -1; // the line goes dead after this many bytes
        QByteArray trailing;       // sent after the last chunk
    };

    struct Record
    {
        qint64 address = 0;
        QByteArray data;
    };

    explicit SimulatedEngraver(const Options &options);
    SimulatedEngraver();
    ~SimulatedEngraver();
    SimulatedEngraver(const SimulatedEngraver &) = delete;
    SimulatedEngraver &operator=(const SimulatedEngraver &) = delete;

    bool isValid() const { return m_valid; }
    QString portName() const { return m_portName; }
    // What the port list shows for this engraver.
    SimulatedPortIdentity identity() const;

    // The next request that begins with command ("G14", "U01", "C01"; "U01data" and "U11data"
    // for the answers after the raw data) gets reply instead of its own answer. Scripts of one
    // command are used in the order given. "<13>" and "<11>" script the answer to a mode switch;
    // empty bytes there stand for the engraver's own answer, sent after delayMs.
    void script(const QByteArray &command, const Reply &reply);
    // The value the engraver answers to a read request ("G14" ...).
    void setValue(const QByteArray &command, const QByteArray &value);
    void setPicture(const Picture &picture);
    // Slips 0x12 after the first character of every command-mode reply line.
    void setFiller(bool filler);
    void setLocked(bool locked);
    void setLidOpen(bool open);
    // The engraver does not acknowledge mode switches.
    void setSwitchSilent(bool silent);
    void hangUp();

    QByteArray received() const;
    // Mode switches as "<13>" and "<11>", command lines and G-code lines, in order; status
    // requests are not among them.
    QList<QByteArray> events() const;
    QList<QByteArray> commandLines() const;
    QList<QByteArray> gcodeLines() const;
    QByteArray value(const QByteArray &command) const;
    int passcode() const;
    bool isLocked() const;
    bool isCommandMode() const;
    int statusRequestCount() const;
    QList<int> eraseList() const;
    QList<Record> records() const;
    QByteArray radioImage() const;
    bool isPortOpen() const;
    bool isHungUp() const;
    int openCount() const;
    void clearRecords();

    // Each wait ends as soon as its condition holds; the caps are for a loaded machine.
    bool waitForOpened(int timeoutMs = 15000);
    bool waitForEvent(const QByteArray &event, int timeoutMs = 15000);
    bool waitForStatusRequests(int count, int timeoutMs = 15000);
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

private:
    using Clock = std::chrono::steady_clock;
    struct Outgoing
    {
        QByteArray bytes;
        int delayMs = 0;
        bool hangUp = false;
        std::optional<Clock::time_point> due;
    };
    enum class Rx { Text, EraseLines, RecordHeader, RecordData, RadioData };

    void run();
    void pollOnce();
    void handleByte(char byte);
    void handleCommand(const QByteArray &line);
    void handleGcode(const QByteArray &line);
    void answer(const QByteArray &command, const QByteArray &reply);
    void queue(const QByteArray &bytes, int delayMs = 0, bool hangUp = false);
    void writeDue();
    void lineGone();
    void hangUpNow();
    QByteArray ownAnswer(const QByteArray &line);
    void sendPicture();

    PseudoTerminal m_terminal;
    bool m_valid = false;
    QString m_portName;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Options m_options;
    QMap<QByteArray, std::deque<Reply>> m_scripts;
    QMap<QByteArray, QByteArray> m_values;
    Picture m_picture;
    bool m_filler = false;
    bool m_switchSilent = false;
    bool m_hangUpRequested = false;

    bool m_portOpen = false;
    bool m_hungUp = false;
    int m_openCount = 0;
    bool m_commandMode = false;
    Rx m_rx = Rx::Text;
    QByteArray m_partial;
    qint64 m_left = 0; // erase lines, records or data bytes still to come
    qint64 m_recordsLeft = 0;
    std::deque<Outgoing> m_outgoing;

    QByteArray m_received;
    QList<QByteArray> m_events;
    QList<QByteArray> m_commandLines;
    QList<QByteArray> m_gcodeLines;
    int m_statusRequests = 0;
    QList<int> m_eraseList;
    QList<Record> m_records;
    QByteArray m_radioImage;

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
