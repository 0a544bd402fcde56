/*
 * Qt Test cases that load pictures from disk or from bytes in memory and check the symbols, placed
 * node and warnings that come back. Most tests write a small file into one shared temporary
 * folder, pass its path to ImageDataLoader::loadAndInstantiate, and read the result through
 * helpers that flatten it into lists of types, colours and leaf items. The table functions supply
 * rows to the test of the same name, and the setup slot must run first because later tests open
 * the photos and the folder it creates. DXF cases also read drawings kept beside the test sources.
 */
#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/imagedataloader.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <hostilepictures.h>

using Types = QList<int>;
using Colors = QList<QColor>;
// QTest::addColumn and QFETCH carry values by metatype, so both list types are declared as such
// for use as table columns.
Q_DECLARE_METATYPE(Types)
Q_DECLARE_METATYPE(Colors)

namespace {

// Baseline settings: the first value leaves line joining off, and the last is the scale applied to
// DXF drawings, 1.0 meaning no change.
const ImageLoadConfig Plain{false, 0.001, 1.0};

// Wraps a body in a page 100 mm wide with a viewBox 100 units wide, so one SVG unit equals one
// millimetre. Coordinates written in the test bodies can therefore be compared directly with scene
// rectangles in millimetres.
QString svgDocument(const QString &body)
{
    return u"<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"100mm\" height=\"100mm\" "
           "viewBox=\"0 0 100 100\">"_qs
           + body + u"</svg>\n"_qs;
}

// A 2 x 1 PNG as a data URL: one black and one white pixel.
QString pngDataUrl()
{
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    image.setPixel(1, 0, qRgb(255, 255, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file suffix to pick a format from, so the format has to be named here.
    image.save(&buffer, "PNG");
    return u"data:image/png;base64,"_qs + QString::fromLatin1(bytes.toBase64());
}

QString dxfDataPath(const QString &name)
{
    return QStringLiteral(TEST_SOURCE_DIR "/../dxf/data/") + name;
}

// The list keeps the order of result.symbols, so comparing it also checks the order in which the
// loader returns symbols.
Types typesOf(const ImageLoadResult &result)
{
    Types types;
    for (const SymbolPtr &symbol : result.symbols)
        types.append(symbol->imageData()->type());
    return types;
}

// Raster symbols have no colour and are passed over, so this list can be shorter than the one from
// typesOf and its positions then no longer match the symbols.
Colors colorsOf(const ImageLoadResult &result)
{
    Colors colors;
    for (const SymbolPtr &symbol : result.symbols) {
        if (const auto *vector = qobject_cast<VectorImageData *>(symbol->imageData()))
            colors.append(vector->color());
    }
    return colors;
}

// A failed load has a null node and yields an empty list. A node that is a single item counts as
// its own leaf, which is what svg() expects when one symbol is placed without a group.
QList<GraphicDataPtr> leavesOf(const ImageLoadResult &result)
{
    return result.node ? result.node->childrenGraphicDatas(true) : QList<GraphicDataPtr>();
}

// The placed outlines' bounds; raster items by their picture's corners.
QRectF placedBounds(const ImageLoadResult &result)
{
    // Uniting with a null rectangle returns the other one, so starting from an empty QRectF does
    // not pull the origin into the bounds.
    QRectF bounds;
    for (const GraphicDataPtr &leaf : leavesOf(result))
        bounds = bounds.united(leaf->sceneBoundingRect());
    return bounds;
}

// Compares the four edges rather than position and size, each within an absolute tolerance in the
// rectangles' own units. With a tolerance of 1e-6, right edges of 10 and 10.0000005 match, while
// 10 and 10.00001 do not.
bool nearRect(const QRectF &a, const QRectF &b, double tolerance)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance
           && std::abs(a.right() - b.right()) <= tolerance
           && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

} // namespace

// Qt Test runs the private slots in declaration order, with initTestCase before the rest, and
// calls a slot ending in _data to fill the table for its partner. Helpers therefore belong in the
// plain private section, where they are not run as tests.
class tst_ImageDataLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nameFilter();
    void failures_data();
    void failures();
    void raster_data();
    void raster();
    void rasterFileHoldingSvgOpensNothing();
    void svg_data();
    void svg();
    void svgFileNames_data();
    void svgFileNames();
    void embeddedImagePlacement();
    void joining();
    void dxfScale();
    void dxfDrawingsReadBack_data();
    void dxfDrawingsReadBack();
    void partialImportsSaySo_data();
    void partialImportsSaySo();
    void bytesHandedAreTheBytesRead_data();
    void bytesHandedAreTheBytesRead();

private:
    QString write(const QString &name, const QByteArray &bytes);
    // Shared by all tests and removed with its contents when the test object is destroyed. Files
    // stay between tests, so a name used again is overwritten, as drawing.svg is for each row of
    // svg().
    QTemporaryDir m_dir;
};

// Replaces an existing file of that name and returns its full path. The file object is closed on
// leaving the function, so the caller's load sees the complete contents.
QString tst_ImageDataLoader::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
    return path;
}

