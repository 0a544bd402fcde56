// Converting the controller-board job text of a full-bed raster (300 × 230 mm at 254 dpi, 3000
// pixels a row, 2300 rows) into a job file: the time of one whole conversion, and the memory it
// needs beyond the job text, as a multiple of the text's size (counter "peakOverText").

#include <machine/kestrogcodeconverter.h>

#include <vexmo/vexmo.h>

#include <benchmark/benchmark.h>

#include "peakmemory.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

constexpr int Columns = 3000;
constexpr int Rows = 2300;
constexpr double PixelMm = 0.1;

// A row of runs of 1 to 24 pixels, lit or not, as a dithered photograph gives.
QByteArray rowBits(QRandomGenerator &random)
{
    QByteArray bytes(Columns / 8, '\0');
    int x = 0;
    bool lit = false;
    while (x < Columns) {
        const int run = 1 + int(random.bounded(24));
        for (int i = x; i < std::min(Columns, x + run); ++i)
            if (lit)
                bytes[i / 8] = char(bytes[i / 8] | (0x80 >> (i % 8)));
        x += run;
        lit = !lit;
    }
    return bytes;
}

QString rasterJob()
{
    QRandomGenerator random(7);
    QString text = QStringLiteral("# Kestro GCode Gen1.0\n"
                                  "%[Bounds] X:0 Y:0 W:300 H:230\n"
                                  "%[LayerStart:0]\n"
                                  "%[LayerBounds:0] X:0 Y:0 W:300 H:230\n"
                                  "%[LayerType:0] Raster\n"
                                  "%[LayerParam:0] P:40 S:24000 B:High\n"
                                  "%[LayerColor:0] #000000\n");
    text.reserve(Rows * 540);
    for (int row = 0; row < Rows; ++row) {
        const bool forwards = row % 2 == 0;
        const double y = row * PixelMm;
        text += QStringLiteral("G0X%1Y%2\n").arg(forwards ? 0 : 300).arg(y, 0, 'f', 1);
        text += QStringLiteral("G7B%1D{").arg(Columns)
                + QString::fromLatin1(rowBits(random).toBase64())
                + QStringLiteral("}X%1\n").arg(forwards ? 300 : 0);
    }
    text += QStringLiteral("%[LayerEnd:0]\n");
    return text;
}

void BM_FullBedRasterToJobFile(benchmark::State &state)
{
    const QString text = rasterJob();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("raster.u"));
    double extraMegabytes = 0;
    qint64 fileBytes = 0;
    bool ok = true;
    for (auto _ : state) {
        peakmemory::resetPeak();
        const double before = peakmemory::currentMegabytes();
        KestroGCodeConverter converter(KestroGCodeConverter::ModelOrrinA);
        converter.enableRelativeCoodinate(true);
        ok = converter.writeStart(path) && converter.writeHeader(text) && converter.writeBody(text)
             && converter.writeEnd() && ok;
        extraMegabytes = std::max(extraMegabytes, peakmemory::peakMegabytes() - before);
        fileBytes = QFile(path).size();
    }
    if (!ok)
        state.SkipWithError("conversion failed");
    const double textBytes = double(text.size()) * sizeof(QChar);
    state.counters["textMB"] = textBytes / 1e6;
    state.counters["fileMB"] = double(fileBytes) / 1e6;
    state.counters["peakOverText"] = extraMegabytes * 1048576 / textBytes;
}
BENCHMARK(BM_FullBedRasterToJobFile)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
