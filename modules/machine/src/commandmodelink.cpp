/*
 * Carries command mode over the machine's line: switches between command and G-code mode, sends
 * requests, reads their replies and compares firmware versions. Replies are matched to what was
 * sent only by their order. A switch that runs out of time therefore leaves its missing answers
 * counted as owed, and the reading of later replies strips them from the front. The waiting loops
 * also end when the device closes or the thread is asked to stop.
 */
#include "commandmodelink.h"

#include "device.h"
#include "machinedebug.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

namespace {

constexpr int SwitchWriteWaitMs = 100;
constexpr int ReadSliceMs = 100;
constexpr int BulkWriteWaitMs = 200;
constexpr int BulkReplyWaitMs = 2000;
constexpr int RequestWriteWaitMs = 200;
// A machine that has not answered a switch within this time will not: its answer is no longer
// waited for.
constexpr qint64 OwedAnswerMs = 5000;

bool isInterrupted()
{
    return QThread::currentThread()->isInterruptionRequested();
}

} // namespace

CommandModeLink::CommandModeLink(Device *device, bool stripFiller)
    : m_device(device)
    , m_stripFiller(stripFiller)
{}

bool CommandModeLink::setMode(CommunicationMode mode)
{
    if (switchMode(mode, SwitchWriteWaitMs, m_switchReplyWaitMs))
        return true;
    MachineDebug::log(mode == CommandMode ? QStringLiteral("cannot change to command mode")
                                          : QStringLiteral("cannot change to gcode mode"));
    return false;
}

bool CommandModeLink::switchMode(CommunicationMode mode, int writeWaitMs, int replyWaitMs)
{
    // Set before the answer is known, so after a failed switch this holds the mode asked for, not
    // the earlier one.
    m_mode = mode;
    m_device->safeWriteByte(mode == CommandMode ? EnterCommandMode : EnterGcodeMode);
    m_device->waitForBytesWritten(writeWaitMs);
    // Whatever came before or with the acknowledgement (a status reply still on its way) belongs
    // to nothing the program asks for next; the acknowledgement itself must not become the start
    // of the next reply, so the wait goes on until it is in. The machine answers in order: the
    // answers still owed to earlier switches come first, and none of them is this switch's.
    const int needed = owedAnswers() + 1;
    int answers = 0;
    bool acknowledged = false;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const QByteArray bytes = m_device->safeReadAll();
        for (const char byte : bytes) {
            if (isSwitchAnswer(byte) && answers < needed) {
                ++answers;
                // Each counted answer overwrites the last, so only the final one decides: with two
                // owed, needed is 3, and the first two settle nothing whatever they say.
                acknowledged = byte == Acknowledge;
            }
        }
        if (answers == needed) {
            m_owedAnswers = 0;
            return acknowledged;
        }
        // Checked after reading, so bytes already in are taken even when no time is left.
        const qint64 left = replyWaitMs - clock.elapsed();
        if (left <= 0 || !m_device->isOpen() || isInterrupted()) {
            // This switch's own missing answer becomes owed too: needed 3 with one in leaves 2.
            m_owedAnswers = needed - answers;
            m_owedSince.start();
            return false;
        }
        m_device->waitForData(int(left));
    }
}

// Each failed switch restarts the clock, so older owed answers last as long as the newest before
// all are written off together.
int CommandModeLink::owedAnswers()
{
    if (m_owedAnswers > 0 && m_owedSince.hasExpired(OwedAnswerMs))
        m_owedAnswers = 0;
    return m_owedAnswers;
}

// Strips switch answers from the front only and stops at the first other byte, which already
// belongs to a reply. Each one stripped lowers the count, so later calls carry on where this one
// ended.
void CommandModeLink::dropOwedAnswers(QByteArray &bytes)
{
    qsizetype owedFound = 0;
    while (m_owedAnswers > 0 && owedFound < bytes.size() && isSwitchAnswer(bytes.at(owedFound))) {
        ++owedFound;
        --m_owedAnswers;
    }
    bytes.remove(0, owedFound);
}

QString CommandModeLink::getLine(int timeoutMs)
{
    return readUntil('\n', timeoutMs);
}

QString CommandModeLink::getCommand(int timeoutMs)
{
    return readUntil(',', timeoutMs);
}

