// Laying out text artwork of many lines: the glyph outline of every line is united with the
// others, which must grow near-linearly with the line count.
#include <document/textimagedata.h>
#include <svg/processheap.h>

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
// The item list's picture of a filled text of 2,400 characters at 12 px, as a page of
// engraved text holds: the whole outline filled into a picture a few hundred pixels wide.
void BM_TextThumbnail(benchmark::State &state)
{
    TextLayout layout;
    layout.font = QFont(QStringLiteral("DejaVu Sans"));
    layout.font.setPixelSize(12);
    const TextImageData artwork(lines(int(state.range(0))), layout, ProcessType::Fill);
    for (auto _ : state)
        benchmark::DoNotOptimize(artwork.createThumbnail(1));
    state.counters["elements"] = artwork.painterPath().elementCount();
}
BENCHMARK(BM_TextThumbnail)->Arg(50)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_TextLayout)
        ->Args({100, 10})
        ->Args({500, 10})
        ->Args({1000, 10})
        ->Args({2000, 10})
        ->Args({1000, 20})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Complexity();

// A page at the most text one document may draw (TextCost): 10,000 drawn characters in 3,000
// lines of three or four letters and a blank, at a line height of 1 (argument 10), where the
// glyphs of neighbouring lines reach into each other, or of 2 (20), where they stand apart.
void BM_TextPageAtTheBound(benchmark::State &state)
{
    QStringList page;
    qsizetype drawn = 0;
    for (int i = 0; i < 3000; ++i) {
        const QString line = i % 3 == 0 ? QStringLiteral("gyp Q") : QStringLiteral("gyp");
        drawn += TextCost::of(line).drawn;
        page << line;
    }
    TextLayout layout;
    layout.font = QFont(QStringLiteral("DejaVu Sans"));
    layout.font.setPixelSize(12);
    layout.lineHeight = state.range(0) / 10.0;
    const QString text = page.join(QLatin1Char('\n'));
    qsizetype elements = 0;
    for (auto _ : state) {
        TextImageData artwork(text, layout, ProcessType::Fill);
        elements = artwork.painterPath().elementCount();
    }
    state.counters["elements"] = double(elements);
    state.counters["drawn"] = double(drawn);
    state.counters["lines"] = double(page.size());
}
BENCHMARK(BM_TextPageAtTheBound)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// One line of many characters, at a given pixel size: each glyph is simplified once and placed
// by the line's shaping, and larger glyphs are flattened into more segments.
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
        ->Args({10000, 48})
        ->Args({100, 1000})
        ->Args({100, 10000})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

// Lines with tabs, which are laid out line by line: each line's outline is taken from the fonts
// and simplified on its own, and the lines are united in pairs.
void BM_TextLinesWithTabs(benchmark::State &state)
{
    QStringList text;
    for (int i = 0; i < state.range(0); ++i)
        text << QStringLiteral("Line %1\tof the plate\t\u65e5\u672c e\u0301").arg(i);
    TextLayout layout;
    layout.font = QFont(QStringLiteral("DejaVu Sans"));
    layout.font.setPixelSize(12);
    layout.lineHeight = 1.2;
    const QString joined = text.join(QLatin1Char('\n'));
    for (auto _ : state) {
        TextImageData artwork(joined, layout, ProcessType::Fill);
        benchmark::DoNotOptimize(artwork.boundingRect());
    }
}
BENCHMARK(BM_TextLinesWithTabs)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Text a hostile file may hold, at the largest size the text dialog offers: glyphs that touch
// along a line, marks stacked on one letter, lines piled on one baseline, replacement boxes and
// controls among letters. Every glyph meets another, so they all merge into a few outlines.
QString hostileCharacters(int count, quint32 seed, bool breaks)
{
    const QString characters = QStringLiteral(
            "\ufffd\ufffd\ufffd\u0001\uffff\ufffe\u001b\u000b\u000c\t?!/:0FKWlt\u00e9\u00df");
    QString text;
    text.reserve(count);
    quint32 state = seed * 2654435761u + 1;
    while (text.size() < count) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        if (breaks && state % 21 == 0)
            text += QLatin1Char('\n');
        else
            text += characters.at(qsizetype(state % quint32(characters.size())));
    }
    return text;
}

