#include <document/contentmemory.h>
#include <document/graphicdata.h>
#include <document/kpzimporter.h>
#include <document/kwmimporter.h>
#include <document/project.h>
#include <document/projectloader.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <svg/pathelement.h>
#include <svg/rasterpicture.h>
#include <svg/svgparser.h>

#include <disguisedxml.h>
#include <expandingxml.h>
#include <hostilepictures.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include "disguisedxml.h"
#include <QUrl>

#include <atomic>
#include <thread>

#include <QtEndian>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

using namespace Qt::StringLiterals;

namespace {

QByteArray pngDataUrl(QSize size)
{
    QImage image(size, QImage::Format_Grayscale8);
    image.fill(128);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + bytes.toBase64();
}

// A project of a few items of every kind, as the program writes it.
std::unique_ptr<Project> savedKinds()
{
    auto project = std::make_unique<Project>();
    QList<QPainterPath> paths;
    for (int i = 0; i < 50; ++i) {
        QPainterPath path;
        path.addEllipse(QPointF(i, i % 7), 2, 1);
        paths.append(path);
    }
    TextLayout layout;
    layout.font = QFont(u"DejaVu Sans"_s);
    layout.font.setPixelSize(12);
    QImage picture(120, 80, QImage::Format_Grayscale8);
    picture.fill(90);
    const QList<SymbolPtr> symbols{
            SymbolPtr::create(new VectorFillImageData(paths, Qt::black), u"fill"_s),
            SymbolPtr::create(new TextImageData(u"Engraved\nplate"_s, layout, ProcessType::Fill),
                              u"text"_s),
            SymbolPtr::create(new RasterImageData(picture), u"picture"_s)};
    project->addSymbol(symbols);
    QList<GraphicNodePtr> nodes;
    for (const SymbolPtr &symbol : symbols)
        nodes.append(GraphicDataPtr(new GraphicData(symbol, QTransform())));
    project->addGraphicData(nodes);
    return project;
}

QByteArray encodedPicture(const QImage &image, const char *format, int compression = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (compression >= 0)
        writer.setCompression(compression);
    writer.write(image);
    return bytes;
}

// A picture of the size whose first rows are noise, which no compression makes smaller: its
// encoded bytes grow with them, its decoded ones stay.
QImage noisyPicture(QSize size, int noisyRows)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    quint32 seed = 12345;
    for (int y = 0; y < noisyRows; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = 0xFF000000u | (seed >> 8);
        }
    }
    return image;
}

// The same features in every format the program reads XML of, as written in UTF-8.
QString drawingWithEverything()
{
    return uR"(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm">)"
           uR"(<path d="M0 0L1 1 2 2 3 3z M5 5h1"/><circle r="4"/><polygon points="0,0 1,1 2,0"/>)"
           uR"(<text font-size="20">Plaque été 日本</text>)"
           uR"(<g stroke-dasharray="1 1"><path d="M0 0h50"/></g>)"_s
           + QString::fromLatin1(R"(<image xlink:href=")" + pngDataUrl(QSize(400, 300)) + "\"/>")
           + u"</svg>"_s;
}

QString projectWithEverything()
{
    QString text = uR"(<project name="p" version="2.0"><svg version="1.2"><defs>)"
                   uR"(<symbol id="S" name="s" imagedata-type="vectorFill"><g>)"
                   uR"(<path d="M0 0h10v10z"/></g></symbol>)"
                   uR"(<symbol id="T" name="t" imagedata-type="text"><text font-size="12">)"
                   uR"(Café</text></symbol></defs>)"_s;
    for (int i = 0; i < 20; ++i)
        text += uR"(<use xlink:href="#S"/><use xlink:href="#T"/>)"_s;
    return text + u"</svg></project>"_s;
}

// Whether a reader waits on the FIFO at path; if one does, it is let go with an empty stream.
bool releaseReaderOf(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

class tst_ContentMemory : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void counts_data();
    void counts();
    void kpzObjectBeyondTheItemBoundCountsNothing_data();
    void kpzObjectBeyondTheItemBoundCountsNothing();
    void projectItems_data();
    void projectItems();
    void shortSubpathsNeedMore();
    void dashesWithinTheirCount_data();
    void dashesWithinTheirCount();
    void legacyCounts_data();
    void legacyCounts();
    void kwmImageBeyondThePathBoundCountsNothing();
    void openedWhereItFits_data();
    void openedWhereItFits();
    void embeddedDrawingsOpenNothing_data();
    void embeddedDrawingsOpenNothing();
    void availableIsTheKernels();
    void entitiesCountAsExpanded_data();
    void entitiesCountAsExpanded();
    void entitiesBeyondWhatIsWrittenOut();
    void documentTypesHeldToOneBound_data();
    void documentTypesHeldToOneBound();
    void drawingsCountUpToTheImportersBound_data();
    void drawingsCountUpToTheImportersBound();
    void documentTypeWithASubset_data();
    void documentTypeWithASubset();
    void programsPicturesFitWhereTheyOpened();
    void glyphsCostByTheirSize();
    void placementsOfATextCountItsGlyphs_data();
    void placementsOfATextCountItsGlyphs();
    void countedAsTheReaderDecodes_data();
    void countedAsTheReaderDecodes();
    void documentTypeInAnyEncoding_data();
    void documentTypeInAnyEncoding();
    void referencesCountAsTheReaderReadsThem_data();
    void referencesCountAsTheReaderReadsThem();
    void picturesSizedFromWhatIsDecoded_data();
    void picturesSizedFromWhatIsDecoded();
    void usesCountWhatTheyMake_data();
    void usesCountWhatTheyMake();
    void usesBeyondTheBoundAreRefused_data();
    void usesBeyondTheBoundAreRefused();
    void disguisedFormsCountAsPlain_data();
    void disguisedFormsCountAsPlain();
    void countedWithinTwiceWhatTheProgramHeld_data();
    void countedWithinTwiceWhatTheProgramHeld();
};

void tst_ContentMemory::cleanup()
{
    SystemMemory::setAvailableBytesForTesting(-1);
}

void tst_ContentMemory::counts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("elements");
    QTest::addColumn<qint64>("subpaths");
    QTest::addColumn<qint64>("shapes");
    QTest::addColumn<qint64>("pictureBytes");
    QTest::addColumn<qint64>("glyphs");
    QTest::addColumn<qint64>("dashes");

    QTest::newRow("short subpaths in one path")
            << QByteArray(R"(<path d="M0 0h1M0 0h1M2,2v1z"/>)") << qint64(7) << qint64(3)
            << qint64(1) << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("a path per element")
            << QByteArray(R"(<svg><path d="M0 0"/><path d="M1 1"/><path d='M2 2'/></svg>)")
            << qint64(3) << qint64(3) << qint64(3) << qint64(0) << qint64(0) << qint64(0);
    // Each curve is three elements of a QPainterPath.
    QTest::newRow("curves") << QByteArray(R"(<path d="M0,0C1,1 2,2 3,3 4,4 5,5 6,6"/>)")
                            << qint64(7) << qint64(1) << qint64(1) << qint64(0) << qint64(0)
                            << qint64(0);
    QTest::newRow("numbers with signs and exponents")
            << QByteArray(R"(<path d="M1e-3,2E+4L-1-2l.5.5"/>)") << qint64(3) << qint64(1)
            << qint64(1) << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("point lists") << QByteArray(
            R"(<svg><polygon points="0,0 1,1 2,0 5 5"/><line/></svg>)")
                                 << qint64(4) << qint64(0) << qint64(2) << qint64(0) << qint64(0)
                                 << qint64(0);
    // Not path data: other attributes whose names end in d or whose values look like paths.
    QTest::newRow("other attributes")
            << QByteArray(R"(<symbol id="M0 0L1 1" data-d="L1 1 2 2"/>)") << qint64(0) << qint64(0)
            << qint64(0) << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("picture from its header")
            << QByteArray(R"(<image xlink:href=")") + pngDataUrl(QSize(300, 200)) + "\"/>"
            << qint64(0) << qint64(0) << qint64(0) << qint64(300 * 200 * 4) << qint64(0)
            << qint64(0);
    // A pattern the importer does not draw leaves the outline solid, and costs nothing more.
    QTest::newRow("dashes with a negative entry")
            << QByteArray(R"(<path stroke-dasharray="5,-1" d="M0 0h1000"/>)") << qint64(2)
            << qint64(1) << qint64(1) << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("dashes all zero")
            << QByteArray(R"(<g style="stroke-dasharray: 0 0"><path d="M0 0h1000"/></g>)")
            << qint64(2) << qint64(1) << qint64(1) << qint64(0) << qint64(0) << qint64(0);
    // Dashes beyond what the importer draws out of one file count what it draws.
    const qint64 dashBound = SvgImportLimits().dashSegments;
    QTest::newRow("dashes beyond the bound")
            << QByteArray(R"(<path stroke-dasharray=".001" d="M0 0h100000"/>)") << qint64(2)
            << qint64(1) << qint64(1) << qint64(0) << qint64(0) << qint64(dashBound);
    // A pattern behind a character reference is read as the reader reads it.
    QTest::newRow("dashes behind a reference")
            << QByteArray(R"(<path style="stroke-&#100;asharray:1" d="M0 0h10"/>)") << qint64(2)
            << qint64(1) << qint64(1) << qint64(0) << qint64(0)
            << ContentMemory::of(R"(<path style="stroke-dasharray:1" d="M0 0h10"/>)").dashElements;
    // Drawings often say they have no pattern.
    QTest::newRow("no pattern beside text")
            << QByteArray(R"_(<g style="stroke-dasharray:none"><text>Ab</text></g>)_") << qint64(0)
            << qint64(0) << qint64(0) << qint64(0) << qint64(2) << qint64(0);
    QTest::newRow("text that draws")
            << QByteArray("<text x=\"0\"><tspan>Ab c</tspan>\n<tspan>\xe6\x97\xa5\xe6\x9c\xac "
                          "</tspan></text> outside")
            << qint64(0) << qint64(0) << qint64(0) << qint64(0) << qint64(5) << qint64(0);
}

