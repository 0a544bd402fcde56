#pragma once

#include <QString>
#include <QtMessageHandler>

// Developer log lines: each writing function sends one debug-level message through Qt's message
// system with a prefix that tells its kind. The released program installs discardMessage() as
// its message handler, so none of it is visible there.
class Debug
{
public:
    Debug() = default;

    static void error(const QString &text);   // "[Error] "
    static void strong(const QString &text);  // ">> "
    static void console(const QString &text); // "[Console] "
    static void log(const QString &text);     // "[Log] "
    static void failed(const QString &text);  // "[Failed] "

    // Kept for the traffic log of serial lines; they write nothing.
    static void read(const QString &text);
    static void write(const QString &text);
    static void status(const QString &key, const QString &value);

    // A message handler that drops every message of every kind.
    static void discardMessage(QtMsgType type, const QMessageLogContext &context,
                               const QString &message);
};
