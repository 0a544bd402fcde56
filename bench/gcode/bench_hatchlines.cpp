// Hatch crossings of a filled shape made of 500 text glyphs at 0.05 mm pitch.
#include <gcode/gcodecreator.h>

#include <QFont>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

QPainterPath glyphs()
{
    // 500 glyphs in ten lines of 50 at 5 mm, no blanks, about the size of engraved labels.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(5);
    QPainterPath path;
    const QString line = QStringLiteral("HalvanestCreatorLaserEngraving0123456789ABCDEFGHIJ");
    for (int row = 0; row < 10; ++row)
        path.addText(QPointF(0, 6.0 * (row + 1)), font, line);
    return path;
}

void BM_HorizontalHatch(benchmark::State &state)
{
    const QPainterPath path = glyphs();
    const QRectF rect = path.boundingRect();
    std::size_t crossings = 0;
    for (auto _ : state) {
        const QList<QList<QPointF>> lines
                = GCodeCreator::createHorizontalHatchPoints(path, QTransform(), rect, 0.05, true);
        crossings = 0;
        for (const QList<QPointF> &l : lines)
            crossings += std::size_t(l.size());
        benchmark::DoNotOptimize(crossings);
    }
    state.counters["crossings"] = double(crossings);
    state.counters["glyphs"] = 500;
}

} // namespace

BENCHMARK(BM_HorizontalHatch)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Text outlines need the font database of a GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
