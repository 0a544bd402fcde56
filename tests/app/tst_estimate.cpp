// The running-time estimate of the main window: the time label, requests folded while an
// estimate runs, switching the estimate off and on, and a document replaced, emptied or closed
// under a running estimate.

#include "apptest.h"

#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>
#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>
#include <gcode/gcodecreator.h>
#include <machine/timeestimator.h>
#include <mainwindow.h>
#include <processtimecalculator.h>
#include <projectfilecontroller.h>

#include <setting/usersetting.h>

#include <QAction>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPainterPath>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QUndoCommand>
#include <QUndoStack>

namespace {

// The label's rich text for "a unitA b unitB".
QString richTime(int a, const char *unitA, int b, const char *unitB)
{
    const QString spacer
            = QStringLiteral("<span style='font-size:6px; color:transparent'>_</span>");
    const auto unit = [](const char *word) {
        return QStringLiteral("<span style='font-size:13px'>%1</span>").arg(QLatin1String(word));
    };
    return QString::number(a) + spacer + unit(unitA) + spacer + QString::number(b) + spacer
           + unit(unitB);
}

// An item of `circles` small circles, each one cut once.
SymbolPtr circlesItem(int circles)
{
    QList<QPainterPath> paths;
    for (int i = 0; i < circles; ++i) {
        QPainterPath path;
        path.addEllipse(QPointF(5 + (i % 20) * 4, 5 + (i / 20) * 4), 1.5, 1.5);
        paths.append(path);
    }
    return SymbolPtr::create(new VectorStrokeImageData(paths, QColor(Qt::black)),
                             QStringLiteral("circles"));
}

// Adds `items` items of many circles, each placed once.
void addCircleItems(Project *project, int items)
{
    for (int i = 0; i < items; ++i) {
        const SymbolPtr item = circlesItem(100);
        project->addSymbol(item);
        project->addGraphicData(
                GraphicDataPtr::create(item, QTransform::fromTranslate(i % 3 * 90, 0)));
    }
}

// One more placement of an item, as an undo step.
class PlaceCommand : public QUndoCommand
{
public:
    PlaceCommand(Project *project, const SymbolPtr &symbol, QPointF at)
        : m_project(project)
        , m_placement(GraphicDataPtr::create(symbol, QTransform::fromTranslate(at.x(), at.y())))
    {}
    void redo() override { m_project->addGraphicData(m_placement); }
    void undo() override { m_project->removeGraphicData(m_placement); }

private:
    Project *m_project;
    GraphicDataPtr m_placement;
};

// Holds the estimator thread until it goes, so that an estimate handed out meanwhile stays
// running for as long as the test needs.
class EstimatorGate
{
public:
    explicit EstimatorGate(ProcessTimeCalculator *calculator)
        : m_semaphore(std::make_shared<QSemaphore>())
    {
        QMetaObject::invokeMethod(
                calculator->estimatorContext(), [semaphore = m_semaphore] { semaphore->acquire(); },
                Qt::QueuedConnection);
    }
    ~EstimatorGate() { release(); }
    void release()
    {
        if (!m_released)
            m_semaphore->release();
        m_released = true;
    }

private:
    std::shared_ptr<QSemaphore> m_semaphore;
    bool m_released = false;
};

// Keeps every thread of the global pool busy until it goes, so that request tasks wait in the
// queue: a task that has been handed its work but has not begun yet.
class PoolGate
{
public:
    PoolGate()
        : m_semaphore(std::make_shared<QSemaphore>())
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        m_threads = pool->maxThreadCount();
        for (int i = 0; i < m_threads; ++i)
            pool->start([semaphore = m_semaphore] { semaphore->acquire(); });
    }
    ~PoolGate() { release(); }
    bool isHolding() const
    {
        return QThreadPool::globalInstance()->activeThreadCount() >= m_threads;
    }
    void release()
    {
        m_semaphore->release(m_threads);
        m_threads = 0;
    }

private:
    std::shared_ptr<QSemaphore> m_semaphore;
    int m_threads = 0;
};

// Waits until no estimate waits, runs or is left as a request task. A task always either
// claims the estimator or finds it busy, so once the pool is empty and the flag is clear,
// nothing more comes.
bool settle(const MainWindow *window)
{
    ProcessTimeCalculator *calculator = window->processTimeCalculatorForTests();
    QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired()) {
        QThreadPool::globalInstance()->waitForDone();
        if (!calculator->isCalculating() && !window->estimateWaitingForTests()) {
            QCoreApplication::processEvents();
            if (!calculator->isCalculating() && !window->estimateWaitingForTests()
                && QThreadPool::globalInstance()->activeThreadCount() == 0)
                return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return false;
}

// The estimate of the document as it is, worked out here on the test's own thread.
int directEstimate(const Project *project)
{
    TimeEstimator estimator;
    estimator.calculate(GCodeCreator::create(GCodeConfig(), project).data() + QLatin1Char('\n'));
    return estimator.timeSec();
}

} // namespace

