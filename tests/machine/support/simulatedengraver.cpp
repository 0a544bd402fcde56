/*
 * Plays a laser engraver on the far end of a pseudo-terminal for a test to talk to. One worker
 * thread runs it: run() repeats pollOnce(), which feeds what it read to handleByte(), and complete
 * lines go on to handleCommand() or handleGcode(), whose answers land in m_outgoing until
 * writeDue() sends them. The test thread scripts answers, changes settings and reads the records.
 * m_mutex guards that shared state and is not recursive: the handlers run with it held and must
 * not call the public accessors, while writeDue(), lineGone() and hangUpNow() take it themselves.
 */
#include "simulatedengraver.h"

#include <QCoreApplication>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr char EnterCommandMode = 0x13;
constexpr char EnterGcodeMode = 0x11;
constexpr char Acknowledge = 0x06;
constexpr char Locked = 0x07;
constexpr char Filler = 0x12;
const QByteArray Build("20230401");

// Field 0 is the command itself, so "U01,2,1" gives "2" for index 1. A field that is not there
// comes back empty, which toInt() and toLongLong() turn into 0.
QByteArray argument(const QByteArray &line, int index)
{
    const QList<QByteArray> parts = line.split(',');
    return index < parts.size() ? parts.at(index) : QByteArray();
}

} // namespace

SimulatedEngraver::SimulatedEngraver()
    : SimulatedEngraver(Options())
{}

// The terminal is declared before the members that read it, so it exists when its port name is
// copied. The thread starts last, once the values and the name are filled in, which is why this
// body needs no lock.
SimulatedEngraver::SimulatedEngraver(const Options &options)
    : m_valid(m_terminal.isValid())
    , m_portName(m_terminal.portName())
    , m_options(options)
{
    m_values = {{"G14", "1.5"}, {"G15", "-0.25"}, {"G18", "false"}, {"G20", "110"},
                {"G34", "120"}, {"G24", "50"},    {"G25", "20"},    {"G26", "60"},
                {"G28", "2.5"}, {"G29", "24.0"},  {"G35", "30"}};
    if (m_options.name.isEmpty())
        m_options.name = m_options.model == Model::Nibbet ? "NibbetLaser" : "Nibbet Laser Pro";
    if (m_valid)
        m_thread = std::thread([this] { run(); });
}

SimulatedEngraver::~SimulatedEngraver()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

SimulatedPortIdentity SimulatedEngraver::identity() const
{
    if (m_options.model == Model::Nibbet)
        return {QStringLiteral("NibbetLaser"), QStringLiteral("NB2304010001"), 921600};
    return {QStringLiteral("USB Serial Port"), QStringLiteral("NP2304010001"), 921600};
}

void SimulatedEngraver::script(const QByteArray &command, const Reply &reply)
{
    std::lock_guard lock(m_mutex);
    m_scripts[command].push_back(reply);
}

// A key beyond those the constructor fills in works too: ownAnswer() looks here before its write
// commands, so a value set for "P06" replaces that command's "OK". G07 and G08 are decided earlier
// and ignore it.
void SimulatedEngraver::setValue(const QByteArray &command, const QByteArray &value)
{
    std::lock_guard lock(m_mutex);
    m_values[command] = value;
}

void SimulatedEngraver::setPicture(const Picture &picture)
{
    std::lock_guard lock(m_mutex);
    m_picture = picture;
}

void SimulatedEngraver::setFiller(bool filler)
{
    std::lock_guard lock(m_mutex);
    m_filler = filler;
}

void SimulatedEngraver::setLocked(bool locked)
{
    std::lock_guard lock(m_mutex);
    m_options.locked = locked;
}

void SimulatedEngraver::setLidOpen(bool open)
{
    std::lock_guard lock(m_mutex);
    m_options.lidOpen = open;
}

void SimulatedEngraver::setSwitchSilent(bool silent)
{
    std::lock_guard lock(m_mutex);
    m_switchSilent = silent;
}

void SimulatedEngraver::hangUp()
{
    std::lock_guard lock(m_mutex);
    m_hangUpRequested = true;
}

QByteArray SimulatedEngraver::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

QList<QByteArray> SimulatedEngraver::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