void tst_ContentMemory::counts()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, elements);
    QFETCH(qint64, subpaths);
    QFETCH(qint64, shapes);
    QFETCH(qint64, pictureBytes);
    QFETCH(qint64, glyphs);
    QFETCH(qint64, dashes);

    const ContentMemory content = ContentMemory::of(text);
    QCOMPARE(content.dashElements, dashes);
    QCOMPARE(content.pathElements, elements);
    QCOMPARE(content.subpaths, subpaths);
    QCOMPARE(content.shapes, shapes);
    QCOMPARE(content.pictureBytes, pictureBytes);
    QCOMPARE(content.drawnGlyphs, glyphs);
    QCOMPARE(content.fileBytes, qint64(text.size()));
}

void tst_ContentMemory::legacyCounts_data()
{
    // "kwm" and "kpz" as the legacy readers take them (JSON), "dxf" a drawing's text.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("elements");
    QTest::addColumn<qint64>("subpaths");
    QTest::addColumn<qint64>("shapes");
    QTest::addColumn<qint64>("pictureBytes");
    QTest::addColumn<qint64>("dashes");

    const auto kwmPaths = [](const QByteArray &elements) -> QByteArray {
        return R"({"Image":[{"ImageType":2,"ImageData":{"PathList":[{"PathElementList":[)"
               + elements + R"(]},{"PathElementList":[]}]}}]})";
    };
    // A move with its type left out, a line, a quadratic and a smooth cubic (three each), a
    // close, an arc of two curves (three each), and a type the reader does not know (a move).
    QTest::newRow("kwm-element-types")
            << u"kwm"_s
            << kwmPaths(R"({"PathElement_Point":{"Point_X":1,"Point_Y":2}},)"
                        R"({"PathElement_Type":2},{"PathElement_Type":5},)"
                        R"({"PathElement_Type": 8 , "PathElement_Quadratic":[]},)"
                        R"({"PathElement_Type":10},)"
                        R"({"PathElement_Type":9,"PathElement_Arc":[[{"Point_No":2}],[]]},)"
                        R"({"PathElement_Type":"2"})")
            << qint64(1 + 1 + 3 + 3 + 1 + 6 + 1) << qint64(2) << qint64(1) << qint64(0)
            << qint64(0);
    // Keys and texts that only look like the drawing's.
    // A line of 100 units in dashes of 1 (50 dashes: 100 elements), at twice the size: about
    // 200 pattern steps, and a dash may turn at the corner.
    QTest::newRow("kwm-dashed-path")
            << u"kwm"_s
            << QByteArray(R"({"Image":[{"ImageType":2,"ImageData":{"PathList":[{)"
                          R"("PathElementList":[{"PathElement_Point":{"Point_X":0,"Point_Y":0}},)"
                          R"({"PathElement_Type":2,"PathElement_Point":{"Point_X":100,)"
                          R"("Point_Y":0}}],"Common":{"Common_StrokeDash":"1 1",)"
                          R"("Common_Transform":{"Transform_0":2,"Transform_3":0}}}]}}]})")
            << qint64(2) << qint64(1) << qint64(1) << qint64(0) << qint64(200 + 6 + 22 + 1);
    // The key is read as the JSON reader reads it: a pattern on an empty path draws nothing.
    QTest::newRow("kwm-dashes-behind-an-escape")
            << u"kwm"_s
            << QByteArray(R"({"Image":[{"ImageType":2,"ImageData":{"PathList":[{)"
                          R"("PathElementList":[],"Common":{"Common_Stroke\u0044ash":"1 1"}}]}}]})")
            << qint64(0) << qint64(0) << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("kwm-look-alikes")
            << u"kwm"_s
            << QByteArray(R"({"ProjectName":"PathElementList","Note":{"PathElementList":3},)"
                          R"("Other":["{"PathElementList":[{}]}"]})")
            << qint64(0) << qint64(0) << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("kwm-picture-from-its-header")
            << u"kwm"_s
            << QByteArray(R"({"Image":[{"ImageType":1,"ImageData":{"ImageData":")")
                       + pngDataUrl(QSize(300, 200)).sliced(22) + "\"}}]}"
            << qint64(0) << qint64(0) << qint64(0) << qint64(300 * 200 * 4) << qint64(0);
    // Commands of a letter and its numbers; a text may hold several; a curve is three
    // elements whatever its numbers, an arc up to twelve beside its numbers' pairs.
    QTest::newRow("kpz-paths")
            << u"kpz"_s
            << QByteArray(R"({"tolCanvas":{"objects":[{"paths":[)"
                          R"({"stroke":"#f00","path":[["M",1,2],["L",3,4],["T",5,6],["z"]]},)"
                          R"({"stroke":"#0f0","path":[["M","1 2 3 4 5 6"],["A",1,1,0,0,1,5,5]]},)"
                          R"({"stroke":"#00f","path":[]}]}]}})")
            << qint64(6 + 6 + 12) << qint64(2) << qint64(2) << qint64(0) << qint64(0);
    QTest::newRow("kpz-picture-from-its-header")
            << u"kpz"_s
            << QByteArray(R"({"tolCanvas":{"objects":[{"fileType":2,"paths":[{"src":")")
                       + pngDataUrl(QSize(30, 20)) + "\"}]}]}}"
            << qint64(0) << qint64(0) << qint64(0) << qint64(30 * 20 * 4) << qint64(0);
    // A line (two points), a circle, and a polyline of three vertices with a bulge (an arc).
    QTest::newRow("dxf-entities")
            << u"dxf"_s
            << QByteArray("0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLINE\r\n10\r\n0\r\n20\r\n0\r\n"
                          "11\r\n1\r\n21\r\n1\r\n  0\nCIRCLE\n10\n0\n20\n0\n40\n5\n0\n"
                          "LWPOLYLINE\n10\n0\n20\n0\n42\n1\n10\n1\n20\n0\n10\n1\n20\n1\n0\n"
                          "ENDSEC\n0\nEOF\n")
            << qint64(1 + (1 + ContentMemory::CurveShapeElements)
                      + (3 + ContentMemory::CurveShapeElements))
            << qint64(6) << qint64(6) << qint64(0) << qint64(0);
}

void tst_ContentMemory::legacyCounts()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, text);
    QFETCH(qint64, elements);
    QFETCH(qint64, subpaths);
    QFETCH(qint64, shapes);
    QFETCH(qint64, pictureBytes);
    QFETCH(qint64, dashes);

    const ContentMemory content
            = format == u"dxf" ? ContentMemory::ofDxf(text) : ContentMemory::ofLegacyProject(text);
    QCOMPARE(content.dashElements, dashes);
    QCOMPARE(content.pathElements, elements);
    QCOMPARE(content.subpaths, subpaths);
    QCOMPARE(content.shapes, shapes);
    QCOMPARE(content.pictureBytes, pictureBytes);
    QCOMPARE(content.fileBytes, qint64(text.size()));
    QVERIFY(content.bytes() > 0);
}

// The KWM reader leaves out whole an image whose paths take the file beyond its bound, and
// every vector image after it: the count takes none of them.
void tst_ContentMemory::kwmImageBeyondThePathBoundCountsNothing()
{
    const QByteArray line = R"({"PathElementList":[{},{"PathElement_Type":2}]})";
    QByteArray beyond = R"({"Image":[{"ImageData":{"PathList":[)";
    for (qsizetype i = 0; i <= KwmImporter::MaxPaths; ++i)
        beyond += i ? ",[]" : "[]";
    beyond += "]}},{\"ImageData\":{\"PathList\":[" + line + "]}}]}";
    const ContentMemory content = ContentMemory::ofLegacyProject(beyond);
    QCOMPARE(content.pathElements, qint64(0));
    QCOMPARE(content.shapes, qint64(0));

    const QByteArray within = R"({"Image":[{"ImageData":{"PathList":[[],[]]}},)"
                              R"({"ImageData":{"PathList":[)"
                              + line + "]}}]}";
    QCOMPARE(ContentMemory::ofLegacyProject(within).pathElements, qint64(2));
}

// The KPZ reader leaves out whole an object whose items take the file beyond its bound, and
// every object after it; an object of no path still makes an item.
void tst_ContentMemory::kpzObjectBeyondTheItemBoundCountsNothing_data()
{
    QTest::addColumn<qsizetype>("firstPaths");
    QTest::addColumn<qint64>("elements");

    QTest::newRow("within") << qsizetype(KpzImporter::MaxItems - 1) << qint64(2);
    QTest::newRow("the last object beyond") << qsizetype(KpzImporter::MaxItems) << qint64(0);
    QTest::newRow("the first object beyond") << qsizetype(KpzImporter::MaxItems + 1) << qint64(0);
    QTest::newRow("an empty object first") << qsizetype(0) << qint64(2);
}

