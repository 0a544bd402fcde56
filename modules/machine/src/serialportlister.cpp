#include "serialportlister.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QSerialPortInfo>

#include <algorithm>

namespace {

// Well beyond the clock tick of any file system's time stamps.
constexpr qint64 SettleMs = 2000;

SerialPortLister::Listing listSystemPorts()
{
    SerialPortLister::Listing listing;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    listing.ports.reserve(infos.size());
    for (const QSerialPortInfo &info : infos) {
        listing.ports.append({info.portName(), info.description(), info.serialNumber()});
        listing.locations.append(info.systemLocation());
    }
    return listing;
}

} // namespace

SerialPortLister &SerialPortLister::system()
{
#ifdef Q_OS_UNIX
    // Nodes appear in /dev; their USB names arrive a moment later as links under /dev/serial.
    static const QStringList folders
            = {QStringLiteral("/dev"), QStringLiteral("/dev/serial"),
               QStringLiteral("/dev/serial/by-id"), QStringLiteral("/dev/serial/by-path")};
#else
    // No folder to watch: every ask lists.
    static const QStringList folders;
#endif
    static SerialPortLister lister(&listSystemPorts, folders);
    return lister;
}

SerialPortLister::SerialPortLister(List list, QStringList folders, int maxAgeMs, Clock clock)
    : m_list(std::move(list))
    , m_folders(std::move(folders))
    , m_maxAgeMs(maxAgeMs)
    , m_clock(clock ? std::move(clock) : Clock(&QDateTime::currentDateTimeUtc))
{}

QList<qint64> SerialPortLister::folderStamps() const
{
    QList<qint64> stamps;
    stamps.reserve(m_folders.size());
    for (const QString &folder : m_folders) {
        const QFileInfo info(folder);
        stamps.append(info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1);
    }
    return stamps;
}

SerialPortLister::Listing SerialPortLister::ports()
{
    QMutexLocker locker(&m_mutex);
    const QDateTime now = m_clock();
    const QList<qint64> stamps = folderStamps();
    // The listing holds if it was taken well after the folders' last change: a change in the
    // same clock tick of the file system as the one seen would not move the time stamp.
    const qint64 newest = stamps.isEmpty() ? -1 : *std::max_element(stamps.cbegin(), stamps.cend());
    const bool settled = m_valid && newest < m_listedAt.toMSecsSinceEpoch() - SettleMs;
    const qint64 age = m_valid ? m_listedAt.msecsTo(now) : -1;
    const bool fresh = age >= 0 && age < m_maxAgeMs;
    if (!m_folders.isEmpty() && fresh && settled && stamps == m_stamps)
        return m_listing;

    m_listing = m_list();
    m_stamps = stamps;
    m_listedAt = now;
    m_valid = true;
    return m_listing;
}
