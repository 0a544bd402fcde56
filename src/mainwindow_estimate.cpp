// The running-time estimate of the main window: requests from the undo stack and the project
// commands, the pool task that writes the job text, and the time label.

#include "mainwindow.h"

#include "processtimecalculator.h"
#include "projectfilecontroller.h"
#include "ui_mainwindow.h"

#include <canvas/canvasscene.h>
#include <document/placementsnapshot.h>
#include <document/project.h>
#include <gcode/gcodecreator.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QThread>
#include <QThreadPool>
#include <QUndoStack>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

// Holds an edit's estimate back until the window has handled what the edit set off: the
// scene's updates and the paints they ask for. A large import otherwise has its job written on
// the pool while the canvas paints it for the first time, and both take longer.
class EstimateDelay : public QObject
{
public:
    EstimateDelay(std::function<void()> start, QObject *parent)
        : QObject(parent)
        , m_start(std::move(start))
    {}

    void arm()
    {
        if (m_hops > 0)
            return;
        m_hops = Hops;
        post();
    }
    void cancel()
    {
        m_hops = 0;
        ++m_generation;
    }
    bool armed() const { return m_hops > 0; }

protected:
    void customEvent(QEvent *event) override
    {
        if (event->type() != eventType() || static_cast<Hop *>(event)->generation != m_generation
            || m_hops == 0)
            return;
        if (--m_hops > 0) {
            post();
            return;
        }
        m_start();
    }

private:
    // Posted events are handled in passes, and what a pass posts waits for the next one: the
    // scene's deferred update posts the view's paint request, which is handled in the pass
    // after. Low priority puts the hop behind such requests within each pass.
    static constexpr int Hops = 3;

    struct Hop : QEvent
    {
        Hop(quint64 generation)
            : QEvent(eventType())
            , generation(generation)
        {}
        quint64 generation;
    };

    static QEvent::Type eventType()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    void post() { QCoreApplication::postEvent(this, new Hop(m_generation), Qt::LowEventPriority); }

    std::function<void()> m_start;
    int m_hops = 0;
    quint64 m_generation = 0;
};

bool MainWindow::estimateWaitingForTests() const
{
    return estimateDelay && estimateDelay->armed();
}

std::shared_ptr<ProcessTimeCalculator> MainWindow::createProcessTimeCalculator()
{
    // A request task may still hold the calculator when the window goes. The calculator belongs
    // to the GUI thread, so a last holder elsewhere hands it back there to be deleted.
    return std::shared_ptr<ProcessTimeCalculator>(
            new ProcessTimeCalculator, [](ProcessTimeCalculator *calculator) {
                if (calculator->thread() == QThread::currentThread())
                    delete calculator;
                else
                    calculator->deleteLater();
            });
}

void MainWindow::setProcessEstimationEnable(bool enable)
{
    processEstimationEnabled = enable;
    if (enable) {
        if (!estimateConnections.isEmpty())
            return;
        ProcessTimeCalculator *calculator = processTimeCalculator.get();
        estimateConnections << connect(calculator, &ProcessTimeCalculator::calculateFinished, this,
                                       &MainWindow::onUpdateEstimationTime)
                            << connect(calculator, &ProcessTimeCalculator::callRecalcurateRequest,
                                       this, &MainWindow::estimateProcessTimeConcurrent)
                            << connect(calculator, &ProcessTimeCalculator::updateRequestRecieved,
                                       this, &MainWindow::onEstimateUpdateRequest)
                            << connect(undoStack, &QUndoStack::indexChanged, this,
                                       &MainWindow::onUndoStackIndexChanged);
        return;
    }
    // A task that has not begun does not run; one that runs finishes, and its result is
    // dropped since nothing listens any more.
    estimateFuture.cancel();
    if (estimateDelay)
        estimateDelay->cancel();
    for (const QMetaObject::Connection &connection : std::as_const(estimateConnections))
        disconnect(connection);
    estimateConnections.clear();
}

void MainWindow::estimateProcessTimeConcurrent()
{
    const Project *project = currentProject();
    if (!project)
        return;
    // The flag is cleared only here on the GUI thread, so an estimate seen running stays running
    // until its report is handled: the request can be held without copying the document.
    if (processTimeCalculator->isCalculating()) {
        processTimeCalculator->setUpdateRequest(true);
        return;
    }
    // The user may edit, replace or close the document while the task runs: it works on a frozen
    // copy of the document and of the settings taken now.
    estimateFuture
            = QtConcurrent::run(QThreadPool::globalInstance(), &MainWindow::estimateProcessTime,
                                processTimeCalculator, project->placementSnapshot(), gcodeConfig);
}

void MainWindow::estimateProcessTime(const std::shared_ptr<ProcessTimeCalculator> &calculator,
                                     const PlacementSnapshot &snapshot, const GCodeConfig &config)
{
    if (!calculator->startOrDefer())
        return;
    calculator->calculate(GCodeCreator::create(config, snapshot).data());
}

void MainWindow::onUndoStackIndexChanged(int)
{
    scene->update();
    if (!estimateDelay) {
        estimateDelay = new EstimateDelay(
                [this] {
                    if (processEstimationEnabled)
                        estimateProcessTimeConcurrent();
                },
                this);
    }
    estimateDelay->arm();
}

void MainWindow::onEstimateUpdateRequest()
{
    ui->estimateTimeLabel->setText(tr("being calculated"));
}

void MainWindow::onUpdateEstimationTime(int seconds)
{
    QString text;
    if (seconds == 0) {
        text = styledTimeLabel(0, QStringLiteral("min"), 0, QStringLiteral("sec"));
    } else {
        // Every job has a few seconds of start and end the estimator does not see. Wide, since
        // an estimate beyond the int range reads as the largest int.
        const qint64 total = qint64(seconds) + 10;
        const int minutes = int((total / 60) % 60);
        if (total > 3599)
            text = styledTimeLabel(int(total / 3600), QStringLiteral("hr"), minutes,
                                   QStringLiteral("min"));
        else if (minutes > 9)
            text = styledTimeLabel(0, QStringLiteral("hr"), minutes, QStringLiteral("min"));
        else
            text = styledTimeLabel(minutes, QStringLiteral("min"), int(total % 60) / 10 * 10,
                                   QStringLiteral("sec"));
    }
    ui->estimateTimeLabel->setText(text);
}
