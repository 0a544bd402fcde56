#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <utility>

// Records every message of Qt's message log while it lives, so a test can compare the exact
// list of diagnostics (level and text) a reader logged.
class MessageLog
{
public:
    using Message = std::pair<QtMsgType, QString>;

    MessageLog()
    {
        messages().clear();
        m_previous = qInstallMessageHandler(&MessageLog::record);
    }
    ~MessageLog() { qInstallMessageHandler(m_previous); }
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    QList<Message> taken() const { return messages(); }

    // "warning: text" per message, easy to compare and to read in a failure.
    QStringList lines() const
    {
        QStringList result;
        for (const auto &[type, text] : messages())
            result.append(levelName(type) + QStringLiteral(": ") + text);
        return result;
    }

private:
    static QString levelName(QtMsgType type)
    {
        switch (type) {
        case QtDebugMsg:
            return QStringLiteral("debug");
        case QtInfoMsg:
            return QStringLiteral("info");
        case QtWarningMsg:
            return QStringLiteral("warning");
        case QtCriticalMsg:
            return QStringLiteral("critical");
        case QtFatalMsg:
            return QStringLiteral("fatal");
        }
        return QString();
    }

    static QList<Message> &messages()
    {
        static QList<Message> list;
        return list;
    }

    static void record(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        messages().append({type, text});
    }

    QtMessageHandler m_previous = nullptr;
};
