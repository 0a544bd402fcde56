/*
 * Checks the SVG importer and the picture gate behind it by what comes out: documents built as
 * strings or read from fixture files go through SvgParser, and its groups, images, warnings and
 * missing fonts are compared with known values, with Qt's own XML reader or renderer, or with
 * another import of the same content. Most tests are pairs: the function ending in _data fills a
 * table and its partner runs once per row, fetching columns by name and type, so the two must be
 * changed together. parse and parseIn build the parser, and small helpers reduce its result to
 * text or points that can be compared. Coordinates of imported outlines are millimetres. The
 * budget tests depend on the order of their imports, since what one import spends is gone for the
 * next.
 */
#include <svg/rasterpicture.h>
#include <svg/svgparser.h>

#include <hostilepictures.h>

#include <QDomDocument>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QXmlStreamReader>

#include <svg/processheap.h>

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

// Test data columns travel through Qt's meta-type system. Generator, Unit, SvgImportLimits and
// Outcome are such columns below, so a new column type may need a line here as well.
Q_DECLARE_METATYPE(SvgParser::Generator)
Q_DECLARE_METATYPE(Svg::Unit)
Q_DECLARE_METATYPE(Svg::PathStyle)
Q_DECLARE_METATYPE(SvgImportLimits)
Q_DECLARE_METATYPE(RasterPicture::Outcome)

namespace {

// A missing fixture ends the whole run through qFatal: a test going on with empty data would fail
// later with a message about the parser rather than about the file.
QByteArray readData(const QString &name)
{
    // TEST_DATA_DIR has to expand to a string literal, because it is joined with the slash at
    // compile time.
    QFile file(QStringLiteral(TEST_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(name));
    return file.readAll();
}

// The constructor throws std::runtime_error for an unreadable document and nothing that goes
// through here catches it, so the text passed must be well-formed with an svg root. Tests that
// expect the exception construct SvgParser themselves.
std::unique_ptr<SvgParser> parse(const QString &svg)
{
    return std::make_unique<SvgParser>(svg.toUtf8());
}

// A document of one element inside a root with the given attributes.
std::unique_ptr<SvgParser> parseIn(const QString &rootAttributes, const QString &content)
{
    // Both texts go into one call of arg, which fills the two places in a single pass. Content may
    // therefore hold per cent signs, such as a width of 100%, without being taken for a place
    // marker. The xlink prefix is declared here so that content can use xlink:href freely.
    return parse(u"<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\" %1>%2</svg>"_s.arg(
            rootAttributes, content));
}

// The distance is measured along the straight line between the points, with the tolerance itself
// still allowed. A coordinate that is not a number makes the comparison false, so a broken outline
// fails a test instead of slipping through.
bool near(QPointF a, QPointF b, double tolerance = 1e-6)
{
    return QLineF(a, b).length() <= tolerance;
}

// For failure messages only: arg writes six significant digits, so two points that differ further
// back look the same here.
QString describe(QPointF p)
{
    return u"(%1, %2)"_s.arg(p.x()).arg(p.y());
}

// The group must exist and its first element must have a drawn outline, since element 0 of an
// empty path is out of range. Element 0 is the move that begins the outline, so tests put the
// point they want to measure first in the path data.
QPointF firstPoint(const SvgParser &parser, int group = 0)
{
    const QPainterPath path = parser.groups.at(group).elements().first().painterPath();
    return QPointF(path.elementAt(0).x, path.elementAt(0).y);
}

// Style, colour and the number of drawn outlines of each group. Runs of white space in text
// file empty outlines, which are not counted.
QString groupSummary(const SvgParser &parser)
{
    // Groups come in the order the parser made them, so a comparison with this text checks that
    // order too. A group whose elements are all empty is still listed, with a count of 0.
    QStringList parts;
    for (const ColorPathGroup &group : parser.groups) {
        qsizetype drawn = 0;
        for (const PathElement &element : group.elements())
            drawn += element.painterPath().isEmpty() ? 0 : 1;
        // Two red strokes read "stroke:#ffff0000:2": the colour is written with its alpha first,
        // so opaque red begins with ff twice.
        parts << u"%1:%2:%3"_s
                         .arg(group.style() == Svg::PathStyle::Stroke ? u"stroke"_s : u"fill"_s,
                              group.color().name(QColor::HexArgb))
                         .arg(drawn);
    }
    return parts.join(u' ');
}

// Drops the same elements that groupSummary leaves uncounted, so indexes into this list agree with
// the counts there and blank runs of text do not shift them.
QList<PathElement> drawnElements(const ColorPathGroup &group)
{
    QList<PathElement> drawn;
    for (const PathElement &element : group.elements()) {
        if (!element.painterPath().isEmpty())
            drawn.append(element);
    }
    return drawn;
}

// A DOM subtree as text that two equal trees share: elements with their attributes in name
// order, and every text, CDATA section, comment and processing instruction in place.
QString domOutline(const QDomNode &node)
{
    // Calls itself for the children of an element, so the text follows the document order. A node
    // of a kind not named below, or a null node, adds nothing.
    QString out;
    if (node.isElement()) {
        const QDomElement element = node.toElement();
        QStringList attributes;
        const QDomNamedNodeMap map = element.attributes();
        for (int i = 0; i < map.length(); ++i)
            attributes << map.item(i).toAttr().name() + u"=[" + map.item(i).toAttr().value() + u']';
        // The attribute map of a DOM element has no order to rely on. Without sorting, two equal
        // trees could give different texts.
        attributes.sort();
        out += u'<' + element.tagName() + u' ' + attributes.join(u' ') + u'>';
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
            out += domOutline(child);
        // The end mark keeps depth apart: without it a child and a following sibling would give
        // the same text.
        out += u"</>";
    } else if (node.isCDATASection()) {
        // A CDATA section is a kind of text in the DOM, so it is asked for before plain text; the
        // other way round the two could not be told apart in the outline.
        out += u"C[" + node.nodeValue() + u']';
    } else if (node.isText()) {
        out += u"T[" + node.nodeValue() + u']';
    } else if (node.isComment()) {
        out += u"!{" + node.nodeValue() + u'}';
    } else if (node.isProcessingInstruction()) {
        out += u"?{" + node.toProcessingInstruction().target() + u' '
               + node.toProcessingInstruction().data() + u'}';
    }
    return out;
}

} // namespace

// QTest runs the private slots in the order they are declared, filling the table of a _data slot
// before its partner. There is no set-up or clean-up shared between them: each test builds its own
// documents and seeds its own random numbers, so one can be run alone by name.
class tst_SvgParser : public QObject
{
    Q_OBJECT

private slots:
    void unreadableDocumentsThrow_data();
    void unreadableDocumentsThrow();
    void readsXmlAsTheDomDoes_data();
    void readsXmlAsTheDomDoes();
    void elementTable();
    void largeDrawingMatchesItsParts_data();
    void largeDrawingMatchesItsParts();
    void largeDrawingsOnSeveralThreads_data();
    void largeDrawingsOnSeveralThreads();
    void pathNumbersReadAsPointLists_data();
    void pathNumbersReadAsPointLists();
    void generatorAndDpi_data();
    void generatorAndDpi();
    void rootUnitAndViewBox_data();
    void rootUnitAndViewBox();
    void lengths_data();
    void lengths();
    void stylePrecedence_data();
    void stylePrecedence();
    void shapes_data();
    void shapes();
    void rectRadii();
    void grouping();
    void brokenPathKeepsWhatWasDrawn();
    void textRuns();
    void textRunsAsTheDomWritesThem_data();
    void textRunsAsTheDomWritesThem();
    void textWithOddDeclarationNamesIsDrawn();
    void textTransformActsOnce();
    void missingFonts();
    void images();
    void externalAndBrokenPictures();
    void embeddedPictureFormats_data();
    void embeddedPictureFormats();
    void picturesAdmittedByTheirLeadingBytes_data();
    void picturesAdmittedByTheirLeadingBytes();
    void pictureBudget();
    void picturesSizedBeforeDecoding_data();
    void picturesSizedBeforeDecoding();
    void pictureBudgetSharedByTheParts();
    void useExpansion();
    void useBounded_data();
    void useBounded();
    void deepNestingBounded();
    void deepTextBounded();
    void expansionBounded_data();
    void expansionBounded();
    void budgetSharedByTheParts_data();
    void budgetSharedByTheParts();
    void symbolThroughUse_data();
    void symbolThroughUse();
    void elementConstructor();
    void loadMissingFile();
    void saveAsSvgReadsBack();
    void editorFixtures();
    void matchesQtRendering();
    void survivesDamagedDocuments();
};

// Two messages cover every row. XML that is not well-formed gives "Invalid SVG content", and
// well-formed XML with another root gives the message about the root. The root is judged by its
// name as written, so a prefix bound to the SVG namespace, capitals, or an svg element further
// inside do not help.
void tst_SvgParser::unreadableDocumentsThrow_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QByteArray() << u"Invalid SVG content"_s;
    QTest::newRow("unclosed") << QByteArray("<svg><g></svg>") << u"Invalid SVG content"_s;
    QTest::newRow("html-root") << QByteArray("<html><svg/></html>")
                               << u"Root element is not <svg>"_s;
    QTest::newRow("prefixed-root")
            << QByteArray("<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\"/>")
            << u"Root element is not <svg>"_s;
    QTest::newRow("capital-root") << QByteArray("<SVG/>") << u"Root element is not <svg>"_s;

    // Large enough that path data is being read on helper threads when the reading fails.
    QByteArray paths;
    // A path with a four-digit number takes 46 bytes, so the 6000 of them make about 275,000
    // bytes, a little more than 256 KiB. Making the paths shorter or fewer would turn the rows
    // below into small documents.
    for (int i = 0; i < 6000; ++i)
        paths += "<path d=\"M " + QByteArray::number(i) + " 0 L 10 10 L 20 0 L 30 10 z\"/>\n";
    // The first row fails only at its last tags, by an end tag that nothing opened, when all the
    // paths have been seen.
    QTest::newRow("large-broken-at-end")
            << QByteArray("<svg>" + paths + "</g></svg>") << u"Invalid SVG content"_s;
    // Here no tag is wrong; the data simply ends while the group and the root are open.
    QTest::newRow("large-cut-short") << QByteArray("<svg><g>" + paths) << u"Invalid SVG content"_s;
    QTest::newRow("large-content-after-root")
            << QByteArray("<svg>" + paths + "</svg>" + QByteArray(70000, ' ') + "<svg/>")
            << u"Invalid SVG content"_s;
    // Well-formed throughout, so the complaint has to be about the root and not about the XML,
    // however much path data has been met.
    QTest::newRow("large-html-root")
            << QByteArray("<html>" + paths + "</html>") << u"Root element is not <svg>"_s;
}

void tst_SvgParser::unreadableDocumentsThrow()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, message);
    try {
        // Constructed directly, not through parse, so that the raw bytes reach the parser and the
        // exception is caught here. Another type of exception would leave the function and fail
        // the test.
        SvgParser parser(data);
        QFAIL("no exception");
    } catch (const std::runtime_error &error) {
        // The whole message is compared, which makes its wording part of what callers can count
        // on.
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
}

void tst_SvgParser::readsXmlAsTheDomDoes_data()
{
    // No row names an expected tree. The test takes whatever QDomDocument makes of the same bytes,
    // so a new row needs data only, as long as the DOM can read it.
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("spacing-between-elements")
            << QByteArray("<svg>\n  <g>\n\t<rect width=\"1\"/>  </g>\r\n</svg>");
    QTest::newRow("text-with-spacing")
            << QByteArray("<svg><text> a <tspan>b</tspan> <tspan> </tspan>c </text></svg>");
    QTest::newRow("cdata-kept-even-blank")
            << QByteArray("<svg><text><![CDATA[  ]]><![CDATA[<x>&]]></text></svg>");
    QTest::newRow("comments-and-instructions")
            << QByteArray("<?xml version=\"1.0\"?><!-- head --><svg><!-- in --><?pi data?>"
                          "<g><!----></g></svg><!-- tail -->");
    // The document type declares two entities, one used inside an attribute and one that stands
    // for a blank. The last element holds a no-break space and an em space, which QChar counts as
    // spaces and XML does not, so the row settles which text is dropped as mere spacing.
    QTest::newRow("entities-and-references")
            << QByteArray("<!DOCTYPE svg [<!ENTITY ns \"http://www.w3.org/2000/svg\">"
                          "<!ENTITY sp \" \">]><svg xmlns=\"&ns;\"><text>&amp;&lt;&#65;&#x42;"
                          "</text><desc>&sp;</desc><desc>&#xA0;&#x2003;</desc></svg>");
    // XML treats a tab written as itself and a line feed written as a reference differently in
    // attribute values, so one value holds both.
    QTest::newRow("attribute-values")
            << QByteArray("<svg a=\"1\" b=' two ' c=\"x&#10;y\tz\" d=\"\" e=\"&quot;&apos;\"/>");
    // One prefix is used without being declared. That is no error here, because the DOM reads the
    // bytes without namespace processing and the importer has to accept the same.
    QTest::newRow("prefixed-names")
            << QByteArray("<svg xmlns:inkscape=\"i\" inkscape:version=\"1.2\">"
                          "<sodipodi:namedview xml:space=\"preserve\"/><inkscape:x/></svg>");
    // The reader takes large documents in pieces of 64 KiB; whatever a piece boundary falls into
    // reads the same.
    QByteArray large = "<svg>";
    // Each kind is something a piece boundary could split badly: characters of two, three and four
    // bytes, a CDATA section, a comment with lone dashes, an instruction, references inside
    // attribute values, and text of blanks only.
    const QByteArray kinds[] = {
            "<text>caf\xc3\xa9 \xe2\x82\xac\xf0\x9f\x98\x80 &amp; text</text>",
            "<text><![CDATA[ <raw> & ]]></text>",
            "<!-- a comment - with dashes - -->",
            "<?instruction some data?>",
            "<g a=\"value &#10; with &quot;entities&quot;\" b=' single '/>",
            "<desc>   </desc>",
    };
    // The kinds repeat every 6 steps and the blanks after them every 13, so a pairing returns only
    // after 78 steps and the boundaries fall into different constructs. At 300 KiB the document
    // crosses four boundaries of 64 KiB.
    for (int i = 0; large.size() < 300 * 1024; ++i)
        large += kinds[i % 6] + QByteArray(i % 13, ' ');
    QTest::newRow("large-in-pieces") << large + "</svg>\n<!-- after -->\n";
    QTest::newRow("non-ascii") << QByteArray("<svg><text>\xc3\xa9t\xc3\xa9 \xe2\x82\xac</text>"
                                             "<g id=\"\xe6\x97\xa5\"/></svg>");
}

