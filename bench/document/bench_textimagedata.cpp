// Laying out text artwork of many lines: the glyph outline of every line is united with the
// others, which must grow near-linearly with the line count.
#include <document/textimagedata.h>

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

QString lines(int count)
{
    QStringList text;
    for (int i = 0; i < count; ++i)
        text << QStringLiteral("Line %1 of the engraved plate, quick brown fox").arg(i);
    return text.join(QLatin1Char('\n'));
}

void BM_TextLayout(benchmark::State &state)
{
    const QString text = lines(int(state.range(0)));
    TextLayout layout;
    layout.font = QFont(QStringLiteral("DejaVu Sans"));
    layout.font.setPixelSize(12);
    // Below 1.2 the glyphs of neighbouring lines overlap, so every union does real work.
    layout.lineHeight = 1.0;
    for (auto _ : state) {
        TextImageData artwork(text, layout, ProcessType::Fill);
        benchmark::DoNotOptimize(artwork.boundingRect());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TextLayout)
        ->Arg(100)
        ->Arg(500)
        ->Arg(1000)
        ->Arg(2000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Complexity();

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
