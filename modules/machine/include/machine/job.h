#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TimeEstimator;

// One G-code program on its way to a machine: the normalised text, where in it the next unsent
// line begins, the lines sent but not yet acknowledged, and the counters from which progress and
// remaining time follow. The streaming controller takes lines one at a time and records the
// machine's acknowledgements; the rates and times may be asked at any moment.
//
// The text is held once and its lines are read from it as they go: a job of millions of lines
// keeps no string per line, and a text that is normal already is shared with the caller.
//
// A plain copyable value. The text is shared between copies, and so are the two running time
// estimates until one of them changes, so handing a job to a controller by value costs nothing.
// Not for concurrent use of copies from several threads.
class Job
{
public:
    enum Type {
        Process = 0,     // the user's job; the automatic intervals apply to it
        Maintenance = 1, // a short laser-off head move built by a behaviour
    };

    // A text that begins with "%" or holds a "!" anywhere becomes an empty job, as does an empty
    // text: the "!" is the machines' immediate stop and must never reach them inside a job.
    Job(const QString &gcode, Type type);
    ~Job();
    Job(const Job &other);
    Job &operator=(const Job &other);
    Job(Job &&other) noexcept;
    Job &operator=(Job &&other) noexcept;

    Type type() const { return m_type; }
    // The normalised text; always ends with one "\n".
    QString gcode() const { return m_gcode; }
    // Lines not yet sent, in program order; made on each call, from the text.
    QStringList lines() const;
    // Lines sent and not yet acknowledged, oldest first.
    QStringList sended() const { return m_sended; }

    int totalNewLineCount() const { return m_totalNewLineCount; }
    int recievedNewLineCount() const { return m_recievedNewLineCount; }
    int sendNewLineCount() const { return m_sendNewLineCount; }
    // Negative after more acknowledgements than lines sent.
    int unrecievedNewLineCount() const { return m_sendNewLineCount - m_recievedNewLineCount; }

    bool hasLines() const { return m_next < m_gcode.size(); }
    // Length of the next unsent line without its newline; 0 when none is left.
    int nextLineLength() const { return int(m_nextEnd - m_next); }
    // The first line that is no comment homes or unlocks the machine ("$H", "$X"): the job can
    // start on a machine locked by an alarm.
    bool beginsWithUnlock() const { return m_beginsWithUnlock; }
    // Length of the longest line without its newline.
    int longestLineLength() const;

    // Removes the first unsent line and returns it without its newline. Only while hasLines().
    QString takeFirstLine();
    // Records n acknowledgements; the counter grows by n even beyond the lines in flight.
    void recieveNewLine(int n);

    // Records that the machine refused the oldest line in flight with reply (e.g. "error:20").
    // Called before the acknowledgement that the refusal also is.
    void recordRefusal(const QString &reply);
    int refusedLineCount() const { return m_refusedLineCount; }
    QString firstRefusal() const { return m_firstRefusal; }
    // The first refused line, counted from 1 in the job's lines; 0 without a refusal.
    int firstRefusedLine() const { return m_firstRefusedLine; }

    // Characters in flight: the unacknowledged lines with their newlines.
    int sendedCharCount() const { return m_sendedCharCount; }

    bool isFinished() const;
    // Share of the lines sent, 0 to 1.
    double sendingRate() const;
    // Share of the lines acknowledged, 0 to 0.99: a running job never shows 100 %.
    double processRate() const;
    // Estimated seconds still to run, the closing return to the origin included. It counts down
    // with every acknowledged line: lines the estimate cannot time on their own (a raster row's
    // runs, "X12.5S300") take their share of the time credited at the next line it can. Once the
    // machine has run the job for a while (see setRunning), the estimate of the lines left is
    // taken at the pace the machine has shown against the estimate of the lines it has done.
    int remainingTime() const;
    // The machine runs the job (true) or holds it (false: paused by the user, for safety or at
    // an automatic interval). Only the time it ran measures its pace; a job never told runs at
    // the estimate's pace.
    void setRunning(bool running);
    // Estimated machining seconds of everything sent so far.
    int sendProcessTime() const;
    // Estimated seconds of the whole program, computed once.
    int totalTime() const { return m_totalTime; }

private:
    struct Estimates;
    // Gives this job estimates of its own before they change.
    void detachEstimates();
    // Points m_next and m_nextEnd at the first line at or after from.
    void findNextLine(qsizetype from);

    Type m_type = Process;
    QString m_gcode;
    // Where the next unsent line begins in m_gcode and where its newline stands; both are
    // m_gcode's size when every line has gone.
    qsizetype m_next = 0;
    qsizetype m_nextEnd = 0;
    QStringList m_sended;
    int m_totalNewLineCount = 0;
    int m_recievedNewLineCount = 0;
    int m_sendNewLineCount = 0;
    int m_sendedCharCount = 0;
    // Lines fed to the acknowledged-lines estimate: those that left sended.
    int m_retiredLineCount = 0;
    bool m_beginsWithUnlock = false;
    int m_refusedLineCount = 0;
    QString m_firstRefusal;
    int m_firstRefusedLine = 0;
    std::shared_ptr<Estimates> m_estimates;
    // Estimated seconds done after each line, spread over the lines that carry no time of
    // their own; shared by all copies, never changed.
    std::shared_ptr<const std::vector<float>> m_doneAfterLine;
    int m_totalTime = 0;
    double m_totalSeconds = 0.0;
    // Time the machine has run the job: the closed stretches, and the open one while running.
    qint64 m_ranMs = 0;
    QElapsedTimer m_runningSince;
};
