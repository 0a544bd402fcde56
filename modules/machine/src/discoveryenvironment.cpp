/*
 * Supplies discovery with its port list and board library. The list is what the system reports,
 * followed by extra ports parsed from an environment variable. That text is checked entry by
 * entry, and an entry that does not fit is dropped without affecting the others.
 */
#include "discoveryenvironment.h"

#include "controllerlibrary.h"
#include "serialportlister.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

bool isPortPath(const QString &path)
{
#ifdef Q_OS_WIN
    // Takes COM1 to COM999 in any case, with or without the device prefix; COM0 and COM1000 fail.
    static const QRegularExpression comName(QStringLiteral(R"(^(\\\\\.\\)?COM[1-9][0-9]{0,2}$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return comName.match(path).hasMatch();
#else
    // A relative name would be looked up under /dev by the serial port, and ".." could leave
    // the folder the entry seems to name: only plain absolute paths are taken.
    return path.startsWith(QLatin1Char('/')) && path.size() > 1 && QDir::cleanPath(path) == path;
#endif
}

} // namespace

DiscoveryEnvironment DiscoveryEnvironment::system()
{
    DiscoveryEnvironment environment;
    environment.listPorts = &DiscoveryEnvironment::systemPorts;
    environment.controllerLibrary = ControllerLibrary::vexmo();
    return environment;
}

QList<SerialPortEntry> DiscoveryEnvironment::systemPorts()
{
    const SerialPortLister::Listing listing = SerialPortLister::system().ports();
    QList<SerialPortEntry> ports = listing.ports;
    const QStringList &locations = listing.locations;

    // A port the system lists already keeps the system's description of it.
    const QList<SerialPortEntry> extra = parseExtraPorts(qEnvironmentVariable(ExtraPortsVariable));
    for (const SerialPortEntry &entry : extra) {
        if (!locations.contains(entry.portName))
            ports.append(entry);
    }
    return ports;
}

// Entries are separated by ';' and their fields by '|', with the path first and at most two more.
// Empty text gives an empty list.
QList<SerialPortEntry> DiscoveryEnvironment::parseExtraPorts(const QString &value)
{
    QList<SerialPortEntry> ports;
    const QStringList entries = value.split(QLatin1Char(';'));
    for (const QString &rawEntry : entries) {
        const QString entry = rawEntry.trimmed();
        if (entry.isEmpty())
            continue;
        const QStringList fields = entry.split(QLatin1Char('|'));
        if (fields.size() > 3)
            continue;
        const bool fieldsFit = std::all_of(fields.cbegin(), fields.cend(), [](const QString &f) {
            return f.size() <= MaxExtraPortFieldLength && !hasControlCharacters(f);
        });
        if (!fieldsFit || !isPortPath(fields.at(0)))
            continue;
        // The first entry for a path wins; later ones are skipped.
        const bool named = std::any_of(ports.cbegin(), ports.cend(), [&](const SerialPortEntry &p) {
            return p.portName == fields.at(0);
        });
        if (named)
            continue;
        // value() gives an empty string for a field left out, so a bare path is enough.
        ports.append({fields.at(0), fields.value(1), fields.value(2)});
        // Counts accepted entries only, so rejected ones do not use up the limit.
        if (ports.size() == MaxExtraPorts)
            break;
    }
    return ports;
}
