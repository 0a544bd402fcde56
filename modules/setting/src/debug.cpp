#include "debug.h"

#include <QDebug>

namespace {

// Every line carries the context of this file rather than of its caller, so a handler that
// prints contexts shows where the log comes from, not where it was asked for.
constexpr char LogFile[] = "src/util/debug";

void writeLine(const char *function, const char *prefix, const QString &text)
{
    QMessageLogger(LogFile, 0, function).debug() << prefix << text;
}

} // namespace

void Debug::error(const QString &text)
{
    writeLine("static void Debug::error(QString)", "[Error] ", text);
}

void Debug::strong(const QString &text)
{
    writeLine("static void Debug::strong(QString)", ">> ", text);
}

void Debug::console(const QString &text)
{
    writeLine("static void Debug::console(QString)", "[Console] ", text);
}

void Debug::log(const QString &text)
{
    writeLine("static void Debug::log(QString)", "[Log] ", text);
}

void Debug::failed(const QString &text)
{
    writeLine("static void Debug::failed(QString)", "[Failed] ", text);
}

void Debug::read(const QString &) {}

void Debug::write(const QString &) {}

void Debug::status(const QString &, const QString &) {}

void Debug::discardMessage(QtMsgType, const QMessageLogContext &, const QString &) {}