// Makes the fixtures that later tests look up by name. A failed check here keeps the other tests
// from running.
void tst_ImageDataLoader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(qRgb(128, 128, 128));
    QVERIFY(photo.save(m_dir.filePath(u"photo.png"_qs)));
    QVERIFY(photo.save(m_dir.filePath(u"photo.jpg"_qs), "JPEG"));
    // On a file system that ignores case this is the same file as photo.png. The picture and
    // format are the same, so overwriting it does no harm.
    QVERIFY(photo.save(m_dir.filePath(u"PHOTO.PNG"_qs), "PNG"));
    // A folder with a picture's suffix exists and passes the suffix check but cannot be opened as
    // a file, which is the case the cannot-open row needs.
    QVERIFY(QDir(m_dir.path()).mkdir(u"folder.png"_qs));
}

void tst_ImageDataLoader::nameFilter()
{
    QCOMPARE(ImageDataLoader::loadableFileExtensionsListWithFormat(),
             u"images (*jpg *jpeg *png *gif *tif *tiff *bmp *svg *dxf)"_qs);
    QCOMPARE(ImageLoadError(ImageLoadError::ExtensionNotSupported).message(),
             u"This extension not suppoert."_qs);
}

// A null content means that nothing is written and the name is used as it stands, while an empty
// but non-null one writes an empty file. That is why svg-empty-file passes QByteArray("") and
// missing-file passes QByteArray().
void tst_ImageDataLoader::failures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("missing-file") << u"absent.png"_qs << QByteArray() << u"File does not exist."_qs;
    QTest::newRow("unsupported-suffix")
            << u"notes.txt"_qs << QByteArray("text") << u"Unsupported extension: txt"_qs;
    // Without a suffix nothing follows the colon, so the expected text ends in a space, and the
    // message has to match exactly.
    QTest::newRow("no-suffix") << u"README"_qs << QByteArray("text")
                               << u"Unsupported extension: "_qs;
    QTest::newRow("undecodable-picture")
            << u"broken.png"_qs << QByteArray("not a picture") << u"Image can not load."_qs;
    QTest::newRow("cannot-open") << u"folder.png"_qs << QByteArray() << u"Unknown error"_qs;
    QTest::newRow("svg-not-xml") << u"broken.svg"_qs << QByteArray("<svg><g></svg>")
                                 << u"Invalid SVG content"_qs;
    QTest::newRow("svg-wrong-root")
            << u"html.svg"_qs << QByteArray("<html/>") << u"Root element is not <svg>"_qs;
    QTest::newRow("svg-empty-file")
            << u"empty.svg"_qs << QByteArray("") << u"Invalid SVG content"_qs;
}

void tst_ImageDataLoader::failures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, logLine);
    const QString path = content.isNull() ? m_dir.filePath(name) : write(name, content);
    // This is a check as well as a filter: the test fails if the message is not logged. It must be
    // set before the load, since it applies to messages that come afterwards.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(logLine));
    const ImageLoadResult result = ImageDataLoader::loadAndInstantiate(path, Plain);
    QVERIFY(result.symbols.isEmpty());
    QVERIFY(!result.node);
}

