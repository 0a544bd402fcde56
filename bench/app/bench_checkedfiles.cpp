// What the memory check before an open takes a file to need, beside what the whole program took
// to open it: for pictures added and saved by the program and pictures of other forms, texts of
// several sizes and fonts, placements of one large text, drawings heavy with paths, elements
// used many times, legacy projects of many items, a DXF drawing of arcs and crafted files (some
// in UTF-16, or with their pictures padded, escaped or with a late header), each
// opened (or imported) in the shown window until it is painted and estimated. One case per process
// (--benchmark_filter), since the kernel's peak of resident memory counts from the start of the
// process. Counters, in MB as the kernel counts resident memory: the process before the open
// (base_MB), its peak to idle, what the open added to it (taken_MB, the peak less the base), the
// check's figure (check_MB) and check_MB / taken_MB (ratio), which the check's constants keep
// between 1 and 2.
#include "benchwindow.h"
#include "disguisedxml.h"
#include "expandingxml.h"
#include "peakmemory.h"

#include <importcontroller.h>

#include <document/graphicdata.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/textimagedata.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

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
    // An SVG drawing of one path of 10,000 lines used 99 times, and one of a word used 2,000
    // times, imported: what "use" repeats is drawn as often.
    UsedPath,
    UsedText,
    // A project whose one item draws a path of 10,000 lines 20 times by "use".
    UseInItem,
    // 300 texts of 50 glyphs at 400 px, and 600 in 15 fonts of sizes from 12 to 400 px.
    Texts400,
    TextsOfManyFonts,
    // A project of one picture of 3,000 pixels square in the form given: 16 bits a sample, an
    // animated GIF of four frames, WebP and a bitmap of one bit a pixel.
    Png16Picture,
    AnimatedGifPicture,
    WebpPicture,
    PbmPicture,
    // A KWM project of 3,000 vector images, and a KPZ one of 2,000 objects, each of a few paths.
    KwmItems,
    KpzObjects,
    // A DXF drawing of 1,000 polylines of 100 vertices, each segment an arc (a bulge), imported.
    BulgeDxf,
    // Texts400 and LetterDrawing behind a processing instruction holding a quote, and with the
    // rest in UTF-16BE, or UTF-32, after an ASCII declaration naming it: each reads as its
    // plain form.
    QuotedTexts400,
    SwitchedTexts400,
    QuotedLetterDrawing,
    SwitchedLetterDrawing,
};

const char WriteArgument[] = "--write-checked";

bool isDrawing(Checked kind)
{
    return kind == Checked::PathDrawing || kind == Checked::EntityDrawing
           || kind == Checked::LetterDrawing || kind == Checked::Utf16EntityDrawing
           || kind == Checked::PaddedPictureDrawing || kind == Checked::LateTiffDrawing
           || kind == Checked::UsedPath || kind == Checked::UsedText || kind == Checked::BulgeDxf
           || kind == Checked::QuotedLetterDrawing || kind == Checked::SwitchedLetterDrawing;
}