void tst_ContentMemory::kpzObjectBeyondTheItemBoundCountsNothing()
{
    QFETCH(qsizetype, firstPaths);
    QFETCH(qint64, elements);

    QByteArray json = R"({"tolCanvas":{"objects":[{"paths":[)";
    for (qsizetype i = 0; i < firstPaths; ++i)
        json += i ? ",{}" : "{}";
    json += R"(]},{"paths":[{"stroke":"#f00","path":[["M",1,2],["L",3,4]]}]}]}})";
    const ContentMemory content = ContentMemory::ofLegacyProject(json);
    QCOMPARE(content.pathElements, elements);
    QCOMPARE(content.shapes, qint64(elements > 0));
}

// Each item of a project costs beside its artwork; a drawing's symbols are no items.
void tst_ContentMemory::projectItems_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("items");

    const QByteArray path = R"(<path d="M0 0h1"/>)";
    QTest::newRow("project") << "<project><svg><defs><symbol id='a'>" + path
                                        + "</symbol><symbol id='b'/><symbol id='c'>" + path
                                        + "</symbol></defs><use xlink:href='#a'/></svg></project>"
                             << qint64(3);
    QTest::newRow("a symbol inside an item's")
            << "<project><svg><defs><symbol id='a'><symbol>" + path
                       + "</symbol></symbol></defs></svg></project>"
            << qint64(1);
    QTest::newRow("drawing") << "<svg><defs><symbol id='a'>" + path
                                        + "</symbol></defs><use xlink:href='#a'/></svg>"
                             << qint64(0);
}

void tst_ContentMemory::projectItems()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, items);

    ContentMemory content = ContentMemory::of(text);
    QCOMPARE(content.items, items);
    const qint64 bytes = content.bytes();
    content.items = 0;
    QCOMPARE(bytes - content.bytes(), items * ContentMemory::BytesPerItem);
}

void tst_ContentMemory::shortSubpathsNeedMore()
{
    // The job's cut order sorts every contour: a path of many short subpaths takes more
    // memory than the same elements in one outline.
    QByteArray shortOnes = R"(<path d=")";
    QByteArray oneOutline = R"(<path d="M0 0)";
    for (int i = 0; i < 1000; ++i) {
        shortOnes += "M0 0h1";
        oneOutline += i == 999 ? "h1" : "h1v1";
    }
    shortOnes += R"("/>)";
    oneOutline += R"("/>)";
    const ContentMemory many = ContentMemory::of(shortOnes);
    const ContentMemory one = ContentMemory::of(oneOutline);
    QCOMPARE(many.pathElements, one.pathElements);
    // What an open costs whatever the file holds is left out of both.
    const qint64 open = ContentMemory::BytesPerOpen;
    QVERIFY(many.bytes() - open > (one.bytes() - open) * 5 / 4);
}

void tst_ContentMemory::dashesWithinTheirCount_data()
{
    QTest::addColumn<QByteArray>("svg");
    // What the count may give beyond what the importer draws, times what it draws: dashes on
    // curves are counted by the samples they may take.
    QTest::addColumn<double>("margin");

    const auto svg = [](const QByteArray &content, const QByteArray &root = "<svg>") -> QByteArray {
        return root + content + "</svg>";
    };
    QTest::newRow("a line") << svg(R"_(<path stroke="red" stroke-dasharray="2 1" d="M0 0H300"/>)_")
                            << 1.5;
    QTest::newRow("relative lines and a close")
            << svg(R"_(<path stroke="red" stroke-dasharray="3" d="m10 10 100 0v50h-20z"/>)_")
            << 1.5;
    QTest::newRow("curves") << svg(
            R"_(<path stroke="red" stroke-dasharray="4 4" )_"
            R"_(d="M0 0C50 100 100 -100 150 0S250 50 300 0Q350 50 400 0T500 0"/>)_")
                            << 100.0;
    QTest::newRow("an arc") << svg(R"_(<path stroke="red" stroke-dasharray="1 2" )_"
                                   R"_(d="M0 0a50 50 0 1 1 100 0"/>)_")
                            << 100.0;
    QTest::newRow("shapes") << svg(R"_(<g stroke="red" stroke-dasharray="2"><rect width="40" )_"
                                   R"_(height="30"/><circle cx="50" cy="50" r="20"/><line x1="0" )_"
                                   R"_(x2="100"/><polygon points="0,0 30,0 30,30"/></g>)_")
                            << 20.0;
    // The pattern from a style sheet, the length from transforms and a view box.
    QTest::newRow("scaled from a style sheet") << svg(
            R"_(<style>.d{stroke-dasharray:1,1}</style><g transform="scale(3)">)_"
            R"_(<path class="d" stroke="red" transform="matrix(0 2 -2 0 5 5)" d="M0 0h100"/>)_"
            R"_(</g>)_",
            R"_(<svg width="200mm" height="100mm" viewBox="0 0 100 50">)_")
                                               << 2.0;
    QTest::newRow("scaled from style attributes")
            << svg(R"_(<g style="transform: scale(4)"><path stroke="red" )_"
                   R"_(style="stroke-dasharray: 1 1" d="M0 0h100"/></g>)_")
            << 2.0;
    QTest::newRow("a style sheet in character data")
            << svg(R"_(<style><![CDATA[ path { stroke-dasharray: 0.5 } ]]></style>)_"
                   R"_(<path stroke="red" d="M0 0h100"/>)_")
            << 2.0;
}

// A dashed drawing's count is at least what the importer draws out of it, and not far beyond.
void tst_ContentMemory::dashesWithinTheirCount()
{
    QFETCH(QByteArray, svg);
    QFETCH(double, margin);

    const SvgParser parser(svg);
    qint64 drawn = 0;
    for (const ColorPathGroup &group : parser.groups) {
        for (const PathElement &element : group.elements())
            drawn += element.painterPath().elementCount();
    }
    QVERIFY(drawn > 0);
    const qint64 counted = ContentMemory::of(svg).dashElements;
    QVERIFY2(counted >= drawn, qPrintable(u"counted %1, drawn %2"_s.arg(counted).arg(drawn)));
    QVERIFY2(double(counted) <= double(drawn) * margin + 200,
             qPrintable(u"counted %1, drawn %2"_s.arg(counted).arg(drawn)));
}

void tst_ContentMemory::openedWhereItFits_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: a project the program saved
    QTest::addColumn<qint64>("spare");    // available beyond what the file needs
    QTest::addColumn<bool>("opened");

    QByteArray crafted = R"(<?xml version="1.0" encoding="utf-8"?>)"
                         R"(<project name="p" version="2.0"><svg version="1.2"><defs>)"
                         R"(<symbol id="S" name="s" imagedata-type="vectorFill"><g><path d=")";
    for (int i = 0; i < 20000; ++i)
        crafted += "M0 0h1";
    crafted += R"("/></g></symbol></defs><use xlink:href="#S"/></svg></project>)";
    QTest::newRow("saved, fits") << QByteArray() << qint64(0) << true;
    QTest::newRow("saved, a byte short") << QByteArray() << qint64(-1) << false;
    QTest::newRow("short subpaths, fits") << crafted << qint64(1) << true;
    QTest::newRow("short subpaths, too large") << crafted << qint64(-1000) << false;
}

void tst_ContentMemory::openedWhereItFits()
{
    QFETCH(QByteArray, file);
    QFETCH(qint64, spare);
    QFETCH(bool, opened);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"plate.hvpj"_s);
    if (file.isEmpty()) {
        QString error;
        QVERIFY2(savedKinds()->save(path, &error), qPrintable(error));
    } else {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const qint64 needed = ContentMemory::of(in.readAll()).bytes();
    QVERIFY(needed > 0);

    SystemMemory::setAvailableBytesForTesting(needed + spare);
    ProjectLoader::Report report;
    const std::unique_ptr<Project> project(ProjectLoader::load(path, {}, &report));
    QCOMPARE(report.ok(), opened);
    if (opened) {
        QVERIFY(!project->symbols().isEmpty());
        return;
    }
    QCOMPARE(report.status, ProjectLoader::Status::TooLargeForMemory);
    QVERIFY(project->symbols().isEmpty());
    // The user is told which file, what it needs and what there was, in megabytes.
    QVERIFY2(report.errorString.contains(path), qPrintable(report.errorString));
    QVERIFY2(report.errorString.contains(u"%1 MB"_s.arg((needed + 999999) / 1000000)),
             qPrintable(report.errorString));
}

// The machine's own figure, with nothing set for testing: every check before an open rests on it.
void tst_ContentMemory::availableIsTheKernels()
{
#if defined(Q_OS_LINUX)
    const auto kernels = [] {
        std::ifstream info("/proc/meminfo");
        std::string key;
        long long kib = -1;
        std::string unit;
        while (info >> key >> kib >> unit) {
            if (key == "MemAvailable:")
                return qint64(kib) * 1024;
        }
        return qint64(-1);
    };
    const qint64 before = kernels();
    const qint64 read = SystemMemory::availableBytes();
    const qint64 after = kernels();
    QVERIFY(before > 0 && after > 0);
    // Other programs run meanwhile: the figure lies within what the kernel gave either side,
    // give or take what they took between the reads.
    const qint64 slack = 64 * 1024 * 1024;
    QVERIFY2(read >= std::min(before, after) - slack && read <= std::max(before, after) + slack,
             qPrintable(u"read %1, kernel %2 then %3"_s.arg(read).arg(before).arg(after)));
#else
    QSKIP("MemAvailable is Linux's");
#endif
}