void tst_ImageDataLoader::raster_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("png") << u"photo.png"_qs;
    QTest::newRow("jpeg") << u"photo.jpg"_qs;
    QTest::newRow("suffix-in-capitals") << u"PHOTO.PNG"_qs;
}

void tst_ImageDataLoader::raster()
{
    QFETCH(QString, name);
    const ImageLoadResult result = ImageDataLoader::loadAndInstantiate(m_dir.filePath(name), Plain);
    QCOMPARE(result.symbols.size(), 1);
    const SymbolPtr symbol = result.symbols.first();
    QCOMPARE(symbol->name(), name);
    QCOMPARE(symbol->imageData()->type(), int(ImageData::Raster));
    QCOMPARE(symbol->imageData()->boundingRect(), QRectF(0, 0, 300, 200));
    QVERIFY(!result.node->isGroup());
    // The cast is unchecked, so the isGroup test above it has to come first.
    QCOMPARE(qSharedPointerCast<GraphicData>(result.node)->symbol(), symbol);
    QCOMPARE(result.node->sceneTransform(), RasterImageData::defaultScale);
    // 0.1 mm per pixel: 30 x 20 mm on the work area.
    QVERIFY(nearRect(result.node->sceneBoundingRect(), QRectF(0, 0, 30, 20), 1e-9));
    // A flat 50 % grey keeps its darkness (JPEG may shift it by a level or two).
    const int darkness
            = qAlpha(static_cast<RasterImageData *>(symbol->imageData())->image().pixel(10, 10));
    // The loader keeps darkness in the alpha channel, as 255 minus the grey level: 255 - 128 = 127
    // for the fixture's fill.
    QVERIFY2(std::abs(darkness - 127) <= 2, qPrintable(QString::number(darkness)));
}

// A picture file is decoded only as the raster format its suffix or content names: rendered as
// SVG it would read the local files it names.
void tst_ImageDataLoader::rasterFileHoldingSvgOpensNothing()
{
    // The watched picture has to exist before the load, because its path is written into the SVG
    // and its watch must already be in place to notice an access.
    HostilePictures::WatchedLocalPicture secret;
    QVERIFY(secret.isValid());

    const QString path = write(u"drawing.png"_qs, HostilePictures::svgNamingFile(secret.path));
    QTest::ignoreMessage(QtDebugMsg, "Image can not load.");
    const ImageLoadResult result = ImageDataLoader::loadAndInstantiate(path, Plain);
    QVERIFY(result.symbols.isEmpty());
    // An empty result alone would not prove the point, as the loader could have opened the named
    // file and then failed. The watch has to report no events too.
    QCOMPARE(secret.watch.takeEvents(), 0);
}

