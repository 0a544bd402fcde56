// What the memory check before an open takes a file to need, beside what the whole program took
// to open it: for pictures added and saved by the program, texts of several sizes, placements of
// one large text, drawings heavy with paths and crafted files (some in UTF-16, or with their
// pictures padded, escaped or with a late header), each opened (or imported) in the
// shown window until it is painted and estimated. One case per process (--benchmark_filter),
// since the kernel's peak of resident memory counts from the start of the process. Counters, in
// MB as the kernel counts resident memory: the process before the open (base_MB), its peak to
// idle, what the open added to it (taken_MB, the peak less the base), the check's figure
// (check_MB) and check_MB / taken_MB (ratio), which the check's constants keep between 1 and 2.
#include "benchwindow.h"
#include "peakmemory.h"

#include <importcontroller.h>

#include <document/graphicdata.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/textimagedata.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cstdio>

#include <benchmark/benchmark.h>

namespace {

enum class Checked {
    // One picture of the side given, added as File > Add Item adds it and saved.
    Picture1000,
    Picture4000,
    Picture5000,
    // Four of 5,000 pixels square.
    FourPictures5000,
    // One filled text of 2,000 drawn glyphs of the pixel size given.
    Text12,
    Text48,
    Text200,
    // A page of 10,000 glyphs of 200 px.
    GlyphPage200,
    // 500 placements of one filled text of 2,000 characters.
    PlacedText,
    // A 16 MiB project of one path of short subpaths, and one of a path item per element pair.
    ShortSubpaths,
    PathPerElement,
    // An SVG drawing of 20,000 paths of 50 curves each, imported: three times as many path
    // elements as the importer files, which leaves out the paths beyond its bound.
    PathDrawing,
    // A project whose document type declares an entity that its path data names 300,000 times:
    // refused before anything is built.
    EntityProject,
    // The same in an SVG drawing, imported: its references counted as expanded. 240,000 of
    // them, so that its one path stays within the importer's bound on path elements, which
    // leaves out a path beyond it whole (and with 300,000, the drawing with it).
    EntityDrawing,
    // An SVG drawing of 10,000 letters of the default size, imported.
    LetterDrawing,
    // One, four and eight pictures of 8,000 pixels square, as large as the reader's allocation
    // limit lets the program add.
    Picture8000,
    FourPictures8000,
    EightPictures8000,
    // EntityDrawing in UTF-16 after a byte-order mark, as the XML reader decodes it.
    Utf16EntityDrawing,
    // A drawing of one picture of 5,000 pixels square whose Base64 starts after 70,000 blanks,
    // and one of a TIFF of that size whose directory comes after 100 KB of strips.
    PaddedPictureDrawing,
    LateTiffDrawing,
    // Picture5000 with its Base64 after 70,000 blanks, or its first character written as a
    // character reference.
    PaddedPictureProject,
    ReferencedPictureProject,
    // A KWM project of the same picture with its first character written as an escape.
    EscapedPictureKwm,
};

const char WriteArgument[] = "--write-checked";

bool isDrawing(Checked kind)
{
    return kind == Checked::PathDrawing || kind == Checked::EntityDrawing
           || kind == Checked::LetterDrawing || kind == Checked::Utf16EntityDrawing
           || kind == Checked::PaddedPictureDrawing || kind == Checked::LateTiffDrawing;
}

QString fileNameOf(Checked kind)
{
    if (isDrawing(kind))
        return QStringLiteral("checked.svg");
    return kind == Checked::EscapedPictureKwm ? QStringLiteral("checked.kwm")
                                              : QStringLiteral("checked.hvpj");
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

bool writeText(const QString &path, const QString &text, int pixels, int placements)
{
    Project project;
    TextLayout layout;
    layout.font = QFont(QStringLiteral("DejaVu Sans"));
    layout.font.setPixelSize(pixels);
    const SymbolPtr symbol = SymbolPtr::create(new TextImageData(text, layout, ProcessType::Fill),
                                               QStringLiteral("text"));
    project.addSymbol({symbol});
    QList<GraphicNodePtr> nodes;
    for (int i = 0; i < placements; ++i) {
        nodes.append(GraphicDataPtr::create(
                symbol, QTransform::fromScale(0.1, 0.1)
                                * QTransform::fromTranslate(5 + (i % 10) * 40, 5 + (i / 10) * 8)));
    }
    project.addGraphicData(nodes);
    return project.save(path);
}

// A grey picture of a gradient with some texture, as a photograph gives.
QImage photograph(int side)
{
    QImage picture(side, side, QImage::Format_Grayscale8);
    for (int y = 0; y < side; ++y) {
        uchar *row = picture.scanLine(y);
        for (int x = 0; x < side; ++x)
            row[x] = uchar(((x * 255) / side + ((x * 7 + y * 13) & 31)) & 255);
    }
    return picture;
}

QByteArray encoded(const QImage &picture, const char *format, int compression = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (compression >= 0)
        writer.setCompression(compression);
    return writer.write(picture) ? bytes : QByteArray();
}

QByteArray drawingOfPicture(const QByteArray &url)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"500mm\" height=\"500mm\" viewBox=\"0 0 5000 5000\"><image width=\"5000\" "
           "height=\"5000\" xlink:href=\""
           + url + "\"/></svg>";
}

// Grey pictures of a gradient with some texture, as a photograph gives, added through the window as
// File > Add Item adds them (the editor off) and saved with the project.
bool writePictures(const QString &path, int side, int count)
{
    QTemporaryDir folder;
    QImage picture = photograph(side);
    const QString png = folder.filePath(QStringLiteral("photo.png"));
    if (!picture.save(png))
        return false;
    picture = QImage();
    BenchWindow shown;
    UserSetting::instance->setOpenEditorOnRasterImport(false);
    for (int i = 0; i < count; ++i)
        shown.window->importFlows()->loadImageFile(png);
    shown.settle();
    return shown.window->currentProject()->symbols().size() == count
           && shown.window->currentProject()->save(path);
}

QByteArray projectOfPath(const QByteArray &data)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project name=\"crafted\" "
           "version=\"2.0\">\n <svg version=\"1.2\"><defs><symbol id=\"S\" name=\"s\" "
           "imagedata-type=\"vectorStroke\"><g><path stroke=\"#000000\" fill=\"none\" d=\""
           + data + "\"/></g></symbol></defs><use xlink:href=\"#S\"/></svg>\n</project>\n";
}

