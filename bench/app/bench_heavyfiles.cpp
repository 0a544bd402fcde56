// Files that are small on disk and costly to hold, opened by the whole program: from the start
// of the process to an idle window, the canvas painted and the running-time estimate the open
// starts ended. One case per process (--benchmark_filter), since the kernel's peak of resident
// memory counts from the start of the process. Counters: processor time and peak when the canvas
// first painted the file (the open and the canvas; the estimate has begun beside them), and both
// again once the estimate has ended; MB, as the kernel counts resident memory.
#include "benchwindow.h"
#include "peakmemory.h"

#include <document/graphicdata.h>
#include <document/project.h>
#include <document/projectloader.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <svg/svgparser.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

enum class Heavy {
    // One filled text of 10,000 drawn glyphs of 12 px, in lines of about 60 characters.
    GlyphPage,
    // Seven placements of a filled text of 2,400 characters.
    SevenTexts,
    // A 16 MiB project of one path of short subpaths, within the reader's bounds.
    ShortSubpaths,
    // A 16 MiB project of one path item per element pair.
    PathPerElement,
    // A 16 MiB project with a bit of everything at the reader's bounds: four plain pictures
    // that decode to the file's picture budget, four filled texts of 2,500 drawn glyphs (the
    // document's text bound), and path data up to the file's segment bound: rows of tiny
    // stroked dashes and rows of filled round blobs, as a halftone and a traced picture give.
    Mixed,
};

const char WriteArgument[] = "--write-heavy";

void addText(Project &project, const QString &text, const QList<QTransform> &placements)
{
    TextLayout layout;
    layout.font = QFont(QStringLiteral("DejaVu Sans"));
    layout.font.setPixelSize(12);
    const SymbolPtr symbol = SymbolPtr::create(new TextImageData(text, layout, ProcessType::Fill),
                                               QStringLiteral("text"));
    project.addSymbol({symbol});
    QList<GraphicNodePtr> nodes;
    for (const QTransform &placement : placements)
        nodes.append(GraphicDataPtr::create(symbol, placement));
    project.addGraphicData(nodes);
}

bool writeText(const QString &path, const QString &text, int placements)
{
    Project project;
    QList<QTransform> transforms;
    for (int i = 0; i < placements; ++i)
        transforms.append(QTransform::fromScale(0.1, 0.1)
                          * QTransform::fromTranslate(5, 5 + i * 30));
    addText(project, text, transforms);
    return project.save(path);
}

bool writeCrafted(const QString &path, Heavy kind)
{
    constexpr qsizetype Bytes = qsizetype(16) << 20;
    QByteArray file = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project name=\"crafted\" "
                      "version=\"2.0\">\n <svg version=\"1.2\"><defs>";
    if (kind == Heavy::ShortSubpaths) {
        file += "<symbol id=\"S\" name=\"s\" imagedata-type=\"vectorStroke\"><g><path "
                "stroke=\"#000000\" fill=\"none\" d=\"";
        // Four bytes an element: as many as a file of this size may hold.
        while (file.size() < Bytes - 200)
            file += "M10 10h1";
        file += "\"/></g></symbol></defs><use xlink:href=\"#S\"/>";
    } else {
        file += "<symbol id=\"S\" name=\"s\" imagedata-type=\"vectorStroke\"><g>";
        while (file.size() < Bytes - 200)
            file += "<path stroke=\"#000\" d=\"M10 10h1\"/>";
        file += "</g></symbol></defs><use xlink:href=\"#S\"/>";
    }
    file += "</svg>\n</project>\n";
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}