void tst_ContentMemory::disguisedFormsCountAsPlain_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("disguised");

    QByteArray items;
    QByteArray uses;
    for (int i = 0; i < 40; ++i) {
        const QByteArray id = "T" + QByteArray::number(i);
        items += "<symbol id=\"" + id + "\" imagedata-type=\"text\"><g><text font-size=\"48\">"
                 + QByteArray("word ").repeated(20) + "</text></g><path d=\"M0 0h1v1z\"/></symbol>";
        uses += "<use xlink:href=\"#" + id + "\"/>";
    }
    const QByteArray project = R"(<project name="p" version="2.0"><svg version="1.2"><defs>)"
                               + items + "</defs>" + uses + "</svg></project>";
    QByteArray paths;
    for (int i = 0; i < 40; ++i)
        paths += "<path stroke=\"#000\" d=\"M0 " + QByteArray::number(i) + "h10v1h-10z\"/>"
                 + "<text x=\"1\" y=\"" + QByteArray::number(i) + "\">letters</text>";
    const QByteArray drawing = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" )"
                               R"(height="100mm" viewBox="0 0 100 100">)"
                               + paths + "</svg>";
    for (const DisguisedXml::Form &form : DisguisedXml::forms()) {
        QTest::addRow("project, %s", form.name)
                << project << DisguisedXml::disguised(project, form);
        QTest::addRow("drawing, %s", form.name)
                << drawing << DisguisedXml::disguised(drawing, form);
    }
}

// A processing instruction holding a quote, or a declaration naming another encoding than the
// one its own line is written in, changes nothing of what the stream reader reads: nor of what
// the check counts.
void tst_ContentMemory::disguisedFormsCountAsPlain()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, disguised);
    QVERIFY(!disguised.isEmpty());
    const auto elementsRead = [](const QByteArray &text) {
        QXmlStreamReader reader(text);
        reader.setNamespaceProcessing(false);
        qint64 elements = 0;
        while (!reader.atEnd())
            elements += reader.readNext() == QXmlStreamReader::StartElement;
        return reader.hasError() ? -1 : elements;
    };
    QCOMPARE(elementsRead(disguised), elementsRead(plain));

    const ContentMemory counted = ContentMemory::of(disguised);
    const ContentMemory expected = ContentMemory::of(plain);
    QCOMPARE(counted.pathElements, expected.pathElements);
    QCOMPARE(counted.shapes, expected.shapes);
    QCOMPARE(counted.items, expected.items);
    QCOMPARE(counted.drawnTexts, expected.drawnTexts);
    QCOMPARE(counted.drawnGlyphs, expected.drawnGlyphs);
    QCOMPARE(counted.glyphBytes, expected.glyphBytes);
    QCOMPARE(counted.placedGlyphBytes, expected.placedGlyphBytes);
    QCOMPARE(counted.readElements, expected.readElements);
    QVERIFY(counted.bytes() >= expected.bytes());
    QVERIFY(ContentMemory::ofDrawing(disguised).bytes() >= ContentMemory::ofDrawing(plain).bytes());
}

void tst_ContentMemory::entitiesCountAsExpanded_data()
{
    QTest::addColumn<QByteArray>("text");
    // The same drawing with every reference written out, as the reader hands it on.
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("in path data") << QByteArray(
            R"(<!DOCTYPE svg [<!ENTITY a "M0 0h1">]><svg><path d="&a;&a;&a;"/></svg>)")
                                  << QByteArray(R"(<svg><path d="M0 0h1M0 0h1M0 0h1"/></svg>)");
    QTest::newRow("after the declaration and a comment")
            << QByteArray("<?xml version=\"1.0\"?>\n<!-- drawn -->\n<!DOCTYPE svg PUBLIC "
                          "\"-//W3C//DTD SVG 1.1//EN\" \"x[y].dtd\" [\n<!-- <!ENTITY b \"\"> -->"
                          "\n<!ENTITY a 'l1 1 2 2'>]>\n<svg><path d=\"M0 0&a;&a;\"/></svg>")
            << QByteArray(R"(<svg><path d="M0 0l1 1 2 2l1 1 2 2"/></svg>)");
    QTest::newRow("one naming another")
            << QByteArray(R"(<!DOCTYPE svg [<!ENTITY a "l1 1"><!ENTITY b "&a;&a;&a;">)"
                          R"(]><svg><path d="M0 0&b;&b;"/></svg>)")
            << QByteArray(R"(<svg><path d="M0 0l1 1l1 1l1 1l1 1l1 1l1 1"/></svg>)");
    // A character reference in a declaration is replaced as it is read, and may make a
    // reference of what was written as text.
    QTest::newRow("made by a character reference")
            << QByteArray(R"(<!DOCTYPE svg [<!ENTITY a "l1 1"><!ENTITY b "&#38;a;&#38;a;">)"
                          R"(]><svg><path d="M0 0&b;"/></svg>)")
            << QByteArray(R"(<svg><path d="M0 0l1 1l1 1"/></svg>)");
    QTest::newRow("elements")
            << QByteArray(R"(<!DOCTYPE svg [<!ENTITY p "<path d='M0 0h1'/>">]>)"
                          R"(<svg>&p;&p;&p;</svg>)")
            << QByteArray(R"(<svg><path d='M0 0h1'/><path d='M0 0h1'/><path d='M0 0h1'/></svg>)");
    QTest::newRow("text") << QByteArray(
            R"(<!DOCTYPE svg [<!ENTITY t "Hello">]><svg><text>&t; &t;</text></svg>)")
                          << QByteArray(R"(<svg><text>Hello Hello</text></svg>)");
    // The reader refuses a reference to itself and reads no further; nor does the count.
    QTest::newRow("naming itself")
            << QByteArray(R"(<!DOCTYPE svg [<!ENTITY a "l1 1&b;&b;"><!ENTITY b "&a;&a;">)"
                          R"(]><svg><path d="M0 0&a;"/></svg>)")
            << QByteArray(R"(<svg></svg>)");
    QTest::newRow("parameter entities are not the document's")
            << QByteArray(R"(<!DOCTYPE svg [<!ENTITY % a "l1 1">]><svg><path d="M0 0"/></svg>)")
            << QByteArray(R"(<svg><path d="M0 0"/></svg>)");
}

// A few bytes of references stand for whatever they name: the reader expands them before the
// drawing is built, so the count does too.
void tst_ContentMemory::entitiesCountAsExpanded()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, written);

    const ContentMemory content = ContentMemory::of(text);
    const ContentMemory expected = ContentMemory::of(written);
    QCOMPARE(content.pathElements, expected.pathElements);
    QCOMPARE(content.subpaths, expected.subpaths);
    QCOMPARE(content.shapes, expected.shapes);
    QCOMPARE(content.drawnGlyphs, expected.drawnGlyphs);
    QVERIFY(content.fileBytes >= text.size());
}

void tst_ContentMemory::entitiesBeyondWhatIsWrittenOut()
{
    // Ten levels of ten would make 10^10 copies of four bytes from a file of a few hundred: the
    // reader refuses a reference that expands beyond its bound, and reads nothing of the path.
    // The count reads as much, however many references there are.
    QByteArray nested = R"(<!DOCTYPE svg [<!ENTITY e0 "1 1 ">)";
    for (int level = 1; level <= 10; ++level) {
        nested += "<!ENTITY e" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            nested += "&e" + QByteArray::number(level - 1) + ';';
        nested += "\">";
    }
    nested += R"(]><svg><path d="M0 0L&e10;"/></svg>)";
    QCOMPARE(ContentMemory::of(nested).pathElements, 0);

    // Within that bound, a reference of 4,000 characters read 150,000 times: the reader stops
    // where what it yielded passes its bound on expansion, and the check refuses the file for
    // it, without writing it out.
    const QByteArray text = "<!DOCTYPE svg [<!ENTITY a \"" + QByteArray("l1 1").repeated(1000)
                            + "\">]><svg><path d=\"M0 0" + QByteArray("&a;").repeated(150000)
                            + "\"/></svg>";
    for (const auto count : {&ContentMemory::of, &ContentMemory::ofDrawing}) {
        const ContentMemory content = count(text);
        QVERIFY(content.expandsBeyondBound);
        QVERIFY(!ContentMemory::checkAvailable([&] { return content; }).fits());
    }
}

void tst_ContentMemory::documentTypesHeldToOneBound_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("outcome");
    // The same drawing without what its document type or its second attributes add: the check
    // counts no more for them than they draw.
    QTest::addColumn<QByteArray>("plain");

    using ExpandingXml::Outcome;
    for (const ExpandingXml::Case &each : ExpandingXml::cases()) {
        QByteArray plain;
        if (each.outcome == Outcome::Admitted)
            plain = QByteArray(each.name) == "namespace-entities"
                            ? QByteArray(each.text).replace("&ns_", "urn:")
                            : ExpandingXml::unusedDeclarations(0, 2000);
        QTest::addRow("%s", each.name) << each.text << int(each.outcome) << plain;
    }
    // Behind an ASCII declaration naming another encoding, the entities are what the reader
    // reads, not bytes searched for.
    for (const DisguisedXml::Form &form : DisguisedXml::forms())
        QTest::addRow("entities-in-path-data, %s", form.name)
                << DisguisedXml::disguised(ExpandingXml::entityInPathData(3000), form)
                << int(Outcome::Expands) << QByteArray();
}

