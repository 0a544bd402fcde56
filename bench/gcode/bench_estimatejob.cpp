// The running-time estimate of an opened document, as the window makes it on the pool: the job
// written in the machine's dialect, its lines joined, and the text timed. Two shapes of the
// largest projects a file opens: many items of one segment each, every one its own item with
// its own settings, and one item of millions of segments.
//
//   bench_estimatejob --benchmark_filter=BM_EstimateSimpleItems/250000
//
// Each benchmark reports the writing and the timing apart (write_ms, estimate_ms), and the
// memory both take at their peak beyond the document (peak_over_MB).

#include <gcode/gcodecreator.h>
#include <gcode/gcodesink.h>
#include <machine/timeestimator.h>

#include <document/graphicdata.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainterPath>

#include <benchmark/benchmark.h>

#include "peakmemory.h"
#include "prose.h"

#include <memory>

namespace {

GCodeConfig dialect(benchmark::State &state)
{
    GCodeConfig config;
    config.setVersion(GCode::Version(state.range(1)));
    return config;
}

// Writes the job of the project and times it as the window does, adding the two parts' times
// to the counters.
void estimate(benchmark::State &state, const Project &project)
{
    const GCodeConfig config = dialect(state);
    const PlacementSnapshot snapshot = project.placementSnapshot();
    double writeMs = 0;
    double estimateMs = 0;
    qsizetype bytes = 0;
    int seconds = 0;
    const double before = peakmemory::currentMegabytes();
    peakmemory::resetPeak();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QString text = GCodeCreator::create(config, snapshot).data();
        text.append(QLatin1Char('\n'));
        writeMs += double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        TimeEstimator estimator;
        estimator.calculate(text);
        seconds = estimator.timeSec();
        estimateMs += double(timer.nsecsElapsed()) / 1e6;
        bytes = text.size();
    }
    const double runs = double(state.iterations());
    state.counters["write_ms"] = writeMs / runs;
    state.counters["estimate_ms"] = estimateMs / runs;
    state.counters["text_MB"] = double(bytes) / 1e6;
    state.counters["estimate_s"] = seconds;
    // What writing and timing the job hold at most beyond the document.
    state.counters["peak_over_MB"] = peakmemory::peakMegabytes() - before;
}

// Items of one segment, each its own item with settings of its own (equal in value), placed
// once over the work area: what a project of that many simple items opens to.
void BM_EstimateSimpleItems(benchmark::State &state)
{
    const int count = int(state.range(0));
    Project project;
    QList<SymbolPtr> symbols;
    QList<GraphicNodePtr> placements;
    symbols.reserve(count);
    placements.reserve(count);
    for (int i = 0; i < count; ++i) {
        QPainterPath segment;
        segment.moveTo(0, 0);
        segment.lineTo(1 + i % 7, i % 5);
        symbols.append(SymbolPtr::create(
                new VectorStrokeImageData({segment}, Qt::black),
                new LaserParameter(6000, 30, 1, 254, LaserParameter::DefaultHatch, Blow::High),
                QStringLiteral("line")));
        placements.append(GraphicDataPtr::create(
                symbols.last(), QTransform::fromTranslate(i % 290, i / 290 % 220)));
    }
    project.addSymbol(symbols);
    project.addGraphicData(placements);
    estimate(state, project);
}
BENCHMARK(BM_EstimateSimpleItems)
        ->ArgNames({"items", "dialect"})
        ->Args({10000, GCode::Gen1})
        ->Args({100000, GCode::Gen1})
        ->Args({250000, GCode::Gen1})
        ->Args({100000, GCode::Gen2})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

// One item whose one path zigzags over a 10 x 10 mm square in that many segments.
void BM_EstimateOneHugeItem(benchmark::State &state)
{
    const int count = int(state.range(0));
    QPainterPath zigzag;
    zigzag.moveTo(0, 0);
    for (int i = 1; i <= count; ++i)
        zigzag.lineTo(i % 10, i / 10 % 10);
    Project project;
    auto item = SymbolPtr::create(new VectorStrokeImageData({zigzag}, Qt::black),
                                  QStringLiteral("huge"));
    project.addSymbol(item);
    project.addGraphicData(GraphicDataPtr::create(item, QTransform::fromTranslate(20, 20)));
    estimate(state, project);
}
BENCHMARK(BM_EstimateOneHugeItem)
        ->ArgNames({"elements", "dialect"})
        ->Args({400000, GCode::Gen1})
        ->Args({4194000, GCode::Gen1})
        ->Args({4194000, GCode::Gen2})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

// Times the lines as the writer makes them, keeping none: the estimate as the window makes it.
class TimingSink : public GCodeSink
{
public:
    explicit TimingSink(TimeEstimator &estimator)
        : m_estimator(estimator)
    {}
    void write(const QString &line) override
    {
        m_estimator.addLine(line);
        ++lines;
    }
    bool takesMoves() const override { return true; }
    void writeMove(const Move &move) override
    {
        m_estimator.addMove(move.rapid, move.hasX ? &move.x : nullptr,
                            move.hasY ? &move.y : nullptr);
        ++lines;
    }
    bool wantsWholeJob() const override { return false; }