void tst_SvgParser::readsXmlAsTheDomDoes()
{
    // No styles and no uses, so the import writes nothing into the tree it read.
    QFETCH(QByteArray, data);
    QDomDocument dom;
    // The DOM has to accept the row first; comparing with an empty tree would say nothing.
    QVERIFY(dom.setContent(data));
    const SvgParser parser(data);
    // Only the trees below the root are compared. Comments before and after the root are there to
    // be read past without harm, not to be found in the outline.
    QCOMPARE(domOutline(parser.document().documentElement()), domOutline(dom.documentElement()));
}

void tst_SvgParser::elementTable()
{
    // Every id of the document, the root's included; clones of uses do not enter the table.
    const auto parser = parse(u"<svg id=\"root\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
                              u"<g id=\"a\"><rect id=\"r\" width=\"1\" height=\"1\"/></g>"
                              u"<use id=\"u\" xlink:href=\"#a\"/><path id=\"\"/></svg>"_s);
    // The list is sorted, not in document order, which would be root, a, r, u. The empty id of the
    // path is left out, and r appears once although the use has cloned its rectangle.
    QCOMPARE(parser->symbolIds(), QStringList({u"a"_s, u"r"_s, u"root"_s, u"u"_s}));
    // The drawing holds the square twice: itself and its clone.
    QCOMPARE(parser->groups.size(), 1);
    // Both squares are filled in the default black and so share one group; that makes the count of
    // elements the count of squares.
    QCOMPARE(parser->groups.first().elements().size(), 2);
}

namespace {

// The outlines of every group, by colour and style, in the order they were filed.
QMap<QString, QList<QPainterPath>> outlinesByGroup(const QList<ColorPathGroup> &groups)
{
    // The key is the colour with its alpha followed by the number of the style, and a sorted map
    // holds the lists. Two imports that make their groups in a different order still compare
    // equal, but the outlines of one colour and style must come in the same order.
    QMap<QString, QList<QPainterPath>> outlines;
    for (const ColorPathGroup &group : groups) {
        QList<QPainterPath> &list = outlines[group.color().name(QColor::HexArgb)
                                             + QString::number(int(group.style()))];
        for (const PathElement &element : group.elements())
            list.append(element.painterPath());
    }
    return outlines;
}

} // namespace

void tst_SvgParser::largeDrawingMatchesItsParts_data()
{
    // How often each path repeats its segments: short paths are read on the importing thread,
    // long ones (as artwork exports them) on helper threads.
    QTest::addColumn<int>("paths");
    // Both sizes have to keep the finished document above 256 KiB, which the test checks. Lowering
    // either number can make that check fail.
    QTest::addColumn<int>("repeats");
    // An element without outline amid the paths; one named outside ASCII is left to the stream
    // reader half way through the document, after the helpers have begun.
    QTest::addColumn<QString>("amid");
    // The element in the third column is put only into the whole document, not into the small
    // parts. It draws nothing, so the outlines expected from the parts stay valid.
    QTest::newRow("short paths") << 3000 << 1 << QString();
    QTest::newRow("long paths") << 600 << 40 << QString();
    QTest::newRow("long paths, second reader half way")
            << 600 << 40 << u"<m\u00e9tadonn\u00e9e/>"_s;
}

void tst_SvgParser::largeDrawingMatchesItsParts()
{
    // A drawing large enough that its path data is read on helper threads (while it is read,
    // and, through the element constructor, after) gives the same outlines as its parts read
    // one small document at a time.
    QFETCH(int, paths);
    QFETCH(int, repeats);
    QFETCH(QString, amid);
    // A fixed seed gives the same drawing on every run, so a difference can be looked into again.
    QRandomGenerator random(77);
    const auto number = [&] {
        // Values lie between about -135 and 135. Dividing by 37 gives endless fractions, which are
        // written with six significant digits: 100 / 37 becomes 2.7027. The paths thus carry
        // decimals of many lengths.
        return QString::number(random.bounded(-5000, 5000) / 37.0);
    };
    const QString head = u"<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"300mm\" "
                         u"height=\"200mm\" viewBox=\"0 0 300 200\" "
                         u"inkscape:version=\"1.2\"><style>.a{fill:#ff0000}.b{stroke:#0000ff}"
                         u".moved{d:M 1 1 L 9 9}</style>"_s;
    // The units are made once and then used for the whole document and for the parts. Calling
    // number() again for the parts would give other paths and nothing to compare.
    QStringList units;
    for (int i = 0; i < paths; ++i) {
        QString d = u"M "_s + number() + u',' + number();
        for (int repeat = 0; repeat < repeats; ++repeat) {
            // Five shapes of path data take turns: curves closed at once, arcs, a line that lacks
            // its second number, letters and numbers written without blanks between, and quadratic
            // curves. Reading must agree for each, the broken one included.
            switch (i % 5) {
            case 0:
                d += u" c "_s + number() + u',' + number() + u' ' + number() + u',' + number()
                     + u' ' + number() + u',' + number() + u" z";
                break;
            case 1:
                d += u" A 5 3 30 1 0 "_s + number() + u' ' + number();
                break;
            case 2:
                d += u" l "_s + number(); // breaks off: keeps what was drawn
                break;
            case 3:
                d += u"h"_s + number() + u"v" + number() + u"H" + number() + u"Z";
                break;
            default:
                d += u" Q "_s + number() + u' ' + number() + u' ' + number() + u' ' + number();
                break;
            }
        }
        // The id is unique over the whole drawing, as the use below refers to it.
        const QString id = u"p"_s + QString::number(i);
        // Every seventh path also has the class whose rule names the property d. The sheet stands
        // before the paths in the whole document and in each part, so whatever the rule does must
        // come out the same in both.
        QString unit = u"<path id=\"%1\" class=\"%2\" transform=\"rotate(%3)\" d=\"%4\"/>"_s.arg(
                id, i % 7 == 0 ? u"a moved"_s : (i % 2 ? u"a"_s : u"b"_s), number(), d);
        // The use stands in the same unit as the path it names. Cutting the list into parts
        // therefore never separates a reference from its target.
        if (i % 50 == 0)
            unit += u"<use xlink:href=\"#%1\" x=\"3\"/>"_s.arg(id);
        units.append(unit);
    }
    // The extra element goes between the two halves, at unit 1500 of 3000 or 300 of 600, so paths
    // are read both before and after it.
    const QByteArray whole = (head + u"<g>" + units.mid(0, paths / 2).join(QString()) + amid
                              + units.mid(paths / 2).join(QString()) + u"</g></svg>")
                                     .toUtf8();
    QVERIFY(whole.size() > 256 * 1024);

    // The same parts through the element constructor, as project files and legacy projects
    // import; there the paths are read on helper threads once the tree is complete.
    const auto importGroup = [](const QByteArray &document) {
        // The style element is the first child of the root, so the group is asked for by name from
        // the end. XML the DOM cannot read gives an empty list, which then fails the comparison.
        QDomDocument dom;
        if (!dom.setContent(document))
            return QList<ColorPathGroup>();
        const SvgParser parser(dom.documentElement().lastChildElement(u"g"_s), Svg::Unit::Px);
        return parser.groups;
    };
    // The two ways of importing are kept apart: only a group element is handed over in the second,
    // with a unit in place of the root's size and view box, so its outlines need not match those
    // of the full document.
    QMap<QString, QList<QPainterPath>> expected;
    QMap<QString, QList<QPainterPath>> expectedFromElements;
    // Parts of 100 units, thirty for the short paths and six for the long ones, are read in
    // document order and their outlines appended. Each key therefore collects its outlines in the
    // order in which the whole document files them. Every part repeats the head and so has the
    // same scale and sheet.
    for (qsizetype from = 0; from < units.size(); from += 100) {
        const QByteArray part
                = (head + u"<g>" + units.mid(from, 100).join(QString()) + u"</g></svg>").toUtf8();
        const SvgParser parser(part);
        const auto outlines = outlinesByGroup(parser.groups);
        for (auto it = outlines.cbegin(); it != outlines.cend(); ++it)
            expected[it.key()] += it.value();
        const auto fromElement = outlinesByGroup(importGroup(part));
        for (auto it = fromElement.cbegin(); it != fromElement.cend(); ++it)
            expectedFromElements[it.key()] += it.value();
    }
    qsizetype total = 0;
    for (const QList<QPainterPath> &list : std::as_const(expected))
        total += list.size();
    // Uses, and paths with both a stroke and the default fill, add outlines beyond one per path.
    // The check also keeps the comparisons below from passing because both sides are empty.
    QVERIFY(total > paths);

    const SvgParser parser(whole);
    QVERIFY(outlinesByGroup(parser.groups) == expected);
    QVERIFY(outlinesByGroup(importGroup(whole)) == expectedFromElements);
}

void tst_SvgParser::largeDrawingsOnSeveralThreads_data()
{
    QTest::addColumn<qint64>("segments");
    // The limits as they are by default, under which the drawings are read to their end.
    QTest::newRow("whole") << SvgImportLimits().segments;
    // The traversal stops early and leaves outlines handed over but not taken behind.
    QTest::newRow("stopped-by-the-segment-limit") << qint64(20000);
}