// What a document type makes of a few bytes is held to the reader's one bound, and what the
// importer follows is what the check follows: a few kilobytes that expand a hundredfold past
// the threshold are refused for it, and declarations a drawing never names cost nothing.
void tst_ContentMemory::documentTypesHeldToOneBound()
{
    QFETCH(QByteArray, text);
    QFETCH(int, outcome);
    QFETCH(QByteArray, plain);
    QVERIFY(!text.isEmpty());
    QVERIFY(text.size() < 1024 * 1024);

    const ContentMemory content = ContentMemory::ofDrawing(text);
    const ContentMemory::Check check = ContentMemory::checkAvailable([&] { return content; });
    switch (ExpandingXml::Outcome(outcome)) {
    case ExpandingXml::Outcome::Expands:
        QVERIFY(content.expandsBeyondBound);
        QVERIFY(!check.fits());
        QVERIFY2(check.refusal(u"a.svg"_s).contains(u"expand to more than 100 times its size"_s),
                 qPrintable(check.refusal(u"a.svg"_s)));
        break;
    case ExpandingXml::Outcome::Reuses:
        QVERIFY(!content.expandsBeyondBound);
        QVERIFY(content.reusesBeyondBound());
        break;
    case ExpandingXml::Outcome::Admitted: {
        QVERIFY(!content.expandsBeyondBound);
        QVERIFY(!content.reusesBeyondBound());
        const ContentMemory written = ContentMemory::ofDrawing(plain);
        QCOMPARE(content.pathElements, written.pathElements);
        QCOMPARE(content.shapes, written.shapes);
        QVERIFY2(content.bytes()
                         <= written.bytes() + 2 * text.size() * ContentMemory::BytesPerFileByte,
                 qPrintable(QString::number(content.bytes())));
        break;
    }
    }
}

void tst_ContentMemory::drawingsCountUpToTheImportersBound_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("drawingElements");
    QTest::addColumn<qint64>("drawingCurves");

    const qint64 bound = SvgImportLimits().segments;
    const auto lines = [](qint64 count) -> QByteArray {
        return "<path d=\"M0 0" + QByteArray("h1").repeated(count) + "\"/>";
    };
    const QByteArray circles = QByteArray(R"(<circle r="1"/>)").repeated(40000);
    const qint64 circleElements = 40000 * ContentMemory::CurveShapeElements;
    QTest::newRow("within the bound") << lines(1000) << qint64(1001) << qint64(0);
    QTest::newRow("lines beyond it") << lines(bound + 1000) << bound << qint64(0);
    // Three elements a curve, as the importer files them.
    QTest::newRow("curves beyond it") << QByteArray(
            "<path d=\"M0 0" + QByteArray("c1 2 3 4 5 6").repeated(bound / 2) + "\"/>")
                                      << bound << bound / 3;
    // Drawn, a circle costs more than its elements: each counts whole, whatever the bound.
    QTest::newRow("circles beyond it") << circles << circleElements << qint64(0);
    QTest::newRow("circles beside lines beyond it")
            << QByteArray(circles + lines(bound)) << circleElements + bound << qint64(0);
}

// The importer files no more path elements than its bound and leaves the rest of a drawing out;
// a project's reader has no such bound.
void tst_ContentMemory::drawingsCountUpToTheImportersBound()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, drawingElements);
    QFETCH(qint64, drawingCurves);
    const QByteArray drawing = "<svg>" + text + "</svg>";
    const ContentMemory all = ContentMemory::of(drawing);
    const ContentMemory imported = ContentMemory::ofDrawing(drawing);
    QCOMPARE(imported.pathElements, drawingElements);
    QCOMPARE(imported.shapes, all.shapes);
    QCOMPARE(imported.subpaths, all.subpaths);
    QCOMPARE(imported.curves, drawingCurves);
    QCOMPARE(imported.bytes(),
             all.bytes() - (all.pathElements - drawingElements) * ContentMemory::BytesPerPathElement
                     - (all.curves - drawingCurves) * ContentMemory::BytesPerCurve);
}

void tst_ContentMemory::documentTypeWithASubset_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("declares");

    QTest::newRow("none") << QByteArray(R"(<?xml version="1.0"?><project/>)") << false;
    QTest::newRow("named only") << QByteArray("<!DOCTYPE project><project/>") << false;
    QTest::newRow("external, a bracket in its name")
            << QByteArray(R"(<!DOCTYPE svg SYSTEM "a[1].dtd"><svg/>)") << false;
    QTest::newRow("in a comment") << QByteArray("<!-- <!DOCTYPE p [ ]> --><project/>") << false;
    QTest::newRow("after the root") << QByteArray("<project/><!DOCTYPE p []>") << false;
    QTest::newRow("entities") << QByteArray(R"(<?xml version="1.0"?>)"
                                            "\n<!DOCTYPE project [<!ENTITY a \"M0 0\">]><project/>")
                              << true;
    QTest::newRow("empty subset, after a byte order mark and a comment")
            << QByteArray("\xEF\xBB\xBF<!-- x -->\n<!DOCTYPE project []><project/>") << true;
}

// What the project reader refuses: no file the program writes has one.
void tst_ContentMemory::documentTypeWithASubset()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, declares);
    QCOMPARE(ContentMemory::declaresDocumentType(text), declares);
}

// Eight pictures of 8,000 pixels square as the program saves them (grey bitmaps), which the
// program held in 2.1 GB: on a machine with 18 GB available they are opened.
void tst_ContentMemory::programsPicturesFitWhereTheyOpened()
{
    // The header of the program's form of such a picture; the count reads no further.
    QImage row(8000, 1, QImage::Format_Grayscale8);
    row.fill(128);
    QByteArray bitmap;
    {
        QBuffer buffer(&bitmap);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(row.save(&buffer, "BMP"));
    }
    QCOMPARE(qFromLittleEndian<qint32>(bitmap.constData() + 22), 1);
    qToLittleEndian<qint32>(8000, bitmap.data() + 22);
    const QByteArray encoded = bitmap.toBase64();
    QByteArray text = R"(<project name="p" version="2.0"><svg version="1.2"><defs>)";
    for (int i = 0; i < 8; ++i) {
        text += R"(<symbol id="P)" + QByteArray::number(i)
                + R"(" imagedata-type="raster"><g><image xlink:href="data:image/bmp;base64,)"
                + encoded + R"("/></g></symbol>)";
    }
    text += "</defs></svg></project>";
    ContentMemory content = ContentMemory::of(text);
    QCOMPARE(content.pictureBytes, qint64(8) * 8000 * 8000 * 4);
    // The saved file is 683 MB: its bytes are held while it is read.
    content.fileBytes = 683 * 1000 * 1000;
    QVERIFY2(content.bytes() < qint64(18) * 1000 * 1000 * 1000,
             qPrintable(QString::number(content.bytes())));
}