class tst_Estimate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void timeLabel_data();
    void timeLabel();
    void newWindow_showsZero();
    void editsDuringAnEstimate_foldIntoOneMore();
    void switchedOff_dropsTheRunningResultAndStartsNothing();
    void switchedOnTwice_oneEditOneEstimate_data();
    void switchedOnTwice_oneEditOneEstimate();
    void emptyProject_isEstimated();
    void edit_isEstimatedAfterTheCanvasShowsIt();
    void documentReplacedOrEmptiedUnderAnEstimate_data();
    void documentReplacedOrEmptiedUnderAnEstimate();
    void windowClosedUnderAnEstimate();
    void estimateUnderWay_isShownAsSuch_data();
    void estimateUnderWay_isShownAsSuch();

private:
    QLabel *shownTime() const
    {
        return m_window->findChild<QLabel *>(QStringLiteral("estimateTimeLabel"));
    }
    ProcessTimeCalculator *calculator() const { return m_window->processTimeCalculatorForTests(); }
    // One placement of a small item, through the undo stack as an edit of the user's would go.
    void placeOne(int at = 0)
    {
        m_window->undoStackForTests()->push(
                new PlaceCommand(m_window->currentProject(), m_item, QPointF(10 + at, 10)));
    }
    // A document whose job takes a while to write: `items` items of many circles.
    void fillDocument(int items) { addCircleItems(m_window->currentProject(), items); }

    AppTestHome m_home;
    std::unique_ptr<MainWindow> m_window;
    SymbolPtr m_item;
};

void tst_Estimate::initTestCase()
{
    QVERIFY(m_home.setUp());
}

void tst_Estimate::init()
{
    m_home.seedSettings();
    m_window = std::make_unique<MainWindow>(nullptr, quietMachine());
    m_item = circlesItem(4);
    m_window->currentProject()->addSymbol(m_item);
}

void tst_Estimate::cleanup()
{
    if (m_window)
        QVERIFY(settle(m_window.get()));
    m_window.reset();
    m_item.reset();
}

void tst_Estimate::timeLabel_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("nothing") << 0 << richTime(0, "min", 0, "sec");
    QTest::newRow("a few seconds") << 5 << richTime(0, "min", 10, "sec");
    QTest::newRow("seconds in tens") << 49 << richTime(0, "min", 50, "sec");
    QTest::newRow("last of the seconds form") << 589 << richTime(9, "min", 50, "sec");
    QTest::newRow("first of the minutes form") << 590 << richTime(0, "hr", 10, "min");
    QTest::newRow("last below an hour") << 3589 << richTime(0, "hr", 59, "min");
    QTest::newRow("an hour") << 3590 << richTime(1, "hr", 0, "min");
    QTest::newRow("a day and a bit") << 90000 << richTime(25, "hr", 0, "min");
    // The estimator's answer for a job beyond its range.
    QTest::newRow("largest estimate")
            << std::numeric_limits<int>::max() << richTime(596523, "hr", 14, "min");
}

void tst_Estimate::timeLabel()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);

    m_window->onUpdateEstimationTime(seconds);
    QCOMPARE(shownTime()->text(), text);
}

void tst_Estimate::newWindow_showsZero()
{
    QCOMPARE(shownTime()->text(), richTime(0, "min", 0, "sec"));
    QVERIFY(!calculator()->isCalculating());
}

void tst_Estimate::editsDuringAnEstimate_foldIntoOneMore()
{
    QSignalSpy finished(calculator(), &ProcessTimeCalculator::calculateFinished);
    const QString before = shownTime()->text();
    {
        EstimatorGate gate(calculator());
        placeOne(0);
        QTRY_VERIFY(calculator()->isCalculating());
        // The figure shown is of the document before the edit.
        QCOMPARE(shownTime()->text(), QStringLiteral("being calculated"));
        QVERIFY(shownTime()->text() != before);

        placeOne(30);
        placeOne(60);
        m_window->undoStackForTests()->undo();
        QTRY_VERIFY(calculator()->hasUpdateRequest());
        QCOMPARE(shownTime()->text(), QStringLiteral("being calculated"));
        QCOMPARE(finished.size(), 0);
    }
    QVERIFY(settle(m_window.get()));

    // The estimate under way left off without a word at the first edit; the one more estimate
    // is the only one that reported.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!calculator()->hasUpdateRequest());
    // The one more estimate saw the document after the last edit.
    const int last = finished.last().first().toInt();
    QCOMPARE(last, directEstimate(m_window->currentProject()));
    QVERIFY(last > 0);
    const QString shown = shownTime()->text();
    m_window->onUpdateEstimationTime(last);
    QCOMPARE(shown, shownTime()->text());
}