QString fileName(Checked kind)
{
    switch (kind) {
    case Checked::KwmItems:
    case Checked::EscapedPictureKwm:
        return QStringLiteral("checked.kwm");
    case Checked::KpzObjects:
        return QStringLiteral("checked.kpz");
    case Checked::BulgeDxf:
        return QStringLiteral("checked.dxf");
    default:
        return isDrawing(kind) ? QStringLiteral("checked.svg") : QStringLiteral("checked.hvpj");
    }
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

// Texts of `count` items, one placement each: their glyphs, pixel sizes and fonts cycling
// through those given (a bold and an italic of each family too).
bool writeTexts(const QString &path, int count, int drawn, const QList<int> &sizes,
                const QStringList &families)
{
    Project project;
    QList<SymbolPtr> symbols;
    QList<GraphicNodePtr> nodes;
    for (int i = 0; i < count; ++i) {
        TextLayout layout;
        layout.font = QFont(families.at(i % families.size()));
        layout.font.setPixelSize(sizes.at(i % sizes.size()));
        layout.font.setBold(i / families.size() % 3 == 1);
        layout.font.setItalic(i / families.size() % 3 == 2);
        const QString text = QStringLiteral("%1 ").arg(i) + words(drawn, 60).mid(i % 30);
        const SymbolPtr symbol = SymbolPtr::create(
                new TextImageData(text, layout, ProcessType::Fill), QStringLiteral("text"));
        symbols.append(symbol);
        nodes.append(GraphicDataPtr::create(
                symbol, QTransform::fromScale(0.1, 0.1)
                                * QTransform::fromTranslate(5 + (i % 10) * 40, 5 + (i / 10) * 8)));
    }
    project.addSymbol(symbols);
    project.addGraphicData(nodes);
    return project.save(path);
}

// An animated GIF of `frames` grey frames side pixels square. Its codes are written nine bits
// each with a clear code before the table grows, as plain as a GIF can be: a picture of
// texture, which packs no better.
QByteArray animatedGif(int side, int frames)
{
    QByteArray gif = "GIF89a";
    const auto word = [&gif](int value) {
        gif += char(value & 0xff);
        gif += char(value >> 8);
    };
    word(side);
    word(side);
    gif += char(0xf7); // a global table of 256 colours
    gif += '\0';
    gif += '\0';
    for (int i = 0; i < 256; ++i)
        gif += QByteArray(3, char(i));
    gif += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int f = 0; f < frames; ++f) {
        gif += QByteArray("\x21\xf9\x04\x04\x0a\x00\x00\x00", 8);
        gif += ',';
        word(0);
        word(0);
        word(side);
        word(side);
        gif += '\0';
        gif += char(8);
        QByteArray codes;
        quint32 bits = 0;
        int held = 0;
        const auto put = [&](int code) {
            bits |= quint32(code) << held;
            held += 9;
            while (held >= 8) {
                codes += char(bits & 0xff);
                bits >>= 8;
                held -= 8;
            }
        };
        const qint64 pixels = qint64(side) * side;
        for (qint64 p = 0; p < pixels; ++p) {
            if (p % 250 == 0)
                put(256);
            const int x = int(p % side);
            const int y = int(p / side);
            put(((x * 255) / side + ((x * 7 + y * 13 + f * 5) & 31)) & 255);
        }
        put(257);
        if (held > 0)
            codes += char(bits & 0xff);
        for (qsizetype at = 0; at < codes.size(); at += 255) {
            const qsizetype block = std::min<qsizetype>(255, codes.size() - at);
            gif += char(block);
            gif += codes.mid(at, block);
        }
        gif += '\0';
    }
    gif += ';';
    return gif;
}

// A picture side pixels square in the form given, as its file's bytes.
QByteArray pictureOf(Checked kind, int side)
{
    if (kind == Checked::AnimatedGifPicture)
        return animatedGif(side, 4);
    const QImage::Format format = kind == Checked::Png16Picture ? QImage::Format_RGBA64
                                  : kind == Checked::PbmPicture ? QImage::Format_Mono
                                                                : QImage::Format_RGB32;
    QImage picture(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int grey = ((x * 255) / side + ((x * 7 + y * 13) & 31)) & 255;
            row[x] = qRgb(grey, grey, grey);
        }
    }
    picture = picture.convertToFormat(format);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const char *written = kind == Checked::Png16Picture ? "png"
                          : kind == Checked::PbmPicture ? "pbm"
                                                        : "webp";
    return picture.save(&buffer, written) ? bytes : QByteArray();
}

// A project of one picture item holding the picture, as the program writes one of its own.
QByteArray projectOfPicture(const QByteArray &picture, const char *mediaType, int side)
{
    if (picture.isEmpty())
        return {};
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project name=\"crafted\" "
           "version=\"2.0\">\n <svg version=\"1.2\"><defs><symbol id=\"P\" name=\"p\" "
           "imagedata-type=\"raster\"><g><image width=\""
           + QByteArray::number(side) + "\" height=\"" + QByteArray::number(side)
           + "\" xlink:href=\"data:" + mediaType + ";base64," + picture.toBase64()
           + "\"/></g></symbol></defs><use xlink:href=\"#P\"/></svg>\n</project>\n";
}

