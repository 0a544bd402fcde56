#include "estimatecontroller.h"

#include "mainwindow.h"
#include "processtimecalculator.h"
#include "projectfilecontroller.h"

#include <canvas/canvasscene.h>
#include <document/placementsnapshot.h>
#include <document/project.h>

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

EstimateController::EstimateController(QUndoStack *undoStack, GraphicsScene *scene,
                                       ProjectFileController *projectFiles,
                                       const GCodeConfig *config, QLabel *timeLabel,
                                       QObject *parent)
    : QObject(parent)
    , m_undoStack(undoStack)
    , m_scene(scene)
    , m_projectFiles(projectFiles)
    , m_config(config)
    , m_timeLabel(timeLabel)
{}

EstimateController::~EstimateController() = default;

bool EstimateController::waiting() const
{
    return m_delay && m_delay->armed();
}

std::shared_ptr<ProcessTimeCalculator> EstimateController::createProcessTimeCalculator()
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

void EstimateController::setProcessEstimationEnable(bool enable)
{
    m_enabled = enable;
    if (enable) {
        if (!m_connections.isEmpty())
            return;
        ProcessTimeCalculator *calculator = m_calculator.get();
        m_connections << connect(calculator, &ProcessTimeCalculator::calculateFinished, this,
                                 &EstimateController::onEstimateFinished)
                      << connect(calculator, &ProcessTimeCalculator::callRecalcurateRequest, this,
                                 &EstimateController::estimateProcessTimeConcurrent)
                      << connect(calculator, &ProcessTimeCalculator::updateRequestRecieved, this,
                                 &EstimateController::onEstimateUpdateRequest)
                      << connect(m_undoStack, &QUndoStack::indexChanged, this,
                                 &EstimateController::onUndoStackIndexChanged);
        // An estimate asked for and then dropped while estimation was off (the save question
        // cancelled, say) would leave the label saying it is being worked out for good.
        if (!m_figureCurrent)
            requestSoon();
        return;
    }
    // A task that has not begun does not run; one that runs finishes, and its result is
    // dropped since nothing listens any more.
    m_future.cancel();
    m_calculator->cancelRunning();
    if (m_delay)
        m_delay->cancel();
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
}

void EstimateController::estimateProcessTimeConcurrent()
{
    const Project *project = m_projectFiles->project();
    if (!project)
        return;
    // This request times the document as it is now; one held back for the canvas would only
    // time it again.
    if (m_delay)
        m_delay->cancel();
    showCalculating();
    // The flag is cleared only here on the GUI thread, so an estimate seen running stays running
    // until its report is handled: the request can be held without copying the document.
    if (m_calculator->isCalculating()) {
        m_calculator->setUpdateRequest(true);
        return;
    }
    // The user may edit, replace or close the document while the task runs: it works on a frozen
    // copy of the document and of the settings taken now.
    m_future = QtConcurrent::run(QThreadPool::globalInstance(),
                                 &EstimateController::estimateProcessTime, m_calculator,
                                 project->placementSnapshot(), *m_config);
}

void EstimateController::estimateProcessTime(
        const std::shared_ptr<ProcessTimeCalculator> &calculator, const PlacementSnapshot &snapshot,
        const GCodeConfig &config)
{
    if (!calculator->startOrDefer())
        return;
    // The estimator thread writes the job and times its lines as they come: a fill of millions
    // of scan lines would otherwise stand whole in memory, twice, once as lines and once as
    // text.
    calculator->estimate(snapshot, config);
}

void EstimateController::onUndoStackIndexChanged(int)
{
    // The estimate under way times the document as it was: it leaves off at once, and the
    // edit's own estimate follows.
    m_calculator->cancelRunning();
    m_scene->update();
    requestSoon();
}

void EstimateController::requestSoon()
{
    if (!m_enabled)
        return;
    showCalculating();
    if (!m_delay) {
        m_delay = new EstimateDelay(
                [this] {
                    if (m_enabled)
                        estimateProcessTimeConcurrent();
                },
                this);
    }
    m_delay->arm();
}

void EstimateController::onEstimateUpdateRequest()
{
    showCalculating();
}

void EstimateController::showCalculating()
{
    m_timeLabel->setText(MainWindow::tr("being calculated"));
    m_figureCurrent = false;
}

void EstimateController::onEstimateFinished(int seconds)
{
    // A figure that comes while a newer request waits for the canvas is of a document that
    // is no more.
    if (waiting())
        return;
    onUpdateEstimationTime(seconds);
}

void EstimateController::onUpdateEstimationTime(int seconds)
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
    m_timeLabel->setText(text);
    m_figureCurrent = true;
}