// The expected lists are in symbol order. Shapes that share a kind and colour merge into one
// symbol, so the two black lines of the first row, spelled #000000 and black, give a single stroke
// entry.
void tst_ImageDataLoader::svg_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<Types>("types");
    QTest::addColumn<Colors>("colors");
    const int fill = ImageData::VectorFill;
    const int stroke = ImageData::VectorStroke;
    QTest::newRow("stroke-only")
            << u"<path d=\"M0,0L10,0\" stroke=\"#000000\" fill=\"none\"/>"
               "<line x1=\"0\" y1=\"5\" x2=\"10\" y2=\"5\" stroke=\"black\" fill=\"none\"/>"_qs
            << Types{stroke} << Colors{Qt::black};
    // Written as a hex value because Qt::green is #00ff00, whereas the SVG colour named green is
    // the darker #008000.
    QTest::newRow("fill-only")
            << u"<rect x=\"0\" y=\"0\" width=\"10\" height=\"5\" fill=\"#00ff00\"/>"_qs
            << Types{fill} << Colors{Qt::green};
    QTest::newRow("fill-then-stroke")
            << u"<rect width=\"10\" height=\"5\" fill=\"red\"/>"
               "<path d=\"M0,20L10,20\" stroke=\"blue\" fill=\"none\"/>"_qs
            << Types{fill, stroke} << Colors{Qt::red, Qt::blue};
    // One shape with both paints gives its stroke before its fill, although separate shapes come
    // out in the order they first appear, as in the row above.
    QTest::newRow("one-shape-stroke-and-fill")
            << u"<rect width=\"10\" height=\"5\" fill=\"red\" stroke=\"blue\"/>"_qs
            << Types{stroke, fill} << Colors{Qt::blue, Qt::red};
    // Both this row and the next expect no symbols, yet svg() still requires a node for them: an
    // empty group, unlike the null node of a failed load.
    QTest::newRow("nothing-drawable")
            << u"<g/><rect width=\"10\" height=\"5\" fill=\"none\"/>"_qs << Types{} << Colors{};
    QTest::newRow("blank-text-run-skipped")
            << u"<text x=\"5\" y=\"5\" fill=\"black\"> </text>"_qs << Types{} << Colors{};
}

void tst_ImageDataLoader::svg()
{
    QFETCH(QString, body);
    QFETCH(Types, types);
    QFETCH(Colors, colors);
    const QString path = write(u"drawing.svg"_qs, svgDocument(body).toUtf8());
    const ImageLoadResult result = ImageDataLoader::loadAndInstantiate(path, Plain);
    QCOMPARE(typesOf(result), types);
    QCOMPARE(colorsOf(result), colors);
    QVERIFY(result.node);
    for (const SymbolPtr &symbol : result.symbols)
        QCOMPARE(symbol->name(), u"drawing.svg"_qs);

    const QList<GraphicDataPtr> leaves = leavesOf(result);
    QCOMPARE(leaves.size(), types.size());
    for (int i = 0; i < leaves.size(); ++i) {
        // Leaves and symbols run in parallel, so the item at index i must show the symbol at index
        // i. The size check above keeps both lookups in range.
        QCOMPARE(leaves.at(i)->symbol(), result.symbols.at(i));
        QVERIFY(leaves.at(i)->sceneTransform().isIdentity());
    }
    // One item is placed alone; none or several go into a new group.
    QCOMPARE(result.node->isGroup(), types.size() != 1);
    if (result.node->isGroup()) {
        QVERIFY(result.node->sceneTransform().isIdentity());
        QCOMPARE(static_cast<GraphicGroup *>(result.node.data())->childCount(), int(types.size()));
    }
}

// The format must be found from the text after the last dot, whatever its case, and the symbol
// must keep the complete file name: logo.v2.svg, not logo.
void tst_ImageDataLoader::svgFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("capital-suffix") << u"LOGO.SVG"_qs;
    QTest::newRow("two-dots") << u"logo.v2.svg"_qs;
}

void tst_ImageDataLoader::svgFileNames()
{
    QFETCH(QString, name);
    const QString path = write(
            name, svgDocument(u"<rect width=\"10\" height=\"5\" fill=\"red\"/>"_qs).toUtf8());
    const ImageLoadResult result = ImageDataLoader::loadAndInstantiate(path, Plain);
    QCOMPARE(result.symbols.size(), 1);
    QCOMPARE(result.symbols.first()->name(), name);
    // Millimetres from the importer are placed at scale 1.
    QVERIFY(nearRect(result.node->sceneBoundingRect(), QRectF(0, 0, 10, 5), 1e-6));
}