bool writeCrafted(const QString &path, Checked kind)
{
    constexpr qsizetype Bytes = qsizetype(16) << 20;
    QByteArray file;
    switch (kind) {
    case Checked::ShortSubpaths: {
        QByteArray data;
        while (data.size() < Bytes - 400)
            data += "M10 10h1";
        file = projectOfPath(data);
        break;
    }
    case Checked::PathPerElement:
        file = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project name=\"crafted\" "
               "version=\"2.0\">\n <svg version=\"1.2\"><defs><symbol id=\"S\" name=\"s\" "
               "imagedata-type=\"vectorStroke\"><g>";
        while (file.size() < Bytes - 200)
            file += "<path stroke=\"#000\" d=\"M10 10h1\"/>";
        file += "</g></symbol></defs><use xlink:href=\"#S\"/></svg>\n</project>\n";
        break;
    case Checked::PathDrawing:
        file = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400mm\" height=\"400mm\" "
               "viewBox=\"0 0 4000 4000\">";
        for (int p = 0; p < 20000; ++p) {
            file += "<path fill=\"none\" stroke=\"#000\" d=\"M" + QByteArray::number(p % 200 * 20)
                    + ' ' + QByteArray::number(p / 200 * 40);
            for (int c = 0; c < 50; ++c)
                file += "c1 2 3 4 5 " + QByteArray::number(c % 7);
            file += "\"/>";
        }
        file += "</svg>";
        break;
    case Checked::EntityProject: {
        QByteArray data;
        for (int i = 0; i < 300000; ++i)
            data += "&a;";
        file = projectOfPath("M0 0" + data);
        file.insert(file.indexOf("<project"),
                    "<!DOCTYPE project [<!ENTITY a \"l1 1 1 1 1 1 1 1\">]>\n");
        break;
    }
    case Checked::EntityDrawing: {
        file = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ENTITY a \"l1 1 1 1 1 1 1 1\">]>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400mm\" height=\"400mm\" "
               "viewBox=\"0 0 400 400\"><path fill=\"none\" stroke=\"#000\" d=\"M0 0";
        for (int i = 0; i < 240000; ++i)
            file += "&a;";
        file += "\"/></svg>";
        break;
    }
    case Checked::Utf16EntityDrawing: {
        if (!writeCrafted(path, Checked::EntityDrawing))
            return false;
        QFile utf8(path);
        if (!utf8.open(QIODevice::ReadOnly))
            return false;
        QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        file = utf16(QString::fromUtf8(utf8.readAll()));
        break;
    }
    case Checked::PaddedPictureDrawing:
        file = drawingOfPicture("data:image/png;base64," + QByteArray(70000, ' ')
                                + encoded(photograph(5000), "png").toBase64());
        break;
    case Checked::LateTiffDrawing: {
        // Noise in the first rows, which no compression makes smaller, puts the directory after
        // them.
        QImage picture = photograph(5000);
        quint32 seed = 1;
        for (int y = 0; y < 40; ++y) {
            uchar *row = picture.scanLine(y);
            for (int x = 0; x < picture.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                row[x] = uchar(seed >> 24);
            }
        }
        file = drawingOfPicture("data:image/tiff;base64," + encoded(picture, "tiff", 1).toBase64());
        break;
    }
    case Checked::EscapedPictureKwm: {
        const QByteArray base64 = encoded(photograph(5000), "png").toBase64();
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", uchar(base64.at(0)));
        file = "{\"ProjectName\": \"picture\", \"Image\": [{\"ImageType\": 1, "
               "\"ImageName\": \"photo\", \"ImageExtention\": \"png\", \"DetailPAth\": "
               "[{\"Speed\": 1000, \"LaserPower\": 20, \"ProccessTimes\": 1, \"Color\": "
               "\"#000000\"}], \"PosX\": 0, \"PosY\": 0, \"Width\": 500, \"Height\": 500, "
               "\"ImageData\": {\"ImageData\": \""
               + QByteArray(escape) + base64.sliced(1) + "\"}}]}\n";
        break;
    }
    case Checked::LetterDrawing: {
        file = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400mm\" height=\"400mm\" "
               "viewBox=\"0 0 1600 1600\">";
        for (int line = 0; line < 100; ++line) {
            file += "<text x=\"10\" y=\"" + QByteArray::number(20 + line * 16) + "\">";
            for (int i = 0; i < 100; ++i)
                file += char('a' + (line + i) % 26);
            file += "</text>";
        }
        file += "</svg>";
        break;
    }
    default:
        return false;
    }
    return writeBytes(path, file);
}

