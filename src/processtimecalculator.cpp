#include "processtimecalculator.h"

#include <gcode/gcodecreator.h>
#include <gcode/gcodesink.h>
#include <machine/timeestimator.h>

#include <QMutexLocker>
#include <QThread>

#include <memory>

void ProcessTimeCalculateBehavior::calculateStart(const QString &gcode)
{
    // The estimator counts a move once the point after it arrives; the line feed makes sure the
    // last line is read as a complete one. A text that has it already is read as it is: a copy
    // of a large job's text costs as much as the text.
    auto estimator = std::make_unique<TimeEstimator>();
    estimator->calculate(gcode.endsWith(QLatin1Char('\n')) ? gcode : gcode + QLatin1Char('\n'));
    emit calculateFinished(estimator->timeSec());
}

namespace {

// Times each line of a job as the writer makes it; nothing of the job is kept.
class EstimatingSink : public GCodeSink
{
public:
    EstimatingSink(TimeEstimator &estimator, const std::atomic<bool> &cancel)
        : m_estimator(estimator)
        , m_cancel(cancel)
    {}

    void write(const QString &line) override { m_estimator.addLine(line); }
    bool takesMoves() const override { return true; }
    void writeMove(const Move &move) override
    {
        m_estimator.addMove(move.rapid, move.hasX ? &move.x : nullptr,
                            move.hasY ? &move.y : nullptr);
    }
    bool stopped() const override { return m_cancel.load(std::memory_order_relaxed); }
    bool wantsWholeJob() const override { return false; }

private:
    TimeEstimator &m_estimator;
    const std::atomic<bool> &m_cancel;
};

} // namespace

void ProcessTimeCalculateBehavior::estimateJob(const PlacementSnapshot &snapshot,
                                               const GCodeConfig &config,
                                               const std::atomic<bool> &cancel)
{
    auto estimator = std::make_unique<TimeEstimator>();
    estimator->begin();
    EstimatingSink sink(*estimator, cancel);
    if (!cancel.load() && GCodeCreator::write(config, snapshot, sink)) {
        estimator->end();
        emit calculateFinished(estimator->timeSec());
        return;
    }
    emit calculateCancelled();
}

ProcessTimeCalculator::ProcessTimeCalculator(QObject *parent)
    : QObject(parent)
    , m_thread(new QThread)
    , m_worker(new ProcessTimeCalculateBehavior)
{
    m_thread->setObjectName(QStringLiteral("ProcessTimeEstimator"));
    m_worker->moveToThread(m_thread);
    connect(m_worker, &ProcessTimeCalculateBehavior::calculateFinished, this,
            &ProcessTimeCalculator::onCalculateFinished);
    connect(m_worker, &ProcessTimeCalculateBehavior::calculateCancelled, this,
            &ProcessTimeCalculator::onCalculateCancelled);
    connect(this, &ProcessTimeCalculator::calculateStart, m_worker,
            &ProcessTimeCalculateBehavior::calculateStart);
    m_thread->start(QThread::InheritPriority);
}

ProcessTimeCalculator::~ProcessTimeCalculator()
{
    // An estimate under way leaves off at once instead of writing a large job to its end.
    m_cancel = true;
    m_thread->exit(0);
    m_thread->wait();
    // The thread has ended, so nothing runs on the worker any more; a result it posted to this
    // object goes with it.
    delete m_worker;
    delete m_thread;
}

bool ProcessTimeCalculator::isCalculating() const
{
    QMutexLocker locker(&m_mutex);
    return m_calculating;
}

void ProcessTimeCalculator::setCalculating(bool calculating)
{
    QMutexLocker locker(&m_mutex);
    m_calculating = calculating;
}

bool ProcessTimeCalculator::hasUpdateRequest() const
{
    QMutexLocker locker(&m_mutex);
    return m_updateRequest;
}

void ProcessTimeCalculator::setUpdateRequest(bool request)
{
    {
        QMutexLocker locker(&m_mutex);
        m_updateRequest = request;
        // A request held pending makes what the running estimate would report out of date.
        if (request && m_calculating)
            m_cancel = true;
    }
    if (request)
        emit updateRequestRecieved();
}

bool ProcessTimeCalculator::startOrDefer()
{
    {
        QMutexLocker locker(&m_mutex);
        if (!m_calculating) {
            m_calculating = true;
            m_cancel = false;
            return true;
        }
        m_updateRequest = true;
        m_cancel = true;
    }
    emit updateRequestRecieved();
    return false;
}

void ProcessTimeCalculator::calculate(const QString &gcode)
{
    setCalculating(true);
    emit calculateStart(gcode);
}

void ProcessTimeCalculator::estimate(const PlacementSnapshot &snapshot, const GCodeConfig &config)
{
    setCalculating(true);
    ProcessTimeCalculateBehavior *worker = m_worker;
    const std::atomic<bool> *cancel = &m_cancel;
    // The calculator outlives its worker and the estimator thread, so the flag stays valid for
    // as long as the estimate can read it.
    QMetaObject::invokeMethod(
            worker,
            [worker, snapshot, config, cancel] { worker->estimateJob(snapshot, config, *cancel); },
            Qt::QueuedConnection);
}

void ProcessTimeCalculator::cancelRunning()
{
    QMutexLocker locker(&m_mutex);
    if (m_calculating)
        m_cancel = true;
}

QObject *ProcessTimeCalculator::estimatorContext() const
{
    return m_worker;
}

void ProcessTimeCalculator::onCalculateFinished(int seconds)
{
    bool again = false;
    {
        // Clearing both flags in one step: a request that arrives from now on starts an
        // estimate of its own instead of waiting for a report that will not come.
        QMutexLocker locker(&m_mutex);
        m_calculating = false;
        again = m_updateRequest;
        m_updateRequest = false;
    }
    emit calculateFinished(seconds);
    if (again)
        emit callRecalcurateRequest();
}

void ProcessTimeCalculator::onCalculateCancelled()
{
    bool again = false;
    {
        QMutexLocker locker(&m_mutex);
        m_calculating = false;
        again = m_updateRequest;
        m_updateRequest = false;
    }
    if (again)
        emit callRecalcurateRequest();
}

namespace {
// Keeps the parts of the label apart by a thin gap that survives rich-text whitespace folding.
const QLatin1String TimeLabelSpacer("<span style='font-size:6px; color:transparent'>_</span>");
} // namespace

QString styledUnit(const QString &unit)
{
    return QLatin1String("<span style='font-size:13px'>") + unit + QLatin1String("</span>");
}

QString styledTimeLabel(int a, const QString &unitA, int b, const QString &unitB)
{
    // One pass over the pattern, so nothing in the unit words is taken for a place marker.
    return QStringLiteral("%1%5%2%5%3%5%4")
            .arg(QString::number(a), styledUnit(unitA), QString::number(b), styledUnit(unitB),
                 TimeLabelSpacer);
}
