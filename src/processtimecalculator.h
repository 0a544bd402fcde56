#pragma once

#include <gcode/gcodeconfig.h>

#include <document/placementsnapshot.h>

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

class QThread;

// Runs the time estimator over one job text on the estimator thread. It keeps nothing between
// estimates: each text gets an estimator of its own.
class ProcessTimeCalculateBehavior : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    void calculateStart(const QString &gcode);

public:
    // Writes the job of snapshot under config and times its lines as they are made, so that
    // the job never stands whole in memory. Leaves off, reporting calculateCancelled() instead
    // of a time, once cancel is set.
    void estimateJob(const PlacementSnapshot &snapshot, const GCodeConfig &config,
                     const std::atomic<bool> &cancel);

signals:
    void calculateFinished(int seconds);
    void calculateCancelled();
};

// The running-time estimate of the open document, one at a time. Requests that arrive while an
// estimate runs fold into one pending request, so a burst of edits costs the running estimate
// plus one more. Lives on the GUI thread; the request tasks of the thread pool call
// startOrDefer(), setUpdateRequest() and calculate() from their own threads.
class ProcessTimeCalculator : public QObject
{
    Q_OBJECT

public:
    explicit ProcessTimeCalculator(QObject *parent = nullptr);
    // Leaves off an estimate under way and waits for it: the estimator thread ends with the
    // calculator.
    ~ProcessTimeCalculator() override;

    bool isCalculating() const;
    void setCalculating(bool calculating);
    bool hasUpdateRequest() const;
    // Setting the request announces it through updateRequestRecieved().
    void setUpdateRequest(bool request);

    // Claims the estimator for one estimate and returns true; when an estimate already runs,
    // holds the request pending instead and returns false. The test and the change are one step,
    // so that of two requests at once only one goes on, and a request held pending is always
    // seen by the estimate that reports next.
    bool startOrDefer();

    // Hands a job text to the estimator thread.
    void calculate(const QString &gcode);
    // Hands a document to the estimator thread, which writes its job and times it as it goes.
    // The estimate reports through calculateFinished(), or ends silently when cancelled.
    void estimate(const PlacementSnapshot &snapshot, const GCodeConfig &config);
    // Leaves off the estimate that runs, if any: what it would report is out of date. The
    // running flag stays set until the estimator has left off; a request held pending then
    // starts anew.
    void cancelRunning();

    // The object that lives on the estimator thread.
    QObject *estimatorContext() const;

public slots:
    void onCalculateFinished(int seconds);
    void onCalculateCancelled();

signals:
    void calculateStart(const QString &gcode);
    void calculateFinished(int seconds);
    void callRecalcurateRequest();
    void updateRequestRecieved();

private:
    mutable QMutex m_mutex;
    bool m_calculating = false;
    bool m_updateRequest = false;
    std::atomic<bool> m_cancel = false;
    QThread *m_thread = nullptr;
    ProcessTimeCalculateBehavior *m_worker = nullptr;
};

// The rich text of the time label: "a unitA b unitB", the unit words smaller.
QString styledUnit(const QString &unit);
QString styledTimeLabel(int a, const QString &unitA, int b, const QString &unitB);
