// Small drawings that ask for far more than they hold, imported as the application imports a
// DXF file (conversion, then the SVG importer and the artwork): each must take under 2 s and
// 512 MB. The peak is the rise of the resident set during one import.
#include <document/imagedataloader.h>
#include <svg/processheap.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "peakmemory.h"

#include <malloc.h>

namespace {

QByteArray block(const QByteArray &name, const QByteArray &content)
{
    return "0\nBLOCK\n2\n" + name + "\n10\n0\n20\n0\n" + content + "0\nENDBLK\n";
}

QByteArray insert(const QByteArray &name, int columns = 1, int rows = 1, double spacing = 0)
{
    QByteArray text = "0\nINSERT\n8\nCUT\n2\n" + name + "\n10\n0\n20\n0\n";
    if (columns > 1 || rows > 1) {
        text += "70\n" + QByteArray::number(columns) + "\n71\n" + QByteArray::number(rows)
                + "\n44\n" + QByteArray::number(spacing) + "\n45\n" + QByteArray::number(spacing)
                + '\n';
    }
    return text;
}

const QByteArray oneLine = "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n";

QByteArray drawing(const QByteArray &blocks, const QByteArray &entities)
{
    return "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities
           + "0\nENDSEC\n0\nEOF\n";
}

// 0: a one-line block as a 1000 x 1000 array; 1: a 100 x 100 array of a block that is itself
// a 100 x 100 array; 2: ten levels of ten inserts each, a line at the bottom.
QByteArray hostile(int shape)
{
    switch (shape) {
    case 0:
        return drawing(block("L", oneLine), insert("L", 1000, 1000, 2));
    case 1:
        return drawing(block("L", oneLine) + block("A", insert("L", 100, 100, 2)),
                       insert("A", 100, 100, 250));
    default: {
        QByteArray blocks = block("F0", oneLine);
        for (int level = 1; level <= 10; ++level) {
            QByteArray inserts;
            for (int i = 0; i < 10; ++i)
                inserts += insert("F" + QByteArray::number(level - 1));
            blocks += block("F" + QByteArray::number(level), inserts);
        }
        return drawing(blocks, insert("F10"));
    }
    }
}

void BM_HostileDrawingImport(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("hostile.dxf"));
    QFile file(path);
    const QByteArray text = hostile(int(state.range(0)));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        state.SkipWithError("cannot write the drawing");
        return;
    }
    file.close();

    malloc_trim(0);
    const bool peakReset = peakmemory::resetPeak();
    const double before = peakmemory::currentMegabytes();
    qsizetype warnings = 0;
    qsizetype items = 0;
    for (auto _ : state) {
        const ImageLoadResult result = ImageDataLoader::loadAndInstantiate(path, {});
        warnings = result.warnings.size();
        items = result.symbols.size();
        benchmark::DoNotOptimize(result.symbols.constData());
    }
    const double peak = peakmemory::peakMegabytes();
    state.counters["file_bytes"] = double(text.size());
    state.counters["warnings"] = double(warnings);
    state.counters["items"] = double(items);
    state.counters["peak_MB"] = peakReset && before > 0 ? peak - before : -1;
}

} // namespace

BENCHMARK(BM_HostileDrawingImport)
        ->ArgName("shape")
        ->DenseRange(0, 2)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);

int main(int argc, char **argv)
{
    // The artwork's thumbnails and paths need a GUI application, as in the program.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Svg::keepFreedHeap();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
