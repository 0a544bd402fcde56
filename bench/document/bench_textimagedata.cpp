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
    // Below 1.2 the glyphs of neighbouring lines overlap, so every union does real work; at 2
    // they are apart and only the outlines of the lines themselves cost.
    layout.lineHeight = state.range(1) / 10.0;
    for (auto _ : state) {
        TextImageData artwork(text, layout, ProcessType::Fill);
        benchmark::DoNotOptimize(artwork.boundingRect());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TextLayout)
        ->Args({100, 10})
        ->Args({500, 10})
        ->Args({1000, 10})
        ->Args({2000, 10})
        ->Args({1000, 20})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Complexity();

// One line of many characters, at a given pixel size: the outline of a line is simplified as
// a whole, and larger glyphs are flattened into more segments.
void BM_TextLine(benchmark::State &state)
{
    QString text;
    while (text.size() < state.range(0))
        text += QStringLiteral("quick brown fox ");
    text.truncate(state.range(0));
    TextLayout layout;
    layout.font = QFont(QStringLiteral("DejaVu Sans"));
    layout.font.setPixelSize(int(state.range(1)));
    for (auto _ : state) {
        TextImageData artwork(text, layout, ProcessType::Fill);
        benchmark::DoNotOptimize(artwork.boundingRect());
    }
}
BENCHMARK(BM_TextLine)
        ->Args({100, 12})
        ->Args({1000, 12})
        ->Args({10000, 12})
        ->Args({100, 1000})
        ->Args({100, 10000})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
