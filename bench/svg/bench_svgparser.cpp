#include <svg/processheap.h>
#include <svg/svgparser.h>

#include <QGuiApplication>
#include <QHash>
#include <QRandomGenerator>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

namespace {

// A drawing as editors write one: layers of 100 paths (about 34 KB each) in nested groups, each
// path with a transform, a class from a style sheet or inline style, and curve data. 200 layers
// make about 7 MB.
QByteArray makeDocument(int layers)
{
    QRandomGenerator random(11);
    const auto number = [&] {
        return QByteArray::number((random.bounded(200000) - 100000) / 1000.0, 'f', 3);
    };
    QByteArray svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!-- Created with Inkscape (http://www.inkscape.org/) -->\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                     "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
                     "inkscape:version=\"1.2\" width=\"600mm\" height=\"400mm\" "
                     "viewBox=\"0 0 600 400\">\n"
                     "<style>.cut{fill:none;stroke:#ff0000}.engrave{fill:#0000ff}"
                     ".mark{fill:#00aa00;stroke:#000000}</style>\n";
    const char *classes[] = {"cut", "engrave", "mark"};
    for (int layer = 0; layer < layers; ++layer) {
        svg += "<g id=\"layer" + QByteArray::number(layer) + "\" transform=\"translate(" + number()
               + "," + number() + ")\">\n";
        for (int p = 0; p < 100; ++p) {
            svg += "<path id=\"path" + QByteArray::number(layer * 100 + p) + "\" class=\""
                   + classes[random.bounded(3)] + "\" transform=\"rotate(" + number()
                   + ") scale(0.5)\"";
            if (p % 4 == 0)
                svg += " style=\"fill:#804020;fill-rule:evenodd\"";
            svg += " d=\"m " + number() + "," + number();
            for (int s = 0; s < 5; ++s)
                svg += " c " + number() + "," + number() + " " + number() + "," + number() + " "
                       + number() + "," + number();
            svg += " z\"/>\n";
        }
        svg += "</g>\n";
    }
    svg += "</svg>\n";
    return svg;
}

const QByteArray &document(int layers = 200)
{
    static QHash<int, QByteArray> documents;
    auto it = documents.find(layers);
    if (it == documents.end())
        it = documents.insert(layers, makeDocument(layers));
    return it.value();
}

// The sizes the import is compared with QSvgRenderer at: about 100 KB, 1 MB, 7 MB and 27 MB.
void documentSizes(benchmark::internal::Benchmark *benchmark)
{
    for (int layers : {3, 30, 200, 800})
        benchmark->Arg(layers);
}

void importSvg(benchmark::State &state)
{
    const QByteArray &data = document(int(state.range(0)));
    for (auto _ : state) {
        SvgParser parser(data);
        benchmark::DoNotOptimize(parser.groups.size());
    }
    state.counters["megabytes"] = double(data.size()) / 1e6;
}

// Reading the XML alone, every token and attribute, which every import starts with: the part of
// the import's time that no work of the importer's own can shorten.
void readXmlOnly(benchmark::State &state)
{
    for (auto _ : state) {
        QXmlStreamReader reader(document());
        reader.setNamespaceProcessing(false);
        qsizetype characters = 0;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement) {
                for (const QXmlStreamAttribute &attribute : reader.attributes())
                    characters += attribute.value().size();
            }
        }
        benchmark::DoNotOptimize(characters);
    }
}

// The transform attributes of the drawing above: one per path.
void transformAttributes(benchmark::State &state)
{
    const QString text = QStringLiteral("rotate(-12.345) scale(0.5)");
    for (auto _ : state) {
        for (int i = 0; i < 20000; ++i)
            benchmark::DoNotOptimize(
                    SvgProperties::getTransformFromAttribute(text, 96, Svg::Unit::Mm));
    }
}

// What the import is measured against: Qt's own SVG reader loading the same document.
void loadWithQSvgRenderer(benchmark::State &state)
{
    const QByteArray &data = document(int(state.range(0)));
    for (auto _ : state) {
        QSvgRenderer renderer(data);
        benchmark::DoNotOptimize(renderer.isValid());
    }
    state.counters["megabytes"] = double(data.size()) / 1e6;
}

} // namespace

// Side by side at each size: the import, then Qt's reader.
BENCHMARK(importSvg)->Apply(documentSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(loadWithQSvgRenderer)->Apply(documentSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(transformAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(readXmlOnly)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Fonts and pictures need a GUI application object.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The heap as the application keeps it; without this every import after the first pays
    // page faults for memory the previous one gave back (see processheap.h).
    if (!qEnvironmentVariableIsSet("HC_BENCH_DEFAULT_HEAP"))
        Svg::keepFreedHeap();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