TextLayout layoutAt(int pixelSize, double lineHeight, const QString &family)
{
    TextLayout layout;
    layout.font = QFont(family);
    layout.font.setPixelSize(pixelSize);
    layout.lineHeight = lineHeight;
    return layout;
}

// One line of glyphs pressed into each other (negative letter spacing), at 200 px: one chain
// of touching outlines as long as the line.
void BM_TouchingGlyphsLine(benchmark::State &state)
{
    TextLayout layout = layoutAt(200, 1.0, QStringLiteral("DejaVu Sans Mono"));
    layout.font.setLetterSpacing(QFont::AbsoluteSpacing, -40);
    const QString text = QStringLiteral("mwOHmw").repeated(int(state.range(0)) / 6);
    qsizetype elements = 0;
    for (auto _ : state) {
        TextImageData artwork(text, layout, ProcessType::Fill);
        elements = artwork.painterPath().elementCount();
    }
    state.counters["elements"] = double(elements);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TouchingGlyphsLine)
        ->Arg(250)
        ->Arg(500)
        ->Arg(1000)
        ->Arg(2000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Complexity();

// A tall stack of combining acute accents on letters, at 200 px.
void BM_StackedMarks(benchmark::State &state)
{
    const TextLayout layout = layoutAt(200, 1.0, QStringLiteral("DejaVu Sans"));
    const QString text = QStringLiteral("e")
                         + QStringLiteral("\u0301").repeated(int(state.range(0)))
                         + QStringLiteral("a\u0301\u0301\u0301");
    qsizetype elements = 0;
    for (auto _ : state) {
        TextImageData artwork(text, layout, ProcessType::Fill);
        elements = artwork.painterPath().elementCount();
    }
    state.counters["elements"] = double(elements);
}
BENCHMARK(BM_StackedMarks)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lines of hostile characters piled on one baseline (a line height of 0) at 200 px, as a road
// walk made: thousands of glyphs over each other in one cluster.
void BM_HostileLinesPiled(benchmark::State &state)
{
    const TextLayout layout = layoutAt(200, 0.0, QStringLiteral("DejaVu Serif Condensed"));
    const QString text = hostileCharacters(int(state.range(0)), 139, true);
    qsizetype elements = 0;
    for (auto _ : state) {
        TextImageData artwork(text, layout, ProcessType::Fill);
        elements = artwork.painterPath().elementCount();
    }
    state.counters["elements"] = double(elements);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HostileLinesPiled)
        ->Arg(750)
        ->Arg(1500)
        ->Arg(3000)
        ->Arg(6000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Complexity();

// An underlined line of many glyphs: the rule meets every glyph that reaches below the baseline.
void BM_UnderlinedLine(benchmark::State &state)
{
    TextLayout layout = layoutAt(48, 1.0, QStringLiteral("DejaVu Sans"));
    layout.font.setUnderline(true);
    QString text;
    while (text.size() < state.range(0))
        text += QStringLiteral("jumpy gypsy quiz ");
    text.truncate(state.range(0));
    qsizetype elements = 0;
    for (auto _ : state) {
        TextImageData artwork(text, layout, ProcessType::Fill);
        elements = artwork.painterPath().elementCount();
    }
    state.counters["elements"] = double(elements);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UnderlinedLine)
        ->Arg(500)
        ->Arg(1000)
        ->Arg(2000)
        ->Arg(4000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Complexity();

} // namespace

int main(int argc, char **argv)
{
    // The heap as the program keeps it (main.cpp).
    Svg::keepFreedHeap();
    QGuiApplication app(argc, argv);
    Svg::prepareImports();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
