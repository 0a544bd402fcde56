#pragma once

#include "grblcontroller.h"

#include <QByteArray>
#include <QString>

class Device;

// Streams Gen1 G-code to a machine and keeps the machine's status. The protocol is
// character-counted: the characters sent and not yet acknowledged, newlines included, never
// exceed the machine's budget (txChunkSize), and every reply line that is not a position report
// acknowledges one sent line. The controller polls position and status once a second, applies
// the automatic run and pause intervals and retires a job once the machine has finished it.
//
// Driven by its behaviour: update() once per step of the behaviour's timer. Lives on the
// connection thread; all serial input and output blocks there with short, bounded waits.
class GrblV1Controller : public GrblController
{
    Q_OBJECT
public:
    // device: the machine's port, not owned; may be null (then update() does nothing).
    explicit GrblV1Controller(Device *device, QObject *parent = nullptr);
    ~GrblV1Controller() override;

    // The immediate stop: writes "!" and drops every queued job.
    void sendStop() override;

    // While streaming: stops handing out lines (the machine runs out of what it has) and returns
    // true; otherwise false.
    bool pause() override;
    // While streaming: hands out lines again, also during an automatic pause.
    void resume() override;

    // One step: poll, read the replies, apply the intervals, send what the budget allows.
    void update() override;

    // Parses one complete reply line (without its "\n").
    void parseResponce(const QString &line);

    bool isHeadMoving(int n) const;

    int stillCount() const { return m_stillCount; }

protected:
    // A return to the origin leaves the head position unknown until the next report.
    void lineWritten(const QString &line) override;

private:
    void poll();
    void readReplies();
    void handleReplyLine(const QByteArray &bytes);
    void acknowledgeOne();

    double m_previousX = 0.0;
    double m_previousY = 0.0;
    bool m_positionTaken = false;
    int m_stillCount = 0;
    int m_unansweredPolls = 0;
};