QList<QByteArray> SimulatedEngraver::commandLines() const
{
    std::lock_guard lock(m_mutex);
    return m_commandLines;
}

QList<QByteArray> SimulatedEngraver::gcodeLines() const
{
    std::lock_guard lock(m_mutex);
    return m_gcodeLines;
}

QByteArray SimulatedEngraver::value(const QByteArray &command) const
{
    std::lock_guard lock(m_mutex);
    return m_values.value(command);
}

int SimulatedEngraver::passcode() const
{
    std::lock_guard lock(m_mutex);
    return m_options.passcode;
}

bool SimulatedEngraver::isLocked() const
{
    std::lock_guard lock(m_mutex);
    return m_options.locked;
}

bool SimulatedEngraver::isCommandMode() const
{
    std::lock_guard lock(m_mutex);
    return m_commandMode;
}

int SimulatedEngraver::statusRequestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_statusRequests;
}

QList<int> SimulatedEngraver::eraseList() const
{
    std::lock_guard lock(m_mutex);
    return m_eraseList;
}

QList<SimulatedEngraver::Record> SimulatedEngraver::records() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

QByteArray SimulatedEngraver::radioImage() const
{
    std::lock_guard lock(m_mutex);
    return m_radioImage;
}

bool SimulatedEngraver::isPortOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_portOpen;
}

bool SimulatedEngraver::isHungUp() const
{
    std::lock_guard lock(m_mutex);
    return m_hungUp;
}

int SimulatedEngraver::openCount() const
{
    std::lock_guard lock(m_mutex);
    return m_openCount;
}

void SimulatedEngraver::clearRecords()
{
    std::lock_guard lock(m_mutex);
    m_received.clear();
    m_events.clear();
    m_commandLines.clear();
    m_gcodeLines.clear();
    m_statusRequests = 0;
    m_eraseList.clear();
    m_records.clear();
    m_radioImage.clear();
}

bool SimulatedEngraver::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    // The condition may use the accessors, so it runs without the lock; the test thread's events
    // go on meanwhile, so that the facade's signals arrive as they would in the program.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition())
            return true;
        if (Clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::unique_lock lock(m_mutex);
        // The 5 ms cap matters: the lock is not held while the condition is tested, so a
        // notification can slip in between and be missed, and the wait then ends by itself.
        m_changed.wait_for(lock, 5ms);
    }
}

bool SimulatedEngraver::waitForOpened(int timeoutMs)
{
    return waitUntil([this] { return isPortOpen(); }, timeoutMs);
}

// An event recorded earlier satisfies the wait at once, so clearRecords() comes first when a test
// wants a fresh occurrence.
bool SimulatedEngraver::waitForEvent(const QByteArray &event, int timeoutMs)
{
    return waitUntil([this, event] { return events().contains(event); }, timeoutMs);
}

bool SimulatedEngraver::waitForStatusRequests(int count, int timeoutMs)
{
    return waitUntil([this, count] { return statusRequestCount() >= count; }, timeoutMs);
}

void SimulatedEngraver::run()
{
    while (!m_stop) {
        if (m_terminal.peerFd() < 0) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        pollOnce();
    }
}

void SimulatedEngraver::pollOnce()
{
    const PseudoTerminal::Round round = m_terminal.readRound(1ms);
    if (round.gone) {
        lineGone();
        std::this_thread::sleep_for(2ms);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // Open once the port is configured for raw data; before that the line still echoes.
        if (!m_portOpen && m_terminal.lineSettings().raw) {
            // An opening starts afresh in G-code mode with an empty line; bytes that arrived
            // before this point are neither recorded nor handled.
            m_portOpen = true;
            ++m_openCount;
            m_commandMode = false;
            m_rx = Rx::Text;
            m_partial.clear();
        }
        if (m_portOpen) {
            m_received += round.bytes;
            for (const char byte : round.bytes)
                handleByte(byte);
        }
    }
    m_changed.notify_all();
    writeDue();

    bool hangUpNow = false;
    {
        std::lock_guard lock(m_mutex);
        hangUpNow = m_hangUpRequested;
    }
    if (hangUpNow)
        this->hangUpNow();
}

