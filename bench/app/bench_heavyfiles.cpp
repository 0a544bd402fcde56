// Files that are small on disk and costly to hold, opened by the whole program: from the start
// of the process to an idle window, the canvas painted and the running-time estimate the open
// starts ended. One case per process (--benchmark_filter), since the kernel's peak of resident
// memory counts from the start of the process. Counters: processor time and peak when the canvas
// first painted the file (the open and the canvas; the estimate has begun beside them), and both
// again once the estimate has ended; MB, as the kernel counts resident memory.
#include <mainwindow.h>
#include <processtimecalculator.h>
#include <projectfilecontroller.h>
#include <svg/processheap.h>

#include "peakmemory.h"

#include <canvas/canvasview.h>
#include <document/contentmemory.h>
#include <document/graphicdata.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <setting/usersetting.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

enum class Heavy {
    // One filled text of 10,000 drawn glyphs of 12 px, in lines of about 60 characters.
    GlyphPage,
    // Seven placements of a filled text of 2,400 characters.
    SevenTexts,
    // A 16 MiB project of one path of short subpaths, within the reader's bounds.
    ShortSubpaths,
    // A 16 MiB project of one path item per element pair.
    PathPerElement,
};

const char WriteArgument[] = "--write-heavy";

bool writeText(const QString &path, const QString &text, int placements)
{
    Project project;
    TextLayout layout;
    layout.font = QFont(QStringLiteral("DejaVu Sans"));
    layout.font.setPixelSize(12);
    const SymbolPtr symbol = SymbolPtr::create(new TextImageData(text, layout, ProcessType::Fill),
                                               QStringLiteral("text"));
    project.addSymbol({symbol});
    QList<GraphicNodePtr> nodes;
    for (int i = 0; i < placements; ++i) {
        nodes.append(
                GraphicDataPtr::create(symbol, QTransform::fromScale(0.1, 0.1)
                                                       * QTransform::fromTranslate(5, 5 + i * 30)));
    }
    project.addGraphicData(nodes);
    return project.save(path);
}

// Lines of words until `drawn` characters draw something.
QString words(int drawn, int lineLength)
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

bool writeCrafted(const QString &path, Heavy kind)
{
    constexpr qsizetype Bytes = qsizetype(16) << 20;
    QByteArray file = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project name=\"crafted\" "
                      "version=\"2.0\">\n <svg version=\"1.2\"><defs>";
    if (kind == Heavy::ShortSubpaths) {
        file += "<symbol id=\"S\" name=\"s\" imagedata-type=\"vectorStroke\"><g><path "
                "stroke=\"#000000\" fill=\"none\" d=\"";
        // Four bytes an element: as many as a file of this size may hold.
        while (file.size() < Bytes - 200)
            file += "M10 10h1";
        file += "\"/></g></symbol></defs><use xlink:href=\"#S\"/>";
    } else {
        file += "<symbol id=\"S\" name=\"s\" imagedata-type=\"vectorStroke\"><g>";
        while (file.size() < Bytes - 200)
            file += "<path stroke=\"#000\" d=\"M10 10h1\"/>";
        file += "</g></symbol></defs><use xlink:href=\"#S\"/>";
    }
    file += "</svg>\n</project>\n";
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}

bool writeHeavy(Heavy kind, const QString &path)
{
    switch (kind) {
    case Heavy::GlyphPage:
        return writeText(path, words(10000, 60), 1);
    case Heavy::SevenTexts:
        return writeText(path, words(2400, 60).left(2400), 7);
    case Heavy::ShortSubpaths:
    case Heavy::PathPerElement:
        return writeCrafted(path, kind);
    }
    return false;
}

// The bytes the memory check before an open takes the file at path to need.
qint64 checkedBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? ContentMemory::of(file.readAll()).bytes() : 0;
}

double cpuMs()
{
    timespec spent{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return double(spent.tv_sec) * 1e3 + double(spent.tv_nsec) / 1e6;
}

class PaintSeen : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

void BM_OpenHeavyFile(benchmark::State &state)
{
    const auto kind = Heavy(state.range(0));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("heavy.hvpj"));
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(),
                 {QString::fromLatin1(WriteArgument), QString::number(int(kind)), path});
    if (!writer.waitForFinished(-1) || writer.exitCode() != 0) {
        state.SkipWithError("cannot write the file");
        return;
    }
    auto *settings = new UserSetting;
    UserSetting::instance = settings;
    settings->load();
    settings->setOnboardingFinished(true);
    settings->setAutoUpdateCheck(false);
    MainWindow window;
    window.resize(1600, 1000);
    window.show();
    QApplication::processEvents();
    PaintSeen seen;
    window.canvasView()->viewport()->installEventFilter(&seen);
    // Boxes the open shows (what was left out) are closed as they come.
    QTimer boxes;
    boxes.setInterval(10);
    QObject::connect(&boxes, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            box->done(QDialog::Rejected);
    });
    boxes.start();
    const ProcessTimeCalculator *calculator = window.processTimeCalculatorForTests();
    for (auto _ : state) {
        seen.painted = false;
        window.projectFiles()->loadProject(path);
        seen.painted = false;
        window.canvasView()->viewport()->update();
        while (!seen.painted)
            QApplication::processEvents();
        state.counters["painted_cpu_ms"] = cpuMs();
        state.counters["painted_peak_MB"] = peakmemory::peakMegabytes();
        QThreadPool *pool = QThreadPool::globalInstance();
        for (;;) {
            pool->waitForDone();
            QApplication::processEvents();
            if (!calculator->isCalculating() && pool->activeThreadCount() == 0)
                break;
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        state.counters["idle_cpu_ms"] = cpuMs();
        state.counters["idle_peak_MB"] = peakmemory::peakMegabytes();
        state.counters["file_KB"] = double(QFile(path).size()) / 1024;
        // What the memory check before the open takes the file to need, beside what it took.
        state.counters["check_MB"] = double(checkedBytes(path)) / (1024.0 * 1024.0);
        state.counters["items"] = double(window.currentProject()->symbols().size());
    }
    window.undoStackForTests()->setClean();
}
BENCHMARK(BM_OpenHeavyFile)
        ->ArgNames({"file"})
        ->Arg(int(Heavy::GlyphPage))
        ->Arg(int(Heavy::SevenTexts))
        ->Arg(int(Heavy::ShortSubpaths))
        ->Arg(int(Heavy::PathPerElement))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // The process as the program starts it (main.cpp).
    Svg::askForLargePages(argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Svg::keepFreedHeap();
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], WriteArgument) == 0)
        return writeHeavy(Heavy(QByteArray(argv[2]).toInt()), QString::fromLocal8Bit(argv[3])) ? 0
                                                                                               : 1;
    QStandardPaths::setTestModeEnabled(true);
    Svg::prepareImports();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