bool writeMixed(const QString &path)
{
    constexpr qsizetype Bytes = qsizetype(16) << 20;
    // The texts, as the program writes them; the rest is spliced into its definitions and
    // placements.
    constexpr int Texts = 4;
    Project project;
    for (int i = 0; i < Texts; ++i) {
        addText(project, words(int(TextCost::MaxDrawnCharacters / Texts), 60),
                {QTransform::fromScale(0.1, 0.1) * QTransform::fromTranslate(420, 10 + i * 60)});
    }
    if (!project.save(path))
        return false;
    QFile saved(path);
    if (!saved.open(QIODevice::ReadOnly))
        return false;
    QByteArray file = saved.readAll();
    saved.close();
    const QByteArray settings
            = " laserPower=\"30\" headSpeed=\"6000\" times=\"1\" rasterDpi=\"254\" "
              "hatch=\"horizontal(0.10)\" blower=\"High\" enable=\"1\"";
    QByteArray defs;
    QByteArray uses;
    // Four pictures that take the picture budget of the file once decoded (four bytes a
    // pixel), each placed at 0.1 mm a pixel.
    constexpr int Pictures = 4;
    const int side = int(
            std::sqrt(double(ProjectLoader::importLimits(Bytes).pictureBytes) / 4 / Pictures));
    const QByteArray png = plainPng(side).toBase64();
    for (int i = 0; i < Pictures; ++i) {
        defs += "<symbol id=\"P" + QByteArray::number(i) + "\" name=\"picture"
                + QByteArray::number(i) + ".png\" imagedata-type=\"raster\"" + settings
                + "><g><image width=\"" + QByteArray::number(side) + "\" height=\""
                + QByteArray::number(side) + "\" xlink:href=\"data:image/png;base64," + png
                + "\"/></g></symbol>";
        uses += "<use transform=\"matrix(0.1,0,0,0.1," + QByteArray::number(10 + i * 20)
                + ",10)\" xlink:href=\"#P" + QByteArray::number(i) + "\"/>";
    }
    // The path data takes the rest of the file, with as many elements as its bound lets: the
    // dashes cost three bytes an element and the blobs about six, so the share of each is
    // what makes both come out at once.
    const qsizetype elements = ProjectLoader::importLimits(Bytes).segments - 40000;
    const qsizetype pathBytes = Bytes - file.size() - defs.size() - uses.size() - 4096;
    // A dash: a move and a line of 1 unit, 1 unit after the last.
    const QByteArray dash = "m1 0h1";
    // A blob: four curves round a circle of 1 unit, from its top.
    const QByteArray blob = "c0.3 0 0.5 0.2 0.5 0.5 0 0.3-0.2 0.5-0.5 0.5-0.3 0-0.5-0.2-0.5-0.5 "
                            "0-0.3 0.2-0.5 0.5-0.5z";
    constexpr int BlobElements = 13;
    constexpr int RowDashes = 1000;
    constexpr int RowBlobs = 300;
    // What an element takes, the path elements of each row counted.
    const double dashBytes = (double(dash.size()) * RowDashes + 50) / (2 * RowDashes);
    const double blobBytes = (double(blob.size() + 12) * RowBlobs + 50) / (BlobElements * RowBlobs);
    const auto blobShare = qsizetype((double(pathBytes) - dashBytes * double(elements))
                                     / (blobBytes - dashBytes));
    // Rows of 1,000 dashes, a path each, 1 unit apart; placed at a fifth of a millimetre a
    // unit, 400 mm wide.
    defs += "<symbol id=\"D\" name=\"dashes\" imagedata-type=\"vectorStroke\"" + settings + "><g>";
    qsizetype spent = 0;
    for (int row = 0; spent < elements - blobShare; ++row) {
        defs += "<path stroke=\"#000000\" fill=\"none\" d=\"M0 " + QByteArray::number(row) + "h1";
        spent += 2;
        for (int i = 1; i < RowDashes && spent < elements - blobShare; ++i, spent += 2)
            defs += dash;
        defs += "\"/>";
    }
    defs += "</g></symbol>";
    uses += "<use transform=\"matrix(0.2,0,0,0.2,10,10)\" xlink:href=\"#D\"/>";
    // Rows of 300 blobs, a path each, 1.2 mm apart, at a millimetre a unit.
    defs += "<symbol id=\"B\" name=\"blobs\" imagedata-type=\"vectorFill\"" + settings + "><g>";
    for (int row = 0; spent + BlobElements <= elements; ++row) {
        defs += "<path stroke=\"none\" fill=\"#000000\" d=\"";
        for (int i = 0; i < RowBlobs && spent + BlobElements <= elements;
             ++i, spent += BlobElements) {
            defs += 'M' + QByteArray::number(double(i) * 1.2, 'f', 1) + ' '
                    + QByteArray::number(double(row) * 1.2, 'f', 1) + blob;
        }
        defs += "\"/>";
    }
    defs += "</g></symbol>";
    uses += "<use transform=\"matrix(1,0,0,1,20,20)\" xlink:href=\"#B\"/>";
    file.insert(file.lastIndexOf("</svg>"), uses);
    file.insert(file.indexOf("<defs>") + 6, defs);
    // Within the bounds of the file as it came out, to the element.
    if (file.size() > Bytes || spent > ProjectLoader::importLimits(file.size()).segments)
        return false;
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}

bool writeHeavy(Heavy kind, const QString &path)
{
    switch (kind) {
    case Heavy::GlyphPage:
        return writeText(path, words(10000, 60), 1);
    case Heavy::SevenTexts:
        return writeText(path, words(2400, 60).left(2400), 7);
    case Heavy::ShortSubpaths:
    case Heavy::PathPerElement:
        return writeCrafted(path, kind);
    case Heavy::Mixed:
        return writeMixed(path);
    }
    return false;
}

void BM_OpenHeavyFile(benchmark::State &state)
{
    const auto kind = Heavy(state.range(0));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("heavy.hvpj"));
    if (!writeInOwnProcess(WriteArgument, {QString::number(int(kind)), path})) {
        state.SkipWithError("cannot write the file");
        return;
    }
    BenchWindow shown;
    for (auto _ : state) {
        shown.openUntilPainted(path);
        state.counters["painted_cpu_ms"] = cpuMs();
        state.counters["painted_peak_MB"] = peakmemory::peakMegabytes();
        shown.settle();
        state.counters["idle_cpu_ms"] = cpuMs();
        state.counters["idle_peak_MB"] = peakmemory::peakMegabytes();
        state.counters["file_KB"] = double(QFile(path).size()) / 1024;
        // What the memory check before the open takes the file to need, beside what it took.
        state.counters["check_MB"] = double(checkedBytes(path)) / (1024.0 * 1024.0);
        // Boxes the open showed: what was left out of the file, or a refusal.
        state.counters["boxes"] = shown.boxes;
        // The mixed file is made to open whole: anything left out makes it another case.
        if (kind == Heavy::Mixed && shown.boxes > 0)
            state.SkipWithError("not opened whole");
        state.counters["items"] = double(shown.window->currentProject()->symbols().size());
    }
}
BENCHMARK(BM_OpenHeavyFile)
        ->ArgNames({"file"})
        ->Arg(int(Heavy::GlyphPage))
        ->Arg(int(Heavy::SevenTexts))
        ->Arg(int(Heavy::ShortSubpaths))
        ->Arg(int(Heavy::PathPerElement))
        ->Arg(int(Heavy::Mixed))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    prepareProcess(argv);
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], WriteArgument) == 0)
        return writeHeavy(Heavy(QByteArray(argv[2]).toInt()), QString::fromLocal8Bit(argv[3])) ? 0
                                                                                               : 1;
    Svg::prepareImports();
    return runBenchmarks(argc, argv);
}