// Consumes one byte according to m_rx. Raw data is handled before anything else, because a record
// or radio image may contain 0x13, 0x11 or a newline that must not act as a mode switch or line
// end. For "U01,2,1" the states run through two erase lines, one record header "address,length",
// length data bytes, and back to Text with the "U01data" answer.
void SimulatedEngraver::handleByte(char byte)
{
    switch (m_rx) {
    case Rx::RecordData:
        m_records.last().data += byte;
        if (--m_left == 0) {
            if (--m_recordsLeft > 0) {
                m_rx = Rx::RecordHeader;
            } else {
                m_rx = Rx::Text;
                answer("U01data", "OK");
            }
        }
        return;
    case Rx::RadioData:
        m_radioImage += byte;
        if (--m_left == 0) {
            m_rx = Rx::Text;
            answer("U11data", "OK");
        }
        return;
    case Rx::EraseLines:
    case Rx::RecordHeader:
        if (byte != '\n') {
            m_partial += byte;
            return;
        }
        if (m_rx == Rx::EraseLines) {
            m_eraseList.append(m_partial.toInt());
            // m_left counts erase lines here; m_recordsLeft, set along with it in handleCommand(),
            // decides whether records follow or the sequence is complete.
            if (--m_left == 0)
                m_rx = m_recordsLeft > 0 ? Rx::RecordHeader : Rx::Text;
            if (m_rx == Rx::Text)
                answer("U01data", "OK");
        } else {
            m_records.append({argument(m_partial, 0).toLongLong(), QByteArray()});
            m_left = argument(m_partial, 1).toLongLong();
            m_rx = Rx::RecordData;
            // Without this branch m_left would be counted down from 0 and never meet the zero test
            // in RecordData.
            if (m_left <= 0) {
                // A record without data is complete with its header.
                m_rx = --m_recordsLeft > 0 ? Rx::RecordHeader : Rx::Text;
                if (m_rx == Rx::Text)
                    answer("U01data", "OK");
            }
        }
        m_partial.clear();
        return;
    case Rx::Text:
        break;
    }

    // Mode bytes act in the middle of a line and drop what was collected of it. The mode changes
    // whether or not the engraver is locked; only the acknowledgement differs.
    if (byte == EnterCommandMode || byte == EnterGcodeMode) {
        m_commandMode = byte == EnterCommandMode;
        m_events.append(byte == EnterCommandMode ? "<13>" : "<11>");
        m_partial.clear();
        const QByteArray own(1, !m_commandMode && m_options.locked ? Locked : Acknowledge);
        // The event text just recorded, "<13>" or "<11>", doubles as the script key. A scripted
        // reply is used even when switches are set silent.
        std::deque<Reply> &scripted = m_scripts[m_events.last()];
        if (!scripted.empty()) {
            const Reply next = scripted.front();
            scripted.pop_front();
            if (!next.silent)
                queue(next.bytes.isEmpty() ? own : next.bytes, next.delayMs);
        } else if (!m_switchSilent) {
            queue(own);
        }
        return;
    }
    if (!m_commandMode) {
        if (m_options.model == Model::NibbetPro) {
            // Real-time bytes of the Gen2 dialect act at once and are never part of a line.
            if (byte == '?') {
                ++m_statusRequests;
                queue(m_options.lidOpen ? "<Idle|MPos:0.000,0.000,0.000|FS:0,0|Pn:D>\n"
                                        : "<Idle|MPos:0.000,0.000,0.000|FS:0,0>\n");
                return;
            }
            if (byte == '!' || byte == '~' || byte == 0x18) {
                m_events.append(QByteArray(1, byte));
                return;
            }
        } else if (byte == '!') {
            m_events.append("!");
            return;
        }
    }
    if (byte != '\n') {
        m_partial += byte;
        return;
    }
    // Copied and cleared first, since the line's handler may switch m_rx to a state that collects
    // its own lines in m_partial.
    const QByteArray line = m_partial;
    m_partial.clear();
    if (m_commandMode)
        handleCommand(line);
    else
        handleGcode(line);
}

