#pragma once

#include <canvas/canvasview.h>
#include <canvas/textpictures.h>
#include <mainwindow.h>
#include <processtimecalculator.h>
#include <projectfilecontroller.h>
#include <startup.h>
#include <svg/processheap.h>

#include <document/contentmemory.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <setting/usersetting.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include "../prose.h"

#include <ctime>
#include <memory>

// What the benchmarks of the whole program share: the process and the settings as the program
// has them, processor time, and a shown main window that opens files as File > Open does.

// Settings as after a first run: wizard done, no update check. The window reads them as it is
// built.

// Lines of words until `drawn` characters draw something.
inline QString words(int drawn, int lineLength)
{
    static const QString Word = QStringLiteral("quick brown fox jumps over the lazy dog ");
    QString text;
    QString line;
    int count = 0;
    for (int i = 0; count < drawn; ++i) {
        const QChar c = Word.at(i % Word.size());
        line += c;
        count += !c.isSpace();
        if (line.size() >= lineLength && c.isSpace()) {
            text += line + QLatin1Char('\n');
            line.clear();
        }
    }
    return text + line;
}

inline void seedSettings()
{
    auto *settings = new UserSetting;
    UserSetting::instance = settings;
    settings->load();
    settings->setOnboardingFinished(true);
    settings->setAutoUpdateCheck(false);
}

// The bytes the memory check before an open takes the file at path to need.
inline qint64 checkedBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.readAll();
    if (path.endsWith(QLatin1String(".kwm")) || path.endsWith(QLatin1String(".kpz")))
        return ContentMemory::ofLegacyProject(text).bytes();
    if (path.endsWith(QLatin1String(".dxf")))
        return ContentMemory::ofDxf(text).bytes();
    if (path.endsWith(QLatin1String(".svg")))
        return ContentMemory::ofDrawing(text).bytes();
    return ContentMemory::of(text).bytes();
}