bool writeChecked(Checked kind, const QString &path)
{
    switch (kind) {
    case Checked::Picture1000:
        return writePictures(path, 1000, 1);
    case Checked::Picture4000:
        return writePictures(path, 4000, 1);
    case Checked::Picture5000:
        return writePictures(path, 5000, 1);
    case Checked::FourPictures5000:
        return writePictures(path, 5000, 4);
    case Checked::Text12:
        return writeText(path, words(2000, 60), 12, 1);
    case Checked::Text48:
        return writeText(path, words(2000, 60), 48, 1);
    case Checked::Text200:
        return writeText(path, words(2000, 60), 200, 1);
    case Checked::GlyphPage200:
        return writeText(path, words(10000, 60), 200, 1);
    case Checked::Picture8000:
        return writePictures(path, 8000, 1);
    case Checked::FourPictures8000:
        return writePictures(path, 8000, 4);
    case Checked::EightPictures8000:
        return writePictures(path, 8000, 8);
    case Checked::PlacedText:
        return writeText(path, words(2000, 60).left(2000), 12, 500);
    case Checked::PaddedPictureProject:
    case Checked::ReferencedPictureProject: {
        if (!writePictures(path, 5000, 1))
            return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QByteArray text = file.readAll();
        file.close();
        const qsizetype data = text.indexOf("base64,") + 7;
        if (data < 7)
            return false;
        if (kind == Checked::PaddedPictureProject)
            text.insert(data, QByteArray(70000, ' '));
        else
            text.replace(data, 1,
                         QByteArray("&#" + QByteArray::number(int(uchar(text.at(data)))) + ';'));
        return writeBytes(path, text);
    }
    default:
        return writeCrafted(path, kind);
    }
}

void BM_CheckedFile(benchmark::State &state)
{
    const auto kind = Checked(state.range(0));
    QTemporaryDir folder;
    const QString path = folder.filePath(fileNameOf(kind));
    if (!writeInOwnProcess(WriteArgument, {QString::number(int(kind)), path})) {
        state.SkipWithError("cannot write the file");
        return;
    }
    BenchWindow shown;
    UserSetting::instance->setOpenEditorOnRasterImport(false);
    shown.settle();
    for (auto _ : state) {
        peakmemory::resetPeak();
        const double base = peakmemory::currentMegabytes();
        const Project *before = shown.window->currentProject();
        if (isDrawing(kind)) {
            shown.window->importFlows()->loadImageFile(path);
            shown.painted = false;
            shown.viewport->update();
            while (!shown.painted)
                QApplication::processEvents();
        } else {
            shown.open(path);
        }
        shown.settle();
        const double peak = peakmemory::peakMegabytes();
        const double check = double(checkedBytes(path)) / (1024.0 * 1024.0);
        const bool opened = isDrawing(kind) ? !shown.window->currentProject()->symbols().isEmpty()
                                            : shown.window->currentProject() != before;
        state.counters["file_KB"] = double(QFile(path).size()) / 1024;
        state.counters["base_MB"] = base;
        state.counters["peak_MB"] = peak;
        state.counters["taken_MB"] = peak - base;
        state.counters["check_MB"] = check;
        state.counters["ratio"] = peak > base ? check / (peak - base) : 0;
        state.counters["opened"] = opened;
        state.counters["boxes"] = shown.boxes;
        state.SetLabel(shown.boxTexts.join(QLatin1String(" | ")).left(300).toStdString());
    }
}
BENCHMARK(BM_CheckedFile)
        ->ArgNames({"file"})
        ->DenseRange(0, int(Checked::EscapedPictureKwm))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    prepareProcess(argv);
    QApplication app(argc, argv);
    prepareApplication();
    if (argc == 4 && qstrcmp(argv[1], WriteArgument) == 0) {
        QStandardPaths::setTestModeEnabled(true);
        return writeChecked(Checked(QByteArray(argv[2]).toInt()), QString::fromLocal8Bit(argv[3]))
                       ? 0
                       : 1;
    }
    return runBenchmarks(argc, argv);
}
