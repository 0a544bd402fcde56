#pragma once

#include <gcode/gcodeconfig.h>

#include <QFuture>
#include <QList>
#include <QMetaObject>
#include <QObject>

#include <memory>

class EstimateDelay;
class GraphicsScene;
class PlacementSnapshot;
class ProcessTimeCalculator;
class ProjectFileController;
class QLabel;
class QUndoStack;

// The running-time estimate: requests from the undo stack and the project commands, the pool
// task that writes the job text and times it, and the label that shows the result. While
// enabled it follows every undo step; disabling cuts its connections and drops a result still
// on its way.
//
// Requests come on the GUI thread; the estimate itself runs on a frozen copy of the document and
// of the generation settings away from it, so the window never waits for it. An edit leaves off
// the estimate under way, which times a document that is no more. From a request until its
// figure arrives the label says the time is being worked out, never showing the figure of a
// document or of settings that are no more.
class EstimateController : public QObject
{
    Q_OBJECT

public:
    // The config is the window's generation settings, read at each request.
    EstimateController(QUndoStack *undoStack, GraphicsScene *scene,
                       ProjectFileController *projectFiles, const GCodeConfig *config,
                       QLabel *timeLabel, QObject *parent = nullptr);
    ~EstimateController() override;

    ProcessTimeCalculator *calculator() const { return m_calculator.get(); }
    // An edit's estimate that waits for the canvas to show the edit first.
    bool waiting() const;

public slots:
    void setProcessEstimationEnable(bool enable);
    // Takes the document and the generation settings as they are now and estimates them on the
    // thread pool.
    void estimateProcessTimeConcurrent();
    void onUndoStackIndexChanged(int index);
    // Estimates the document once the window has handled what set the request off, as for an
    // edit: a change of the settings the job is written with, say. Nothing while estimation is
    // off.
    void requestSoon();
    void onEstimateUpdateRequest();
    void onUpdateEstimationTime(int seconds);

private:
    void showCalculating();
    void onEstimateFinished(int seconds);
    // A request task holds the calculator and its own copies of the document and the settings,
    // so neither a new project nor a closed window pulls anything from under it.
    static void estimateProcessTime(const std::shared_ptr<ProcessTimeCalculator> &calculator,
                                    const PlacementSnapshot &snapshot, const GCodeConfig &config);
    static std::shared_ptr<ProcessTimeCalculator> createProcessTimeCalculator();

    QUndoStack *m_undoStack;
    GraphicsScene *m_scene;
    ProjectFileController *m_projectFiles;
    const GCodeConfig *m_config;
    QLabel *m_timeLabel;
    std::shared_ptr<ProcessTimeCalculator> m_calculator = createProcessTimeCalculator();
    QFuture<void> m_future;
    QList<QMetaObject::Connection> m_connections;
    EstimateDelay *m_delay = nullptr;
    bool m_enabled = false;
    // The label shows the estimate of the document as it is, not a request still open.
    bool m_figureCurrent = true;
};