// Reads byte by byte so that nothing after the end character is consumed. A timeout of zero or
// less sets no limit. On timeout the partial text is discarded for Refused, while a closed device
// or an interruption returns what was read so far.
QString CommandModeLink::readUntil(char end, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray text;
    while (m_device->isOpen() && !isInterrupted()) {
        if (m_device->bytesAvailable() == 0)
            m_device->waitForData(ReadSliceMs);
        QByteArray byte = m_device->safeRead(1);
        // Owed answers can only precede the reply; once text has begun, the same byte value is
        // part of it.
        if (text.isEmpty())
            dropOwedAnswers(byte);
        if (byte.size() == 1 && byte.at(0) == end)
            break;
        text += byte;
        if (timeoutMs > 0 && clock.elapsed() > timeoutMs)
            return Refused;
    }
    if (m_stripFiller)
        text.replace(QByteArray(1, Filler), QByteArray());
    return QString::fromUtf8(text);
}

bool CommandModeLink::send(const QByteArray &request)
{
    MachineDebug::log(QStringLiteral("command: ") + QString::fromLatin1(masked(request)).trimmed());
    // Passed as a C string, so a zero byte would end the request early and the size comparison
    // below would fail; binary data goes through sendRaw, which hands over the whole array.
    const qint64 written = m_device->safeWrite(request.constData());
    m_device->waitForBytesWritten(RequestWriteWaitMs);
    return written == request.size();
}

bool CommandModeLink::sendRaw(const QByteArray &bytes, int writeWaitMs)
{
    if (!m_device->isOpen())
        return false;
    const qint64 written = m_device->write(bytes);
    m_device->waitForBytesWritten(writeWaitMs);
    return written == bytes.size();
}

QString CommandModeLink::request(const QByteArray &request, int timeoutMs)
{
    if (!send(request))
        return Refused;
    return getLine(timeoutMs);
}

// Success is any answer without "NG" in it; silence until the time runs out counts as failure. The
// answer is judged as soon as anything remains after the owed bytes are dropped, with no line end
// awaited.
bool CommandModeLink::bulkRequest(const QByteArray &request)
{
    MachineDebug::log(QStringLiteral("command: ") + QString::fromLatin1(masked(request)).trimmed());
    const qint64 written = m_device->safeWrite(request.constData());
    m_device->waitForBytesWritten(BulkWriteWaitMs);
    if (written != request.size())
        return false;
    // A late answer to a switch is no answer to the request: the wait goes on after it.
    QElapsedTimer clock;
    clock.start();
    QByteArray answer;
    for (;;) {
        const qint64 left = BulkReplyWaitMs - clock.elapsed();
        if (m_device->bytesAvailable() == 0 && left > 0)
            m_device->waitForData(int(left));
        answer += m_device->safeReadAll();
        dropOwedAnswers(answer);
        if (!answer.isEmpty() || clock.hasExpired(BulkReplyWaitMs) || !m_device->isOpen()
            || isInterrupted())
            break;
    }
    return !answer.isEmpty() && !answer.contains("NG");
}

// The answer to the mode byte only tells whether the lock is engaged; the result comes from the
// device's version string alone.
ConnectionError CommandModeLink::connectionCheck(const QVersionNumber &reference, bool *lockEngaged)
{
    m_device->safeWriteByte(EnterGcodeMode);
    m_device->waitForBytesWritten(BulkWriteWaitMs);
    if (m_device->bytesAvailable() == 0)
        m_device->waitForData(BulkReplyWaitMs);
    const QByteArray answer = m_device->safeReadAll();
    if (lockEngaged)
        *lockEngaged = answer.contains(Locked);
    return compareVersion(m_device->versionString(), reference);
}

ConnectionError CommandModeLink::compareVersion(const QString &text,
                                                const QVersionNumber &reference)
{
    const QVersionNumber full = QVersionNumber::fromString(text);
    if (full.isNull())
        return ConnectionError::NoResponse;
    // Only major and minor count: against 1.5, a machine with 1.5.3 gives NoError, 1.4.9
    // FirmwareOutdated and 1.6.0 FirmwareNewer.
    const QVersionNumber version(full.majorVersion(), full.minorVersion());
    const QVersionNumber wanted(reference.majorVersion(), reference.minorVersion());
    const int order = QVersionNumber::compare(version, wanted);
    if (order == 0)
        return ConnectionError::NoError;
    return order < 0 ? ConnectionError::FirmwareOutdated : ConnectionError::FirmwareNewer;
}

QByteArray CommandModeLink::masked(const QByteArray &request)
{
    // The machine needs the passcode in the clear; nobody reading a log does.
    static const QRegularExpression passcode(QStringLiteral(R"(^(P11|S03),[^\n]*)"));
    const QString text = QString::fromLatin1(request);
    const QRegularExpressionMatch match = passcode.match(text);
    if (!match.hasMatch())
        return request;
    // The match stops before the line feed, so the rest of the request is kept: "P11,1,1234" and a
    // line feed become "P11,****" and the line feed.
    return (match.captured(1) + QStringLiteral(",****")).toLatin1()
           + request.mid(match.capturedLength(0));
}