// A project's text keeps pictures of its fill, larger the larger its glyphs, up to where its
// pictures stop growing.
void tst_ContentMemory::glyphsCostByTheirSize()
{
    qint64 last = 0;
    for (const int pixels : {12, 32, 48, 200}) {
        Project project;
        TextLayout layout;
        layout.font = QFont(u"DejaVu Sans"_s);
        layout.font.setPixelSize(pixels);
        const SymbolPtr symbol = SymbolPtr::create(
                new TextImageData(u"Engraved plate"_s, layout, ProcessType::Fill), u"text"_s);
        project.addSymbol({symbol});
        project.addGraphicData(
                QList<GraphicNodePtr>{GraphicDataPtr(new GraphicData(symbol, QTransform()))});
        QTemporaryDir dir;
        const QString path = dir.filePath(u"text.hvpj"_s);
        QVERIFY(project.save(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const ContentMemory content = ContentMemory::of(file.readAll());
        QCOMPARE(content.drawnGlyphs, qint64(13));
        QVERIFY2(pixels > 48 ? content.glyphBytes == last : content.glyphBytes > last,
                 qPrintable(u"%1 px"_s.arg(pixels)));
        last = content.glyphBytes;
    }
}

// Each placement of a text draws it again: its own picture, its own fill in the job.
void tst_ContentMemory::placementsOfATextCountItsGlyphs_data()
{
    QTest::addColumn<int>("placements");
    // Of them, those that count the text's glyphs once more.
    QTest::addColumn<int>("counted");

    QTest::newRow("one, the item's own pictures") << 1 << 0;
    QTest::newRow("five") << 5 << 4;
    QTest::newRow("as many as have pictures of their own")
            << int(ContentMemory::CountedPlacements + 1) << int(ContentMemory::CountedPlacements);
    QTest::newRow("500, sharing the pictures of those")
            << 500 << int(ContentMemory::CountedPlacements);
}

// The placements of a text beyond its first count its glyphs again, up to those that the canvas
// gives pictures of their own; the others count no more than the item.
void tst_ContentMemory::placementsOfATextCountItsGlyphs()
{
    QFETCH(int, placements);
    QFETCH(int, counted);

    Project project;
    TextLayout layout;
    layout.font = QFont(u"DejaVu Sans"_s);
    layout.font.setPixelSize(12);
    const SymbolPtr text = SymbolPtr::create(
            new TextImageData(u"Engraved plate"_s, layout, ProcessType::Fill), u"text"_s);
    QList<QPainterPath> paths;
    QPainterPath square;
    square.addRect(0, 0, 5, 5);
    paths.append(square);
    const SymbolPtr fill = SymbolPtr::create(new VectorFillImageData(paths, Qt::black), u"fill"_s);
    project.addSymbol({text, fill});
    QList<GraphicNodePtr> nodes;
    for (int i = 0; i < placements; ++i)
        nodes.append(GraphicDataPtr(new GraphicData(text, QTransform::fromTranslate(0, i * 20))));
    nodes.append(GraphicDataPtr(new GraphicData(fill, QTransform())));
    project.addGraphicData(nodes);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"texts.hvpj"_s);
    QVERIFY(project.save(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const ContentMemory content = ContentMemory::of(file.readAll());
    QCOMPARE(content.drawnGlyphs, qint64(13));
    QCOMPARE(content.placedGlyphs, qint64(counted * 13));
    QCOMPARE(content.placedGlyphBytes > 0, counted > 0);
    if (counted > 0) {
        // Each counted placement at least a tile of its own, and more for every glyph.
        QVERIFY(content.placedGlyphBytes > counted * ContentMemory::BytesPerPlacedText);
        const qint64 perPlacement = content.placedGlyphBytes / counted;
        QCOMPARE(perPlacement * counted, content.placedGlyphBytes);
    }
}

void tst_ContentMemory::usesCountWhatTheyMake_data()
{
    QTest::addColumn<QByteArray>("text");
    // The same drawing with every use written out as what it makes.
    QTest::addColumn<QByteArray>("written");

    const QByteArray path = R"(<path d="M0 0h1v1h1v1"/>)";
    const auto svg = [](const QByteArray &content) -> QByteArray {
        return "<svg>" + content + "</svg>";
    };
    const auto item = [](const QByteArray &content) -> QByteArray {
        return R"(<project><svg><defs><symbol id="S" imagedata-type="vectorStroke"><g>)" + content
               + R"(</g></symbol></defs><use xlink:href="#S"/><use xlink:href="#S"/></svg>)"
                 "</project>";
    };
    QByteArray uses;
    for (int i = 0; i < 99; ++i)
        uses += R"(<use xlink:href="#p" x="5"/>)";
    QTest::newRow("a path used 99 times")
            << svg(R"(<defs><path id="p" d="M0 0h1v1h1v1"/></defs>)" + uses)
            << svg(path.repeated(100));
    QByteArray texts;
    for (int i = 0; i < 2000; ++i)
        texts += R"(<use xlink:href="#t"/>)";
    QTest::newRow("a text used 2,000 times")
            << svg(R"(<defs><text id="t" font-size="20">Engraved</text></defs>)" + texts)
            << svg(QByteArray(R"(<text font-size="20">Engraved</text>)").repeated(2001));
    // The importer follows xlink:href and files an element by its id, whatever stands beside
    // them with a like name.
    QTest::newRow("a second href beside xlink:href")
            << svg(R"(<defs><text id="t" font-size="20">Engraved</text></defs>)"
                   + QByteArray(texts).replace("/>", R"( href="#none"/>)"))
            << svg(QByteArray(R"(<text font-size="20">Engraved</text>)").repeated(2001));
    QTest::newRow("a prefixed id beside id")
            << svg(R"(<defs><text id="t" x:id="none" font-size="20">Engraved</text></defs>)"
                   + texts)
            << svg(QByteArray(R"(<text font-size="20">Engraved</text>)").repeated(2001));
    QTest::newRow("a plain href, which the importer does not follow")
            << svg(R"(<defs><text id="t" font-size="20">Engraved</text></defs>)"
                   + QByteArray(R"(<use href="#t"/>)").repeated(2000))
            << svg(QByteArray(R"(<text font-size="20">Engraved</text>)"));
    QTest::newRow("a use before what it names")
            << svg(R"(<use xlink:href="#c"/><circle id="c" r="2"/>)")
            << svg(QByteArray(R"(<circle r="2"/>)").repeated(2));
    // A group of two uses of a path, used three times: the path, the group's two and three
    // groups' two each.
    QTest::newRow("uses inside what is used") << svg(
            R"(<defs><path id="p" d="M0 0h1v1h1v1"/><g id="g"><use xlink:href="#p"/>)"
            R"(<use xlink:href="#p"/></g></defs><use xlink:href="#g"/><use xlink:href="#g"/>)"
            R"(<use xlink:href="#g"/>)") << svg(path.repeated(9));
    // The importer does not expand a use inside what it names.
    QTest::newRow("a use inside what it names")
            << svg(R"(<g id="a"><path d="M0 0h1v1h1v1"/><use xlink:href="#a"/></g>)"
                   R"(<use id="u" xlink:href="#u"/>)")
            << svg(path);
    QTest::newRow("a use of nothing") << svg(path + R"(<use xlink:href="#none"/>)") << svg(path);
    // Inside a project's item, whose drawing is read alone; the uses outside place items.
    QTest::newRow("a use inside a project's item")
            << item(R"(<defs><path id="p" d="M0 0h1v1h1v1"/></defs><use xlink:href="#p"/>)"
                    R"(<use xlink:href="#p"/>)")
            << item(path.repeated(3));
    const QByteArray other = R"(<symbol id="T"><g>)" + path + "</g></symbol></defs>";
    QTest::newRow("a use inside an item naming another")
            << item(R"(<use xlink:href="#S"/><use xlink:href="#T"/>)").replace("</defs>", other)
            << item("").replace("</defs>", other);
}

// What "use" repeats is drawn as often as it is used, and what it repeats may hold uses itself:
// the count takes each as what it makes.
void tst_ContentMemory::usesCountWhatTheyMake()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, written);

    const ContentMemory content = ContentMemory::of(text);
    const ContentMemory expected = ContentMemory::of(written);
    QCOMPARE(content.pathElements, expected.pathElements);
    QCOMPARE(content.subpaths, expected.subpaths);
    QCOMPARE(content.shapes, expected.shapes);
    QCOMPARE(content.curveShapes, expected.curveShapes);
    QCOMPARE(content.drawnGlyphs, expected.drawnGlyphs);
    QCOMPARE(content.glyphBytes, expected.glyphBytes);
    QVERIFY(!content.reusesBeyondBound());
    QVERIFY(content.bytes()
            >= expected.bytes() - expected.fileBytes * ContentMemory::BytesPerFileByte);
}

void tst_ContentMemory::usesBeyondTheBoundAreRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("refused");

    // Each level a group of two uses of the level below: 2^levels paths from a few hundred
    // bytes.
    const auto doubling = [](int levels) -> QByteArray {
        QByteArray chain = R"(<defs><path id="l0" d="M0 0h1"/>)";
        for (int level = 1; level <= levels; ++level) {
            const QByteArray below = "#l" + QByteArray::number(level - 1);
            chain += R"(<g id="l)" + QByteArray::number(level) + R"("><use xlink:href=")" + below
                     + R"("/><use xlink:href=")" + below + R"("/></g>)";
        }
        return chain + R"(</defs><use xlink:href="#l)" + QByteArray::number(levels) + R"("/>)";
    };
    QTest::newRow("doubling, within the bound") << "<svg>" + doubling(10) + "</svg>" << false;
    QTest::newRow("doubling, beyond it") << "<svg>" + doubling(40) + "</svg>" << true;
    QTest::newRow("doubling, in a project's item")
            << R"(<project><svg><defs><symbol id="S" imagedata-type="vectorStroke"><g>)"
                       + doubling(40)
                       + R"(</g></symbol></defs><use xlink:href="#S"/></svg></project>)"
            << true;
    // 200,000 uses at the top: the bound holds for the whole file, not for one use.
    QTest::newRow("many uses of one element")
            << "<svg><defs><path id=\"p\" d=\"M0 0h1\"/></defs>"
                       + QByteArray(R"(<use xlink:href="#p"/>)").repeated(200000) + "</svg>"
            << true;
}

// Uses that clone more than the importer expands in one file cannot be drawn whole: refused
// with the reason, whatever memory the machine has.
void tst_ContentMemory::usesBeyondTheBoundAreRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, refused);

    const ContentMemory content = ContentMemory::of(text);
    QCOMPARE(content.reusesBeyondBound(), refused);
    if (!refused)
        QVERIFY(content.clonedNodes > 1000);
    SystemMemory::setAvailableBytesForTesting(qint64(1) << 50);
    const ContentMemory::Check check = ContentMemory::checkAvailable([&] { return content; });
    QCOMPARE(check.fits(), !refused);
    if (refused) {
        const QString said = check.refusal(u"chain.svg"_s);
        QVERIFY2(said.contains(u"chain.svg"_s) && said.contains(u"\"use\""_s)
                         && said.contains(QLocale().toString(SvgImportLimits().useClonedNodes)),
                 qPrintable(said));
    }
}

void tst_ContentMemory::countedWithinTwiceWhatTheProgramHeld_data()
{
    // "project": texts the program saves, of a pixel size (0: cycling from 12 to 400 px) and
    // fonts; "dxf": a drawing of polylines whose segments are all arcs.
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("families");
    // Of each text: the characters of its words that draw something, after its number.
    QTest::addColumn<int>("drawn");
    // What the whole program held with the file open, in MB (bench_checkedfiles).
    QTest::addColumn<int>("heldMB");

    QTest::newRow("300 texts of 400 px") << u"project"_s << 300 << 400 << 1 << 50 << 444;
    QTest::newRow("600 texts of 15 fonts and many sizes")
            << u"project"_s << 600 << 0 << 5 << 40 << 389;
    QTest::newRow("1,000 polylines of 100 bulges") << u"dxf"_s << 1000 << 0 << 0 << 0 << 105;
}

// Where a file fits the program, the count leaves room for it: what the whole program held with
// these open, and what the count gives them, lie within twice of each other.
void tst_ContentMemory::countedWithinTwiceWhatTheProgramHeld()
{
    QFETCH(QString, form);
    QFETCH(int, count);
    QFETCH(int, pixels);
    QFETCH(int, families);
    QFETCH(int, drawn);
    QFETCH(int, heldMB);

    QByteArray text;
    if (form == u"dxf") {
        text = "0\nSECTION\n2\nENTITIES\n";
        for (int l = 0; l < count; ++l) {
            text += "0\nLWPOLYLINE\n8\n0\n90\n100\n70\n0\n";
            for (int v = 0; v < 100; ++v) {
                text += "10\n" + QByteArray::number(v % 10 * 10 + l % 7) + "\n20\n"
                        + QByteArray::number(v / 10 * 10 + l / 7 % 10) + "\n42\n0.5\n";
            }
        }
        text += "0\nENDSEC\n0\nEOF\n";
    } else {
        const QStringList fonts{u"DejaVu Sans"_s, u"DejaVu Serif"_s, u"DejaVu Sans Mono"_s,
                                u"IPAGothic"_s, u"IPAPGothic"_s};
        const QList<int> sizes
                = pixels > 0 ? QList<int>{pixels} : QList<int>{12, 24, 48, 96, 200, 400, 33};
        // Lines of words of 60 characters until `drawn` of them draw something.
        QString words;
        QString line;
        const QString word = u"quick brown fox jumps over the lazy dog "_s;
        for (int i = 0, seen = 0; seen < drawn; ++i) {
            const QChar c = word.at(i % word.size());
            line += c;
            seen += !c.isSpace();
            if (line.size() >= 60 && c.isSpace()) {
                words += line + u'\n';
                line.clear();
            }
        }
        words += line;
        Project project;
        QList<SymbolPtr> symbols;
        QList<GraphicNodePtr> nodes;
        for (int i = 0; i < count; ++i) {
            TextLayout layout;
            layout.font = QFont(fonts.at(i % families));
            layout.font.setPixelSize(sizes.at(i % sizes.size()));
            layout.font.setBold(i / families % 3 == 1);
            layout.font.setItalic(i / families % 3 == 2);
            const QString said = u"%1 "_s.arg(i) + words.mid(i % 30);
            symbols.append(SymbolPtr::create(new TextImageData(said, layout, ProcessType::Fill),
                                             u"text"_s));
            nodes.append(GraphicDataPtr(new GraphicData(
                    symbols.last(),
                    QTransform::fromScale(0.1, 0.1)
                            * QTransform::fromTranslate(5 + i % 10 * 40, 5 + i / 10 * 8))));
        }
        project.addSymbol(symbols);
        project.addGraphicData(nodes);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"texts.hvpj"_s);
        QVERIFY(project.save(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        text = file.readAll();
    }
    const qint64 counted
            = form == u"dxf" ? ContentMemory::ofDxf(text).bytes() : ContentMemory::of(text).bytes();
    const qint64 held = qint64(heldMB) * 1024 * 1024;
    QVERIFY2(counted >= held && counted <= 2 * held,
             qPrintable(u"counted %1 MB"_s.arg(counted / (1024 * 1024))));
}

QTEST_MAIN(tst_ContentMemory)
void tst_ContentMemory::embeddedDrawingsOpenNothing_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("named");

    for (const QString &form : {u"svg"_s, u"project"_s, u"kwm"_s, u"kpz"_s}) {
        for (const QString &named : {u"path"_s, u"file-address"_s, u"fifo"_s})
            QTest::addRow("%s-naming-a-%s", qPrintable(form), qPrintable(named)) << form << named;
    }
}

// A picture inside a file that is itself a drawing names other files; counting what the file
// needs must read none of them, nor wait on one that never ends.
void tst_ContentMemory::embeddedDrawingsOpenNothing()
{
    QFETCH(QString, form);
    QFETCH(QString, named);

    HostilePictures::WatchedLocalPicture secret;
    QVERIFY(secret.isValid());
    const QString fifo = secret.dir.filePath(u"pipe"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const QString reference = named == u"path" ? secret.path
                              : named == u"file-address"
                                      ? QUrl::fromLocalFile(secret.path).toString()
                                      : fifo;
    const QByteArray inner
            = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                             "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"4\" "
                             "height=\"4\"><image width=\"4\" height=\"4\" "
                             "xlink:href=\"%1\"/></svg>")
                      .arg(reference.toHtmlEscaped())
                      .toUtf8()
                      .toBase64();
    const QByteArray url = "data:image/svg+xml;base64," + inner;
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" )"
                           R"(xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 10 10">)"
                           R"(<image width="4" height="4" xlink:href=")"
                           + url + R"("/></svg>)";
    QByteArray text;
    if (form == u"svg")
        text = svg;
    else if (form == u"project")
        text = R"(<?xml version="1.0" encoding="utf-8"?><project version="2.0">)" + svg
               + "</project>";
    else if (form == u"kwm")
        text = R"({"Image":[{"ImageType":1,"ImageName":"p","Width":8,"Height":8,)"
               R"("ImageData":{"ImageData":")"
               + inner + R"("}}]})";
    else
        text = R"({"tolCanvas":{"objects":[{"fileType":2,"paths":[{"src":")" + url + R"("}]}]}})";

    std::atomic<bool> counted = false;
    std::thread count([&] {
        const ContentMemory content = form == u"kwm" || form == u"kpz"
                                              ? ContentMemory::ofLegacyProject(text)
                                              : ContentMemory::of(text);
        Q_UNUSED(content.bytes());
        counted = true;
    });
    // A count that opened the FIFO waits there for a writer: it is let go, and remembered.
    bool waitedOnTheFifo = false;
    const auto settled = [&] {
        waitedOnTheFifo = releaseReaderOf(fifo) || waitedOnTheFifo;
        return counted.load();
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);
    count.join();
    QVERIFY(!waitedOnTheFifo);
    QCOMPARE(secret.watch.takeEvents(), 0);
}