// The picture is 2 x 1 pixels in an 8 x 4 mm box, so each pixel covers 4 mm both ways and the
// proportions fit with no margin. The placed bounds can therefore be compared with the box itself.
void tst_ImageDataLoader::embeddedImagePlacement()
{
    const QString body
            = QStringLiteral(
                      "<rect width=\"10\" height=\"5\" fill=\"red\"/>"
                      "<image x=\"20\" y=\"30\" width=\"8\" height=\"4\" xlink:href=\"%1\"/>")
                      .arg(pngDataUrl());
    const QString path = write(u"mixed.svg"_qs, svgDocument(body).toUtf8());
    const ImageLoadResult result = ImageDataLoader::loadAndInstantiate(path, Plain);
    // The inner parentheses keep the preprocessor from splitting the braced list at its comma into
    // separate macro arguments.
    QCOMPARE(typesOf(result), (Types{ImageData::VectorFill, ImageData::Raster}));
    const QList<GraphicDataPtr> leaves = leavesOf(result);
    const auto *raster = static_cast<RasterImageData *>(result.symbols.at(1)->imageData());
    // The picture keeps its own pixels and only the placement enlarges it. Black becomes full
    // alpha and white becomes zero, the same darkness rule that raster() checks.
    QCOMPARE(raster->image().size(), QSize(2, 1));
    QCOMPARE(qAlpha(raster->image().pixel(0, 0)), 255);
    QCOMPARE(qAlpha(raster->image().pixel(1, 0)), 0);
    QVERIFY(nearRect(leaves.at(1)->sceneBoundingRect(), QRectF(20, 30, 8, 4), 1e-6));
}

// Loads one file twice, with joining off and then on. All five segments are black strokes and
// share one symbol either way, so the difference shows only in the subpaths inside it.
void tst_ImageDataLoader::joining()
{
    // Four sides of a square in scrambled order and direction, and one far-off segment.
    const QString body = u"<g stroke=\"black\" fill=\"none\">"
                         "<path d=\"M10,0L10,10\"/><path d=\"M0,0L10,0\"/>"
                         "<path d=\"M0,10L0,0\"/><path d=\"M0,10L10,10\"/>"
                         "<path d=\"M50,50L60,50\"/></g>"_qs;
    const QString path = write(u"loose.svg"_qs, svgDocument(body).toUtf8());

    const ImageLoadResult plain = ImageDataLoader::loadAndInstantiate(path, Plain);
    QCOMPARE(plain.symbols.size(), 1);
    const auto *loose = static_cast<VectorImageData *>(plain.symbols.first()->imageData());
    int moves = 0;
    for (const QPainterPath &p : loose->painterPaths())
        for (int i = 0; i < p.elementCount(); ++i)
            moves += p.elementAt(i).isMoveTo();
    // Each unjoined segment begins with its own move, so four sides and the far-off segment make
    // five.
    QCOMPARE(moves, 5);

    // Two of the sides end at 10,10, so no chain can run round the square unless some segments are
    // reversed; joining has to match ends in either direction.
    const ImageLoadResult joined = ImageDataLoader::loadAndInstantiate(path, {true, 0.01, 1.0});
    QCOMPARE(joined.symbols.size(), 1);
    const auto *artwork = static_cast<VectorImageData *>(joined.symbols.first()->imageData());
    QList<int> subpathSizes;
    for (const QPainterPath &p : artwork->painterPaths()) {
        for (int i = 0; i < p.elementCount(); ++i) {
            // A painter path begins with a move, so a counter has been appended before the first
            // increment. For the square, one move and four lines count up to 5, the last point
            // repeating the first; the lone segment gives 2.
            if (p.elementAt(i).isMoveTo())
                subpathSizes.append(0);
            ++subpathSizes.last();
        }
    }
    // Sorting makes the comparison independent of which subpath the loader lists first.
    std::sort(subpathSizes.begin(), subpathSizes.end());
    // The segment stays apart; the square closes as one subpath of five points.
    QCOMPARE(subpathSizes, (QList<int>{2, 5}));
}

