#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <chrono>

// Serial settings of the port end as the program configured them, read from the peer's end.
struct LineSettings
{
    qint32 baudRate = 0;
    bool raw = false;                 // no line editing, no echo
    bool softwareFlowControl = false; // XON/XOFF would swallow the bytes 0x11 and 0x13
};

class QSerialPort;

// Opens a port on the port end of a pseudo-terminal. The kernel hands a freed terminal number
// to the next pair at once, while the port that held it (in another test process, perhaps) may
// still be releasing its lock file: the open then fails with a permission error for a moment,
// and is tried again, for as long as the other process may need on a loaded machine.
bool openPortEnd(QSerialPort &port, QIODevice::OpenMode mode = QIODevice::ReadWrite);

// A pseudo-terminal pair. The port end is opened by QSerialPort by name, like a real port; the
// peer keeps only its own end, so it sees the port open and close as a machine sees its USB line
// come and go. Not thread-safe: one owner drives it.
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool isValid() const { return m_peerFd >= 0; }
    QString errorString() const { return m_errorString; }

    // The device path that a serial port opens, for example "/dev/pts/4".
    QString portName() const { return m_portName; }
    // The peer's end; -1 after hangUp().
    int peerFd() const { return m_peerFd; }

    // Whether a port holds the other end open.
    bool isPortOpen() const;
    // The port end's settings; defaults when the pair is gone.
    LineSettings lineSettings() const;

    // One round of a simulated machine's reading loop: waits at most wait for the port's bytes
    // and reads what has come. gone is set once the port end has hung up.
    struct Round
    {
        QByteArray bytes;
        bool gone = false;
    };
    Round readRound(std::chrono::nanoseconds wait) const;

    // Closes the peer's end: the port end sees its line hang up, as with a pulled cable. The port
    // name is gone afterwards, but its number stays taken until the pair is destroyed.
    void hangUp();

    // A mark of the pair that now has portName in this process, or 0 when none has: a pair
    // made later under a freed number gets another mark.
    static quint64 liveMark(const QString &portName);

    // For a port list that hands portName out: whether the pair of that mark still has the
    // name, and if so its number stays taken, after the pair is gone too, until as many calls
    // of releaseNumber(mark). A discovery opens a name some time after it listed it; the kernel
    // would meanwhile give a freed number to the next pair (of another test process, perhaps),
    // and the discovery would write its handshakes to that pair and read its replies.
    static bool holdNumberWhileListed(const QString &portName, quint64 mark);
    static void releaseNumber(quint64 mark);

private:
    // A handle that keeps the pair's number taken once the pair is gone, or -1.
    int keepNumber();

    int m_peerFd = -1;
    // A port-end handle taken at the hang-up, so that the kernel does not hand the number to a
    // new pair (of another test process, perhaps) while the port list still names it: discovery
    // would find another process's machine under this machine's name and share its line.
    int m_numberHoldFd = -1;
    QString m_portName;
    QString m_errorString;
    quint64 m_mark = 0;
};