// A zigzag of `lines` lines, as path data.
QByteArray zigzag(int lines)
{
    QByteArray d = "M0 0";
    for (int i = 1; i <= lines; ++i)
        d += 'L' + QByteArray::number(i % 100) + ' ' + QByteArray::number(i / 100 % 2 * 10);
    return d;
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
    case Checked::UsedPath:
    case Checked::UsedText: {
        const bool text = kind == Checked::UsedText;
        const int uses = text ? 2000 : 99;
        file = "<svg xmlns=\"http://www.w3.org/2000/svg\" "
               "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"400mm\" height=\"400mm\" "
               "viewBox=\"0 0 4000 4000\"><defs>";
        file += text ? QByteArray("<text id=\"u\" font-size=\"16\">Engraved</text>")
                     : "<path id=\"u\" fill=\"none\" stroke=\"#000\" d=\"" + zigzag(10000) + "\"/>";
        file += "</defs>";
        for (int i = 0; i < uses; ++i) {
            file += "<use xlink:href=\"#u\" x=\"" + QByteArray::number(i % 40 * 100) + "\" y=\""
                    + QByteArray::number(i / 40 * 20) + "\"/>";
        }
        file += "</svg>";
        break;
    }
    case Checked::UseInItem: {
        file = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project name=\"crafted\" "
               "version=\"2.0\">\n <svg version=\"1.2\"><defs><symbol id=\"S\" name=\"s\" "
               "imagedata-type=\"vectorStroke\"><g><defs><path id=\"z\" stroke=\"#000\" "
               "fill=\"none\" d=\""
               + zigzag(10000) + "\"/></defs>";
        for (int i = 0; i < 20; ++i)
            file += "<use xlink:href=\"#z\" y=\"" + QByteArray::number(i * 20) + "\"/>";
        file += "</g></symbol></defs><use xlink:href=\"#S\"/></svg>\n</project>\n";
        break;
    }
    case Checked::Png16Picture:
        file = projectOfPicture(pictureOf(kind, 3000), "image/png", 3000);
        break;
    case Checked::AnimatedGifPicture:
        file = projectOfPicture(pictureOf(kind, 3000), "image/gif", 3000);
        break;
    case Checked::WebpPicture:
        file = projectOfPicture(pictureOf(kind, 3000), "image/webp", 3000);
        break;
    case Checked::PbmPicture:
        file = projectOfPicture(pictureOf(kind, 3000), "image/x-portable-bitmap", 3000);
        break;
    case Checked::KwmItems: {
        file = "{\"ProjectName\": \"items\", \"Image\": [\n";
        for (int i = 0; i < 3000; ++i) {
            if (i > 0)
                file += ",\n";
            file += "{\"ImageType\": 2, \"ImageName\": \"i" + QByteArray::number(i)
                    + "\", \"ImageExtention\": \"svg\", \"DetailPAth\": [{\"Speed\": 1000, "
                      "\"LaserPower\": 20, \"ProccessTimes\": 1, \"Color\": \"#ff0000\"}], "
                      "\"ImageData\": {\"PathList\": [";
            for (int p = 0; p < 3; ++p) {
                file += QByteArray(p ? "," : "")
                        + "{\"PathElementList\": [{\"PathElement_Type\": 0, "
                          "\"PathElement_Point\": {\"Point_X\": 0, \"Point_Y\": "
                        + QByteArray::number(p)
                        + "}}, {\"PathElement_Type\": 2, \"PathElement_Point\": {\"Point_X\": "
                          "10, \"Point_Y\": 5}}, {\"PathElement_Type\": 2, "
                          "\"PathElement_Point\": {\"Point_X\": 3, \"Point_Y\": 9}}], "
                          "\"Common\": {\"Common_Stroke\": {\"Color\": \"#ff0000\"}, "
                          "\"Common_Fill\": {\"Color\": \"none\"}, \"Common_Transform\": "
                          "{\"Transform_0\": 1, \"Transform_3\": 1}}}";
            }
            file += "]}, \"PosX\": " + QByteArray::number(i % 60 * 6) + ", \"PosY\": "
                    + QByteArray::number(i / 60 * 6) + ", \"Width\": 5, \"Height\": 5}";
        }
        file += "]}\n";
        break;
    }
    case Checked::KpzObjects: {
        QByteArray params;
        QByteArray canvas;
        for (int o = 0; o < 2000; ++o) {
            params += o ? ",\n{\"passes\": [" : "{\"passes\": [";
            canvas += o ? ",\n{" : "{";
            canvas += "\"fileType\": 0, \"dpi\": 96, \"originLeft\": "
                      + QByteArray::number(o % 50 * 8)
                      + ", \"originTop\": " + QByteArray::number(o / 50 * 8)
                      + ", \"width\": 6, \"height\": 6, \"originScaleX\": 1, \"originScaleY\": "
                        "1, \"angle\": 0, \"paths\": [";
            for (int p = 0; p < 3; ++p) {
                const QByteArray colour = "#" + QByteArray::number(0x100000 + p, 16);
                params += (p ? ", " : "")
                          + QByteArray("{\"feedrate\": 1200, \"intensity\": 40, "
                                       "\"processTimes\": 1, \"colors\": [{\"hex\": \"")
                          + colour + "\", \"enabled\": true}]}";
                canvas += (p ? ", " : "") + QByteArray("{\"stroke\": \"") + colour
                          + "\", \"path\": [[\"M\", " + QByteArray::number(p)
                          + ", 0], [\"L\", 5, 3], [\"C\", 1, 2, 3, 4, 5, 6], [\"L\", 2, 5], "
                            "[\"z\"]]}";
            }
            params += "]}";
            canvas += "]}";
        }
        file = "{\"params\": [\n" + params + "\n], \"tolCanvas\": {\"objects\": [\n" + canvas
               + "\n]}}\n";
        break;
    }
    case Checked::BulgeDxf: {
        file = "0\nSECTION\n2\nENTITIES\n";
        for (int l = 0; l < 1000; ++l) {
            file += "0\nLWPOLYLINE\n8\n0\n90\n100\n70\n0\n";
            for (int v = 0; v < 100; ++v) {
                file += "10\n" + QByteArray::number(v % 10 * 10 + l % 7) + "\n20\n"
                        + QByteArray::number(v / 10 * 10 + l / 7 % 10) + "\n42\n0.5\n";
            }
        }
        file += "0\nENDSEC\n0\nEOF\n";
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
    case Checked::Texts400:
        return writeTexts(path, 300, 50, {400}, {QStringLiteral("DejaVu Sans")});
    case Checked::TextsOfManyFonts:
        return writeTexts(path, 600, 40, {12, 24, 48, 96, 200, 400, 33},
                          {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif"),
                           QStringLiteral("DejaVu Sans Mono"), QStringLiteral("IPAGothic"),
                           QStringLiteral("IPAPGothic")});
    case Checked::QuotedTexts400:
    case Checked::SwitchedTexts400:
    case Checked::QuotedLetterDrawing:
    case Checked::SwitchedLetterDrawing: {
        const bool project = kind == Checked::QuotedTexts400 || kind == Checked::SwitchedTexts400;
        if (!writeChecked(project ? Checked::Texts400 : Checked::LetterDrawing, path))
            return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QByteArray plain = file.readAll();
        file.close();
        // Without its own declaration, for the one of the disguise.
        if (plain.startsWith("<?xml"))
            plain.remove(0, plain.indexOf("?>") + 2);
        const QList<DisguisedXml::Form> forms = DisguisedXml::forms();
        const auto form
                = std::find_if(forms.begin(), forms.end(), [&](const DisguisedXml::Form &f) {
                      if (kind == Checked::QuotedTexts400 || kind == Checked::QuotedLetterDrawing)
                          return f.encoding == nullptr;
                      return qstrcmp(f.encoding, project ? "UTF-16BE" : "UTF-32") == 0;
                  });
        const QByteArray disguised = DisguisedXml::disguised(plain, *form);
        return !disguised.isEmpty() && writeBytes(path, disguised);
    }
    default:
        return writeCrafted(path, kind);
    }
}