    qsizetype lines = 0;

private:
    TimeEstimator &m_estimator;
};

// The job written and timed line by line, as the estimate's thread does: its time, and the
// memory at the peak beyond the document (peak_over_MB).
void estimateStreamed(benchmark::State &state, const Project &project)
{
    const GCodeConfig config = dialect(state);
    const PlacementSnapshot snapshot = project.placementSnapshot();
    const double before = peakmemory::currentMegabytes();
    peakmemory::resetPeak();
    int seconds = 0;
    qsizetype lines = 0;
    for (auto _ : state) {
        TimeEstimator estimator;
        estimator.begin();
        TimingSink sink(estimator);
        GCodeCreator::write(config, snapshot, sink);
        estimator.end();
        seconds = estimator.timeSec();
        lines = sink.lines;
    }
    state.counters["lines"] = double(lines);
    state.counters["estimate_s"] = seconds;
    state.counters["peak_over_MB"] = peakmemory::peakMegabytes() - before;
}

// Writing and timing a filled job held whole (argument 0: its lines joined into text, as the
// window did) or line by line as it is made (1).
void estimateFilled(benchmark::State &state, const Project &project)
{
    if (state.range(2) == 0)
        estimate(state, project);
    else
        estimateStreamed(state, project);
}

// A page of 10,000 filled glyphs, 100 lines of 100, at the pixel size of the first argument.
void BM_EstimateFilledGlyphPage(benchmark::State &state)
{
    QString text;
    const QString alphabet
            = QStringLiteral("HalvanestCreatorLaserEngravingABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (int line = 0; line < 100; ++line) {
        if (line > 0)
            text += QLatin1Char('\n');
        for (int i = 0; i < 100; ++i)
            text += alphabet.at((line * 7 + i) % alphabet.size());
    }
    TextLayout layout;
    layout.font = QFont(QStringLiteral("DejaVu Sans"));
    layout.font.setPixelSize(int(state.range(0)));
    Project project;
    auto item = SymbolPtr::create(new TextImageData(text, layout, ProcessType::Fill), QString());
    project.addSymbol(item);
    project.addGraphicData(GraphicDataPtr::create(item, QTransform::fromTranslate(10, 10)));
    estimateFilled(state, project);
}
BENCHMARK(BM_EstimateFilledGlyphPage)
        ->ArgNames({"px", "dialect", "streamed"})
        ->Args({12, GCode::Gen2, 0})
        ->Args({12, GCode::Gen2, 1})
        ->Args({200, GCode::Gen2, 1})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

// One filled comb of 1,000 teeth 0.5 mm wide, 1 mm apart, as long as the first argument (mm).
void BM_EstimateFilledComb(benchmark::State &state)
{
    const double height = double(state.range(0));
    QPainterPath comb;
    comb.moveTo(0, 0);
    for (int i = 0; i < 1000; ++i) {
        comb.lineTo(i, height);
        comb.lineTo(i + 0.5, height);
        comb.lineTo(i + 0.5, 5);
        comb.lineTo(i + 1, 5);
    }
    comb.lineTo(1000, 0);
    comb.closeSubpath();
    Project project;
    auto item = SymbolPtr::create(new VectorFillImageData({comb}, Qt::black), QString());
    project.addSymbol(item);
    project.addGraphicData(GraphicDataPtr::create(item, QTransform::fromTranslate(10, 10)));
    estimateFilled(state, project);
}
BENCHMARK(BM_EstimateFilledComb)
        ->ArgNames({"mm", "dialect", "streamed"})
        ->Args({500, GCode::Gen2, 0})
        ->Args({500, GCode::Gen2, 1})
        ->Args({5000, GCode::Gen2, 1})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

// Texts as the text dialog makes them (its font at 12 px), 2,400 characters each in lines of 80,
// each its own content, placed once: what a window opening such a project estimates.
void BM_EstimateDialogTexts(benchmark::State &state)
{
    Project project;
    for (int variant = 0; variant < state.range(0); ++variant) {
        const QString text = prose(variant);
        TextLayout layout;
        layout.font = QFont();
        layout.font.setPixelSize(12);
        auto item
                = SymbolPtr::create(new TextImageData(text, layout, ProcessType::Fill), QString());
        project.addSymbol(item);
        project.addGraphicData(GraphicDataPtr::create(item, QTransform::fromTranslate(20, 20)));
    }
    estimateStreamed(state, project);
}
BENCHMARK(BM_EstimateDialogTexts)
        ->ArgNames({"texts", "dialect"})
        ->Args({7, GCode::Gen1})
        ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