// Status requests are counted but kept out of the events and G-code lines, so polling does not
// disturb what a test compares. On the Gen2 model the "?" was already taken in handleByte() and
// does not get here.
void SimulatedEngraver::handleGcode(const QByteArray &line)
{
    if (line == "?") {
        ++m_statusRequests;
        queue(m_options.lidOpen ? "X0.00Y0.00D\n" : "X0.00Y0.00\n");
        return;
    }
    m_events.append(line);
    m_gcodeLines.append(line);
    queue("ok\n");
}

void SimulatedEngraver::handleCommand(const QByteArray &line)
{
    m_events.append(line);
    m_commandLines.append(line);
    const QByteArray command = line.left(3);

    if (command == "C01") {
        // contains() comes first because operator[] would add an empty entry. The empty reply is a
        // mere placeholder: answer() takes the scripted one.
        if (m_scripts.contains("C01") && !m_scripts["C01"].empty()) {
            answer("C01", QByteArray());
            return;
        }
        sendPicture();
        return;
    }
    if (command == "U01") {
        m_left = argument(line, 1).toLongLong();
        m_recordsLeft = argument(line, 2).toLongLong();
        // The "OK" is queued before the raw data is awaited, so "U01,0,0" yields two answers in a
        // row, one for the command and one for "U01data".
        answer(command, "OK");
        if (m_left > 0)
            m_rx = Rx::EraseLines;
        else if (m_recordsLeft > 0)
            m_rx = Rx::RecordHeader;
        else
            answer("U01data", "OK");
        return;
    }
    if (command == "U11") {
        m_left = argument(line, 1).toLongLong();
        answer(command, "OK");
        if (m_left > 0)
            m_rx = Rx::RadioData;
        else
            answer("U11data", "OK");
        return;
    }
    if (command == "S01" || command == "C02" || command == "C03" || command == "C06") {
        // Control commands: the machine's own short answer goes unread by the program.
        if (command != "S01")
            answer(command, "OK");
        return;
    }
    answer(command, ownAnswer(line));
}

QByteArray SimulatedEngraver::ownAnswer(const QByteArray &line)
{
    const QByteArray command = line.left(3);
    // Maps a write command to the read command whose value it changes: after "P06,1.7" the request
    // "G14" is answered with "1.7".
    static const QMap<QByteArray, QByteArray> writes
            = {{"P06", "G14"}, {"P07", "G15"}, {"P16", "G24"},
               {"P17", "G25"}, {"P18", "G26"}, {"P21", "G35"}};
    if (command == "G07")
        return m_options.wifiVersion;
    if (command == "G08") {
        if (m_options.model == Model::Nibbet)
            return "# " + m_options.name + ' ' + m_options.controllerVersion;
        return "[VER:" + m_options.controllerVersion + '.' + Build + ':' + m_options.name + ']';
    }
    if (m_values.contains(command))
        return m_values.value(command);
    if (writes.contains(command)) {
        m_values[writes.value(command)] = argument(line, 1);
        return "OK";
    }
    if (command == "P10") {
        m_values["G18"] = argument(line, 1);
        return "OK";
    }
    if (command == "P11") {
        m_options.passcode = argument(line, 1).toInt();
        return "OK";
    }
    if (command == "S03") {
        // A missing or non-numeric argument counts as 0. The right passcode unlocks, so the next
        // 0x11 is acknowledged with 0x06 again.
        if (argument(line, 1).toInt() != m_options.passcode)
            return "NG";
        m_options.locked = false;
        return "OK";
    }
    if (command == "S02" || command == "U02" || command == "U12")
        return "OK";
    return "NG";
}

// A scripted reply goes out exactly as given, with no newline and no filler added. Silent drops
// its bytes, but together with hangUp an empty entry is still queued, because the hang-up travels
// in m_outgoing.
void SimulatedEngraver::answer(const QByteArray &command, const QByteArray &reply)
{
    std::deque<Reply> &scripted = m_scripts[command];
    if (!scripted.empty()) {
        const Reply next = scripted.front();
        scripted.pop_front();
        if (!next.silent || next.hangUp)
            queue(next.silent ? QByteArray() : next.bytes, next.delayMs, next.hangUp);
        return;
    }
    QByteArray text = reply;
    if (m_filler && !text.isEmpty())
        text.insert(1, Filler);
    queue(text + '\n');
}