// The counters of an open of the file at path that began at base MB, held to checked bytes.
void countOpen(benchmark::State &state, const BenchWindow &shown, const QString &path, double base,
               qint64 checked, bool opened)
{
    const double peak = peakmemory::peakMegabytes();
    const double check = double(checked) / (1024.0 * 1024.0);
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

// The window an open is measured in, once the program run with argument has written the file
// of kind at path; none, the benchmark skipped, when it could not.
std::unique_ptr<BenchWindow> windowForWritten(benchmark::State &state, const char *argument,
                                              int kind, const QString &path)
{
    if (!writeInOwnProcess(argument, {QString::number(kind), path})) {
        state.SkipWithError("cannot write the file");
        return nullptr;
    }
    auto shown = std::make_unique<BenchWindow>();
    shown->settleForImports();
    return shown;
}

void BM_CheckedFile(benchmark::State &state)
{
    const auto kind = Checked(state.range(0));
    QTemporaryDir folder;
    const QString path = folder.filePath(fileName(kind));
    const std::unique_ptr<BenchWindow> window
            = windowForWritten(state, WriteArgument, int(kind), path);
    if (!window)
        return;
    BenchWindow &shown = *window;
    for (auto _ : state) {
        peakmemory::resetPeak();
        const double base = peakmemory::currentMegabytes();
        const Project *before = shown.window->currentProject();
        if (isDrawing(kind))
            shown.importUntilPainted(path);
        else
            shown.open(path);
        shown.settle();
        const bool opened = isDrawing(kind) ? !shown.window->currentProject()->symbols().isEmpty()
                                            : shown.window->currentProject() != before;
        countOpen(state, shown, path, base, checkedBytes(path), opened);
    }
}
BENCHMARK(BM_CheckedFile)
        ->ArgNames({"file"})
        ->DenseRange(0, int(Checked::SwitchedLetterDrawing))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

// Drawings whose document type expands them, at the sizes they were met (a few hundred kilobytes
// to 2 MB), and those that must come in beside them: each imported in the shown window, with
// the seconds until the window answered (a refusal or the drawing painted) and what it took.
QByteArray documentTypeDrawing(int kind)
{
    switch (kind) {
    case 0:
        return ExpandingXml::entityInPathData(300000);
    case 1: {
        const QList<DisguisedXml::Form> forms = DisguisedXml::forms();
        return DisguisedXml::disguised(ExpandingXml::entityInPathData(300000), forms.at(3));
    }
    case 2: {
        // A default of 400,000 characters for 30,000 empty paths.
        const QByteArray data = "M0 0" + QByteArray(" l0.001 0").repeated(44444);
        return ExpandingXml::svg("<!ATTLIST path d CDATA \"" + data + "\" stroke CDATA \"#000\">",
                                 QByteArray("<path/>").repeated(30000));
    }
    case 3:
        return ExpandingXml::entityInPoints(16000);
    case 4:
        return ExpandingXml::entityOfTexts(17000);
    case 5:
        return ExpandingXml::unusedDeclarations(70, 2000);
    case 6:
        return ExpandingXml::unusedDeclarations(0, 2000);
    default:
        return ExpandingXml::usesBeside(40, R"(href="#none")", {});
    }
}

void BM_DocumentTypeDrawing(benchmark::State &state)
{
    const QByteArray text = documentTypeDrawing(int(state.range(0)));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("declared.svg"));
    if (text.isEmpty() || !writeBytes(path, text)) {
        state.SkipWithError("cannot write the file");
        return;
    }
    BenchWindow shown;
    shown.settleForImports();
    for (auto _ : state) {
        QElapsedTimer answered;
        peakmemory::resetPeak();
        const double base = peakmemory::currentMegabytes();
        answered.start();
        shown.importUntilPainted(path);
        state.counters["answered_s"] = double(answered.nsecsElapsed()) / 1e9;
        shown.settle();
        state.counters["opened"] = !shown.window->currentProject()->symbols().isEmpty();
        state.counters["file_KB"] = double(text.size()) / 1024;
        state.counters["taken_MB"] = peakmemory::peakMegabytes() - base;
        state.counters["check_MB"] = double(checkedBytes(path)) / (1024.0 * 1024.0);
        state.SetLabel(shown.boxTexts.join(QLatin1String(" | ")).left(300).toStdString());
    }
}
BENCHMARK(BM_DocumentTypeDrawing)
        ->ArgNames({"drawing"})
        ->DenseRange(0, 7)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

// A picture file added alone through File > Add Item, as the program reads it: what the open
// took beside ContentMemory::ofPicture(), the figure it is held to, from what its header says.
enum class AddedPicture {
    // One colour of 24 bits, 8,000 pixels square: some 200 KB.
    PlainPng8000,
    // A photograph's gradient and texture in colour, written as a progressive JPEG.
    ProgressiveJpeg8000,
    // 8 bits a pixel, 16,000 x 4,000.
    GreyPng16000x4000,
    // A photograph's gradient in colour, 4,000 pixels square, as a plain JPEG.
    Jpeg4000,
};

const char PictureArgument[] = "--write-picture";

bool writeAddedPicture(AddedPicture kind, const QString &path)
{
    const bool grey = kind == AddedPicture::GreyPng16000x4000;
    const int width = kind == AddedPicture::Jpeg4000 ? 4000 : grey ? 16000 : 8000;
    const int height = kind == AddedPicture::Jpeg4000 ? 4000 : grey ? 4000 : 8000;
    QImage picture(width, height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (kind == AddedPicture::PlainPng8000 || grey) {
        picture.fill(QColor(90, 140, 200));
    } else {
        for (int y = 0; y < height; ++y) {
            uchar *row = picture.scanLine(y);
            for (int x = 0; x < width; ++x) {
                row[3 * x] = uchar((x * 255) / width);
                row[3 * x + 1] = uchar((y * 255) / height);
                row[3 * x + 2] = uchar((x * 7 + y * 13) % 256);
            }
        }
    }
    const bool jpeg = kind == AddedPicture::ProgressiveJpeg8000 || kind == AddedPicture::Jpeg4000;
    QImageWriter writer(path, jpeg ? "jpeg" : "png");
    writer.setProgressiveScanWrite(kind == AddedPicture::ProgressiveJpeg8000);
    return writer.write(picture);
}

void BM_AddedPicture(benchmark::State &state)
{
    const auto kind = AddedPicture(state.range(0));
    const bool jpeg = kind == AddedPicture::ProgressiveJpeg8000 || kind == AddedPicture::Jpeg4000;
    QTemporaryDir folder;
    const QString path
            = folder.filePath(jpeg ? QStringLiteral("added.jpg") : QStringLiteral("added.png"));
    if (const std::unique_ptr<BenchWindow> shown
        = windowForWritten(state, PictureArgument, int(kind), path)) {
        for (auto _ : state) {
            peakmemory::resetPeak();
            const double base = peakmemory::currentMegabytes();
            shown->importUntilPainted(path);
            shown->settle();
            QFile file(path);
            const qint64 checked = file.open(QIODevice::ReadOnly)
                                           ? ContentMemory::ofPicture(file.readAll()).bytes()
                                           : 0;
            countOpen(state, *shown, path, base, checked,
                      !shown->window->currentProject()->symbols().isEmpty());
        }
    }
}
BENCHMARK(BM_AddedPicture)
        ->ArgNames({"picture"})
        ->DenseRange(0, int(AddedPicture::Jpeg4000))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    prepareProcess(argv);
    QApplication app(argc, argv);
    prepareApplication();
    if (argc == 4 && qstrcmp(argv[1], PictureArgument) == 0) {
        return writeAddedPicture(AddedPicture(QByteArray(argv[2]).toInt()),
                                 QString::fromLocal8Bit(argv[3]))
                       ? 0
                       : 1;
    }
    if (argc == 4 && qstrcmp(argv[1], WriteArgument) == 0) {
        QStandardPaths::setTestModeEnabled(true);
        return writeChecked(Checked(QByteArray(argv[2]).toInt()), QString::fromLocal8Bit(argv[3]))
                       ? 0
                       : 1;
    }
    return runBenchmarks(argc, argv);
}