void tst_SvgParser::largeDrawingsOnSeveralThreads()
{
    // Imports on several threads at once share the path readers of the process and still each
    // get the outlines of an import alone, also while the readers prepare their heaps and when
    // an import ends before the readers have read what it handed them.
    QFETCH(qint64, segments);
    SvgImportLimits limits;
    // Only the segment limit changes. A drawing of 300 paths with 150 curves each has 45,000
    // curves, far beyond the 20,000 of the second row, so the limit is met in both documents.
    limits.segments = segments;
    QRandomGenerator random(31);
    // Makes a document of the given number of paths. The random numbers run on from one call to
    // the next, so the second document is not simply a longer copy of the first.
    const auto drawing = [&](int paths) {
        QString svg = u"<svg width=\"300mm\" height=\"200mm\" viewBox=\"0 0 300 200\">"_s;
        for (int i = 0; i < paths; ++i) {
            // The colour is written in base 16 from 100000 to 100006, so the paths take turns over
            // seven colours and each group collects outlines from all over the drawing.
            svg += u"<path fill=\"#%1\" d=\"M%2 %3"_s.arg(0x100000 + i % 7, 0, 16)
                           .arg(random.bounded(300))
                           .arg(random.bounded(200));
            for (int k = 0; k < 150; ++k) {
                svg += u" c%1,%2 %3,1 2,%4"_s.arg(random.bounded(-50, 50) / 7.0)
                               .arg(random.bounded(-50, 50) / 3.0)
                               .arg(random.bounded(-50, 50))
                               .arg(random.bounded(-50, 50) / 9.0);
            }
            svg += u"z\"/>"_s;
        }
        return (svg + u"</svg>").toUtf8();
    };
    const QList<QByteArray> documents = {drawing(300), drawing(500)};
    QVERIFY(documents.first().size() > 256 * 1024);
    using Result = std::pair<QMap<QString, QList<QPainterPath>>, QStringList>;
    // Runs on several threads at once, which is possible because the data and limits it refers to
    // are only read. The warnings belong to the result: two imports are equal only if they also
    // stopped for the same reason.
    const auto import = [&](const QByteArray &data) {
        const SvgParser parser(data, limits);
        return Result(outlinesByGroup(parser.groups), parser.warnings);
    };
    // What each document gives when it is imported alone, worked out on this thread before the
    // others exist. It is the measure for all rounds.
    QList<Result> expected;
    for (const QByteArray &data : documents)
        expected.append(import(data));
    // Makes sure the rows test what they are meant to: no warning under the default limits, and at
    // least one where the segments run out.
    QCOMPARE(expected.first().second.isEmpty(), segments == SvgImportLimits().segments);

    // Stands between the imports alone and the start of the threads, so that whatever work it
    // leaves running meets their imports. After the joins it would meet none.
    Svg::prepareImports();
    constexpr int Threads = 4;
    constexpr int Rounds = 3;
    // Has its full size before a thread starts. Each thread then appends only to its own list and
    // no lock is needed; growing the vector while they run would move the lists under them.
    std::vector<QList<Result>> results(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        // The number of the thread is captured as a copy, since the loop goes on changing the
        // variable after the thread has started.
        threads.emplace_back([&, t] {
            // Threads 0 and 2 begin with the first document, 1 and 3 with the second, and each
            // changes over every round. Different documents are thus in work at the same time, and
            // no thread reads one document only.
            for (int round = 0; round < Rounds; ++round)
                results[size_t(t)].append(import(documents.at((t + round) % 2)));
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // Compared on the main thread after the joins, where a failed check can end the test. The
    // index of the expected result must follow the same formula as the document chosen above.
    for (int t = 0; t < Threads; ++t) {
        for (int round = 0; round < Rounds; ++round)
            QVERIFY(results[size_t(t)].at(round) == expected.at((t + round) % 2));
    }
}

void tst_SvgParser::generatorAndDpi_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<SvgParser::Generator>("generator");
    QTest::addColumn<double>("dpi");

    using G = SvgParser::Generator;
    // The resolution belongs to the program that wrote the file, and for one of them to its
    // version too: 0.91 means 90 dpi, while 0.92.4 and 1.0 mean 96. At 25.4 dpi one user unit is
    // one millimetre.
    QTest::newRow("inkscape-1x-file") << readData(u"inkscape-1x.svg"_s) << G::Inkscape << 96.0;
    QTest::newRow("inkscape-091-file") << readData(u"inkscape-091.svg"_s) << G::Inkscape << 90.0;
    QTest::newRow("illustrator-file") << readData(u"illustrator.svg"_s) << G::Illustrator << 72.0;
    QTest::newRow("coreldraw-file") << readData(u"coreldraw.svg"_s) << G::CorelDraw << 96.0;
    QTest::newRow("qt-file") << readData(u"qt.svg"_s) << G::Qt << 90.0;
    QTest::newRow("visio-file") << readData(u"visio.svg"_s) << G::Visio << 72.0;
    QTest::newRow("intaglio-file") << readData(u"intaglio.svg"_s) << G::Intaglio << 72.0;
    QTest::newRow("dxf-converter-file") << readData(u"dxf.svg"_s) << G::DxfToSvg << 25.4;
    QTest::newRow("no-generator") << QByteArray("<svg/>") << G::Other << 72.0;
    QTest::newRow("inkscape-version-0.92.4")
            << QByteArray("<svg inkscape:version=\"0.92.4 (5da689c313, 2019-01-14)\"/>")
            << G::Inkscape << 96.0;
    QTest::newRow("inkscape-version-attribute-wins")
            << QByteArray("<!-- Illustrator --><svg inkscape:version=\"1.0\"/>") << G::Inkscape
            << 96.0;
    // The word alone, without a version that can be read, counts as the older resolution of 90.
    QTest::newRow("inkscape-word-only")
            << QByteArray("<!-- Inkscape --><svg/>") << G::Inkscape << 90.0;
    QTest::newRow("inkscape-version-unreadable")
            << QByteArray("<svg inkscape:version=\"devel\"/>") << G::Inkscape << 90.0;
    // The three words stand in the reverse of the order in which they win: the last in the text is
    // the one taken. The parser goes by its own order and not by which word comes first in the
    // file.
    QTest::newRow("first-word-in-order-wins")
            << QByteArray("<!-- Visio Qt Illustrator --><svg/>") << G::Illustrator << 72.0;
    QTest::newRow("word-case-sensitive")
            << QByteArray("<!-- inkscape --><svg/>") << G::Other << 72.0;
    // The word stands at byte 612. A document that merely mentions a program in its text, far from
    // the head, is not taken for its work.
    QTest::newRow("word-beyond-first-bytes")
            << QByteArray("<svg><desc>" + QByteArray(600, 'x') + " Inkscape</desc></svg>")
            << G::Other << 72.0;
    // Only the beginning of the file is searched, even within one long attribute. Here the word
    // starts at byte 410 and is found; in the next row it starts at byte 610 and is not.
    QTest::newRow("word-early-in-long-attribute") << QByteArray(
            "<svg id=\"" + QByteArray(400, 'x') + " Illustrator " + QByteArray(5000, 'y') + "\"/>")
                                                  << G::Illustrator << 72.0;
    QTest::newRow("word-late-in-long-attribute")
            << QByteArray("<svg id=\"" + QByteArray(600, 'x') + " Illustrator\"/>") << G::Other
            << 72.0;
    // A hundred references of four bytes each, a hundred letters and the start of the tag put the
    // word at byte 510. Had the references been turned into characters first it would stand at 210
    // and be found.
    QTest::newRow("escapes-count-as-written") << QByteArray(
            "<svg id=\"" + QByteArray("&lt;").repeated(100) + QByteArray(100, 'x') + " Visio\"/>")
                                              << G::Other << 72.0;
    // The word is 20 bytes into the file but five elements deep, and over two thousand bytes
    // follow it. Depth does not matter, only the distance from the start.
    QTest::newRow("word-in-deep-content-within-first-bytes")
            << QByteArray("<svg><g><g><g><desc>CorelDraw</desc></g></g><rect/>"
                          + QByteArray(2000, ' ') + "</g></svg>")
            << G::CorelDraw << 96.0;
}

void tst_SvgParser::generatorAndDpi()
{
    QFETCH(QByteArray, data);
    QFETCH(SvgParser::Generator, generator);
    QFETCH(double, dpi);
    const SvgParser parser(data);
    QCOMPARE(parser.generator, generator);
    QCOMPARE(parser.dpi, dpi);
}

void tst_SvgParser::pathNumbersReadAsPointLists_data()
{
    QTest::addColumn<QString>("rootAttributes");
    QTest::addColumn<QString>("comment");
    // Lengths without a unit take the root's unit, and without a view box it is what scales
    // them: every unit the root can name, and none, and a generator that changes the dpi.
    QTest::newRow("none") << QString() << QString();
    // The same numbers are read under each root, so a row fails if the unit's factor is applied in
    // a different way or order for path data than for a point list.
    QTest::newRow("px") << u"width=\"100px\" height=\"80px\""_s << QString();
    QTest::newRow("mm") << u"width=\"100mm\" height=\"80mm\""_s << QString();
    QTest::newRow("cm") << u"width=\"10cm\" height=\"8cm\""_s << QString();
    QTest::newRow("in") << u"width=\"4in\" height=\"3in\""_s << QString();
    QTest::newRow("pt") << u"width=\"300pt\" height=\"200pt\""_s << QString();
    QTest::newRow("pc") << u"width=\"30pc\" height=\"20pc\""_s << QString();
    QTest::newRow("illustrator-in") << u"width=\"4in\" height=\"3in\""_s
                                    << u"<!-- Generator: Adobe Illustrator 27.0.0 -->"_s;
}

void tst_SvgParser::pathNumbersReadAsPointLists()
{
    // Path data in the compact form exporters write is read by the path parser itself; its
    // numbers must come out exactly as the lengths of a point list, which take the general way.
    QFETCH(QString, rootAttributes);
    QFETCH(QString, comment);
    // The compact data holds four points: (1.25, .5), (10.3, 20.7), (-.125, 3.33) and (7, .1). A
    // second point in a number starts the next one, a minus sign separates, and further pairs
    // after L are lines too. The polyline names the same points with blanks between and writes the
    // last number with an exponent.
    const auto parser = parseIn(rootAttributes,
                                comment
                                        + u"<path fill=\"none\" stroke=\"#f00\" d=\"M1.25.5L10.3 "
                                          u"20.7-.125 3.33 7 .1\"/>"
                                          u"<polyline fill=\"none\" stroke=\"#00f\" "
                                          u"points=\"1.25 .5 10.3 20.7 -.125 3.33 7 1e-1\"/>"_s);
    // The two stroke colours keep the outlines in separate groups, with the path first as it is
    // drawn first.
    QCOMPARE(parser->groups.size(), 2);
    const QPainterPath path = parser->groups.at(0).elements().at(0).painterPath();
    const QPainterPath polyline = parser->groups.at(1).elements().at(0).painterPath();
    QCOMPARE(path.elementCount(), 4);
    QCOMPARE(polyline.elementCount(), 4);
    for (int i = 0; i < 4; ++i) {
        // Compared with ==, not with near or QCOMPARE, which allow a small difference. The message
        // may show two equal points when they differ beyond the sixth digit.
        QVERIFY2(path.elementAt(i).x == polyline.elementAt(i).x
                         && path.elementAt(i).y == polyline.elementAt(i).y,
                 qPrintable(describe(QPointF(path.elementAt(i))) + u" != "_s
                            + describe(QPointF(polyline.elementAt(i)))));
    }
}

void tst_SvgParser::rootUnitAndViewBox_data()
{
    QTest::addColumn<QString>("rootAttributes");
    QTest::addColumn<Svg::Unit>("unit");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QPointF>("expected");

    // The box has the size of the page in millimetres, so a unit is a millimetre and the 96 dpi of
    // the generator plays no part.
    QTest::newRow("inkscape-a4-mm")
            << u"inkscape:version=\"1.2\" width=\"210mm\" height=\"297mm\" viewBox=\"0 0 210 297\""_s
            << Svg::Unit::Mm << QPointF(10, 20) << QPointF(10, 20);
    // 800 / 400 scales by 2, and a pixel is 25.4 / 72 mm: 10 becomes 20 pixels, about 7.06 mm.
    QTest::newRow("px-scale-two") << u"width=\"800\" height=\"600\" viewBox=\"0 0 400 300\""_s
                                  << Svg::Unit::Px << QPointF(10, 0) << QPointF(20 * 25.4 / 72, 0);
    // The origin of the box is taken off first, so the point (10, 10) lands on (0, 0).
    QTest::newRow("viewbox-shift") << u"width=\"100\" height=\"100\" viewBox=\"10 10 100 100\""_s
                                   << Svg::Unit::Px << QPointF(10, 10) << QPointF(0, 0);
    // The smaller of 200 / 100 and 100 / 100 is used for both directions, so 72 units stay 72
    // pixels, one inch. Nothing is added to centre the drawing in the wider page: x comes out as
    // 25.4 as well.
    QTest::newRow("uniform-scale-smaller")
            << u"width=\"200\" height=\"100\" viewBox=\"0 0 100 100\""_s << Svg::Unit::Px
            << QPointF(72, 72) << QPointF(25.4, 25.4);
    // Slice would call for the larger factor of 2; the result is the same as without the
    // attribute.
    QTest::newRow("aspect-keyword-still-uniform")
            << u"width=\"200\" height=\"100\" viewBox=\"0,0,100,100\" preserveAspectRatio=\"xMinYMin slice\""_s
            << Svg::Unit::Px << QPointF(72, 72) << QPointF(25.4, 25.4);
    // Only here do the directions scale apart: x by 2 to 50.8 mm, y by 1 to 25.4 mm.
    QTest::newRow("aspect-none-stretches")
            << u"width=\"200\" height=\"100\" viewBox=\"0 0 100 100\" preserveAspectRatio=\"none\""_s
            << Svg::Unit::Px << QPointF(72, 72) << QPointF(50.8, 25.4);
    // A width without a unit settles on pixels, and the millimetres of the height are not looked
    // at. The height decides only when there is no width, as in the next row.
    QTest::newRow("unitless-width-keeps-px") << u"width=\"100\" height=\"50mm\""_s << Svg::Unit::Px
                                             << QPointF(72, 0) << QPointF(25.4, 0);
    QTest::newRow("height-unit-when-width-missing")
            << u"height=\"50mm\""_s << Svg::Unit::Mm << QPointF(10, 0) << QPointF(10, 0);
    // A percentage gives no size to divide by the box, so the box is left aside and 72 units are
    // one inch at 72 dpi.
    QTest::newRow("percent-ignores-viewbox")
            << u"width=\"100%\" height=\"100%\" viewBox=\"0 0 10 10\""_s << Svg::Unit::Percent
            << QPointF(72, 0) << QPointF(25.4, 0);
    QTest::newRow("viewbox-three-numbers-ignored")
            << u"width=\"200\" height=\"200\" viewBox=\"0 0 100\""_s << Svg::Unit::Px
            << QPointF(72, 0) << QPointF(25.4, 0);
    // Nothing can be scaled to a box of no width, so it counts as no box, just like one with a
    // number missing.
    QTest::newRow("viewbox-zero-size-ignored")
            << u"width=\"200\" height=\"200\" viewBox=\"0 0 0 100\""_s << Svg::Unit::Px
            << QPointF(72, 0) << QPointF(25.4, 0);
    QTest::newRow("inch-root") << u"width=\"2in\" height=\"1in\""_s << Svg::Unit::In
                               << QPointF(1, 0) << QPointF(25.4, 0);
}

void tst_SvgParser::rootUnitAndViewBox()
{
    QFETCH(QString, rootAttributes);
    QFETCH(Svg::Unit, unit);
    QFETCH(QPointF, point);
    QFETCH(QPointF, expected);

    // The point to measure comes first, where firstPoint looks, and the line back to the origin
    // gives the path something to draw.
    const auto parser
            = parseIn(rootAttributes, u"<path d=\"M%1,%2 L0,0\"/>"_s.arg(point.x()).arg(point.y()));
    QCOMPARE(parser->rootUnit, unit);
    QCOMPARE(parser->groups.size(), 1);
    const QPointF actual = firstPoint(*parser);
    QVERIFY2(near(actual, expected, 1e-9), qPrintable(describe(actual)));
}

void tst_SvgParser::lengths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    // A document at 72 dpi in px.
    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("plain") << u"12.5"_s << 12.5;
    QTest::newRow("exponent") << u"1e2"_s << 100.0;
    // Always 15 units, whatever the resolution. A pica as a sixth of an inch would be 12 at the 72
    // dpi of this document.
    QTest::newRow("pc-fixed-factor") << u"1pc"_s << 15.0;
    QTest::newRow("in") << u"1in"_s << 72.0;
    QTest::newRow("pt") << u"36pt"_s << 36.0;
    QTest::newRow("mm") << u"25.4mm"_s << 72.0;
    QTest::newRow("cm") << u"2.54cm"_s << 72.0;
    // The number is kept as it is: there is no size here that it would be a share of.
    QTest::newRow("percent-plain-number") << u"50%"_s << 50.0;
    QTest::newRow("unknown-unit-is-root-unit") << u"2vw"_s << 2.0;
    // An em is no unit of the table (a root unit), and its "e" is no exponent.
    QTest::newRow("em-is-a-root-unit") << u"2em"_s << 2.0;
    // The first e has a digit after it and makes an exponent, giving 100; the second belongs to
    // the unit, which is not known and counts as the root's.
    QTest::newRow("exponent-before-em") << u"1e2em"_s << 100.0;
    QTest::newRow("ex-is-a-root-unit") << u"1.5ex"_s << 1.5;
    QTest::newRow("capital-unit-is-root-unit") << u"2PX"_s << 2.0;
    // Only a small e makes an exponent. The number ends before the capital one, and the rest,
    // "E2", is a unit that is not known, so the value is 1 and not 100.
    QTest::newRow("capital-exponent-is-a-unit") << u"1E2"_s << 1.0;
    QTest::newRow("leading-blank") << u" 7mm"_s << 7 * 72 / 25.4;
    QTest::newRow("no-number") << u"abc"_s << 0.0;
}

void tst_SvgParser::lengths()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    const SvgParser parser(QByteArray("<svg/>"));
    // Rows that expect 0 need exactly 0, because the comparison of doubles is relative to their
    // size and leaves no room around zero.
    QCOMPARE(parser.unitConvert(text), expected);
}