// The size and a comma come first, then the raw bytes without a newline. The hang-up limit wins
// over the stop limit, and a limit not below the picture's size has no effect: the whole picture
// is sent and the line stays up.
void SimulatedEngraver::sendPicture()
{
    const Picture &picture = m_picture;
    const QByteArray size = picture.sizeField.isNull() ? QByteArray::number(picture.jpeg.size())
                                                       : picture.sizeField;
    queue(size + ',');
    QByteArray data = picture.jpeg;
    bool hangUp = false;
    bool stop = false;
    if (picture.hangUpAfterBytes >= 0 && picture.hangUpAfterBytes < data.size()) {
        data.truncate(picture.hangUpAfterBytes);
        hangUp = true;
    } else if (picture.stopAfterBytes >= 0 && picture.stopAfterBytes < data.size()) {
        data.truncate(picture.stopAfterBytes);
        stop = true;
    }
    const int chunks = std::max(1, picture.chunks);
    // Rounded up, so the chunk count is an upper limit: 10 bytes in 4 chunks go out as 3, 3, 3 and
    // 1, and 10 bytes in 6 chunks as five pairs.
    const qsizetype chunkSize = (data.size() + chunks - 1) / chunks;
    for (qsizetype at = 0; at < data.size(); at += std::max<qsizetype>(1, chunkSize))
        queue(data.mid(at, chunkSize), at == 0 ? 0 : picture.chunkDelayMs);
    if (!stop && !hangUp && !picture.trailing.isEmpty())
        queue(picture.trailing);
    if (hangUp)
        queue(QByteArray(), picture.chunkDelayMs, true);
}

// The caller holds m_mutex. The due time stays open until the entry is at the front, so delays add
// up: two entries of 100 ms each leave about 100 ms and 200 ms after the first gets there.
void SimulatedEngraver::queue(const QByteArray &bytes, int delayMs, bool hangUp)
{
    m_outgoing.push_back({bytes, delayMs, hangUp, std::nullopt});
}

// Sends from the front only, so answers keep their order and a delayed one holds back those behind
// it. Called without the lock, which hangUpNow() needs for itself at the end.
void SimulatedEngraver::writeDue()
{
    bool hangUpNow = false;
    {
        std::lock_guard lock(m_mutex);
        const Clock::time_point now = Clock::now();
        while (m_portOpen && !m_outgoing.empty()) {
            Outgoing &head = m_outgoing.front();
            if (!head.due)
                head.due = now + std::chrono::milliseconds(head.delayMs);
            if (now < *head.due)
                break;
            if (!head.bytes.isEmpty()) {
                const ssize_t written
                        = ::write(m_terminal.peerFd(), head.bytes.constData(), head.bytes.size());
                if (written < 0)
                    break; // the port does not read: try again on the next round
                // write() may take only part; the rest stays at the front with its due time
                // already past and goes on in the next round.
                head.bytes.remove(0, written);
                if (!head.bytes.isEmpty())
                    break;
            }
            if (head.hangUp) {
                hangUpNow = true;
                m_outgoing.clear();
                break;
            }
            m_outgoing.pop_front();
        }
    }
    if (hangUpNow) {
        // Give the port a moment to take what was written before the line dies.
        std::this_thread::sleep_for(20ms);
        this->hangUpNow();
    }
}

// Runs in each round while the other side is closed; the early return keeps it to one reset per
// opening. The records survive, and a later opening adds to m_openCount.
void SimulatedEngraver::lineGone()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_portOpen)
            return;
        m_portOpen = false;
        m_outgoing.clear();
        m_partial.clear();
        m_rx = Rx::Text;
    }
    m_changed.notify_all();
}

// The flags change before the terminal is hung up, so a test that sees its port die already finds
// isHungUp() true. The lock is released before the terminal call.
void SimulatedEngraver::hangUpNow()
{
    {
        std::lock_guard lock(m_mutex);
        m_hungUp = true;
        m_hangUpRequested = false;
        m_portOpen = false;
        m_outgoing.clear();
    }
    m_terminal.hangUp();
    m_changed.notify_all();
}