void tst_Estimate::switchedOff_dropsTheRunningResultAndStartsNothing()
{
    QSignalSpy finished(calculator(), &ProcessTimeCalculator::calculateFinished);
    const QString zero = shownTime()->text();
    {
        EstimatorGate gate(calculator());
        placeOne(0);
        QTRY_VERIFY(calculator()->isCalculating());
        placeOne(30);
        QTRY_VERIFY(calculator()->hasUpdateRequest());
        QCOMPARE(shownTime()->text(), QStringLiteral("being calculated"));
        m_window->setProcessEstimationEnable(false);
    }
    QVERIFY(settle(m_window.get()));
    // The running estimate left off at the edit without reporting, and the held request
    // started nothing.
    QCOMPARE(finished.size(), 0);
    QCOMPARE(shownTime()->text(), QStringLiteral("being calculated"));
    QVERIFY(!calculator()->hasUpdateRequest());

    placeOne(60);
    QVERIFY(settle(m_window.get()));
    QCOMPARE(finished.size(), 0);

    m_window->setProcessEstimationEnable(true);
    placeOne(90);
    QVERIFY(settle(m_window.get()));
    QCOMPARE(finished.size(), 1);
    QVERIFY(shownTime()->text() != zero);
    QVERIFY(shownTime()->text().contains(QLatin1String("sec")));
}

void tst_Estimate::switchedOnTwice_oneEditOneEstimate_data()
{
    QTest::addColumn<bool>("offFirst");
    QTest::newRow("on since the window was made") << false;
    QTest::newRow("off, then on") << true;
}

void tst_Estimate::switchedOnTwice_oneEditOneEstimate()
{
    QFETCH(bool, offFirst);

    if (offFirst)
        m_window->setProcessEstimationEnable(false);
    m_window->setProcessEstimationEnable(true);
    m_window->setProcessEstimationEnable(true);
    QSignalSpy finished(calculator(), &ProcessTimeCalculator::calculateFinished);
    placeOne();
    QVERIFY(settle(m_window.get()));
    QCOMPARE(finished.size(), 1);
}

void tst_Estimate::emptyProject_isEstimated()
{
    QSignalSpy finished(calculator(), &ProcessTimeCalculator::calculateFinished);
    m_window->projectFiles()->onNewProjectButtonPushed();
    QVERIFY(m_window->currentProject()->rootGroup()->children().isEmpty());
    QVERIFY(settle(m_window.get()));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), directEstimate(m_window->currentProject()));

    m_window->estimateProcessTimeConcurrent();
    QVERIFY(settle(m_window.get()));
    QCOMPARE(finished.size(), 2);
}

// Notes, at each paint of the canvas, whether the edit's estimate was still waiting.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(const MainWindow *window)
        : m_window(window)
    {}
    QList<bool> waitingAtPaint;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            waitingAtPaint.append(m_window->estimateWaitingForTests());
        return false;
    }

private:
    const MainWindow *m_window;
};

void tst_Estimate::edit_isEstimatedAfterTheCanvasShowsIt()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(settle(m_window.get()));
    PaintWatch watch(m_window.get());
    QWidget *viewport = m_window->canvasView()->viewport();
    viewport->installEventFilter(&watch);
    QSignalSpy finished(calculator(), &ProcessTimeCalculator::calculateFinished);

    placeOne();
    QVERIFY(m_window->estimateWaitingForTests());
    QVERIFY(!calculator()->isCalculating());
    QVERIFY(settle(m_window.get()));
    viewport->removeEventFilter(&watch);

    // The canvas painted the new item while its estimate still waited, then it came.
    QVERIFY(!watch.waitingAtPaint.isEmpty());
    QVERIFY(watch.waitingAtPaint.first());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), directEstimate(m_window->currentProject()));
}

void tst_Estimate::documentReplacedOrEmptiedUnderAnEstimate_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("new project") << true;
    QTest::newRow("every item deleted") << false;
}