void tst_SvgParser::stylePrecedence_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QColor>("expected");

    // The same sheet serves the rows up to the inline style. From weakest to strongest they show
    // attribute, element name, class, id and inline style.
    const QString rules = u"rect { fill: #000001 } .a { fill: #ff0000 } .b { fill: #0000ff } "
                          u"#r { fill: #00ff00 }"_s;
    QTest::newRow("presentation-attribute-alone")
            << QString() << u"fill=\"#123456\""_s << QColor(0x12, 0x34, 0x56);
    // Almost black on purpose: a fill that found no rule would be exactly black, and the two must
    // differ for the row to mean anything.
    QTest::newRow("tag-rule-beats-attribute") << rules << u"fill=\"#123456\""_s << QColor(0, 0, 1);
    QTest::newRow("class-beats-tag") << rules << u"class=\"a\""_s << QColor(Qt::red);
    // The class named last in the attribute wins, so "b a" gives red although the rule for b
    // stands later in the sheet. The next row turns the names round, with two blanks between them.
    QTest::newRow("class-attribute-order-decides")
            << rules << u"class=\"b a\""_s << QColor(Qt::red);
    QTest::newRow("class-attribute-order-decides-reversed")
            << rules << u"class=\"a  b\""_s << QColor(Qt::blue);
    QTest::newRow("id-beats-class") << rules << u"class=\"a\" id=\"r\""_s << QColor(Qt::green);
    QTest::newRow("inline-beats-all")
            << rules << u"class=\"a\" id=\"r\" style=\"fill:#ffff00\""_s << QColor(Qt::yellow);
    // The comment holds a line break and a complete rule with braces, so it has to be gone before
    // the sheet is cut into rules.
    QTest::newRow("comment-spanning-lines-removed")
            << u"/* one\n two { fill: red } */ .c { fill: #0000ff }"_s << u"class=\"c\""_s
            << QColor(Qt::blue);
    QTest::newRow("grouped-selectors")
            << u".x, .c { fill: #0000ff }"_s << u"class=\"c\""_s << QColor(Qt::blue);
    // Selectors with more than one step are passed over, which leaves the rectangle at the default
    // black. The same black shows in later rows that a declaration or an unclosed rule was not
    // used.
    QTest::newRow("descendant-selector-no-effect")
            << u"g .c { fill: #0000ff }"_s << u"class=\"c\""_s << QColor(Qt::black);
    QTest::newRow("later-declaration-wins")
            << u".c { fill: #0000ff; fill: #ff0000 }"_s << u"class=\"c\""_s << QColor(Qt::red);
    QTest::newRow("important-has-no-effect")
            << u".c { fill: #0000ff !important }"_s << u"class=\"c\""_s << QColor(Qt::black);
    QTest::newRow("unclosed-rule-ignored")
            << u".c { fill: #0000ff"_s << u"class=\"c\""_s << QColor(Qt::black);
    // The stroke still gives the import a group, so the missing fill is a choice about white and
    // not a failed import.
    QTest::newRow("white-means-none")
            << QString() << u"style=\"fill:#ffffff;stroke:red\""_s << QColor();
}

void tst_SvgParser::stylePrecedence()
{
    QFETCH(QString, sheet);
    QFETCH(QString, attributes);
    QFETCH(QColor, expected);

    // The sheet is escaped because it becomes the text of an element, while the attributes go in
    // as they are, their quotes being part of the markup.
    const auto parser
            = parseIn(QString(), u"<style>%1</style><rect width=\"1\" height=\"1\" %2/>"_s.arg(
                                         sheet.toHtmlEscaped(), attributes));
    // Stays an invalid colour when no fill group exists, which is what the row for white expects.
    // With a single rectangle there is at most one such group.
    QColor fill;
    for (const ColorPathGroup &group : parser->groups) {
        if (group.style() == Svg::PathStyle::Fill)
            fill = group.color();
    }
    QCOMPARE(fill, expected);
}

void tst_SvgParser::shapes_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QRectF>("bounds");

    // The null rectangle stands for "draws nothing at all". It is an expectation of its own, not a
    // missing value.
    const QRectF none;
    QTest::newRow("rect") << u"<rect x=\"1\" y=\"2\" width=\"3\" height=\"4\"/>"_s
                          << QRectF(1, 2, 3, 4);
    // A width of 0 with a height of 4 is empty but not null, since null needs both to be 0. The
    // test therefore still looks for a drawn outline here.
    QTest::newRow("rect-zero-width-still-drawn")
            << u"<rect x=\"1\" y=\"2\" width=\"0\" height=\"4\"/>"_s << QRectF(1, 2, 0, 4);
    // Centre 5 and radius 2 reach from 3 to 7. The four rows that follow show that a radius has to
    // be given and positive.
    QTest::newRow("circle") << u"<circle cx=\"5\" cy=\"5\" r=\"2\"/>"_s << QRectF(3, 3, 4, 4);
    QTest::newRow("circle-r-zero") << u"<circle cx=\"5\" cy=\"5\" r=\"0\"/>"_s << none;
    QTest::newRow("circle-r-absent") << u"<circle cx=\"5\" cy=\"5\"/>"_s << none;
    QTest::newRow("circle-r-empty") << u"<circle cx=\"5\" cy=\"5\" r=\"\"/>"_s << none;
    QTest::newRow("circle-r-negative") << u"<circle cx=\"5\" cy=\"5\" r=\"-2\"/>"_s << none;
    QTest::newRow("ellipse") << u"<ellipse cx=\"5\" cy=\"5\" rx=\"3\" ry=\"1\"/>"_s
                             << QRectF(2, 4, 6, 2);
    QTest::newRow("ellipse-without-ry") << u"<ellipse cx=\"5\" cy=\"5\" rx=\"3\"/>"_s << none;
    QTest::newRow("line") << u"<line x1=\"1\" y1=\"1\" x2=\"4\" y2=\"5\"/>"_s << QRectF(1, 1, 3, 4);
    QTest::newRow("polygon-triangle")
            << u"<polygon points=\"0,0 4,0 4,3\"/>"_s << QRectF(0, 0, 4, 3);
    QTest::newRow("polygon-two-points") << u"<polygon points=\"0,0 4,0\"/>"_s << none;
    QTest::newRow("polyline") << u"<polyline points=\"0 0, 2 2 ,4 0\"/>"_s << QRectF(0, 0, 4, 2);
    // One number without a partner rejects the whole list, not just the last point.
    QTest::newRow("polyline-odd-numbers") << u"<polyline points=\"0,0 2,2 4\"/>"_s << none;
    // Unlike in path data, a minus sign does not begin a new number in a point list. "10-5" is one
    // piece that cannot be read and counts as 0, so the second point is (0, 3) and the outline has
    // no width.
    QTest::newRow("polyline-sign-does-not-separate")
            << u"<polyline points=\"0,0 10-5,3\"/>"_s << QRectF(0, 0, 0, 3);
    QTest::newRow("path") << u"<path d=\"M1,1 h2 v2\"/>"_s << QRectF(1, 1, 2, 2);
    QTest::newRow("path-blank-after-comma")
            << u"<path d=\"M 1, 1 L 15, 15\"/>"_s << QRectF(1, 1, 14, 14);
    QTest::newRow("polyline-blanks-around-commas")
            << u"<polyline points=\"1 ,1\t,\n15 , 15\"/>"_s << QRectF(1, 1, 14, 14);
    QTest::newRow("path-empty-d") << u"<path d=\"\"/>"_s << none;
    QTest::newRow("path-nothing-drawn") << u"<path d=\"M\"/>"_s << none;
    QTest::newRow("hidden-subtree-defs")
            << u"<defs><rect width=\"1\" height=\"1\"/></defs>"_s << none;
    // Both rectangles are drawn, from 0 to 1 and from 2 to 3, so the bounds reach to 3. No child
    // is chosen over another.
    QTest::newRow("switch-draws-every-child")
            << u"<switch><rect width=\"1\" height=\"1\"/><rect x=\"2\" width=\"1\" height=\"1\"/></switch>"_s
            << QRectF(0, 0, 3, 1);
    // The inner x, width and view box have no effect: the rectangle stays at the origin in its own
    // size.
    QTest::newRow("nested-svg-is-a-group")
            << u"<svg x=\"50\" width=\"1\" viewBox=\"0 0 9 9\"><rect width=\"1\" height=\"1\"/></svg>"_s
            << QRectF(0, 0, 1, 1);
    // Elements are known by their name as written. The prefix hides this one even though it is
    // bound to the SVG namespace.
    QTest::newRow("prefixed-element-skipped")
            << u"<svg:rect xmlns:svg=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>"_s
            << none;
}

void tst_SvgParser::shapes()
{
    QFETCH(QString, element);
    QFETCH(QRectF, bounds);
    // 25.4 dpi: one user unit is one millimetre.
    const auto parser
            = parseIn(u"width=\"100\" height=\"100\""_s, u"<!-- TolvarDxfToSvg -->"_s + element);
    // Nothing drawn means that no group exists, not that one exists without elements. The summary
    // in the message shows what was drawn after all.
    if (bounds.isNull()) {
        QVERIFY2(parser->groups.isEmpty(), qPrintable(groupSummary(*parser)));
        return;
    }
    QCOMPARE(parser->groups.size(), 1);
    const QRectF actual = parser->groups.first().boundingRect();
    // Two opposite corners settle the rectangle and can be compared with a tolerance, which allows
    // for rounding in the curves and the change of units.
    QVERIFY2(near(actual.topLeft(), bounds.topLeft(), 1e-9)
                     && near(actual.bottomRight(), bounds.bottomRight(), 1e-9),
             qPrintable(describe(actual.topLeft()) + describe(actual.bottomRight())));
}

void tst_SvgParser::rectRadii()
{
    const auto parser = parseIn(u"width=\"100\" height=\"100\""_s,
                                u"<!--TolvarDxfToSvg--><rect width=\"4\" height=\"20\" rx=\"5\"/>"
                                u"<rect y=\"30\" width=\"4\" height=\"20\" ry=\"1\"/>"_s);
    // The second rectangle gives only ry, and its other radius takes the same value 1. Both are
    // filled black and so come in one group, in document order.
    const QList<PathElement> elements = parser->groups.first().elements();
    QCOMPARE(elements.size(), 2);
    // rx min(2, 5) and ry min(10, 5): the corner arc ends 5 down the side.
    QPainterPath expected;
    // Two painter paths are equal only if their fill rules are too, and a new path starts with the
    // odd-even rule. Setting it also states that rectangles are imported with the winding rule.
    expected.setFillRule(Qt::WindingFill);
    expected.addRoundedRect(0, 0, 4, 20, 2, 5, Qt::AbsoluteSize);
    QCOMPARE(elements.at(0).painterPath(), expected);
    QPainterPath second;
    second.setFillRule(Qt::WindingFill);
    second.addRoundedRect(0, 30, 4, 20, 1, 1, Qt::AbsoluteSize);
    QCOMPARE(elements.at(1).painterPath(), second);
}

void tst_SvgParser::grouping()
{
    const auto parser = parseIn(
            u"width=\"100\" height=\"100\""_s,
            u"<rect width=\"1\" height=\"1\" stroke=\"red\" fill=\"blue\"/>"
            u"<line x2=\"5\" stroke=\"#00ff00\"/>"
            u"<rect width=\"1\" height=\"1\" fill=\"none\" stroke=\"none\"/>"
            u"<g><g><rect x=\"90\" width=\"1\" height=\"1\" stroke=\"rgb(255,0,0)\" fill=\"none\"/></g></g>"_s);
    // For one element the stroke is filed before the fill, and groups stand in the order of their
    // first use. The last rectangle joins the first red group although it writes its colour
    // differently, lies far off and is nested in groups. The line has no fill attribute and gets
    // the default black one; the rectangle with neither fill nor stroke files nothing.
    QCOMPARE(groupSummary(*parser),
             u"stroke:#ffff0000:2 fill:#ff0000ff:1 stroke:#ff00ff00:1 fill:#ff000000:1"_s);
}

void tst_SvgParser::brokenPathKeepsWhatWasDrawn()
{
    const auto parser = parseIn(u"width=\"100\" height=\"100\""_s,
                                u"<path d=\"M0,0 L10,0 C1,2,3 L50,50\"/>"_s);
    const QPainterPath path = parser->groups.first().elements().first().painterPath();
    // The move and the first line remain. The curve has three numbers where it needs six, and the
    // reading ends there: the line to (50, 50), correct in itself, is not drawn.
    QCOMPARE(path.elementCount(), 2);
}

void tst_SvgParser::textRuns()
{
    const auto parser = parseIn(
            u"width=\"500\" height=\"500\""_s,
            u"<!--TolvarDxfToSvg--><text font-family=\"DejaVu Sans\" font-size=\"20\" "
            u"fill=\"red\">AB"
            u"<tspan fill=\"blue\">C</tspan><tspan x=\"100\" y=\"50\" dx=\"5\">D</tspan></text>"_s);
    // D inherits red from the text element and joins the group of AB, while C has a colour of its
    // own. Spans without a fill attribute thus go back to the group of their parent.
    QCOMPARE(groupSummary(*parser), u"fill:#ffff0000:2 fill:#ff0000ff:1"_s);
    const QList<PathElement> red = drawnElements(parser->groups.at(0));
    const QRectF ab = red.at(0).painterPath().boundingRect();
    // Without x and y the text starts at the origin. The letters stand on a baseline at 0 and
    // reach upwards to negative values, so the bottom edge is near 0. The few units of room are
    // for the space a font leaves beside a letter.
    QVERIFY2(ab.left() >= 0 && ab.left() < 3 && ab.bottom() <= 1,
             qPrintable(describe(ab.topLeft()) + describe(ab.bottomRight())));
    // C continues the line after AB.
    const QRectF c = drawnElements(parser->groups.at(1)).first().painterPath().boundingRect();
    QVERIFY2(c.left() >= ab.right() - 1 && c.left() < ab.right() + 5,
             qPrintable(describe(c.topLeft())));
    // D restarts the pen at x 100 (and dx 5) on the baseline 50.
    const QRectF d = red.at(1).painterPath().boundingRect();
    QVERIFY2(d.left() >= 105 && d.left() < 108 && d.bottom() <= 51 && d.bottom() > 45,
             qPrintable(describe(d.topLeft()) + describe(d.bottomRight())));
}

void tst_SvgParser::textRunsAsTheDomWritesThem_data()
{
    QTest::addColumn<QString>("text");

    // The rows differ in where the runs of characters begin and end. As in the table for the XML
    // reader there is no expected value here; it is worked out from the text itself.
    QTest::newRow("spans-side-by-side") << u"<text><tspan>A</tspan><tspan>B</tspan></text>"_s;
    QTest::newRow("text-then-span") << u"<text>A<tspan>B</tspan></text>"_s;
    QTest::newRow("comments-and-instructions")
            << u"<text>A<!--c-->B<?p x?>C<![CDATA[D]]>E<!--d--></text>"_s;
    QTest::newRow("cdata-sections") << u"<text><![CDATA[a]]><![CDATA[b]]><?p?><tspan/></text>"_s;
    QTest::newRow("empty-spans") << u"<text>A<tspan/>B<tspan></tspan></text>"_s;
    QTest::newRow("nested-spans")
            << u"<text x=\"5\"><tspan>A<tspan dy=\"3\">B</tspan>C</tspan></text>"_s;
    // The prefixed span is no tspan to the importer, yet the test still asks for as many runs as
    // the reader finds, the text after the span included.
    QTest::newRow("prefixed-names")
            << u"<text xmlns:s=\"urn:x\"><s:tspan s:dx=\"4\">A</s:tspan>tail</text>"_s;
}

