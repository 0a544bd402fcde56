/*
 * Times the tracing of two generated pictures, a black-and-white page and a noisy colour picture,
 * and measures how far each trace raises the memory peak; potrace runs on the same page as a child
 * process for comparison. Each picture exists before the peak is reset and the baseline read, so
 * painting it stays out of the figures that reportMemory derives after the timed loop. The page is
 * painted once and shared by both page benchmarks. The random generators have fixed seeds, which
 * keeps the pictures the same from run to run.
 */
#include <trace/imagetracer.h>

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "peakmemory.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>

extern char **environ;

namespace {

// A4 at 300 dpi: line art as scanned drawings bring it, pure black on white.
QImage lineArtPage()
{
    QImage page(2480, 3508, QImage::Format_ARGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    // Without smoothing each pixel is pure black or pure white, so the outlines do not depend on
    // how a threshold treats grey edges.
    painter.setRenderHint(QPainter::Antialiasing, false);
    QRandomGenerator random(41);
    auto point = [&] {
        return QPointF(random.bounded(2480), random.bounded(3508));
    };
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 400; ++i) {
        painter.setPen(QPen(Qt::black, 2 + random.bounded(10)));
        switch (i % 4) {
        case 0:
            painter.drawLine(point(), point());
            break;
        case 1:
            painter.drawEllipse(point(), 20 + random.bounded(200), 20 + random.bounded(200));
            break;
        case 2:
            painter.drawRect(QRectF(point(), QSizeF(random.bounded(300), random.bounded(300))));
            break;
        default: {
            QPainterPath curve(point());
            curve.cubicTo(point(), point(), point());
            painter.drawPath(curve);
        }
        }
    }
    // Small filled marks, like letters of a caption: many short outlines with holes.
    painter.setPen(QPen(Qt::black, 3));
    // The brush is still empty, so the 3-pixel pen draws rings. A ring reaches at most 11 + 1.5 =
    // 12.5 pixels to the right of its centre and its bar begins at 20, so the two stay separate
    // outlines.
    for (int i = 0; i < 3000; ++i) {
        const QPointF at = point();
        painter.drawEllipse(at, 6 + random.bounded(6), 8 + random.bounded(6));
        painter.fillRect(QRectF(at + QPointF(20, -8), QSizeF(4, 16)), Qt::black);
    }
    painter.end();
    return page;
}

// A photograph stand-in: smooth gradients, soft shapes and noise, as many colours as a photo.
QImage photo()
{
    QImage image(1000, 1000, QImage::Format_ARGB32);
    QRandomGenerator random(16);
    for (int y = 0; y < 1000; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < 1000; ++x) {
            const int noise = random.bounded(24);
            // One noise value from 0 to 23 shifts all three channels, and the remainder wraps at
            // the bright end: at x = 990 red is 252, and noise 10 makes it 262 % 256 = 6.
            line[x] = qRgb((x * 255 / 1000 + noise) % 256, (y * 255 / 1000 + noise) % 256,
                           ((x + y) * 255 / 2000 + noise) % 256);
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (int i = 0; i < 200; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(random.bounded(256), random.bounded(256), random.bounded(256),
                                128 + random.bounded(128)));
        painter.drawEllipse(QPointF(random.bounded(1000), random.bounded(1000)),
                            10 + random.bounded(120), 10 + random.bounded(120));
    }
    painter.end();
    return image;
}

// The static is built on the first call, which comes from a running benchmark and so after main
// has created the application object. Callers share the one image by reference.
const QImage &page()
{
    static const QImage image = lineArtPage();
    return image;
}

// Must follow the timed loop directly, since later allocations could raise the peak. The A4 page
// takes 2480 x 3508 x 4 bytes, about 33.2 MB, so a peak 66.4 MB above the baseline is reported as
// 2 pictures.
void reportMemory(benchmark::State &state, double baselineMb, const QImage &image)
{
    const double peakMb = peakmemory::peakMegabytes() - baselineMb;
    const double pictureMb = image.sizeInBytes() / (1024.0 * 1024.0);
    state.counters["picture_MB"] = pictureMb;
    state.counters["peak_extra_MB"] = peakMb;
    state.counters["peak_in_pictures"] = peakMb / pictureMb;
}

void BM_TraceA4LineArt(benchmark::State &state)
{
    const QImage &image = page();
    peakmemory::resetPeak();
    const double baseline = peakmemory::currentMegabytes();
    qsizetype elements = 0;
    for (auto _ : state) {
        const QPainterPath path = ImageTracerCpp::imageToBinarizedPainterPath(image);
        elements = path.elementCount();
        benchmark::DoNotOptimize(elements);
    }
    reportMemory(state, baseline, image);
    state.counters["path_elements"] = double(elements);
}
BENCHMARK(BM_TraceA4LineArt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Debian's potrace on the same page, as a reference: program start and reading the file
// included, writing SVG to /dev/null. Skipped when it is not installed.
void BM_PotraceA4LineArt(benchmark::State &state)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("potrace"));
    if (program.isEmpty()) {
        state.SkipWithError("potrace is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("page.pbm"));
    // Conversion and saving happen before the loop, so the measured time holds only potrace's own
    // reading of the file.
    if (!page().convertToFormat(QImage::Format_Mono).save(file, "PBM")) {
        state.SkipWithError("cannot write the page");
        return;
    }
    const QByteArray programPath = program.toLocal8Bit();
    const QByteArray filePath = file.toLocal8Bit();
    long peakKb = 0;
    for (auto _ : state) {
        char *argv[] = {const_cast<char *>(programPath.constData()),
                        const_cast<char *>("-s"),
                        const_cast<char *>("-o"),
                        const_cast<char *>("/dev/null"),
                        const_cast<char *>(filePath.constData()),
                        nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start potrace");
            return;
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        // Linux gives ru_maxrss in kilobytes, hence the division by 1024 below; the largest of the
        // runs is kept.
        peakKb = std::max(peakKb, usage.ru_maxrss);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("potrace failed");
            return;
        }
    }
    state.counters["peak_MB"] = peakKb / 1024.0;
}
// Real time is needed here because the work happens in a child process, whose processor time is
// not that of the benchmark thread.
BENCHMARK(BM_PotraceA4LineArt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TracePhoto16Colours(benchmark::State &state)
{
    const QImage image = photo();
    ImageTracer::TraceOptions options;
    options.colorCount = 16;
    options.paletteMode = 2;
    options.quantizationCycles = 3;
    peakmemory::resetPeak();
    const double baseline = peakmemory::currentMegabytes();
    qsizetype outlines = 0;
    for (auto _ : state) {
        const QList<ImageTracer::ColoredPath> paths
                = ImageTracerCpp().imageToColoredPath(image, options);
        outlines = paths.size();
        benchmark::DoNotOptimize(outlines);
    }
    reportMemory(state, baseline, image);
    state.counters["outlines"] = double(outlines);
}
BENCHMARK(BM_TracePhoto16Colours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

// Qt reads the platform name when the application object is constructed, so the variable has to be
// set before that. The offscreen platform needs no display.
int main(int argc, char **argv)
{
    // Painting the test pictures needs a GUI application object.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