// The scale must appear in the placed item's transform and not in the symbol's geometry: the
// outline stays 22 x 12, while the item in the scene measures 558.8 x 304.8.
void tst_ImageDataLoader::dxfScale()
{
    const QString path = QStringLiteral(TEST_DATA_DIR "/line-and-circle.dxf");
    const ImageLoadResult result = ImageDataLoader::loadAndInstantiate(path, {false, 0.001, 25.4});
    QCOMPARE(typesOf(result), Types{ImageData::VectorStroke});
    QCOMPARE(colorsOf(result), Colors{Qt::red});
    QCOMPARE(result.symbols.first()->name(), u"line-and-circle.dxf"_qs);
    QCOMPARE(result.node->sceneTransform(), QTransform::fromScale(25.4, 25.4));
    // One drawing unit is a millimetre before the scale; y points down on the work area.
    QVERIFY(nearRect(result.symbols.first()->imageData()->boundingRect(), QRectF(0, -12, 22, 12),
                     1e-6));
    QVERIFY(nearRect(result.node->sceneBoundingRect(), QRectF(0, -12 * 25.4, 22 * 25.4, 12 * 25.4),
                     1e-4));

    // The scale is for DXF only.
    const QString svgPath = write(
            u"unscaled.svg"_qs, svgDocument(u"<path d=\"M0,0L10,0\" stroke=\"red\"/>"_qs).toUtf8());
    QVERIFY(ImageDataLoader::loadAndInstantiate(svgPath, {false, 0.001, 25.4})
                    .node->sceneTransform()
                    .isIdentity());
}

// The converted test drawings of the DXF reader, read back as items: one stroke item per
// colour, in the order the drawing first uses it, covering the drawing's extent.
void tst_ImageDataLoader::dxfDrawingsReadBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Colors>("colors");
    QTest::addColumn<QRectF>("bounds");
    // The bolts keep their own layer, Holes, in red.
    QTest::newRow("blocks-nested") << u"blocks_nested.dxf"_qs << Colors{Qt::green, Qt::red}
                                   << QRectF(-2, -134.6410162, 202, 144.6410162);
    // What lies on the layer ENGRAVE, switched off, is not drawn.
    QTest::newRow("r12-polyline") << u"r12_polyline.dxf"_qs << Colors{Qt::red}
                                  << QRectF(0, -60, 110, 60);
    QTest::newRow("r2000-lwpolyline")
            << u"r2000_lwpolyline.dxf"_qs << Colors{QColor(0, 191, 255), Qt::blue}
            << QRectF(0, -100, 150, 100);
    QTest::newRow("r2007-utf8") << u"r2007_utf8.dxf"_qs << Colors{Qt::yellow}
                                << QRectF(0, -8, 12, 8);
}

void tst_ImageDataLoader::dxfDrawingsReadBack()
{
    QFETCH(QString, name);
    QFETCH(Colors, colors);
    QFETCH(QRectF, bounds);
    const ImageLoadResult result = ImageDataLoader::loadAndInstantiate(dxfDataPath(name), Plain);
    QCOMPARE(colorsOf(result), colors);
    // The parentheses matter: they build a list with one VectorStroke entry per expected colour,
    // whereas braces would make a two-element list of the count and the type.
    QCOMPARE(typesOf(result), Types(colors.size(), ImageData::VectorStroke));
    const QRectF placed = placedBounds(result);
    // On failure this prints x, y, width and height of the placed bounds, in the order used by the
    // QRectF values in the table.
    QVERIFY2(nearRect(placed, bounds, 1e-3), qPrintable(QStringLiteral("%1 %2 %3 %4")
                                                                .arg(placed.x())
                                                                .arg(placed.y())
                                                                .arg(placed.width())
                                                                .arg(placed.height())));
}