void tst_SvgParser::textRunsAsTheDomWritesThem()
{
    // Every run of characters is filed, blank ones (empty outlines) included, as an XML reader
    // reports them in the text the DOM writes without indentation.
    QFETCH(QString, text);
    QDomDocument dom;
    QVERIFY(dom.setContent(text));
    QString xml;
    QTextStream stream(&xml);
    // At an indent of 0 the DOM can still write line breaks between elements; only -1 keeps it
    // from adding any white space. Those breaks are the blank runs counted below, so another value
    // here changes what the test expects.
    dom.documentElement().save(stream, 0);
    stream.flush();
    QXmlStreamReader reader(xml);
    // Names are taken as written, the way the DOM read them above.
    reader.setNamespaceProcessing(false);
    QStringList runs;
    while (!reader.atEnd()) {
        // Sections of CDATA are reported as characters too, so they count as runs of their own.
        if (reader.readNext() == QXmlStreamReader::Characters)
            runs << reader.text().toString();
    }
    QVERIFY(!reader.hasError());

    const auto parser = parseIn(u"font-family=\"DejaVu Sans\""_s, text);
    QCOMPARE(parser->groups.size(), 1);
    const QList<PathElement> filed = parser->groups.first().elements();
    // Equal counts come first, as the loop uses one index for both lists. Each blank run must have
    // an empty outline and each other run a drawn one, which also fixes their order.
    QCOMPARE(filed.size(), runs.size());
    for (qsizetype i = 0; i < runs.size(); ++i)
        QCOMPARE(filed.at(i).painterPath().isEmpty(), runs.at(i).trimmed().isEmpty());
}

void tst_SvgParser::textWithOddDeclarationNamesIsDrawn()
{
    // A declaration whose name is no XML name becomes an attribute all the same; the text
    // still draws.
    const auto parser = parseIn(QString(), u"<text font-family=\"DejaVu Sans\" "
                                           u"style=\"font-siz%:1;fill:red\">A</text>"_s);
    // The colour comes after the odd declaration in the same style attribute, so red instead of
    // black shows that the rest of the declarations was still used.
    QCOMPARE(groupSummary(*parser), u"fill:#ffff0000:1"_s);
}

void tst_SvgParser::textTransformActsOnce()
{
    const auto parser = parseIn(u"width=\"500\" height=\"500\""_s,
                                u"<!--TolvarDxfToSvg--><text transform=\"translate(100,0)\" "
                                u"font-family=\"DejaVu Sans\" "
                                u"font-size=\"20\">I</text>"_s);
    const QRectF bounds = parser->groups.first().boundingRect();
    // The shift by 100 applied twice would put the letter at 200 or beyond.
    QVERIFY2(bounds.left() >= 100 && bounds.left() < 110, qPrintable(describe(bounds.topLeft())));
}

void tst_SvgParser::missingFonts()
{
    const auto parser = parseIn(
            QString(), u"<text font-family=\"NoSuchFont\">a<tspan font-family=\"Other Missing\">b"
                       u"</tspan></text><text font-family=\"NoSuchFont\">c</text>"
                       u"<g font-family=\"Third Missing\"/>"_s);
    // Each name is listed once, in the order of first appearance, although the first is asked for
    // by two texts. The last stands on an empty group: naming a font is enough, no text has to use
    // it.
    QCOMPARE(parser->missingFonts,
             QStringList({u"NoSuchFont"_s, u"Other Missing"_s, u"Third Missing"_s}));
}

void tst_SvgParser::images()
{
    const SvgParser inkscape(readData(u"inkscape-1x.svg"_s));
    QCOMPARE(inkscape.images.size(), 1);
    const SvgImageElement png = inkscape.images.first();
    QCOMPARE(png.image.size(), QSize(4, 2));
    // The last pixel of the 4 by 2 picture, so a picture that was decoded but turned or cut would
    // show here.
    QCOMPARE(png.image.pixel(3, 1), qRgb(0, 0, 255));
    // 8 by 4 at (50, 80) inside translate(10, 20), in an A4 document drawn in millimetres.
    QVERIFY(near(png.transform.map(QPointF(0, 0)), QPointF(60, 100), 1e-9));
    // The transform takes pixels of the picture to millimetres. The far corner (4, 2) is stretched
    // to 8 by 4 and lies at 50 + 8 + 10 = 68 and 80 + 4 + 20 = 104.
    QVERIFY(near(png.transform.map(QPointF(4, 2)), QPointF(68, 104), 1e-9));

    // The mapped point is the top right corner of the 8 pixel wide picture: 108 is its width added
    // to a shift of 100, in units of 25.4 / 72 mm.
    const SvgParser illustrator(readData(u"illustrator.svg"_s));
    QCOMPARE(illustrator.images.size(), 1);
    QCOMPARE(illustrator.images.first().image.size(), QSize(8, 6));
    // No positive size: one pixel per user unit, at the matrix's translation.
    QVERIFY(near(illustrator.images.first().transform.map(QPointF(8, 0)),
                 QPointF(108 * 25.4 / 72, 10 * 25.4 / 72), 1e-9));
}

void tst_SvgParser::externalAndBrokenPictures()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picture = dir.filePath(u"picture.png"_s);
    // A real picture at a real place, so that an importer following the path or the file URL would
    // find something and the test would notice.
    QImage(2, 2, QImage::Format_RGB32).save(picture);

    const QString references[] = {
            picture,
            QUrl::fromLocalFile(picture).toString(),
            u"http://127.0.0.1:9/picture.png"_s,
            u"data:image/png,notbase64"_s,
            u"data:image/png;base64,AAAA,BBBB"_s,
            u"data:text/plain;base64,AAAA"_s,
    };
    // None of these may log a message or end up as an image: references that lead out of the
    // document, data not declared as base64, base64 with a stray comma, and a media type that is
    // no picture.
    for (const QString &reference : references) {
        const auto parser
                = parseIn(QString(), u"<image width=\"2\" height=\"2\" xlink:href=\"%1\"/>"_s.arg(
                                             reference.toHtmlEscaped()));
        QVERIFY2(parser->images.isEmpty(), qPrintable(reference));
    }
    const auto plainHref = parseIn(
            QString(), u"<image href=\"data:image/png;base64,%1\"/>"_s.arg(
                               QString::fromLatin1(readData(u"inkscape-1x.svg"_s).left(0))));
    QVERIFY(plainHref->images.isEmpty());

    // Has to come before the import that logs the message. The test also fails if the message does
    // not come, so it is certain that this data, valid base64 but no picture, was tried and given
    // up.
    QTest::ignoreMessage(QtWarningMsg, "Failed to load embedded image");
    const auto broken
            = parseIn(QString(), u"<image xlink:href=\"data:image/png;base64,AAAAAAAA\"/>"_s);
    QVERIFY(broken->images.isEmpty());
}

void tst_SvgParser::embeddedPictureFormats_data()
{
    QTest::addColumn<QString>("mediaType");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("decoded");
    QTest::addColumn<QString>("warning");

    const QString notRaster = u"not in a raster format"_s;
    // The first column is what the document calls the picture, the second what its bytes are. The
    // rows cross the two to show that only the bytes decide: a drawing is refused under the name
    // of a PNG, and a PNG is read under the name of a drawing.
    QTest::newRow("svg-naming-a-file") << u"image/svg+xml"_s << u"svg"_s << false << notRaster;
    QTest::newRow("svg-called-png") << u"image/png"_s << u"svg"_s << false << notRaster;
    QTest::newRow("svg-of-unknown-type") << u"image/x-whatever"_s << u"svg"_s << false << notRaster;
    QTest::newRow("png") << u"image/png"_s << u"png"_s << true << QString();
    QTest::newRow("png-called-svg") << u"image/svg+xml"_s << u"png"_s << true << QString();
    QTest::newRow("jpeg-called-png") << u"image/png"_s << u"jpeg"_s << true << QString();
    QTest::newRow("jpg-type") << u"image/jpg"_s << u"jpeg"_s << true << QString();
    // 12,000 x 12,000 pixels of 4 bytes are 576,000,000 bytes, although the file itself has little
    // more than a header.
    QTest::newRow("bmp-beyond-the-memory-limit")
            << u"image/bmp"_s << u"huge"_s << false << u"too large"_s;
}

// A picture that is an SVG document would be rendered by Qt's SVG image plugin, which loads
// the local files it names and so carries their content into the drawing.
void tst_SvgParser::embeddedPictureFormats()
{
    QFETCH(QString, mediaType);
    QFETCH(QString, content);
    QFETCH(bool, decoded);
    QFETCH(QString, warning);

    // Made before the import, so that whatever opens the file during the import can be counted.
    HostilePictures::WatchedLocalPicture secret;
    QVERIFY(secret.isValid());

    QByteArray bytes;
    if (content == u"svg")
        bytes = HostilePictures::svgNamingFile(secret.path);
    else if (content == u"huge")
        bytes = HostilePictures::headerOnlyBmp(12000, 12000);
    else
        bytes = HostilePictures::encoded(HostilePictures::filled(Qt::blue), qPrintable(content));

    // Announced only for rows that are refused; for the others an unexpected message is left to
    // show up.
    if (!decoded)
        QTest::ignoreMessage(QtWarningMsg, "Failed to load embedded image");
    const auto parser = parseIn(
            QString(), u"<image width=\"4\" height=\"4\" xlink:href=\"data:%1;base64,%2\"/>"_s.arg(
                               mediaType, QString::fromLatin1(bytes.toBase64())));
    // Asked right after the import and before anything else could touch the file. The drawing
    // names this very file, so a count of 0 means it was not followed.
    QCOMPARE(secret.watch.takeEvents(), 0);
    QCOMPARE(parser->images.size(), decoded ? 1 : 0);
    if (decoded) {
        // JPEG keeps the colour only nearly.
        const QColor pixel = parser->images.first().image.pixel(1, 1);
        QVERIFY2(pixel.blue() > 200 && pixel.red() < 50, qPrintable(pixel.name()));
    }
    // A picture that is left out says why in exactly one warning, and one that is taken says
    // nothing.
    QCOMPARE(parser->warnings.size(), warning.isEmpty() ? 0 : 1);
    if (!warning.isEmpty())
        QVERIFY2(parser->warnings.first().contains(warning), qPrintable(parser->warnings.first()));
}

void tst_SvgParser::picturesAdmittedByTheirLeadingBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");

    using HostilePictures::encoded;
    using HostilePictures::filled;
    const QImage blue = filled(Qt::blue);
    const QSize four(4, 4);
    // Each raster format the program reads, as Qt's own writers make it, whatever it is called.
    for (const char *format : {"png", "jpeg", "bmp", "tiff", "webp", "ico", "pbm", "pgm", "ppm"})
        QTest::newRow(format) << encoded(blue, format) << QByteArray(format) << four;
    QTest::newRow("gif") << HostilePictures::headerOnlyGif(4, 4, 4, 4) << QByteArray("gif") << four;
    QTest::newRow("plain-pbm") << QByteArray("P1\n2 1\n0 1\n") << QByteArray("pbm") << QSize(2, 1);
    // The lengths are given because the bytes contain zeros, at which a plain string would end.
    // This row has a header with nothing behind it: the format is known but no size can be read,
    // which an invalid QSize stands for.
    QTest::newRow("big-endian-tiff")
            << QByteArray("MM\0*\0\0\0\x08", 8) << QByteArray("tiff") << QSize();
    QTest::newRow("bmp-beyond-its-reader")
            << HostilePictures::headerOnlyBmp(20000, 10) << QByteArray("bmp") << QSize(20000, 10);
    // Each side is cut to 1 << 24. At that size width times height times 4 is 2 to the power of 50
    // and fits a 64-bit number; the sides as the header has them would give almost 2 to the power
    // of 64 and overflow it.
    QTest::newRow("bmp-of-the-largest-sides")
            << HostilePictures::headerOnlyBmp(0x7fffffff, 0x7fffffff) << QByteArray("bmp")
            << QSize(1 << 24, 1 << 24);
    // The directory of the icon names a side of 1, but the size is taken from the PNG inside,
    // since that is what would be decoded.
    QTest::newRow("icon-holding-a-large-png")
            << HostilePictures::icon(HostilePictures::headerOnlyPng(1000, 900), 1)
            << QByteArray("ico") << QSize(1000, 900);
    // The reader tells a GIF's first frame's size when asked, but decodes it within the logical
    // screen, a side the screen leaves at nothing taking the frame's (24,576 x 1,000 here).
    QTest::newRow("gif-frame-beyond-a-screen-of-no-height")
            << QByteArray::fromBase64("R0lGODlhAGAAAIAAAAAAAP///ywAAAAA6APoAwACASwAOw==")
            << QByteArray("gif") << QSize(24576, 1000);
    QTest::newRow("gif-frame-placed-beyond-its-screen") << QByteArray::fromBase64(
            "R0lGODlhCgAKAIAAAAAAAP///yH5BAEAAAAALGQAyAAKAAoAAAIChAEAOw==")
                                                        << QByteArray("gif") << QSize(10, 10);

    // Everything else is refused, drawings that name files first of all.
    const QByteArray drawing = HostilePictures::svgNamingFile(u"/tmp/hc-gate-never-opened.png"_s);
    QTest::newRow("svg") << drawing << QByteArray() << QSize();
    QTest::newRow("svg-after-a-byte-order-mark-and-blanks")
            << QByteArray("\xEF\xBB\xBF \n" + drawing) << QByteArray() << QSize();
    QTest::newRow("svg-behind-an-xml-declaration")
            << QByteArray("<?xml version=\"1.0\"?>" + drawing) << QByteArray() << QSize();
    QTest::newRow("gzip-stream") << QByteArray("\x1f\x8b\x08\0\0\0\0\0", 8) << QByteArray()
                                 << QSize();
    // Qt can write these two formats, as the row itself does, but they are not among those
    // admitted.
    QTest::newRow("xpm") << encoded(blue, "xpm") << QByteArray() << QSize();
    QTest::newRow("xbm") << encoded(blue, "xbm") << QByteArray() << QSize();
    QTest::newRow("portable-arbitrary-map")
            << QByteArray("P7\nWIDTH 4\n") << QByteArray() << QSize();
    // Six of the eight bytes of the signature: a beginning that fits is not enough.
    QTest::newRow("png-signature-cut") << QByteArray("\x89PNG\r\n") << QByteArray() << QSize();
    // The container is shared with WebP pictures, so its first four bytes alone must not admit it.
    QTest::newRow("riff-of-sound")
            << QByteArray("RIFF\0\0\0\0WAVEfmt ", 16) << QByteArray() << QSize();
    QTest::newRow("cursor") << QByteArray("\0\0\2\0\1\0", 6) << QByteArray() << QSize();
    QTest::newRow("text") << QByteArray("PNG picture") << QByteArray() << QSize();
    QTest::newRow("empty") << QByteArray() << QByteArray() << QSize();
}

