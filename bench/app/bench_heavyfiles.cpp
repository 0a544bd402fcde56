// Files that are small on disk and costly to hold, opened by the whole program: from the start
// of the process to an idle window, the canvas painted and the running-time estimate the open
// starts ended. One case per process (--benchmark_filter), since the kernel's peak of resident
// memory counts from the start of the process. Counters: processor time and peak when the canvas
// first painted the file (the open and the canvas; the estimate has begun beside them), and both
// again once the estimate has ended; MB, as the kernel counts resident memory.
#include "benchwindow.h"
#include "peakmemory.h"

#include <document/graphicdata.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/textimagedata.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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

void BM_OpenHeavyFile(benchmark::State &state)
{
    const auto kind = Heavy(state.range(0));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("heavy.hvpj"));
    if (!writeInOwnProcess(WriteArgument, {QString::number(int(kind)), path})) {
        state.SkipWithError("cannot write the file");
        return;
    }
    BenchWindow shown;
    for (auto _ : state) {
        shown.openUntilPainted(path);
        state.counters["painted_cpu_ms"] = cpuMs();
        state.counters["painted_peak_MB"] = peakmemory::peakMegabytes();
        shown.settle();
        state.counters["idle_cpu_ms"] = cpuMs();
        state.counters["idle_peak_MB"] = peakmemory::peakMegabytes();
        state.counters["file_KB"] = double(QFile(path).size()) / 1024;
        // What the memory check before the open takes the file to need, beside what it took.
        state.counters["check_MB"] = double(checkedBytes(path)) / (1024.0 * 1024.0);
        state.counters["items"] = double(shown.window->currentProject()->symbols().size());
    }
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
    prepareProcess(argv);
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], WriteArgument) == 0)
        return writeHeavy(Heavy(QByteArray(argv[2]).toInt()), QString::fromLocal8Bit(argv[3])) ? 0
                                                                                               : 1;
    Svg::prepareImports();
    return runBenchmarks(argc, argv);
}