// Each format has a whole and a cut-short variant sharing the same simple line. The whole one
// shows that the line alone raises no warning, so a warning in the other comes from the part that
// exceeds a limit.
void tst_ImageDataLoader::partialImportsSaySo_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("partial");

    // A line drawn beside groups nested beyond what the importer follows.
    QByteArray deep;
    for (int i = 0; i < 300; ++i)
        deep += "<g>";
    deep += "<path d=\"M0,0L5,5\" stroke=\"black\" fill=\"none\"/>";
    for (int i = 0; i < 300; ++i)
        deep += "</g>";
    const QByteArray line = "<path d=\"M0,0L10,0\" stroke=\"black\" fill=\"none\"/>";
    QTest::newRow("svg-whole") << u"whole.svg"_qs << svgDocument(QString::fromLatin1(line)).toUtf8()
                               << false;
    // The plain line comes before the nested groups and outside them, so there is something to
    // import even when the deep part is dropped.
    QTest::newRow("svg-too-deep") << u"deep.svg"_qs
                                  << svgDocument(QString::fromLatin1(line + deep)).toUtf8() << true;

    // A line beside an array of four million copies of an empty block: the copy bound is
    // reached long before the array ends.
    const QByteArray dxfHead = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nEMPTY\n10\n0\n20\n0\n"
                               "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
                               "0\nLINE\n8\n0\n62\n1\n10\n0\n20\n0\n11\n10\n21\n0\n";
    const QByteArray dxfTail = "0\nENDSEC\n0\nEOF\n";
    QTest::newRow("dxf-whole") << u"whole.dxf"_qs << dxfHead + dxfTail << false;
    QTest::newRow("dxf-array-beyond-bound")
            << u"array.dxf"_qs
            << dxfHead
                       + "0\nINSERT\n8\n0\n2\nEMPTY\n10\n0\n20\n0\n70\n2000\n71\n2000\n"
                         "44\n1\n45\n1\n"
                       + dxfTail
            << true;
}

void tst_ImageDataLoader::partialImportsSaySo()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, partial);
    const ImageLoadResult result = ImageDataLoader::loadAndInstantiate(write(name, bytes), Plain);
    // What fits the limits still comes in.
    QVERIFY(!result.symbols.isEmpty());
    // Checks both directions: a partial import must warn, and a complete one must not.
    QCOMPARE(!result.warnings.isEmpty(), partial);
    for (const QString &warning : result.warnings)
        QVERIFY(!warning.trimmed().isEmpty());
}

// An empty source stands for the small SVG built in the test itself; other rows read their bytes
// from a real file first.
void tst_ImageDataLoader::bytesHandedAreTheBytesRead_data()
{
    // The name the bytes go by, the file the bytes are read from, and what they make.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("type");
    QTest::newRow("svg") << u"art.svg"_qs << QString() << int(ImageData::VectorFill);
    QTest::newRow("dxf") << u"art.dxf"_qs << dxfDataPath(u"r12_polyline.dxf"_qs)
                         << int(ImageData::VectorStroke);
    QTest::newRow("png") << u"art.png"_qs << m_dir.filePath(u"photo.png"_qs)
                         << int(ImageData::Raster);
}

// The bytes the import checked are the bytes built: the loader handed them reads nothing of its
// own, so a file replaced or grown since they were read is not read unchecked. Here the name
// names nothing at all.
void tst_ImageDataLoader::bytesHandedAreTheBytesRead()
{
    QFETCH(QString, name);
    QFETCH(QString, source);
    QFETCH(int, type);
    QByteArray bytes = svgDocument(u"<rect x=\"10\" y=\"10\" width=\"20\" height=\"20\" "
                                   "fill=\"#000\"/>"_qs)
                               .toUtf8();
    if (!source.isEmpty()) {
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadOnly));
        bytes = file.readAll();
    }
    // The folder gone is not created by these tests, so the path cannot be opened, and a loader
    // that went back to disk would return no symbols. The path still supplies the symbol's name.
    const QString path = m_dir.filePath(u"gone/"_qs + name);
    QVERIFY(!QFileInfo::exists(path));
    const ImageLoadResult result = ImageDataLoader::loadAndInstantiate(path, bytes, Plain);
    QVERIFY(!result.symbols.isEmpty());
    QCOMPARE(result.symbols.first()->imageData()->type(), type);
    QCOMPARE(result.symbols.first()->name(), name);
}

// Supplies main, which creates the application object and runs the class. The moc file included
// below holds the meta-object through which the slots are found, and it must be included here
// because the class is declared in a .cpp file.
QTEST_MAIN(tst_ImageDataLoader)
#include "tst_imagedataloader.moc"