// The one gate for pictures from outside knows a picture by its leading bytes and sizes it from
// its header; what it does not admit is never handed to a reader, whatever it is called.
void tst_SvgParser::picturesAdmittedByTheirLeadingBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);

    QCOMPARE(RasterPicture::formatOfContent(bytes), format);
    QCOMPARE(RasterPicture::headerSize(bytes), size);
    // A header's worth is enough to tell the format.
    QCOMPARE(RasterPicture::formatOfContent(
                     QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 16))),
             format);
    if (format.isEmpty()) {
        // Not even under the name of a raster format.
        for (const QByteArray &name : {QByteArray("png"), QByteArray("svg"), QByteArray()})
            QVERIFY(RasterPicture::fromData(bytes, name).isNull());
        return;
    }
    // Only the 4 by 4 pictures made by Qt's writers hold real pixels. Rows of another size, and
    // the GIF, exist for their headers and are not decoded here.
    if (size != QSize(4, 4) || format == "gif")
        return;
    // Decoded under any name, the right one, another raster format's or a drawing's.
    for (const QByteArray &name : {format, QByteArray("png"), QByteArray("svg"), QByteArray()}) {
        const RasterPicture picture = RasterPicture::fromData(bytes, name);
        QCOMPARE(picture.outcome, RasterPicture::Outcome::Decoded);
        QCOMPARE(picture.image.size(), size);
    }
}

// What the pictures of one file may take together, counted in the 32-bit form each takes as
// artwork, spent picture by picture; a picture that does not fit is refused before it is
// decoded and spends nothing.
void tst_SvgParser::pictureBudget()
{
    const QByteArray small = HostilePictures::encoded(HostilePictures::filled(Qt::blue), "png");
    // 4 x 4 pixels of 4 bytes.
    constexpr qint64 Cost = 64;
    // 191 bytes: the first picture leaves 127 and the second 63, one byte short of the 64 the
    // third needs.
    PictureBudget budget(3 * Cost - 1);

    const RasterPicture first = RasterPicture::fromData(small, "png", &budget);
    QCOMPARE(first.outcome, RasterPicture::Outcome::Decoded);
    QCOMPARE(budget.left(), 2 * Cost - 1);
    QVERIFY(!RasterPicture::fromData(small, "png", &budget).isNull());
    QCOMPARE(budget.left(), Cost - 1);

    const RasterPicture third = RasterPicture::fromData(small, "png", &budget);
    // Over budget and not too large: its 64 bytes would have fitted a fresh budget of 191. The
    // refusal is counted, and the 63 bytes stay for a smaller picture.
    QCOMPARE(third.outcome, RasterPicture::Outcome::OverBudget);
    QVERIFY(third.image.isNull());
    QCOMPARE(budget.left(), Cost - 1);
    QCOMPARE(budget.refused(), 1);

    // Only its header exists: a picture that is decoded would be unreadable.
    const RasterPicture huge
            = RasterPicture::fromData(HostilePictures::headerOnlyBmp(100, 100), "bmp", &budget);
    // 100 x 100 x 4 is 40,000 bytes, more than the whole budget, so it could not have come in even
    // as the first picture.
    QCOMPARE(huge.outcome, RasterPicture::Outcome::TooLarge);
    QCOMPARE(budget.left(), Cost - 1);
    QCOMPARE(budget.refused(), 2);

    // A picture alone beyond the whole budget is too large, one beyond what is left is not.
    PictureBudget megabyte(1024 * 1024);
    const RasterPicture large
            = RasterPicture::fromData(HostilePictures::headerOnlyBmp(1000, 1000), "bmp", &megabyte);
    // 4,000,000 bytes against 1,048,576. The message names the budget's size and not that of the
    // picture.
    QCOMPARE(large.refusal(), u"The picture is too large: it needs more than 1 MB of memory."_s);
    QCOMPARE(megabyte.left(), 1024 * 1024);
    QImage grey(400, 400, QImage::Format_RGB32);
    grey.fill(Qt::gray);
    const QByteArray bmp = HostilePictures::encoded(grey, "bmp");
    QVERIFY(!RasterPicture::fromData(bmp, "bmp", &megabyte).isNull());
    // One grey picture takes 640,000 bytes and leaves 408,576. The same picture again is over what
    // is left but not over the whole, which chooses the other message below.
    QCOMPARE(megabyte.left(), 1024 * 1024 - 400 * 400 * 4);
    const RasterPicture refused = RasterPicture::fromData(bmp, "bmp", &megabyte);
    QCOMPARE(refused.refusal(),
             u"The pictures before it already take the 1 MB of memory that the pictures of one "
             "file may take together."_s);

    // A picture read alone, a raster file imported, has only the image reader's limit: one
    // beyond a file's budget comes in (the reader does not miss the pixels its header lacks).
    const int beyondAFile = HostilePictures::sideForBudgetShare(1.1);
    QCOMPARE(
            RasterPicture::fromData(HostilePictures::headerOnlyBmp(beyondAFile, beyondAFile), "bmp")
                    .outcome,
            RasterPicture::Outcome::Decoded);
    // The same bytes as above with the default budget of a file handed in; that argument alone
    // turns a decoded picture into one refused for its size.
    PictureBudget file;
    QCOMPARE(RasterPicture::fromData(HostilePictures::headerOnlyBmp(beyondAFile, beyondAFile),
                                     "bmp", &file)
                     .outcome,
             RasterPicture::Outcome::TooLarge);
}

void tst_SvgParser::picturesSizedBeforeDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("format");
    // The file's budget, or none for a picture read alone.
    QTest::addColumn<qint64>("budgetBytes");
    QTest::addColumn<RasterPicture::Outcome>("outcome");
    QTest::addColumn<QString>("refusal");

    using HostilePictures::headerOnlyPng;
    using HostilePictures::icon;
    using Outcome = RasterPicture::Outcome;
    constexpr qint64 Megabyte = 1024 * 1024;
    // 1000 x 1000 x 4 is 4,000,000 bytes, so the large pictures below are each beyond the budget
    // of one megabyte by themselves.
    const QString beyondTheFile = u"The picture is too large: it needs more than 1 MB of memory."_s;
    // The pictures below have a header only: one that is decoded is unreadable, so a refusal
    // for its size shows that it was refused before decoding.
    QTest::newRow("icon-naming-1x1-holding-a-large-png")
            << icon(headerOnlyPng(1000, 1000), 1) << QByteArray("ico") << Megabyte
            << Outcome::TooLarge << beyondTheFile;
    // In an icon's directory a side of 0 means 256. Judged by that the picture would take 262,144
    // bytes and fit.
    QTest::newRow("icon-naming-256x256-holding-a-large-png")
            << icon(headerOnlyPng(1000, 1000), 0) << QByteArray("ico") << Megabyte
            << Outcome::TooLarge << beyondTheFile;
    // With no format named, it is found from the content and the same check follows.
    QTest::newRow("icon-found-by-its-content") << icon(headerOnlyPng(1000, 1000), 1) << QByteArray()
                                               << Megabyte << Outcome::TooLarge << beyondTheFile;
    QTest::newRow("icon-alone-holding-a-png-beyond-the-reader-limit")
            << icon(headerOnlyPng(9000, 9000), 1) << QByteArray("ico") << qint64(-1)
            << Outcome::TooLarge
            << u"The picture is too large: it needs more than %1 MB of memory."_s.arg(
                       QImageReader::allocationLimit());
    QTest::newRow("icon-with-its-png-beyond-the-file")
            << icon(QByteArray(), 1, 4096) << QByteArray("ico") << Megabyte << Outcome::Unreadable
            << u"The picture cannot be read."_s;
    QTest::newRow("icon-holding-a-small-png")
            << icon(HostilePictures::encoded(HostilePictures::filled(Qt::blue), "png"), 1)
            << QByteArray("ico") << Megabyte << Outcome::Decoded << QString();
    // The screen has no size, so the frame's 1000 by 1000 is what counts and is refused.
    QTest::newRow("gif-whose-screen-is-unset")
            << HostilePictures::headerOnlyGif(0, 0, 1000, 1000) << QByteArray("gif") << Megabyte
            << Outcome::TooLarge << beyondTheFile;
    // Here the screen has a size, and the picture is decoded within its 4 by 4 pixels: it costs 64
    // bytes however large the frame claims to be.
    QTest::newRow("gif-whose-frame-exceeds-the-screen")
            << HostilePictures::headerOnlyGif(4, 4, 1000, 1000) << QByteArray("gif") << Megabyte
            << Outcome::Decoded << QString();
}

// The size checked against the budget and the reader's limit is the size of the picture that
// will be decoded, whatever a container's directory says, and the check comes first.
void tst_SvgParser::picturesSizedBeforeDecoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, format);
    QFETCH(qint64, budgetBytes);
    QFETCH(RasterPicture::Outcome, outcome);
    QFETCH(QString, refusal);

    // An empty optional becomes a null pointer below, which means no shared budget. A budget of 0
    // bytes would be something else: one with no room.
    std::optional<PictureBudget> budget;
    if (budgetBytes >= 0)
        budget.emplace(budgetBytes);
    const RasterPicture picture
            = RasterPicture::fromData(bytes, format, budget ? &*budget : nullptr);
    QCOMPARE(picture.outcome, outcome);
    QCOMPARE(picture.refusal(), refusal);
    // Nothing is spent unless a picture was decoded, also when it passed the size check and then
    // turned out to be unreadable.
    if (budget && outcome != RasterPicture::Outcome::Decoded)
        QCOMPARE(budget->left(), budgetBytes);
    // The cost follows from the picture that came out and not from the sizes in the file's header.
    if (outcome == RasterPicture::Outcome::Decoded && budget)
        QCOMPARE(budget->left(),
                 budgetBytes - qint64(picture.image.width()) * picture.image.height() * 4);
}

// One file's parts share one picture budget, however deep their pictures sit.
void tst_SvgParser::pictureBudgetSharedByTheParts()
{
    const QString image
            = u"<g><g><image width=\"4\" height=\"4\" "
              "xlink:href=\"data:image/png;base64,%1\"/></g></g>"_s.arg(QString::fromLatin1(
                      HostilePictures::encoded(HostilePictures::filled(Qt::blue), "png")
                              .toBase64()));
    // The same place marker stands twice and is filled twice, so each document holds the picture
    // two times.
    const QByteArray document
            = u"<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\">%1%1</svg>"_s.arg(image).toUtf8();
    SvgImportBudget budget;
    // Room for three pictures of 4 x 4 pixels.
    budget.pictures() = PictureBudget(3 * 64);
    const SvgParser first(document, budget);
    // Two pictures take 128 of the 192 bytes and leave 64, room for just one of the two in the
    // next import.
    QCOMPARE(first.images.size(), 2);
    QCOMPARE(first.warnings, QStringList());
    // Set after the first import, so that import must not log anything. In the second only one
    // picture is refused and only one message is due.
    QTest::ignoreMessage(QtWarningMsg, "Failed to load embedded image");
    const SvgParser second(document, budget);
    QCOMPARE(second.images.size(), 1);
    QCOMPARE(second.warnings.size(), 1);
    QVERIFY2(second.warnings.first().startsWith(
                     u"A picture was left out. The pictures before it already take"_s),
             qPrintable(second.warnings.first()));
    // The budget object has outlived both parsers and holds the sum: used to the last byte, with
    // one refusal.
    QCOMPARE(budget.pictures().left(), 0);
    QCOMPARE(budget.pictures().refused(), 1);
}

void tst_SvgParser::useExpansion()
{
    const auto parser = parseIn(u"width=\"100\" height=\"100\""_s,
                                u"<!--TolvarDxfToSvg--><use xlink:href=\"#later\" x=\"5\" "
                                u"transform=\"rotate(90)\" fill=\"red\"/>"
                                u"<defs><style>#later { stroke: blue }</style>"
                                u"<path id=\"later\" d=\"M1,0 L2,0\"/></defs>"
                                u"<use xlink:href=\"#missing\"/><use href=\"#later\"/>"_s);
    // The referenced path draws through the use only: shifted by (5, 0), then rotated; the use's
    // fill reaches it, the id rule does not.
    QCOMPARE(groupSummary(*parser), u"fill:#ffff0000:1"_s);
    // The path starts at (1, 0); x moves it to (6, 0), and the quarter turn brings it to (0, 6).
    // Turned first and moved after, it would be at (5, 1).
    const QPointF start = firstPoint(*parser);
    QVERIFY2(near(start, QPointF(0, 6), 1e-9), qPrintable(describe(start)));
    // The document had three uses. The one that was followed is gone from the tree, replaced by
    // its clone, while the one naming a missing id and the one with a plain href are still there.
    QCOMPARE(parser->document().documentElement().elementsByTagName(u"use"_s).size(), 2);

    // In a millimetre document x and y are millimetres too, like every other length.
    const auto mm = parseIn(u"width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\""_s,
                            u"<defs><path id=\"p\" d=\"M1,0 L2,0\"/></defs>"
                            u"<use xlink:href=\"#p\" x=\"5\" y=\"7\"/>"_s);
    const QPointF shifted = firstPoint(*mm);
    QVERIFY2(near(shifted, QPointF(6, 7), 1e-9), qPrintable(describe(shifted)));
}