void tst_ContentMemory::countedAsTheReaderDecodes_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QByteArray>("encoded");

    const auto encode = [](const QString &text, QStringConverter::Encoding encoding, bool bom) {
        QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom
                                             : QStringConverter::Flag::Default);
        return QByteArray(encoder(text));
    };
    // A drawing of 4,000 characters of path data named a hundred times, as the reader expands
    // it, beside everything else a drawing may cost.
    const QString entities
            = u"<!DOCTYPE svg [<!ENTITY e \"M0 0"_s + u" 1 1"_s.repeated(1000) + u"\">]>"_s;
    const QString expanded
            = QString(drawingWithEverything())
                      .replace(u"<circle"_s, u"<path d=\"&e;\"/>"_s.repeated(100) + u"<circle"_s);
    const QString drawing = drawingWithEverything();
    const QString project = projectWithEverything();
    const QString declared = uR"(<?xml version="1.0" encoding="%1"?>)"_s;
    using E = QStringConverter::Encoding;
    for (const auto &[name, document] :
         {std::pair{u"svg"_s, drawing},
          std::pair{u"svg with entities"_s, QString(entities + expanded)},
          std::pair{u"project"_s, project}}) {
        const QByteArray label = name.toUtf8();
        QTest::addRow("%s, UTF-16 after a byte-order mark", label.constData())
                << document << encode(document, E::Utf16LE, true);
        QTest::addRow("%s, UTF-16 big-endian after a byte-order mark", label.constData())
                << document << encode(document, E::Utf16BE, true);
        QTest::addRow("%s, UTF-16 declared", label.constData())
                << document << encode(declared.arg(u"UTF-16"_s) + document, E::Utf16LE, false);
        QTest::addRow("%s, UTF-16 big-endian without a mark", label.constData())
                << document << encode(document, E::Utf16BE, false);
        QTest::addRow("%s, UTF-32", label.constData())
                << document << encode(document, E::Utf32LE, true);
        QTest::addRow("%s, ISO-8859-1 declared", label.constData())
                << document << encode(declared.arg(u"ISO-8859-1"_s) + document, E::Latin1, false);
        QStringEncoder japanese("Shift_JIS");
        QTest::addRow("%s, Shift_JIS declared", label.constData())
                << document << QByteArray(japanese(declared.arg(u"Shift_JIS"_s) + document));
    }
}