void tst_Estimate::documentReplacedOrEmptiedUnderAnEstimate()
{
    QFETCH(bool, replace);

    fillDocument(12);
    QSignalSpy finished(calculator(), &ProcessTimeCalculator::calculateFinished);
    PoolGate pool;
    QTRY_VERIFY(pool.isHolding());
    // Two requests wait for the pool; switching the estimate off cancels only the later one, so
    // the earlier one writes its job after the document below has been taken apart.
    placeOne(0);
    QTRY_VERIFY(!m_window->estimateWaitingForTests());
    placeOne(30);
    QTRY_VERIFY(!m_window->estimateWaitingForTests());
    if (replace) {
        ModalScript answers({QStringLiteral("Don't Save")});
        m_window->projectFiles()->onNewProjectButtonPushed();
        QCOMPARE(answers.missing, QStringList());
    } else {
        m_window->canvasScene()->selectAll();
        m_window->canvasScene()->deleteSelectedItems();
        m_window->currentProject()->removeUnusedSymbols();
    }
    QVERIFY(m_window->currentProject()->rootGroup()->children().isEmpty());
    pool.release();
    QVERIFY(settle(m_window.get()));

    QVERIFY(finished.size() >= 1);
    // Whatever ran meanwhile, the last word is the estimate of what is left.
    QCOMPARE(finished.last().first().toInt(), directEstimate(m_window->currentProject()));
    QVERIFY(shownTime()->text() != QStringLiteral("being calculated"));
}

void tst_Estimate::windowClosedUnderAnEstimate()
{
    fillDocument(12);
    PoolGate pool;
    QTRY_VERIFY(pool.isHolding());
    // The earlier request outlives the window that made it.
    placeOne(0);
    QTRY_VERIFY(!m_window->estimateWaitingForTests());
    placeOne(30);
    QTRY_VERIFY(!m_window->estimateWaitingForTests());
    m_window->undoStackForTests()->setClean();
    QPointer<ProcessTimeCalculator> calculator = this->calculator();
    m_window.reset();
    pool.release();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The calculator went with the window, or with the task that still held it.
    QTRY_VERIFY(calculator.isNull());
}

void tst_Estimate::estimateUnderWay_isShownAsSuch_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("open") << u"open"_qs;
    QTest::newRow("new") << u"new"_qs;
    QTest::newRow("edit") << u"edit"_qs;
    QTest::newRow("undo") << u"undo"_qs;
    QTest::newRow("machine changed") << u"machine"_qs;
}

// Whatever starts an estimate, the label says the time is being worked out until the new
// figure comes, instead of the figure of the document or the machine before.
void tst_Estimate::estimateUnderWay_isShownAsSuch()
{
    QFETCH(QString, road);
    fillDocument(2);
    placeOne();
    QVERIFY(settle(m_window.get()));
    const QString before = shownTime()->text();
    QVERIFY(before.contains(QLatin1String("sec")) || before.contains(QLatin1String("min")));

    // The project opened: more than the one shown, so that its job takes longer.
    const QString second = m_home.path(QStringLiteral("second.hvpj"));
    {
        Project larger;
        addCircleItems(&larger, 6);
        QVERIFY(larger.save(second));
    }
    m_window->projectFiles()->setOpenFileChooser(
            [second](const QString &, const QString &, const QString &) { return second; });
    m_window->undoStackForTests()->setClean();
    QSignalSpy finished(calculator(), &ProcessTimeCalculator::calculateFinished);
    {
        EstimatorGate gate(calculator());
        if (road == u"open") {
            m_window->findChild<QAction *>(QStringLiteral("actionOpen"))->trigger();
            QCOMPARE(m_window->windowTitle(), QStringLiteral("second"));
        } else if (road == u"new") {
            m_window->findChild<QAction *>(QStringLiteral("actionNew"))->trigger();
            QCOMPARE(m_window->windowTitle(), QStringLiteral("untitled"));
        } else if (road == u"edit") {
            placeOne(30);
        } else if (road == u"undo") {
            m_window->findChild<QAction *>(QStringLiteral("actionUndo"))->trigger();
        } else {
            // Another dialect, as the preferences dialog saves it on OK.
            UserSetting *settings = UserSetting::instance;
            settings->setMachineType(int(settings->machineType()) >= int(MachineType::Dunmore)
                                             ? MachineType::Pellam
                                             : MachineType::Dunmore);
            settings->save();
        }
        // The estimator is held: the new figure cannot have come, the old one must not show.
        QTRY_VERIFY(calculator()->isCalculating());
        QCOMPARE(shownTime()->text(), QStringLiteral("being calculated"));
        QCOMPARE(finished.size(), 0);
    }
    QVERIFY(settle(m_window.get()));
    QVERIFY(finished.size() >= 1);
    const QString shown = shownTime()->text();
    m_window->onUpdateEstimationTime(finished.last().first().toInt());
    QCOMPARE(shown, shownTime()->text());
}

QTEST_MAIN(tst_Estimate)
#include "tst_estimate.moc"
