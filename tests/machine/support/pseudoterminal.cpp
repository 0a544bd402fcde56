#include "pseudoterminal.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QThread>

#include <QHash>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

qint32 baudOf(speed_t speed)
{
    switch (speed) {
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    case B460800:
        return 460800;
    case B921600:
        return 921600;
    default:
        return 0;
    }
}

// The pairs alive in this process, by port name, and the numbers kept for port lists.
struct LivePairs
{
    std::mutex mutex;
    QHash<QString, quint64> marks;
    quint64 lastMark = 0;
    // How many port lists have handed out the name of a pair, by its mark.
    QHash<quint64, int> listings;
    // Handles that keep the numbers of pairs gone while still listed, by mark.
    QHash<quint64, int> keptNumbers;
};

LivePairs &livePairs()
{
    static LivePairs pairs;
    return pairs;
}

} // namespace

bool openPortEnd(QSerialPort &port, QIODevice::OpenMode mode)
{
    constexpr int PatienceMs = 30000;
    constexpr int RetryMs = 50;
    const QDeadlineTimer deadline(PatienceMs);
    while (!port.open(mode)) {
        if (port.error() != QSerialPort::PermissionError || deadline.hasExpired())
            return false;
        port.clearError();
        QThread::msleep(RetryMs);
    }
    return true;
}

PseudoTerminal::PseudoTerminal()
{
    int peer = -1;
    int port = -1;
    char name[256] = {};
    if (::openpty(&peer, &port, name, nullptr, nullptr) != 0) {
        m_errorString = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    // The peer must not hold the port end: only then does it see the port close.
    ::close(port);
    ::fcntl(peer, F_SETFL, ::fcntl(peer, F_GETFL) | O_NONBLOCK);
    ::fcntl(peer, F_SETFD, FD_CLOEXEC);
    m_peerFd = peer;
    m_portName = QString::fromLocal8Bit(name);
    LivePairs &pairs = livePairs();
    std::lock_guard lock(pairs.mutex);
    m_mark = ++pairs.lastMark;
    pairs.marks.insert(m_portName, m_mark);
}

PseudoTerminal::~PseudoTerminal()
{
    int kept = -1;
    if (m_mark != 0) {
        LivePairs &pairs = livePairs();
        std::lock_guard lock(pairs.mutex);
        // Withdrawn before the number is free: no lister may name it from then on.
        if (pairs.marks.value(m_portName) == m_mark)
            pairs.marks.remove(m_portName);
        // A list handed out earlier may still be opened from.
        if (pairs.listings.contains(m_mark)) {
            kept = keepNumber();
            if (kept >= 0)
                pairs.keptNumbers.insert(m_mark, kept);
        }
    }
    if (m_peerFd >= 0)
        ::close(m_peerFd);
    if (m_numberHoldFd >= 0 && m_numberHoldFd != kept)
        ::close(m_numberHoldFd);
}

int PseudoTerminal::keepNumber()
{
    // A port-end handle, as at a hang-up: the port still sees its line go when the peer's end
    // closes. The open fails only while a port holds the end exclusively, which a privileged
    // process opens past; then that port keeps the number for as long as it holds it, and it
    // was opened from the list already.
    if (m_numberHoldFd < 0 && m_peerFd >= 0)
        m_numberHoldFd = ::open(m_portName.toLocal8Bit().constData(),
                                O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return m_numberHoldFd;
}

quint64 PseudoTerminal::liveMark(const QString &portName)
{
    LivePairs &pairs = livePairs();
    std::lock_guard lock(pairs.mutex);
    return pairs.marks.value(portName);
}

bool PseudoTerminal::holdNumberWhileListed(const QString &portName, quint64 mark)
{
    LivePairs &pairs = livePairs();
    std::lock_guard lock(pairs.mutex);
    if (mark == 0 || pairs.marks.value(portName) != mark)
        return false;
    ++pairs.listings[mark];
    return true;
}

void PseudoTerminal::releaseNumber(quint64 mark)
{
    int kept = -1;
    {
        LivePairs &pairs = livePairs();
        std::lock_guard lock(pairs.mutex);
        const auto listing = pairs.listings.find(mark);
        if (listing == pairs.listings.end() || --listing.value() > 0)
            return;
        pairs.listings.erase(listing);
        // None is kept while the pair lives.
        const auto keeper = pairs.keptNumbers.find(mark);
        if (keeper != pairs.keptNumbers.end()) {
            kept = keeper.value();
            pairs.keptNumbers.erase(keeper);
        }
    }
    if (kept >= 0)
        ::close(kept);
}

bool PseudoTerminal::isPortOpen() const
{
    if (m_peerFd < 0)
        return false;
    pollfd end{m_peerFd, 0, 0};
    return ::poll(&end, 1, 0) == 0;
}

LineSettings PseudoTerminal::lineSettings() const
{
    LineSettings settings;
    termios port{};
    // On the peer's end these calls read the port end's settings.
    if (m_peerFd < 0 || ::tcgetattr(m_peerFd, &port) != 0)
        return settings;
    settings.baudRate = baudOf(::cfgetospeed(&port));
    settings.raw = (port.c_lflag & (ICANON | ECHO)) == 0;
    settings.softwareFlowControl = (port.c_iflag & (IXON | IXOFF)) != 0;
    return settings;
}

void PseudoTerminal::hangUp()
{
    if (m_peerFd < 0)
        return;
    // The hang-up reaches this handle as well as the port's; it only keeps the number.
    if (m_numberHoldFd < 0)
        m_numberHoldFd = ::open(m_portName.toLocal8Bit().constData(),
                                O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ::close(m_peerFd);
    m_peerFd = -1;
}

PseudoTerminal::Round PseudoTerminal::readRound(std::chrono::nanoseconds wait) const
{
    Round round;
    pollfd end{m_peerFd, POLLIN, 0};
    const timespec limit{time_t(wait.count() / 1'000'000'000), long(wait.count() % 1'000'000'000)};
    ::ppoll(&end, 1, &limit, nullptr);

    round.gone = (end.revents & POLLHUP) != 0;
    if (end.revents & POLLIN) {
        char buffer[4096];
        const ssize_t count = ::read(m_peerFd, buffer, sizeof buffer);
        if (count > 0)
            round.bytes = QByteArray(buffer, count);
        else if (count < 0 && errno == EIO)
            round.gone = true;
    }
    return round;
}