// The reader decodes what the file declares or begins with: the count finds in it what it
// finds in the same document in UTF-8.
void tst_ContentMemory::countedAsTheReaderDecodes()
{
    QFETCH(QString, document);
    QFETCH(QByteArray, encoded);

    const QByteArray utf8 = document.toUtf8();
    for (const auto count : {&ContentMemory::of, &ContentMemory::ofDrawing}) {
        const ContentMemory content = count(encoded);
        const ContentMemory expected = count(utf8);
        QCOMPARE(content.pathElements, expected.pathElements);
        QCOMPARE(content.subpaths, expected.subpaths);
        QCOMPARE(content.shapes, expected.shapes);
        QCOMPARE(content.curveShapes, expected.curveShapes);
        QCOMPARE(content.items, expected.items);
        QCOMPARE(content.dashElements, expected.dashElements);
        QCOMPARE(content.pictureBytes, expected.pictureBytes);
        QCOMPARE(content.drawnGlyphs, expected.drawnGlyphs);
        QCOMPARE(content.glyphBytes, expected.glyphBytes);
        QCOMPARE(content.placedGlyphs, expected.placedGlyphs);
        QCOMPARE(content.placedGlyphBytes, expected.placedGlyphBytes);
        // The reader holds the file beside what it decodes.
        QVERIFY(content.fileBytes >= encoded.size());
        QVERIFY(content.bytes() >= expected.bytes());
    }
    QVERIFY(ContentMemory::of(encoded).pathElements > 0);
}

void tst_ContentMemory::documentTypeInAnyEncoding_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("declares");

    const QString subset = uR"(<!DOCTYPE project [<!ENTITY p "M0 0h1">]><project/>)"_s;
    const auto encode = [](const QString &text, QStringConverter::Encoding encoding, bool bom) {
        QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom
                                             : QStringConverter::Flag::Default);
        return QByteArray(encoder(text));
    };
    using E = QStringConverter::Encoding;
    QTest::newRow("UTF-16 after a byte-order mark") << encode(subset, E::Utf16LE, true) << true;
    QTest::newRow("UTF-16 big-endian without a mark") << encode(subset, E::Utf16BE, false) << true;
    QTest::newRow("UTF-32") << encode(subset, E::Utf32BE, true) << true;
    QTest::newRow("UTF-16, named only")
            << encode(u"<!DOCTYPE project><project/>"_s, E::Utf16LE, true) << false;
    QTest::newRow("UTF-16, in a comment")
            << encode(u"<!-- <!DOCTYPE p [ ]> --><project/>"_s, E::Utf16LE, true) << false;
    // A parameter entity of 4,000 characters named 100,000 times makes a declaration of
    // 400 million: told from its first, at no such cost.
    QTest::newRow("parameter entities named over and over")
            << QByteArray("<!DOCTYPE p [<!ENTITY % a \"<!-- " + QByteArray(4000, 'x') + " -->\">"
                          + QByteArray("%a;").repeated(100000) + "]><p/>")
            << true;
}

// What the project reader refuses, in whatever encoding the XML reader reads it.
void tst_ContentMemory::documentTypeInAnyEncoding()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, declares);
    QCOMPARE(ContentMemory::declaresDocumentType(text), declares);
}

void tst_ContentMemory::referencesCountAsTheReaderReadsThem_data()
{
    QTest::addColumn<QByteArray>("text");
    // The same with every reference written out, as the reader hands it on.
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("path data") << QByteArray(
            R"(<svg><path d="M0 0&#76;1 1&#x20;2 2&#0000000000032;3 3"/></svg>)")
                               << QByteArray(R"(<svg><path d="M0 0L1 1 2 2 3 3"/></svg>)");
    QTest::newRow("an element's name stays text")
            << QByteArray(R"(<svg>&#60;path d="M0 0L1 1"/></svg>)")
            << QByteArray(R"(<svg>&#60;path d="M0 0L1 1"/></svg>)");
    QTest::newRow("in a comment, a reference is text")
            << QByteArray(R"(<svg><!-- &#45;&#45;> <path d="M0 0L1 1"/> --><path/></svg>)")
            << QByteArray(R"(<svg><!-- --> --><path/></svg>)");
    QTest::newRow("text") << QByteArray("<svg><text>&#65;&#x42; &#x65e5;</text></svg>")
                          << QByteArray("<svg><text>AB \xe6\x97\xa5</text></svg>");
}

void tst_ContentMemory::referencesCountAsTheReaderReadsThem()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, written);
    const ContentMemory content = ContentMemory::of(text);
    const ContentMemory expected = ContentMemory::of(written);
    QCOMPARE(content.pathElements, expected.pathElements);
    QCOMPARE(content.shapes, expected.shapes);
    QCOMPARE(content.drawnGlyphs, expected.drawnGlyphs);
    QCOMPARE(content.fileBytes, qint64(text.size()));
}

void tst_ContentMemory::picturesSizedFromWhatIsDecoded_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("pictureBytes");

    const QSize size(2000, 1500);
    const qint64 decoded = qint64(size.width()) * size.height() * 4;
    QImage plain(size, QImage::Format_Grayscale8);
    plain.fill(128);
    const QByteArray png = encodedPicture(plain, "png").toBase64();
    QVERIFY(png.startsWith('i'));
    const QByteArray blanks(70000, ' ');
    const auto svg = [](const QByteArray &url) -> QByteArray {
        return "<svg><image xlink:href=\"" + url + "\"/></svg>";
    };
    const auto project = [](const QByteArray &url) -> QByteArray {
        return R"(<project name="p" version="2.0"><svg version="1.2"><defs>)"
               R"(<symbol id="P" name="p" imagedata-type="raster"><image xlink:href=")"
               + url + R"("/></symbol></defs><use xlink:href="#P"/></svg></project>)";
    };
    const QByteArray referenced = "&#105;" + png.sliced(1);
    QTest::newRow("svg, after blanks")
            << u"svg"_s << svg("data:image/png;base64," + blanks + png) << decoded;
    QTest::newRow("svg, a reference first")
            << u"svg"_s << svg("data:image/png;base64," + referenced) << decoded;
    QTest::newRow("project, after blanks")
            << u"project"_s << project("data:image/png;base64," + blanks + png) << decoded;
    QTest::newRow("project, a reference first")
            << u"project"_s << project("data:image/png;base64," + referenced) << decoded;
    QTest::newRow("kwm, an escape first")
            << u"kwm"_s
            << QByteArray(R"({"Image":[{"ImageType":1,"ImageData":{"ImageData":"\u0069)"
                          + png.sliced(1) + "\"}}]}")
            << decoded;
    QTest::newRow("kwm, after blanks")
            << u"kwm"_s
            << QByteArray(R"({"Image":[{"ImageType":1,"ImageData":{"ImageData":")" + blanks + png
                          + "\"}}]}")
            << decoded;
    QTest::newRow("kpz, escaped key and media type")
            << u"kpz"_s
            << QByteArray(R"({"tolCanvas":{"objects":[{"fileType":2,"paths":[{"\u0073rc":)"
                          R"("data:image\/png;base64,)"
                          + png + "\"}]}]}}")
            << decoded;
    QTest::newRow("kpz, after blanks")
            << u"kpz"_s
            << QByteArray(R"({"tolCanvas":{"objects":[{"fileType":2,"paths":[{"src":)"
                          R"("data:image/png;base64,)"
                          + blanks + png + "\"}]}]}}")
            << decoded;
    // Headers past the first 48 KiB: a TIFF's directory after its strips, a JPEG's frame after
    // 120 KB of application segments.
    const QByteArray tiff = encodedPicture(noisyPicture(size, 40), "tiff", 1);
    QVERIFY(tiff.size() > 96 * 1024);
    QTest::newRow("svg, a TIFF's directory at its end")
            << u"svg"_s << svg("data:image/tiff;base64," + tiff.toBase64()) << decoded;
    QByteArray jpeg = encodedPicture(plain, "jpeg");
    for (int i = 0; i < 2; ++i) {
        QByteArray segment("\xFF\xE1");
        const int length = 60000;
        segment += char(length >> 8);
        segment += char(length & 0xFF);
        segment += QByteArray(length - 2, 'a');
        jpeg.insert(2, segment);
    }
    QTest::newRow("svg, a JPEG's frame after its segments")
            << u"svg"_s << svg("data:image/jpeg;base64," + jpeg.toBase64()) << decoded;
    QTest::newRow("kwm, a JPEG's frame after its segments")
            << u"kwm"_s
            << QByteArray(R"({"Image":[{"ImageType":1,"ImageData":{"ImageData":")" + jpeg.toBase64()
                          + "\"}}]}")
            << decoded;
    // A picture whose header tells nothing may take all the image reader allows.
    QTest::newRow("svg, a PNG without a size")
            << u"svg"_s
            << svg("data:image/png;base64,"
                   + QByteArray("\x89PNG\r\n\x1a\n").append(QByteArray(200000, 'z')).toBase64())
            << qint64(RasterPicture::AllocationLimitMiB) * 1024 * 1024;
}

// The readers decode a picture's Base64 whole, after the file's references and escapes: its
// size is read from the header those bytes hold, wherever it lies.
void tst_ContentMemory::picturesSizedFromWhatIsDecoded()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, text);
    QFETCH(qint64, pictureBytes);
    const ContentMemory content = format == u"svg"       ? ContentMemory::ofDrawing(text)
                                  : format == u"project" ? ContentMemory::of(text)
                                                         : ContentMemory::ofLegacyProject(text);
    QCOMPARE(content.pictureBytes, pictureBytes);
}

#include "tst_contentmemory.moc"
