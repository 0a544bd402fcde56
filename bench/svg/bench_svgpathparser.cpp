#include <svg/svgpathparser.h>
#include <svg/svgtypes.h>

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

struct Drawing
{
    QStringList paths;
    qint64 numbers = 0;
};

// Path data as drawing programs write it: absolute and relative commands, three decimals,
// negative numbers run together with the one before, curves dominating.
Drawing makeDrawing(int pathCount, int segmentsPerPath)
{
    QRandomGenerator random(7);
    const auto number = [&] {
        return QString::number((random.bounded(200000) - 100000) / 1000.0, 'f', 3);
    };
    // A minus sign separates numbers by itself, as optimising writers use it.
    const auto joined = [&](const QString &first) {
        const QString second = number();
        return second.startsWith(u'-') ? QString(first + second) : QString(first + u',' + second);
    };
    Drawing drawing;
    drawing.paths.reserve(pathCount);
    for (int p = 0; p < pathCount; ++p) {
        QString d = u"m " + number() + u',' + number();
        drawing.numbers += 2;
        for (int s = 0; s < segmentsPerPath; ++s) {
            switch (random.bounded(8)) {
            case 0:
                d += u" l " + number() + u',' + number();
                drawing.numbers += 2;
                break;
            case 1:
                d += u"H" + number();
                drawing.numbers += 1;
                break;
            case 2:
                d += u" s" + number() + u',' + number() + u' ' + number() + u',' + number();
                drawing.numbers += 4;
                break;
            default:
                d += u" c " + number() + u',' + number() + u' ' + joined(number()) + u' ' + number()
                     + u',' + number();
                drawing.numbers += 6;
                break;
            }
        }
        d += u" z";
        drawing.paths.append(d);
    }
    return drawing;
}

void parsePaths(benchmark::State &state)
{
    // 20,000 paths of about a hundred numbers each: two million numbers.
    const Drawing drawing = makeDrawing(20000, 20);
    const SvgPathParser::Converter converter = [](QStringView text) {
        return Svg::toDouble(text);
    };
    for (auto _ : state) {
        qint64 elements = 0;
        for (const QString &d : drawing.paths) {
            SvgPathParser parser(converter);
            elements += parser.parse(d).elementCount();
        }
        benchmark::DoNotOptimize(elements);
    }
    state.counters["numbers"] = double(drawing.numbers);
    state.counters["numbers_per_second"] = benchmark::Counter(
            double(drawing.numbers) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void parsePathsMinified(benchmark::State &state)
{
    // The same drawing written as minifiers write it: leading zeros dropped, so ".5.5" holds two
    // numbers. Such data takes the full rewriting.
    Drawing drawing = makeDrawing(20000, 20);
    for (QString &d : drawing.paths) {
        d.replace(u" 0."_s, u" ."_s);
        d.replace(u",0."_s, u"."_s);
        d.replace(u"-0."_s, u"-."_s);
    }
    const SvgPathParser::Converter converter = [](QStringView text) {
        return Svg::toDouble(text);
    };
    for (auto _ : state) {
        qint64 elements = 0;
        for (const QString &d : drawing.paths) {
            SvgPathParser parser(converter);
            elements += parser.parse(d).elementCount();
        }
        benchmark::DoNotOptimize(elements);
    }
    state.counters["numbers_per_second"] = benchmark::Counter(
            double(drawing.numbers) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void normaliseOnly(benchmark::State &state)
{
    const Drawing drawing = makeDrawing(20000, 20);
    for (auto _ : state) {
        qint64 size = 0;
        for (const QString &d : drawing.paths)
            size += SvgPathParser::refactoredConvertFunction(d).size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["numbers_per_second"] = benchmark::Counter(
            double(drawing.numbers) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void normaliseByPatterns(benchmark::State &state)
{
    // The pattern chain that defines the rewriting, for comparison.
    const Drawing drawing = makeDrawing(2000, 20);
    for (auto _ : state) {
        qint64 size = 0;
        for (const QString &d : drawing.paths)
            size += SvgPathParser::legacyConvertFunction(d).size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["numbers_per_second"] = benchmark::Counter(
            double(drawing.numbers) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// One path of millions of short line commands ("L3,7"), as the largest project file of one item
// holds, read as an import reads it: plain numbers scaled by the parser itself.
void parseOneLongPath(benchmark::State &state)
{
    const int commands = int(state.range(0));
    QString d = u"M0,0"_s;
    d.reserve(qsizetype(commands) * 4 + 4);
    for (int i = 1; i <= commands; ++i) {
        d += u'L';
        d += QChar(u'0' + i % 10);
        d += u',';
        d += QChar(u'0' + i / 10 % 10);
    }
    const SvgPathParser::Converter converter = [](QStringView text) {
        return Svg::toDouble(text) * 25.4 / 96;
    };
    for (auto _ : state) {
        SvgPathParser parser(converter, SvgPathParser::PlainNumberScale{25.4, 96});
        benchmark::DoNotOptimize(parser.parse(d).elementCount());
    }
    state.counters["commands_per_second"] = benchmark::Counter(
            double(commands) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(parseOneLongPath)->Arg(500000)->Arg(4194000)->Unit(benchmark::kMillisecond);
BENCHMARK(parsePaths)->Unit(benchmark::kMillisecond);
BENCHMARK(parsePathsMinified)->Unit(benchmark::kMillisecond);
BENCHMARK(normaliseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(normaliseByPatterns)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
