#pragma once

#include "discoveryenvironment.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QStringList>

#include <functional>

// Lists the system's serial ports again only when the device folders change. A full listing
// walks every terminal the kernel has (thousands of file reads), and discovery asks for the
// list several times a second while no machine is attached; a folder's change time costs one
// call. A port that appears changes its folder, so a plugged machine is seen at the next ask.
class SerialPortLister
{
public:
    struct Listing
    {
        QList<SerialPortEntry> ports;
        // Where each port is in the file system, in the order of ports.
        QStringList locations;
    };
    using List = std::function<Listing()>;
    using Clock = std::function<QDateTime()>;

    // The list of the system's own ports, refreshed when the device folders change.
    static SerialPortLister &system();

    // folders are watched for their change time; one missing counts as a state of its own.
    // A listing is taken at least every maxAgeMs whatever the folders say.
    SerialPortLister(List list, QStringList folders, int maxAgeMs = 30000, Clock clock = {});

    // Safe to call from any thread.
    Listing ports();

private:
    QList<qint64> folderStamps() const;

    const List m_list;
    const QStringList m_folders;
    const int m_maxAgeMs;
    const Clock m_clock;

    QMutex m_mutex;
    bool m_valid = false;
    QList<qint64> m_stamps;
    QDateTime m_listedAt;
    Listing m_listing;
};