inline double cpuMs(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
{
    timespec spent{};
    clock_gettime(clock, &spent);
    return double(spent.tv_sec) * 1e3 + double(spent.tv_nsec) / 1e6;
}

// The process as the program starts it (main.cpp), before the application object is made: its
// limits (the pictures' allocation limit among them) and its look.
inline void prepareProcess(char **argv)
{
    Svg::askForLargePages(argv);
    // A display given (a real window, under X or Xvfb) is kept; without one, offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Svg::keepFreedHeap();
    Startup::prepareProcess();
    Startup::prepareLook();
}

// What the program's start-up does once the application object exists and before its window is
// made: the readers and the heap warmed for the first import, the pool's threads made for good,
// the window's font.
inline void prepareApplication()
{
    Svg::prepareImports();
    Startup::keepPoolThreads();
    QFont font(QStringLiteral("Meiryo"));
    font.setPixelSize(14);
    QApplication::setFont(font);
}

// A plain grey picture side pixels square, as PNG: it compresses to next to nothing, so a small
// file holds many pixels.
inline QByteArray plainPng(int side)
{
    QImage picture(side, side, QImage::Format_Grayscale8);
    picture.fill(QColor(128, 128, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "png");
    return bytes;
}

// Starts this program again with argument and arguments after it, for its main to write a
// file a benchmark opens, and waits for it: a file made in a process of its own leaves nothing
// in this process's peak. False when the process failed.
inline bool writeInOwnProcess(const char *argument, const QStringList &arguments)
{
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(),
                 QStringList{QString::fromLatin1(argument)} + arguments);
    return writer.waitForFinished(-1) && writer.exitCode() == 0;
}

// Runs the benchmarks the command line names, with standard paths apart from the user's.
inline int runBenchmarks(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A shown main window the size of a large screen, with settings as after a first run, whose
// canvas notes when it has painted, which counts the estimates it reports and answers every box
// it shows (the load problems, the importers' notices) with its default. Leaves its document
// clean, so that closing it asks nothing.
class BenchWindow : public QObject
{
public:
    BenchWindow()
    {
        seedSettings();
        window = std::make_unique<MainWindow>();
        window->resize(1600, 1000);
        connect(window->processTimeCalculatorForTests(), &ProcessTimeCalculator::calculateFinished,
                this, [this](int seconds) {
                    ++estimates;
                    estimate = seconds;
                    wake();
                });
        connect(TextPictures::instance(), &TextPictures::tilesFinished, this, &BenchWindow::wake);
        window->show();
        QApplication::processEvents();
        viewport = window->canvasView()->viewport();
        viewport->installEventFilter(this);
        m_answer.setInterval(10);
        connect(&m_answer, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                ++boxes;
                QString said;
                for (const QLabel *label : box->findChildren<QLabel *>())
                    said += label->text() + QLatin1Char(' ');
                boxTexts.append(said.simplified());
                box->reject();
            }
        });
        m_answer.start();
    }
    ~BenchWindow() override { window->undoStackForTests()->setClean(); }

    // Whether the boxes the window shows are answered with their default; a benchmark that
    // fills a dialog itself turns it off.
    void answerBoxes(bool answer)
    {
        if (answer)
            m_answer.start();
        else
            m_answer.stop();
    }

    // Opens the file as File > Open does and waits until it is painted and estimated, or
    // refused.
    void open(const QString &path)
    {
        replaceProject([&] { window->projectFiles()->loadProject(path); });
    }

    // Opens the file through File > Open, its file dialog answered with path, and waits as
    // open() does.
    void openThroughMenu(const QString &path)
    {
        window->projectFiles()->setOpenFileChooser(
                [path](const QString &, const QString &, const QString &) { return path; });
        replaceProject([this] { trigger("actionOpen"); });
    }

    // File > New, after which the new document is painted and estimated.
    void newThroughMenu()
    {
        replaceProject([this] { trigger("actionNew"); });
    }

    // Opens the file as File > Open does and waits until the canvas has painted what it holds
    // once the open has returned, whatever it painted behind its boxes.
    void openUntilPainted(const QString &path)
    {
        painted = false;
        window->projectFiles()->loadProject(path);
        painted = false;
        viewport->update();
        while (!painted)
            QApplication::processEvents();
    }

    // Runs the event loop until no estimate runs or waits to run, no pool task is left, every
    // text has its outline and every text picture asked for is made. The window's thread is
    // never held waiting for the pool: a click meanwhile would be answered, and the longest
    // wait counted is the window's.
    void settle()
    {
        const ProcessTimeCalculator *calculator = window->processTimeCalculatorForTests();
        for (;;) {
            QApplication::processEvents();
            if (!calculator->isCalculating() && !window->estimateWaitingForTests()
                && QThreadPool::globalInstance()->activeThreadCount() == 0 && textsLaidOut()
                && TextPictures::instance()->beingMade() == 0) {
                // The paint that asks for the pictures of a text just laid out.
                QApplication::processEvents();
                if (TextPictures::instance()->beingMade() == 0)
                    return;
            }
            waitForWork();
        }
    }

    // Runs command, which may put another document in the open one's place, and waits until
    // the new one is painted and estimated.
    template<typename Command>
    void replaceProject(const Command &command)
    {
        painted = false;
        const int before = estimates;
        const Project *old = window->currentProject();
        command();
        if (window->currentProject() == old)
            return;
        QElapsedTimer cap;
        cap.start();
        // The estimate an opening asks for runs after the canvas has painted.
        while ((!painted || estimates == before) && cap.elapsed() < 600000)
            waitForWork();
        settle();
    }

    void trigger(const char *action)
    {
        if (auto *found = window->findChild<QAction *>(QString::fromLatin1(action)))
            found->trigger();
    }

    bool textsLaidOut() const
    {
        const Project *project = window->currentProject();
        if (!project)
            return true;
        for (const SymbolPtr &symbol : project->symbols()) {
            const auto *text = qobject_cast<const TextImageData *>(symbol->imageData());
            if (text && !text->isLaidOut())
                return false;
        }
        return true;
    }

    // Lets the event loop run until the canvas paints, an estimate or a text picture is
    // finished, or 50 ms have passed (a pool task ends without a word): looking for those more
    // often would make the window's thread spend on the looking a share of its processor time
    // that grows with the time the workers take.
    void waitForWork()
    {
        QEventLoop loop;
        m_waiting = &loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        m_waiting = nullptr;
    }

    // Lets the event loop wait a few milliseconds without spinning: the window thread's
    // processor time is then the window's own.
    static void idle()
    {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }

    std::unique_ptr<MainWindow> window;
    QWidget *viewport = nullptr;
    int estimates = 0;
    // The last estimate reported, in seconds.
    int estimate = 0;
    int boxes = 0;
    // What each box answered said.
    QStringList boxTexts;
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted = true;
            wake();
        }
        return false;
    }

private:
    void wake()
    {
        if (m_waiting)
            m_waiting->quit();
    }

    QTimer m_answer;
    QEventLoop *m_waiting = nullptr;
};