void tst_SvgParser::useBounded_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("maxElements");

    // The rectangle is drawn once as itself. The use inside the group would clone the group that
    // contains it and is not followed.
    QTest::newRow("self-reference")
            << u"<g id=\"a\"><rect width=\"1\" height=\"1\"/><use xlink:href=\"#a\"/></g>"_s << 1;
    QTest::newRow("use-refers-to-itself") << u"<use id=\"u\" xlink:href=\"#u\"/>"_s << 0;
    QTest::newRow("mutual-cycle")
            << u"<defs><g id=\"a\"><rect width=\"1\" height=\"1\"/><use xlink:href=\"#b\"/></g>"
               u"<g id=\"b\"><use xlink:href=\"#a\"/></g></defs><use xlink:href=\"#a\"/>"_s
            << 10;
    // Twelve levels of ten uses each ask for 10 to the power of 12 rectangles from a document of a
    // few kilobytes. Without a limit on clones this import would not end.
    QString bomb = u"<defs><rect id=\"l0\" width=\"1\" height=\"1\"/>"_s;
    for (int level = 1; level <= 12; ++level) {
        bomb += u"<g id=\"l%1\">"_s.arg(level);
        for (int i = 0; i < 10; ++i)
            bomb += u"<use xlink:href=\"#l%1\"/>"_s.arg(level - 1);
        bomb += u"</g>"_s;
    }
    bomb += u"</defs><use xlink:href=\"#l12\"/>"_s;
    QTest::newRow("exponential-nesting") << bomb << int(SvgParser::MaxUseClonedNodes);
}

void tst_SvgParser::useBounded()
{
    QFETCH(QString, content);
    QFETCH(int, maxElements);
    const auto parser = parseIn(QString(), content);
    qsizetype elements = 0;
    for (const ColorPathGroup &group : parser->groups)
        elements += group.elements().size();
    QVERIFY2(elements <= maxElements, qPrintable(QString::number(elements)));
    // Cycles simply stay undrawn; only a document cut off by the clone budget says so.
    QCOMPARE(!parser->warnings.isEmpty(), maxElements == int(SvgParser::MaxUseClonedNodes));
}

void tst_SvgParser::deepNestingBounded()
{
    // The rectangle would be at level 20,001, counting the root as 0, beyond the nesting bound.
    // Since it is the only thing to draw, no group is made at all.
    const int depth = 20000;
    const QString content = u"<g>"_s.repeated(depth) + u"<rect width=\"1\" height=\"1\"/>"_s
                            + u"</g>"_s.repeated(depth);
    const auto parser = parseIn(QString(), content);
    QVERIFY(parser->groups.isEmpty());
    QCOMPARE(parser->warnings.size(), 1);
}

void tst_SvgParser::deepTextBounded()
{
    // Thirty thousand spans inside one another: the levels within the nesting bound are drawn
    // (the root is level 0, the text level 1), the rest is left out with a warning.
    const int depth = 30000;
    const QString content = u"<text font-family=\"DejaVu Sans\">"_s + u"<tspan>a"_s.repeated(depth)
                            + u"</tspan>"_s.repeated(depth) + u"</text>"_s;
    const auto parser = parseIn(QString(), content);
    // The spans at levels 2 up to the bound are drawn, each with its one letter, which is one less
    // than the bound. Were the bound 100, the levels 2 to 100 would give 99 letters.
    QCOMPARE(groupSummary(*parser), u"fill:#ff000000:%1"_s.arg(SvgParser::MaxElementDepth - 1));
    QCOMPARE(parser->warnings.size(), 1);
    QVERIFY(parser->warnings.first().contains(QString::number(SvgParser::MaxElementDepth)));
}

void tst_SvgParser::expansionBounded_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<SvgImportLimits>("limits");
    QTest::addColumn<QString>("warning");

    // Ten uses a level, four levels, each cloning one path: ten thousand clones of it.
    const auto fanOut = [](const QString &d) -> QString {
        // The path stands at level 0 and each group above it holds ten uses of the one below. The
        // uses differ in x, so their clones lie side by side.
        QString svg = u"<defs><path id=\"l0\" d=\"%1\"/>"_s.arg(d);
        for (int level = 1; level <= 4; ++level) {
            svg += u"<g id=\"l%1\">"_s.arg(level);
            for (int i = 0; i < 10; ++i)
                svg += u"<use xlink:href=\"#l%1\" x=\"%2\"/>"_s.arg(level - 1).arg(i);
            svg += u"</g>"_s;
        }
        return svg + u"</defs><use xlink:href=\"#l4\"/>"_s;
    };
    SvgImportLimits segments;
    segments.segments = 50000;
    // One clone has about 1,000 segments, so roughly fifty of the ten thousand clones use up the
    // 50,000.
    QTest::newRow("clones-of-a-long-path")
            << fanOut(u"M0 0"_s + u" l1 0"_s.repeated(1000)) << segments << u"path segments"_s;
    // Data that draws almost nothing still costs its reading, clone after clone.
    SvgImportLimits characters;
    characters.pathDataCharacters = 1000000;
    // Two thousand moves take 10,000 characters and draw one short line. About a hundred clones
    // reach the million characters, while hardly any segments are spent.
    QTest::newRow("clones-of-idle-path-data")
            << fanOut(u"M0 0 "_s.repeated(2000) + u"l1 0"_s) << characters << u"path data"_s;
    // A pattern too fine for the budget is cut short, never drawn solid.
    SvgImportLimits dashes;
    dashes.segments = 10000;
    // Dashes and gaps of one unit cut the line of 100,000 units into 50,000 dashes, far more than
    // the limit of 10,000 allows.
    QTest::newRow("fine-dashes") << u"<path d=\"M0 0 L100000 0\" stroke=\"red\" fill=\"none\" "
                                    u"stroke-dasharray=\"1 1\"/><rect width=\"5\" height=\"5\"/>"_s
                                 << dashes << u"path segments"_s;
}

void tst_SvgParser::expansionBounded()
{
    QFETCH(QString, content);
    QFETCH(SvgImportLimits, limits);
    QFETCH(QString, warning);
    const SvgParser parser(
            u"<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\">%1</svg>"_s.arg(content).toUtf8(),
            limits);
    // One warning however many clones or dashes were left out: the message is not repeated for
    // each.
    QCOMPARE(parser.warnings.size(), 1);
    QVERIFY2(parser.warnings.first().contains(warning), qPrintable(parser.warnings.first()));
    qint64 segments = 0;
    for (const ColorPathGroup &group : parser.groups) {
        for (const PathElement &element : group.elements()) {
            segments += element.painterPath().elementCount();
            // Whatever was stroked stays dashed.
            if (element.style() == Svg::PathStyle::Stroke) {
                // Each dash is a subpath of its own. One unit is 25.4 / 72 mm, about 0.35 mm, and
                // no piece may be wider; a line drawn solid after the limit would give one very
                // wide piece.
                const QList<QPolygonF> dashes = element.painterPath().toSubpathPolygons();
                QVERIFY(dashes.size() > 100);
                for (const QPolygonF &dash : dashes)
                    QVERIFY(dash.boundingRect().width() <= 1 * 25.4 / 72 + 1e-9);
            }
        }
    }
    // The lower bound matters too: the import has to keep what fitted, and an empty drawing would
    // satisfy every upper limit.
    QVERIFY(segments > 0);
    QVERIFY2(segments <= limits.segments + 2, qPrintable(QString::number(segments)));
}

void tst_SvgParser::budgetSharedByTheParts_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("warning");

    // The second column names the limit that the test narrows, as its field is called in
    // SvgImportLimits, and the third a part of the warning that must follow.
    QTest::newRow("dashes") << u"<path d=\"M0 0 L3000 0\" stroke=\"red\" fill=\"none\" "
                               u"stroke-dasharray=\"1 1\"/>"_s
                            << u"segments"_s << u"path segments"_s;
    // A path that does not fit is left out whole: parts of many paths.
    QTest::newRow("outlines")
            << QString(u"<path d=\"M0 0"_s + u" l1 0"_s.repeated(100) + u"\"/>"_s).repeated(30)
            << u"segments"_s << u"path segments"_s;
    QTest::newRow("path-data") << u"<path d=\"M0 0 L5 5 L9 0\"/>"_s.repeated(100)
                               << u"pathDataCharacters"_s << u"path data"_s;
    // Each use clones a group with a rectangle, a hundred times at different places. What runs out
    // is the count of clones, not the drawing itself.
    QString uses = u"<defs><g id=\"a\"><rect width=\"1\" height=\"1\"/></g></defs>"_s;
    for (int i = 0; i < 100; ++i)
        uses += u"<use xlink:href=\"#a\" x=\"%1\"/>"_s.arg(2 * i);
    QTest::newRow("use-clones") << uses << u"useClonedNodes"_s << u"(\"use\")"_s;
}

// The parts of one file (the pictures of a legacy project, the items of a project file) each
// have their own parser and share one budget: together they are bounded as one document.
void tst_SvgParser::budgetSharedByTheParts()
{
    QFETCH(QString, content);
    QFETCH(QString, resource);
    QFETCH(QString, warning);
    const QByteArray document
            = u"<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\">%1</svg>"_s.arg(content).toUtf8();
    // Returns a reference so that the same lambda can read a limit and set it. Any name other than
    // the first two stands for the path data, so a misspelt one would test that.
    const auto field = [&resource](SvgImportLimits &limits) -> qint64 & {
        return resource == u"segments"         ? limits.segments
               : resource == u"useClonedNodes" ? limits.useClonedNodes
                                               : limits.pathDataCharacters;
    };
    // Counts points and not elements, as a cut can show within a single outline: the dashes of one
    // path are one element.
    const auto elements = [](const SvgParser &parser) {
        qint64 count = 0;
        for (const ColorPathGroup &group : parser.groups) {
            for (const PathElement &element : group.elements())
                count += element.painterPath().elementCount();
        }
        return count;
    };

    // What one part costs alone.
    SvgImportBudget alone;
    const SvgParser whole(document, alone);
    QCOMPARE(whole.warnings, QStringList());
    QVERIFY(!whole.limited);
    SvgImportLimits limits;
    SvgImportLimits left = alone.left();
    // The cost is measured and not written down: the default limits less what the budget has left
    // after one import. It holds for whatever the parser counts.
    const qint64 cost = field(limits) - field(left);
    // The half taken below needs a cost large enough that part of the document fits and part does
    // not.
    QVERIFY(cost > 100);

    // Room for one part and a half: the second is cut short, the third finds nothing left.
    field(limits) = cost + cost / 2;
    // If one import costs 300 the limit is 450: the first import takes 300, the second gets 150
    // and is cut short, and the third gets nothing. The three must run in this order on the same
    // budget.
    SvgImportBudget budget(limits);
    const SvgParser first(document, budget);
    QCOMPARE(first.warnings, QStringList());
    QVERIFY(!first.limited);
    // An import that stays within the budget must give the same as one that had it all to itself.
    QCOMPARE(elements(first), elements(whole));
    const SvgParser second(document, budget);
    QVERIFY(second.limited);
    QCOMPARE(second.warnings.size(), 1);
    QVERIFY2(second.warnings.first().contains(warning), qPrintable(second.warnings.first()));
    QVERIFY(elements(second) > 0);
    QVERIFY(elements(second) < elements(whole));
    const SvgParser third(document, budget);
    QVERIFY(third.limited);
    QCOMPARE(elements(third), 0);
    QCOMPARE(budget.limitedImports(), 2);
    // The budget keeps the warning once, although two imports were limited. A caller that shows
    // these warnings does not repeat itself for each part of a file.
    QCOMPARE(budget.warnings(), second.warnings);
    // Running out of clones does not count as exhausted, while running out of segments or path
    // data does.
    QCOMPARE(budget.exhausted(), resource != u"useClonedNodes");
    if (resource == u"segments")
        QVERIFY(elements(first) + elements(second) <= limits.segments);
}

void tst_SvgParser::symbolThroughUse_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QRectF>("drawn");

    // Places the symbol inside defs, so that it can be seen only through the use a row adds.
    const auto symbol = [](const QString &attributes, const QString &content) -> QString {
        return u"<defs><symbol id=\"s\" %1>%2</symbol></defs>"_s.arg(attributes, content);
    };
    const QString square = u"<rect width=\"10\" height=\"10\"/>"_s;
    const QString tall = u"<rect width=\"10\" height=\"20\"/>"_s;
    // The box of 10 fills 20, a factor of 2, and the result is moved by x and y: from (5, 5), 20
    // wide and high.
    QTest::newRow("view-box-fills-the-use")
            << symbol(u"viewBox=\"0 0 10 10\""_s, square)
                       + u"<use xlink:href=\"#s\" x=\"5\" y=\"5\" width=\"20\" height=\"20\"/>"_s
            << QRectF(5, 5, 20, 20);
    // The smaller of 20 / 10 and 20 / 20 is used, so the size stays 10 by 20. The 10 units left
    // over in width are halved, giving x = 5.
    QTest::newRow("meet-centres")
            << symbol(u"viewBox=\"0 0 10 20\""_s, tall)
                       + u"<use xlink:href=\"#s\" width=\"20\" height=\"20\"/>"_s
            << QRectF(5, 0, 10, 20);
    QTest::newRow("min-aligns-to-start")
            << symbol(u"viewBox=\"0 0 10 20\" preserveAspectRatio=\"xMinYMin meet\""_s, tall)
                       + u"<use xlink:href=\"#s\" width=\"20\" height=\"20\"/>"_s
            << QRectF(0, 0, 10, 20);
    // The larger factor, 2, makes it 20 by 40. Centring puts the top at (20 - 40) / 2 = -10, and
    // what sticks out is not cut off.
    QTest::newRow("slice-covers")
            << symbol(u"viewBox=\"0 0 10 20\" preserveAspectRatio=\"xMidYMid slice\""_s, tall)
                       + u"<use xlink:href=\"#s\" width=\"20\" height=\"20\"/>"_s
            << QRectF(0, -10, 20, 40);
    QTest::newRow("none-stretches")
            << symbol(u"viewBox=\"0 0 10 20\" preserveAspectRatio=\"none\""_s, tall)
                       + u"<use xlink:href=\"#s\" width=\"20\" height=\"20\"/>"_s
            << QRectF(0, 0, 20, 20);
    // The corner (5, 5) of the box lands on the origin of the use, which cancels the offset of the
    // rectangle.
    QTest::newRow("view-box-origin")
            << symbol(u"viewBox=\"5 5 10 10\""_s,
                      u"<rect x=\"5\" y=\"5\" width=\"10\" height=\"10\"/>"_s)
                       + u"<use xlink:href=\"#s\" width=\"10\" height=\"10\"/>"_s
            << QRectF(0, 0, 10, 10);
    // A use without a size takes that of the whole drawing, 100 by 100.
    QTest::newRow("no-size-fills-the-drawing")
            << symbol(u"viewBox=\"0 0 10 10\""_s, square) + u"<use xlink:href=\"#s\"/>"_s
            << QRectF(0, 0, 100, 100);
    // Without a box there is nothing to fit, so the width of the use has no effect and only x
    // does.
    QTest::newRow("no-view-box-is-a-group")
            << symbol(QString(), square) + u"<use xlink:href=\"#s\" x=\"3\" width=\"50\"/>"_s
            << QRectF(3, 0, 10, 10);
    // First fitted and moved by x, then shifted by the transform: 1 + 10 = 11.
    QTest::newRow("use-transform-acts-after")
            << symbol(u"viewBox=\"0 0 10 10\""_s, square)
                       + u"<use xlink:href=\"#s\" x=\"1\" width=\"20\" height=\"20\" "
                         u"transform=\"translate(10 0)\"/>"_s
            << QRectF(11, 0, 20, 20);
    QTest::newRow("zero-size-draws-nothing")
            << symbol(u"viewBox=\"0 0 10 10\""_s, square)
                       + u"<use xlink:href=\"#s\" width=\"0\" height=\"20\"/>"_s
            << QRectF();
    QTest::newRow("symbol-without-use-draws-nothing")
            << symbol(u"viewBox=\"0 0 10 10\""_s, square) << QRectF();
}

