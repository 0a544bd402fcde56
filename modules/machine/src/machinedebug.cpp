/*
 * Passes debug text to listeners through signals, and does so only while the switch set by
 * setEnable is on. Console lines go out at once, one signal per call; status values are collected
 * by key and leave together when updateUIs is called.
 */
#include "machinedebug.h"

#include <QDateTime>
#include <QTime>

MachineDebug *MachineDebug::sharedInstance()
{
    // Created on first use and never deleted, so it can still be reached while other static
    // objects are destroyed at exit.
    static MachineDebug *const instance = new MachineDebug;
    return instance;
}

void MachineDebug::log(const QString &) {}

void MachineDebug::failed(const QString &) {}

void MachineDebug::error(const QString &) {}

void MachineDebug::strong(const QString &) {}

void MachineDebug::read(QString) {}

void MachineDebug::write(QString) {}

void MachineDebug::console(const QString &) {}

void MachineDebug::status(const QString &, const QString &) {}

void MachineDebug::update() {}

void MachineDebug::setEnable(bool enable)
{
    m_enable = enable;
}

void MachineDebug::addConsole(const QString &text)
{
    if (!m_enable)
        return;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    emit updateConsole(QLatin1Char('[') + stamp + QLatin1String("] ") + text);
}

void MachineDebug::addReadConsole(const QString &text)
{
    if (m_enable)
        emit updateReadConsole(text);
}

void MachineDebug::addWriteConsole(const QString &text)
{
    if (m_enable)
        emit updateWriteConsole(text);
}

// A repeated key replaces its earlier value, so the next update shows just the latest one; values
// set while disabled are dropped.
void MachineDebug::setStatus(const QString &key, const QString &value)
{
    if (m_enable)
        m_status.insert(key, value);
}

void MachineDebug::updateUIs()
{
    if (!m_enable)
        return;
    QList<QString> lines;
    lines.reserve(m_status.size() + 1);
    lines.append(QLatin1String("[update :")
                 + QTime::currentTime().toString(QStringLiteral("HH:mm:ss:zzz"))
                 + QLatin1Char(']'));
    for (auto it = m_status.cbegin(); it != m_status.cend(); ++it)
        lines.append(it.key() + QLatin1String(" \t ") + it.value());
    emit updateStatus(lines);
}
