#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

// The logging facade of the machine layer. Its static logging calls accept their lines and drop
// them, so the machine layer writes no log. The one shared object feeds a developer console when
// enabled; nothing in the machine layer calls those feed operations.
class MachineDebug : public QObject
{
    Q_OBJECT
public:
    // Created on first use, on the caller's thread, without a parent; lives until the process
    // ends. Never delete it.
    static MachineDebug *sharedInstance();

    static void log(const QString &text);
    static void failed(const QString &text);
    static void error(const QString &text);
    static void strong(const QString &text);
    static void read(QString text);
    static void write(QString text);
    static void console(const QString &text);
    static void status(const QString &key, const QString &value);
    static void update();

    void setEnable(bool enable);

    // Emits updateConsole with the text behind a "[hh:mm:ss.zzz] " time stamp.
    void addConsole(const QString &text);
    void addReadConsole(const QString &text);
    void addWriteConsole(const QString &text);
    // Replaces the value of key in the status table.
    void setStatus(const QString &key, const QString &value);
    // Emits the status table, one "key \t value" line per key in key order, behind a time line.
    void updateUIs();

signals:
    void showConsole(QString text);
    void updateStatus(QList<QString> lines);
    void updateConsole(QString text);
    void updateReadWriteConsole();
    void updateReadConsole(QString text);
    void updateWriteConsole(QString text);

private:
    MachineDebug() = default;

    bool m_enable = false;
    QMap<QString, QString> m_status;
};