void tst_SvgParser::symbolThroughUse()
{
    QFETCH(QString, content);
    QFETCH(QRectF, drawn);
    // At 25.4 dpi in a px document one user unit is one millimetre.
    const auto parser
            = parseIn(u"width=\"100\" height=\"100\""_s, u"<!--TolvarDxfToSvg-->"_s + content);
    // A symbol that is not drawn leaves no group behind, not even an empty one.
    if (drawn.isNull()) {
        QVERIFY(parser->groups.isEmpty());
        return;
    }
    QCOMPARE(groupSummary(*parser), u"fill:#ff000000:1"_s);
    const QRectF bounds = parser->groups.first().boundingRect();
    QVERIFY2(near(bounds.topLeft(), drawn.topLeft(), 1e-9)
                     && near(bounds.bottomRight(), drawn.bottomRight(), 1e-9),
             qPrintable(describe(bounds.topLeft()) + describe(bounds.bottomRight())));
}

void tst_SvgParser::elementConstructor()
{
    QDomDocument source;
    QVERIFY(source.setContent(
            QByteArray("<symbol><g><rect width=\"10\" height=\"10\"/></g></symbol>")));
    // The element passed is not the root of its document, so the test also covers taking it out of
    // a parent.
    const QDomElement g = source.documentElement().firstChildElement();
    const SvgParser parser(g, Svg::Unit::Mm);
    // The parser takes the element out of the document it came from. Who still needs it there has
    // to hand over a copy.
    QVERIFY(source.documentElement().firstChildElement().isNull());
    QCOMPARE(parser.groups.size(), 1);
    QCOMPARE(parser.groups.first().style(), Svg::PathStyle::Fill);
    QCOMPARE(parser.groups.first().color(), QColor(Qt::black));
    QCOMPARE(parser.colorPathGroups.size(), 1);
    const QRectF bounds = parser.groups.first().elements().first().painterPath().boundingRect();
    QVERIFY(near(bounds.bottomRight(), QPointF(10, 10), 1e-9));

    QDomDocument pixels;
    QVERIFY(pixels.setContent(QByteArray("<g><rect width=\"72\" height=\"72\"/></g>")));
    // The unit passed stands in for the root's: 72 pixels are 25.4 mm at 72 dpi, while the
    // millimetres above came out unchanged.
    const SvgParser px(pixels.documentElement(), Svg::Unit::Px);
    const QRectF inches = px.groups.first().elements().first().painterPath().boundingRect();
    QVERIFY(near(inches.bottomRight(), QPointF(25.4, 25.4), 1e-9));
}

void tst_SvgParser::loadMissingFile()
{
    QTemporaryDir dir;
    // Other than the constructor, load does not throw: a missing file and a broken one both give a
    // parser without content, so callers can use the result at once.
    const auto parser = SvgParser::load(dir.filePath(u"absent.svg"_s));
    QVERIFY(parser->groups.isEmpty() && parser->images.isEmpty());

    QFile broken(dir.filePath(u"broken.svg"_s));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("<svg");
    // Closed before it is loaded, so that the bytes are in the file and not still in the buffer of
    // this object.
    broken.close();
    QVERIFY(SvgParser::load(broken.fileName())->groups.isEmpty());

    const auto file = SvgParser::load(QStringLiteral(TEST_DATA_DIR "/intaglio.svg"));
    QCOMPARE(file->groups.size(), 1);

    // Of 100 GB, all of it a hole: read whole, it ended the program.
    QFile sparse(dir.filePath(u"sparse.svg"_s));
    QVERIFY(sparse.open(QIODevice::WriteOnly));
    // Setting the size writes no data, so the file takes hardly any room where holes are
    // supported.
    QVERIFY(sparse.resize(qint64(100) * 1024 * 1024 * 1024));
    sparse.close();
    const auto huge = SvgParser::load(sparse.fileName());
    QVERIFY(huge->groups.isEmpty() && huge->images.isEmpty());
    // 100 GiB are 107,374,182,400 bytes, written as 107374.2 MB of a million bytes each; the limit
    // of 268.4 MB is 256 MiB in the same measure. The file is refused by its size, before its
    // content is read.
    QCOMPARE(huge->warnings,
             QStringList{sparse.fileName()
                         + u" was not read: it holds 107374.2 MB, and a file of its kind holds at "
                           "most 268.4 MB."_s});
}

void tst_SvgParser::saveAsSvgReadsBack()
{
    const SvgParser original(readData(u"render.svg"_s));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"outlines.svg"_s);
    QVERIFY(original.saveAsSvg(path));
    const auto copy = SvgParser::load(path);
    // Same groups, colours and counts in the same order. This has to hold before the loop, which
    // uses one index for both imports.
    QCOMPARE(groupSummary(*copy), groupSummary(original));
    for (qsizetype g = 0; g < original.groups.size(); ++g) {
        const QRectF a = original.groups.at(g).boundingRect();
        const QRectF b = copy->groups.at(g).boundingRect();
        // Saving writes the numbers as text and loading reads them back, so the corners are
        // compared with a small tolerance.
        QVERIFY2(near(a.topLeft(), b.topLeft(), 1e-6)
                         && near(a.bottomRight(), b.bottomRight(), 1e-6),
                 qPrintable(describe(a.topLeft()) + describe(b.topLeft())));
    }
    // A path that cannot be written is reported by the return value and not by an exception.
    QVERIFY(!original.saveAsSvg(dir.filePath(u"missing/folder/outlines.svg"_s)));
}

void tst_SvgParser::editorFixtures()
{
    const SvgParser inkscape(readData(u"inkscape-1x.svg"_s));
    // The cut outline (red stroke), the engraved circle (blue), the tile through use (green),
    // the text (black).
    QCOMPARE(groupSummary(inkscape),
             u"stroke:#ffff0000:1 fill:#ff0000ff:1 fill:#ff00ff00:1 fill:#ff000000:1"_s);
    // The number of the group follows from the order in the summary just checked: 1 is the blue
    // circle and 2 the green tile. A fixture with its elements in another order needs other
    // numbers here.
    const QRectF circle = inkscape.groups.at(1).elements().first().painterPath().boundingRect();
    QVERIFY2(near(circle.center(), QPointF(60, 40), 1e-9), qPrintable(describe(circle.center())));
    const QPointF tile = firstPoint(inkscape, 2);
    QVERIFY2(near(tile, QPointF(110, 20), 1e-9), qPrintable(describe(tile)));
    QVERIFY(inkscape.missingFonts.isEmpty());

    const SvgParser corel(readData(u"coreldraw.svg"_s));
    QCOMPARE(groupSummary(corel), u"fill:#ff2b2a29:1"_s);
    const QRectF triangle = corel.groups.first().elements().first().painterPath().boundingRect();
    QVERIFY(near(triangle.bottomRight(), QPointF(25.4, 25.4), 1e-9));

    const SvgParser qt(readData(u"qt.svg"_s));
    QCOMPARE(groupSummary(qt), u"fill:#ffff0000:1"_s);
    // This fixture keeps the odd-even rule through to the painter paths, unlike the rectangles
    // above, which have the winding rule.
    QCOMPARE(qt.groups.first().toPainterPaths().first().fillRule(), Qt::OddEvenFill);

    const SvgParser dxf(readData(u"dxf.svg"_s));
    QCOMPARE(dxf.rootUnit, Svg::Unit::Percent);
    QCOMPARE(groupSummary(dxf), u"stroke:#ff000000:2"_s);
    // The end of the first line in millimetres: this generator's resolution of 25.4 dpi makes one
    // unit one millimetre, although the root gives its size in per cent.
    QVERIFY(near(dxf.groups.first().elements().first().painterPath().currentPosition(),
                 QPointF(50, 0), 1e-9));
}

void tst_SvgParser::matchesQtRendering()
{
    // Pixels covered by either rendering, in which both agree; edges differ a little with
    // anti-aliasing, real geometry errors move whole areas.
    constexpr double RequiredAgreement = 0.97;
    constexpr int PixelsPerMillimetre = 4;
    const QByteArray data = readData(u"render.svg"_s);

    QSvgRenderer renderer(data);
    QVERIFY(renderer.isValid());
    // The fixture covers 100 by 80 mm, so both images are 400 by 320 pixels.
    const QSize size(100 * PixelsPerMillimetre, 80 * PixelsPerMillimetre);
    QImage expected(size, QImage::Format_ARGB32);
    expected.fill(Qt::white);
    {
        // The painter lives in a block of its own, so that it has finished with the image before
        // the pixels are read.
        QPainter painter(&expected);
        renderer.render(&painter, QRectF(QPointF(0, 0), size));
    }

    const SvgParser parser(data);
    QImage actual(size, QImage::Format_ARGB32);
    actual.fill(Qt::white);
    {
        QPainter painter(&actual);
        painter.setRenderHint(QPainter::Antialiasing);
        // The outlines are in millimetres, and this scale brings them to the size at which Qt
        // draws the document.
        painter.scale(PixelsPerMillimetre, PixelsPerMillimetre);
        for (const ColorPathGroup &group : parser.groups) {
            // The paths are only filled here, so the fixture must not contain strokes; they would
            // be drawn as filled shapes.
            QCOMPARE(group.style(), Svg::PathStyle::Fill);
            for (const QPainterPath &path : group.toPainterPaths())
                painter.fillPath(path, group.color());
        }
    }

    qint64 covered = 0;
    qint64 agreeing = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb a = expected.pixel(x, y);
            const QRgb b = actual.pixel(x, y);
            // Pixels that are white in both are left out. Counted as agreement, the empty part of
            // the page would hide a shape that is quite wrong.
            if (a == qRgb(255, 255, 255) && b == qRgb(255, 255, 255))
                continue;
            ++covered;
            // The largest difference of the three channels decides, so one wrong colour channel is
            // not averaged away. Up to 48 of 255 passes as a matter of anti-aliasing.
            const int difference
                    = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b))});
            agreeing += difference <= 48 ? 1 : 0;
        }
    }
    // More than 12,800 of the 128,000 pixels must be covered. Two nearly empty images would
    // otherwise agree easily.
    QVERIFY(covered > size.width() * size.height() / 10);
    const double agreement = double(agreeing) / double(covered);
    // Both pictures are saved before the check below ends the test, so that they can be looked at
    // side by side.
    if (agreement < RequiredAgreement) {
        expected.save(QDir::temp().filePath(u"svgparser-expected.png"_s));
        actual.save(QDir::temp().filePath(u"svgparser-actual.png"_s));
    }
    QVERIFY2(agreement >= RequiredAgreement, qPrintable(QString::number(agreement)));
}

void tst_SvgParser::survivesDamagedDocuments()
{
    // Damaged copies of the editor fixtures: each either throws one of the two errors or imports
    // something; none may crash (the suite runs under the address sanitiser) or hang.
    const QStringList fixtures = {u"inkscape-1x.svg"_s, u"illustrator.svg"_s, u"coreldraw.svg"_s,
                                  u"qt.svg"_s,          u"visio.svg"_s,       u"render.svg"_s};
    // Characters that mean something in markup, numbers, styles and path data, so that a single
    // changed byte has a good chance of changing how the document is read.
    const QByteArray noise("<>/\"=#-.,0123456789() eE\n;:{}%MLCSQTAZmlhvcsqtaz");
    // The seed is fixed, so the same 360 damaged documents come up in every run and a failure can
    // be repeated.
    QRandomGenerator random(404);
    // Damaged pictures and documents can log a great many messages. All of them are dropped until
    // the loop is done.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    for (const QString &name : fixtures) {
        const QByteArray original = readData(name);
        for (int round = 0; round < 60; ++round) {
            QByteArray damaged = original;
            // One to seven edits a round, the upper end being excluded. Seven cuts take at most
            // 133 bytes, so a fixture longer than that cannot become empty, which the random
            // position below relies on.
            for (int edits = random.bounded(1, 8); edits > 0; --edits) {
                const int at = random.bounded(int(damaged.size()));
                switch (random.bounded(3)) {
                case 0:
                    damaged.remove(at, random.bounded(1, 20));
                    break;
                case 1:
                    // Copies up to 30 bytes from elsewhere in the same document, which gives
                    // doubled tags, attributes and ids rather than mere noise.
                    damaged.insert(at, damaged.mid(random.bounded(int(damaged.size())), 30));
                    break;
                default:
                    damaged[at] = noise.at(random.bounded(int(noise.size())));
                    break;
                }
            }
            // The importer reads exactly the XML the DOM reads.
            QDomDocument dom;
            // Qt's DOM reads the same bytes first and so says which outcome is due: many damaged
            // copies are still well-formed and have to be imported.
            const bool wellFormed = dom.setContent(damaged);
            try {
                const SvgParser parser(damaged);
                QVERIFY(parser.groups.size() < 1000);
                // An import that succeeds on XML the DOM refuses is a failure too, not only the
                // other way round.
                QVERIFY2(wellFormed, qPrintable(name));
            } catch (const std::runtime_error &error) {
                // If the DOM could read the document, the only reason left to refuse it is a root
                // that the damage has renamed.
                QCOMPARE(QString::fromUtf8(error.what()),
                         wellFormed ? u"Root element is not <svg>"_s : u"Invalid SVG content"_s);
            }
        }
    }
    qInstallMessageHandler(nullptr);
}

// Text outlines need fonts, and those need a GUI application object, which this macro creates
// before the tests run. The generated file is included at the end because the class with Q_OBJECT
// is declared in this source file.
QTEST_MAIN(tst_SvgParser)
#include "tst_svgparser.moc"
