#pragma once

#include <QMetaType>
#include <QString>

// Why a job ended without running to its end as sent, or why it was not started. A plain value
// that crosses threads inside queued signals; text() is the sentence the user is shown.
class JobEnd
{
public:
    enum Reason {
        StoppedByMachine = 0, // the machine stopped the job on its own
        Alarm = 1,            // the machine raised an alarm; code() is its number, 0 unknown
        LineTooLong = 2,      // a line does not fit the machine's buffer; nothing was sent
        ConnectionLost = 3,   // the port closed, or would not take the job's bytes
        LinesRefused = 4,     // the job ran to its end, but the machine refused lines of it
        MachineLocked = 5,    // not started: the machine is in an alarm; code() as for Alarm
        WrongDialect = 6,     // not started: the text is of another machine's dialect
    };

    JobEnd() = default;

    static JobEnd stoppedByMachine() { return JobEnd(StoppedByMachine); }
    static JobEnd alarm(int code);
    static JobEnd lineTooLong() { return JobEnd(LineTooLong); }
    static JobEnd connectionLost() { return JobEnd(ConnectionLost); }
    // count lines refused; the first refusal was reply (e.g. "error:20") to the job's line
    // firstLine, counted from 1.
    static JobEnd linesRefused(int count, const QString &reply, int firstLine);
    static JobEnd machineLocked(int code);
    // jobDialect: the dialect word of the text's first line ("Gen1", "Gen2", "Kestro"), empty
    // when it names none.
    static JobEnd wrongDialect(const QString &jobDialect);
    // The dialect word of a job text's first line; empty when it names none.
    static QString dialectOf(const QString &gcode);

    Reason reason() const { return m_reason; }
    int code() const { return m_code; }
    int refusedLineCount() const { return m_refusedLineCount; }
    QString firstRefusal() const { return m_firstRefusal; }
    int firstRefusedLine() const { return m_firstRefusedLine; }
    QString jobDialect() const { return m_jobDialect; }

    QString text() const;

    bool operator==(const JobEnd &other) const = default;

private:
    explicit JobEnd(Reason reason)
        : m_reason(reason)
    {}

    Reason m_reason = ConnectionLost;
    int m_code = 0;
    int m_refusedLineCount = 0;
    QString m_firstRefusal;
    int m_firstRefusedLine = 0;
    QString m_jobDialect;
};

Q_DECLARE_METATYPE(JobEnd)
