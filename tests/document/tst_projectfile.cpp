#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/projectloader.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainterPath>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Used both for building text items and as the expected font-family value, so the two cannot drift
// apart. The hand-written older file further down spells the same family out.
const QString PinnedFamily = QStringLiteral("DejaVu Sans");

// Gives an empty array when the file cannot be opened, the same as for an empty file. A caller for
// whom a missing file matters has to check for emptiness itself, as sameFileAsBefore() does for
// its fixture.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The result of setContent() is dropped: bytes that do not parse leave the document without a
// root, and the null elements taken from it answer with empty tags and attributes. A bad file
// therefore shows up as a failed comparison, not a crash.
QDomDocument parse(const QByteArray &bytes)
{
    QDomDocument document;
    document.setContent(bytes);
    return document;
}

QDomElement svgOf(const QDomDocument &document)
{
    return document.documentElement().firstChildElement(QStringLiteral("svg"));
}

// Direct children only, in document order. Text between the elements is passed over, so
// indentation does not show up in the list.
QStringList childTags(const QDomElement &element)
{
    QStringList tags;
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        tags.append(e.tagName());
    return tags;
}

// One rectangle, 10 wide and 5 high, as red filled or blue stroked artwork. The colours, the size
// and the winding rule are expected again in pathData() and roundTrip(), so a change here has to
// be made there too.
SymbolPtr squareItem(const QString &name, bool fill = false)
{
    QPainterPath square;
    square.addRect(0, 0, 10, 5);
    // QPainterPath starts out with the odd-even rule; winding is what makes the filled square come
    // out as "nonzero".
    square.setFillRule(Qt::WindingFill);
    // The two branches have different pointer types, so one is cast to the base for the
    // conditional expression to have a common type.
    ImageData *artwork = fill ? static_cast<ImageData *>(new VectorFillImageData({square}, Qt::red))
                              : new VectorStrokeImageData({square}, Qt::blue);
    return SymbolPtr::create(artwork, name);
}

SymbolPtr textItem(const QString &text, ProcessType type = ProcessType::Fill)
{
    TextLayout layout;
    layout.font = QFont(PinnedFamily);
    layout.font.setPixelSize(20);
    layout.lineHeight = 1.5;
    return SymbolPtr::create(new TextImageData(text, layout, type), QString());
}

// Every darkness level once, in a 16 x 16 picture.
SymbolPtr rasterItem()
{
    QImage grey(16, 16, QImage::Format_RGB32);
    // Level i goes to column i % 16 and row i / 16: level 17 stands at (1, 1), black is at the top
    // left and white at the bottom right. The raster tests rely on this order for their corner
    // pixels and their loops.
    for (int i = 0; i < 256; ++i)
        grey.setPixel(i % 16, i / 16, qRgb(i, i, i));
    return SymbolPtr::create(new RasterImageData(grey), QStringLiteral("ramp.png"));
}

// One level of the placement tree as text: leaves by item name, groups in brackets.
QString treeText(const GraphicNode *node)
{
    // isGroup() decides which static_cast is valid, so it has to come first. A leaf without a
    // symbol appears as "?", and a group without children as "[]", which keeps empty groups
    // visible in the comparison.
    if (!node->isGroup()) {
        const auto *leaf = static_cast<const GraphicData *>(node);
        return leaf->symbol() ? leaf->symbol()->name() : QStringLiteral("?");
    }
    QStringList parts;
    for (const GraphicNodePtr &child : static_cast<const GraphicGroup *>(node)->children())
        parts.append(treeText(child.data()));
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Compares the six affine entries; the perspective column is left out because the matrix(...) text
// has no place for it.
bool closeTransforms(const QTransform &a, const QTransform &b)
{
    // Six significant digits.
    const auto near = [](double x, double y) {
        // The tolerance follows the size of the first value but never drops below 5e-6. For
        // 123.4567 written as 123.457 the difference is 0.0003 and the tolerance about 0.0006, so
        // the rounding passes while a change in the sixth digit does not.
        return std::abs(x - y) <= 5e-6 * std::max(1.0, std::abs(x));
    };
    return near(a.m11(), b.m11()) && near(a.m12(), b.m12()) && near(a.m21(), b.m21())
           && near(a.m22(), b.m22()) && near(a.dx(), b.dx()) && near(a.dy(), b.dy());
}

// Tries to create a file instead of reading the permission bits, because root can write in spite
// of them. The probe is removed again so that it does not appear in the folder afterwards.
bool canCreateFileIn(const QString &folder)
{
    QFile probe(folder + u"/probe"_qs);
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.remove();
    return true;
}

// Sets or clears the immutable attribute of a folder, and returns false if the folder cannot be
// opened, the file system has no such flags or the user may not change them. Callers must be ready
// for false: setting the flag needs a privilege that ordinary users lack.
bool setImmutable(const QString &folder, bool on)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // The flags are read first and written back with one bit changed, so other attributes of
        // the folder stay as they were.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// The element tree of a project file in a form where the order of attributes does not count:
// one line per element with its attributes sorted, one per text node. The root's "updated"
// is the time of writing and left out.
void appendTree(const QDomNode &node, int depth, QStringList &lines)
{
    // The depth goes into the line, so an element that moves to another level changes the list
    // even if its tag and attributes stay the same.
    const QString indent(depth, QLatin1Char(' '));
    if (node.isText()) {
        lines.append(indent + u"text "_qs + node.nodeValue());
        return;
    }
    // Comments and other nodes that are neither text nor element add no line.
    if (!node.isElement())
        return;
    const QDomElement element = node.toElement();
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr attribute = map.item(i).toAttr();
        // Left out at the root only; an attribute of that name deeper in the tree would still be
        // compared.
        if (depth == 0 && attribute.name() == u"updated"_qs)
            continue;
        attributes.append(attribute.name() + u"="_qs + attribute.value());
    }
    // QDom does not keep attributes in the order of the file, so without sorting two equal
    // elements could give different lines.
    attributes.sort();
    lines.append(indent + element.tagName() + u" "_qs + attributes.join(u" | "_qs));
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        appendTree(child, depth + 1, lines);
}

// Bytes that do not parse give one telling line instead of an empty list, so the failure message
// of a comparison names the cause.
QStringList treeOf(const QByteArray &bytes)
{
    QDomDocument document;
    if (!document.setContent(bytes))
        return {u"not well-formed"_qs};
    QStringList lines;
    appendTree(document.documentElement(), 0, lines);
    return lines;
}

// The layout of the text: for each line its indentation and its first word.
QList<QByteArray> layoutOf(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    for (const QByteArray &line : bytes.split('\n')) {
        // The first loop runs over the indentation, the second to the next blank or '>'. A line
        // starting with two blanks and "<workarea width=" is cut to the two blanks and
        // "<workarea", so attribute order and values play no part here.
        qsizetype end = 0;
        while (end < line.size() && line.at(end) == ' ')
            ++end;
        while (end < line.size() && line.at(end) != ' ' && line.at(end) != '>')
            ++end;
        lines.append(line.left(end));
    }
    return lines;
}

} // namespace

// Qt Test runs the private slots in the order declared; a slot ending in "_data" is not a test but
// fills the rows for the slot of the same name without that ending, which then runs once per row.
// The column names and types there must match the QFETCH lines. The class has no fields, so each
// test builds its own project and, where it writes, its own temporary folder.
class tst_ProjectFile : public QObject
{
    Q_OBJECT

private slots:
    void emptyDocument();
    void viewBox_data();
    void viewBox();
    void transformText_data();
    void transformText();
    void pathData();
    void symbolAttributes();
    void textElement_data();
    void textElement();
    void textLinesRoundTrip_data();
    void textLinesRoundTrip();
    void olderTextFormReadsAsBefore_data();
    void olderTextFormReadsAsBefore();
    void placementElements();
    void rasterGreyIsInverseDarkness();
    void roundTrip();
    void rasterDarknessSurvivesExactly();
    void saveNameAndPath_data();
    void saveNameAndPath();
    void saveFailureKeepsOldFile_data();
    void saveFailureKeepsOldFile();
    void failedWriteKeepsOldFile();
    void readOnlyFolder();
    void sameFileAsBefore();
    void charactersXmlCannotHold();
    void textHoldsWhatItsFileHolds_data();
    void textHoldsWhatItsFileHolds();
};

// Saves a project with only its creation time set and checks every default the file then holds. It
// is the reference for what is written when no machine, item or placement exists.
void tst_ProjectFile::emptyDocument()
{
    QTemporaryDir dir;
    Project project;
    // A fixed time, with single-digit parts, shows that month, day, hour, minute and second are
    // padded to two digits.
    project.setCreatedTime(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    QVERIFY(project.save(dir.filePath(u"plan.hvpj"_qs)));
    const QByteArray bytes = readFile(dir.filePath(u"plan.hvpj"_qs));

    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project"));
    const QDomDocument document = parse(bytes);
    const QDomElement root = document.documentElement();
    QCOMPARE(root.tagName(), u"project"_qs);
    // The project was given no name; "plan" comes from the file name passed to save().
    QCOMPARE(root.attribute(u"name"_qs), u"plan"_qs);
    QCOMPARE(root.attribute(u"created"_qs), u"2024/03/05 07:08:09"_qs);
    // The time of writing cannot be known beforehand, so only its format is checked.
    QVERIFY(QDateTime::fromString(root.attribute(u"updated"_qs), Project::DateTimeFormat)
                    .isValid());
    QCOMPARE(root.attribute(u"version"_qs), u"2.0"_qs);
    QCOMPARE(childTags(root), QStringList({u"machine"_qs, u"settings"_qs, u"svg"_qs}));

    // The defaults of a document whose machine was never set, misspelling included.
    const QDomElement machine = root.firstChildElement(u"machine"_qs);
    QCOMPARE(machine.attribute(u"type"_qs), u"unknwon"_qs);
    QCOMPARE(machine.attribute(u"laser"_qs), u"unknown"_qs);
    const QDomElement settings = root.firstChildElement(u"settings"_qs);
    QCOMPARE(childTags(settings), QStringList({u"workarea"_qs, u"driverPower"_qs}));
    const QDomElement workArea = settings.firstChildElement(u"workarea"_qs);
    QCOMPARE(workArea.attribute(u"width"_qs), u"-1"_qs);
    QCOMPARE(workArea.attribute(u"height"_qs), u"-1"_qs);
    const QDomElement power = settings.firstChildElement(u"driverPower"_qs);
    QCOMPARE(power.attribute(u"x"_qs), u"-1"_qs);
    QCOMPARE(power.attribute(u"y"_qs), u"-1"_qs);

    const QDomElement svg = svgOf(document);
    QCOMPARE(svg.attribute(u"version"_qs), u"1.2"_qs);
    QCOMPARE(svg.attribute(u"xmlns"_qs), u"http://www.w3.org/2000/svg"_qs);
    QCOMPARE(svg.attribute(u"xmlns:xlink"_qs), u"http://www.w3.org/1999/xlink"_qs);
    QCOMPARE(svg.attribute(u"x"_qs), u"0px"_qs);
    QCOMPARE(svg.attribute(u"y"_qs), u"0px"_qs);
    QCOMPARE(svg.attribute(u"xml:space"_qs), u"preserve"_qs);
    // The defs element is written even without items, and empty. There are no placement elements
    // beside it.
    QCOMPARE(childTags(svg), QStringList({u"defs"_qs}));
    QVERIFY(!svg.firstChildElement().hasChildNodes());

    // One blank per level, one element per line.
    QVERIFY(bytes.contains("\n <machine "));
    QVERIFY(bytes.contains("\n  <workarea "));
    QVERIFY(bytes.contains("\n  <defs/>"));
}

// The view box follows the work area but has a least size: a width of 200 becomes 300 while the
// height of 400 stays, so each side is treated by itself. An unset area of -1 by -1 gives 300 by
// 230.
void tst_ProjectFile::viewBox_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("viewBox");
    QTest::newRow("unknown-machine") << -1 << -1 << u"0 0 300 230"_qs;
    QTest::newRow("large-area") << 600 << 400 << u"0 0 600 400"_qs;
    QTest::newRow("narrow-area-widened") << 200 << 400 << u"0 0 300 400"_qs;
}

void tst_ProjectFile::viewBox()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, viewBox);
    Project project;
    Project::MetaData meta;
    meta.workAreaWidth = width;
    meta.workAreaHeight = height;
    project.setMetaData(meta);
    QCOMPARE(svgOf(project.toDocument()).attribute(u"viewBox"_qs), viewBox);
}

// Numbers carry six significant digits without trailing zeros and change to exponent form when
// very small or large, as with the %g format of printf. The identity gives an empty string, not a
// matrix.
void tst_ProjectFile::transformText_data()
{
    QTest::addColumn<QTransform>("transform");
    QTest::addColumn<QString>("text");
    QTest::newRow("identity-is-empty") << QTransform() << QString();
    QTest::newRow("scale-and-move")
            << QTransform(0.1, 0, 0, 0.1, 20, 30) << u"matrix(0.1,0,0,0.1,20,30)"_qs;
    // 123.4567 has seven digits and is rounded to 123.457. Loading cannot recover the lost digit,
    // which is why roundTrip() compares transforms with a tolerance.
    QTest::newRow("six-significant-digits")
            << QTransform::fromTranslate(123.4567, 0) << u"matrix(1,0,0,1,123.457,0)"_qs;
    QTest::newRow("tiny-in-exponent-form")
            << QTransform(1, 0.00001, 0, 1, 0, 0) << u"matrix(1,1e-05,0,1,0,0)"_qs;
    QTest::newRow("large-in-exponent-form")
            << QTransform::fromTranslate(1234567, 12.5) << u"matrix(1,0,0,1,1.23457e+06,12.5)"_qs;
    // The sign of a negative zero is kept in the text, so a writer that tidied it away would no
    // longer give the same file.
    QTest::newRow("negative-zero") << QTransform(1, 0, -0.0, 1, 5, 0) << u"matrix(1,0,-0,1,5,0)"_qs;
    // The expected text needs exact zeros: a cosine of about 6e-17 would be written in exponent
    // form and fail here.
    QTest::newRow("rotation") << QTransform().rotate(90) << u"matrix(0,1,-1,0,0,0)"_qs;
}

void tst_ProjectFile::transformText()
{
    QFETCH(QTransform, transform);
    QFETCH(QString, text);
    QCOMPARE(transformToSvgString(transform), text);
}

// Checks the path elements of filled and stroked artwork: colour, fill rule and the text of the
// "d" attribute.
void tst_ProjectFile::pathData()
{
    QDomDocument document;
    // The symbol is a temporary and gone after this statement. The element remains usable because
    // its node belongs to the document, not to the artwork.
    const QDomElement fill = squareItem(u"a"_qs, true)->imageData()->toElement(document);
    QCOMPARE(fill.tagName(), u"g"_qs);
    const QDomElement path = fill.firstChildElement();
    QCOMPARE(path.tagName(), u"path"_qs);
    QCOMPARE(path.attribute(u"fill"_qs), u"#ff0000"_qs);
    QCOMPARE(path.attribute(u"stroke"_qs), u"none"_qs);
    QCOMPARE(path.attribute(u"fill-rule"_qs), u"nonzero"_qs);
    // addRect() makes one move and four lines, the last one back to the start. The closing line is
    // written out as a line; no "Z" is used.
    QCOMPARE(path.attribute(u"d"_qs), u"M0,0L10,0L10,5L0,5L0,0"_qs);

    QPainterPath curve(QPointF(10, 20));
    curve.lineTo(30, 20);
    curve.cubicTo(35, 20, 40, 25, 40, 30);
    QPainterPath oddEven;
    oddEven.addRect(0, 0, 1, 1);
    const VectorStrokeImageData stroke({curve, oddEven}, QColor(0, 0x80, 0xff));
    const QDomElement g = stroke.toElement(document);
    const QDomElement first = g.firstChildElement();
    QCOMPARE(first.attribute(u"stroke"_qs), u"#0080ff"_qs);
    QCOMPARE(first.attribute(u"fill"_qs), u"none"_qs);
    QVERIFY(!first.hasAttribute(u"fill-rule"_qs));
    // A curve takes its two control points and its end point after a single "C", while each line
    // has an "L" of its own.
    QCOMPARE(first.attribute(u"d"_qs), u"M10,20L30,20C35,20,40,25,40,30"_qs);
    QCOMPARE(childTags(g).size(), 2);

    // The same odd-even path that has no fill-rule as a stroke has one as a fill, so leaving it
    // out above depends on the artwork being a stroke and not on the rule.
    const VectorFillImageData evenOdd({oddEven}, Qt::black);
    QCOMPARE(evenOdd.toElement(document).firstChildElement().attribute(u"fill-rule"_qs),
             u"evenodd"_qs);
}

// Checks each attribute of a symbol element against a value set by hand. The name is compared as
// plain text, because the DOM holds it unescaped and escaping takes place when the document is
// turned into bytes.
void tst_ProjectFile::symbolAttributes()
{
    const SymbolPtr item = squareItem(u"A & <b>"_qs);
    item->setId(u"id-1"_qs);
    LaserParameter *settings = item->laserParameter();
    // The first four numbers are speed, power, passes and dpi, in that order. All differ, so two
    // swapped attributes would be noticed. The hatch pitch of 0.257 is expected as 0.26, as the
    // text form keeps two decimals.
    settings->setValues(1200, 45, 3, 300, Hatch(Hatch::Vertical, 0.257), Blow::Low, false);
    settings->setName(u"library entry"_qs);
    settings->setDescription(u"not in the file"_qs);

    QDomDocument document;
    const QDomElement element = item->toElement(document);
    QCOMPARE(element.tagName(), u"symbol"_qs);
    QCOMPARE(element.attribute(u"id"_qs), u"id-1"_qs);
    QCOMPARE(element.attribute(u"name"_qs), u"A & <b>"_qs);
    QCOMPARE(element.attribute(u"laserPower"_qs), u"45"_qs);
    QCOMPARE(element.attribute(u"headSpeed"_qs), u"1200"_qs);
    QCOMPARE(element.attribute(u"times"_qs), u"3"_qs);
    QCOMPARE(element.attribute(u"rasterDpi"_qs), u"300"_qs);
    QCOMPARE(element.attribute(u"hatch"_qs), u"vertical(0.26)"_qs);
    QCOMPARE(element.attribute(u"blower"_qs), u"Low"_qs);
    QCOMPARE(element.attribute(u"enable"_qs), u"0"_qs);
    QCOMPARE(element.attribute(u"overflow"_qs), u"visible"_qs);
    QCOMPARE(element.attribute(u"imagedata-type"_qs), u"vectorStroke"_qs);
    // Eleven is the number of attributes checked above. The count is what proves that the name and
    // the description of the laser settings did not get into the element.
    QCOMPARE(element.attributes().count(), 11);
    QCOMPARE(childTags(element), QStringList({u"g"_qs}));
}

// Fill and stroke are separate attributes on the text element, and only those that apply are
// present. The process type travels as an int and is cast back in the test.
void tst_ProjectFile::textElement_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("hasFill");
    QTest::addColumn<bool>("hasStroke");
    QTest::newRow("fill") << int(ProcessType::Fill) << true << false;
    QTest::newRow("stroke") << int(ProcessType::Stroke) << false << true;
    QTest::newRow("fill-and-stroke") << int(ProcessType::FillAndStroke) << true << true;
}

void tst_ProjectFile::textElement()
{
    QFETCH(int, type);
    QFETCH(bool, hasFill);
    QFETCH(bool, hasStroke);
    const SymbolPtr item = textItem(u"A\n\nB"_qs, ProcessType(type));
    QDomDocument document;
    const QDomElement text = item->imageData()->toElement(document).firstChildElement();
    QCOMPARE(text.tagName(), u"text"_qs);
    QCOMPARE(text.attribute(u"font-family"_qs), PinnedFamily);
    QCOMPARE(text.attribute(u"font-size"_qs), u"20"_qs);
    QCOMPARE(text.attribute(u"line-height"_qs), u"1.5"_qs);
    QCOMPARE(text.attribute(u"text-align"_qs), u"left"_qs);
    QCOMPARE(text.hasAttribute(u"fill"_qs), hasFill);
    QCOMPARE(text.hasAttribute(u"stroke"_qs), hasStroke);

    // The empty middle line has a tspan of its own, marked as such on "text"; B stands on the
    // third line.
    QCOMPARE(text.attribute(u"data-empty-lines"_qs), u"1"_qs);
    QCOMPARE(childTags(text), QStringList({u"tspan"_qs, u"tspan"_qs, u"tspan"_qs}));
    const QDomElement second = text.firstChildElement().nextSiblingElement();
    QCOMPARE(second.text(), QString());
    // Line n stands at n times 20 * 1.5 pixels: the empty line at 30, and B, as the line after it,
    // at 60.
    QCOMPARE(second.attribute(u"y"_qs), u"30"_qs);
    const QDomElement third = second.nextSiblingElement();
    QCOMPARE(third.text(), u"B"_qs);
    QCOMPARE(third.attribute(u"y"_qs), u"60"_qs);
}

// Each row gives a text, its alignment, the text expected after loading and whether the file
// carries data-empty-lines. The mark is for lines without a single character; a line of blanks
// does not count as empty, so a blank first line before "A" goes unmarked.
void tst_ProjectFile::textLinesRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");
    // What comes back: line breaks of every kind come back as line feeds.
    QTest::addColumn<QString>("expected");
    // Whether the file marks its empty lines; a text without them is written as before.
    QTest::addColumn<bool>("marked");

    const int left = Qt::AlignLeft;
    QTest::newRow("empty-middle-line") << u"Hello\n\nB"_qs << left << u"Hello\n\nB"_qs << true;
    QTest::newRow("empty-first-line") << u"\nA"_qs << left << u"\nA"_qs << true;
    QTest::newRow("two-empty-first-lines") << u"\n\nA\nB"_qs << left << u"\n\nA\nB"_qs << true;
    QTest::newRow("empty-last-line") << u"A\n"_qs << left << u"A\n"_qs << true;
    QTest::newRow("two-empty-last-lines") << u"A\n\n"_qs << left << u"A\n\n"_qs << true;
    QTest::newRow("consecutive-empty-lines")
            << u"A\n\n\nB\n\nC"_qs << left << u"A\n\n\nB\n\nC"_qs << true;
    // Two line feeds make three empty lines, and all of them have to come back although there is
    // no text to hold on to.
    QTest::newRow("only-empty-lines") << u"\n\n"_qs << left << u"\n\n"_qs << true;
    QTest::newRow("right-aligned")
            << u"\nAB\n\nC\n"_qs << int(Qt::AlignRight) << u"\nAB\n\nC\n"_qs << true;
    // AlignCenter combines the horizontal and the vertical flag. The test compares the alignment
    // as a whole number, so both have to survive.
    QTest::newRow("centred") << u"AB\n\nC"_qs << int(Qt::AlignCenter) << u"AB\n\nC"_qs << true;
    // A carriage return with its line feed counts as one break and a lone carriage return as one
    // too: the result has an empty second line and an empty last line.
    QTest::newRow("carriage-returns") << u"A\r\n\r\nB\r"_qs << left << u"A\n\nB\n"_qs << true;
    QTest::newRow("blank-lines-keep-their-blanks")
            << u"  \nA\n\t \n\nB\n "_qs << left << u"  \nA\n\t \n\nB\n "_qs << true;
    QTest::newRow("blank-first-line-without-empty-lines")
            << u" \nA"_qs << left << u" \nA"_qs << false;
    // Other blanks, which XML readers take for spacing too: the no-break space, the
    // ideographic space of Japanese text, the thin and the narrow no-break space.
    const QString nbsp = QString(QChar(0x00A0));
    const QString ideographic = QString(QChar(0x3000));
    const QString others = QString(QChar(0x2009)) + QChar(0x202F) + QChar(0x00A0);
    QTest::newRow("no-break-space-lines") << nbsp + u"\nA\n"_qs + nbsp + nbsp << left
                                          << nbsp + u"\nA\n"_qs + nbsp + nbsp << false;
    QTest::newRow("ideographic-space-lines")
            << ideographic + u"\nA\n\n"_qs + ideographic + ideographic << left
            << ideographic + u"\nA\n\n"_qs + ideographic + ideographic << true;
    QTest::newRow("mixed-blank-line") << u"A\n \t"_qs + others + ideographic << left
                                      << u"A\n \t"_qs + others + ideographic << false;
    QTest::newRow("blanks-around-text")
            << nbsp + u"A"_qs + ideographic << left << nbsp + u"A"_qs + ideographic << false;
    QTest::newRow("no-empty-line") << u"A\nB"_qs << left << u"A\nB"_qs << false;
    QTest::newRow("one-line") << u"A"_qs << left << u"A"_qs << false;
    // An empty text is not treated as one empty line: it is not marked and comes back empty.
    QTest::newRow("no-text") << QString() << left << QString() << false;
}

// Every line of a text item comes back from its file, the empty ones too, and the item keeps
// its size and place on the canvas.
void tst_ProjectFile::textLinesRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(int, alignment);
    QFETCH(QString, expected);
    QFETCH(bool, marked);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Project project;
    const SymbolPtr item = textItem(text);
    auto *artwork = static_cast<TextImageData *>(item->imageData());
    // The layout is copied, changed and handed back through setTextLayout(); changing the copy
    // alone would not affect the artwork.
    TextLayout layout = artwork->textLayout();
    layout.alignment = Qt::Alignment(alignment);
    artwork->setTextLayout(layout);
    project.addSymbol(item);
    // Scaling by a half and moving makes the later comparison of scene bounds depend on the
    // placement as well as on the text itself.
    const auto placement = GraphicDataPtr::create(item, QTransform(0.5, 0, 0, 0.5, 10, 20));
    project.addGraphicData(placement);

    const QString path = dir.filePath(u"lines.hvpj"_qs);
    QVERIFY(project.save(path));
    const QDomElement written = svgOf(parse(readFile(path)))
                                        .firstChildElement(u"defs"_qs)
                                        .firstChildElement(u"symbol"_qs)
                                        .firstChildElement(u"g"_qs)
                                        .firstChildElement(u"text"_qs);
    QCOMPARE(written.hasAttribute(u"data-empty-lines"_qs), marked);
    for (QDomElement tspan = written.firstChildElement(); !tspan.isNull();
         tspan = tspan.nextSiblingElement()) {
        // An empty line has no width to align, so its tspan is expected at x 0 in the
        // right-aligned and centred rows too.
        if (tspan.text().isEmpty())
            QCOMPARE(tspan.attribute(u"x"_qs), u"0"_qs);
    }

    ProjectLoader::Report report;
    // load() hands over a plain pointer, and the unique_ptr deletes the project when the test
    // returns, also after a failed check.
    std::unique_ptr<Project> loaded(ProjectLoader::load(path, {}, &report));
    QCOMPARE(report.status, ProjectLoader::Status::Loaded);
    QCOMPARE(loaded->symbols().size(), 1);
    const auto *back = qobject_cast<TextImageData *>(loaded->symbols().first()->imageData());
    QVERIFY(back);
    QCOMPARE(back->text(), expected);
    QCOMPARE(int(back->textLayout().alignment), alignment);
    // The sizes are compared first because a failed check ends the test; the loop below can then
    // index both lists.
    QCOMPARE(back->layoutText().size(), artwork->layoutText().size());
    for (qsizetype i = 0; i < artwork->layoutText().size(); ++i)
        QCOMPARE(back->layoutText().at(i).position, artwork->layoutText().at(i).position);
    QCOMPARE(back->boundingRect(), artwork->boundingRect());
    const QList<GraphicDataPtr> leaves = loaded->rootGroup()->childrenGraphicDatas(true);
    QCOMPARE(leaves.size(), 1);
    QCOMPARE(leaves.first()->sceneBoundingRect(), placement->sceneBoundingRect());

    // Saved again, the file is the same.
    const QString again = dir.filePath(u"again.hvpj"_qs);
    QVERIFY(loaded->save(again));
    // The first line of each tree is the root element, whose name differs, "lines" against
    // "again", so it is cut off. Everything below it has to be equal.
    QCOMPARE(treeOf(readFile(again)).mid(1), treeOf(readFile(path)).mid(1));
}

// Rows of tspans as they stand inside the text element, each with the text they should give. The
// line break and indentation between two tspans are only layout and must not end up in the text.
void tst_ProjectFile::olderTextFormReadsAsBefore_data()
{
    QTest::addColumn<QString>("tspans");
    QTest::addColumn<QString>("expected");

    // As earlier versions write "Hello", an empty line, "B": no tspan for the empty line.
    QTest::newRow("empty-line-not-written") << uR"x(<tspan x="0" y="0">Hello</tspan>
          <tspan x="0" y="60">B</tspan>)x"_qs
                                            << u"Hello\nB"_qs;
    // A line of blanks reads as empty: before any text it adds nothing, after it an empty line.
    QTest::newRow("blank-first-line") << uR"x(<tspan x="0" y="0">  </tspan>
          <tspan x="0" y="30">A</tspan>)x"_qs
                                      << u"A"_qs;
    QTest::newRow("blank-middle-line") << uR"x(<tspan x="0" y="0">A</tspan>
          <tspan x="0" y="30"> </tspan><tspan x="0" y="60">B</tspan>)x"_qs
                                       << u"A\n\nB"_qs;
    // Here the text stands in the element itself. An XML reader turns each carriage return with
    // line feed into one line feed, so the empty line is kept.
    QTest::newRow("no-tspan") << u"A\r\n\r\nB"_qs << u"A\n\nB"_qs;
}

// A file written before empty lines were kept reads as it always did.
void tst_ProjectFile::olderTextFormReadsAsBefore()
{
    QFETCH(QString, tspans);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"older.hvpj"_qs);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Written by hand and not through save(), so that it keeps the older form whatever the writer
    // does. What matters is that the text element has no data-empty-lines attribute. The tspans of
    // the row take the place of %1.
    file.write(uR"x(<?xml version="1.0" encoding="utf-8"?>
<project name="older" created="2024/01/02 03:04:05" updated="2024/01/02 03:04:05" version="2.0">
 <svg version="1.2" xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">
  <defs>
   <symbol id="T" name="x" imagedata-type="text">
    <g>
     <text font-family="DejaVu Sans" font-size="20" fill="#323232" line-height="1.5" text-align="left">%1</text>
    </g>
   </symbol>
  </defs>
  <use transform="" rotatedAngle="0" xlink:href="#T"/>
 </svg>
</project>
)x"_qs.arg(tspans)
                       .toUtf8());
    // Closing writes out what is still buffered; the loader opens the file by its path and could
    // otherwise see only part of it.
    file.close();

    ProjectLoader::Report report;
    std::unique_ptr<Project> loaded(ProjectLoader::load(path, {}, &report));
    // The file has no machine or settings element and its symbol no laser attributes, yet loading
    // is expected to report plain success.
    QCOMPARE(report.status, ProjectLoader::Status::Loaded);
    QCOMPARE(loaded->symbols().size(), 1);
    const auto *back = qobject_cast<TextImageData *>(loaded->symbols().first()->imageData());
    QVERIFY(back);
    QCOMPARE(back->text(), expected);
}

// Checks the elements after defs: "use" for a placed item and "g" for a group, in the order they
// were added, each "use" pointing to its item with "#" and the identifier.
void tst_ProjectFile::placementElements()
{
    Project project;
    const SymbolPtr a = squareItem(u"a"_qs);
    a->setId(u"A"_qs);
    const SymbolPtr t = textItem(u"Hi"_qs);
    t->setId(u"T"_qs);
    project.addSymbol({a, t});
    auto leaf = GraphicDataPtr::create(a, QTransform(0.1, 0, 0, 0.1, 20, 30));
    leaf->addRotateAngle(12.5);
    auto textLeaf = GraphicDataPtr::create(t, QTransform::fromTranslate(5, 5));
    auto group = GraphicGroup::createGroup(nullptr, {textLeaf});
    // The group is moved after the text was put into it and before the document is made, so the
    // data-rect values of the text must be scene coordinates that include the move.
    group->setSceneTransform(QTransform::fromTranslate(100, 0));
    group->addRotateAngle(-90);
    project.addGraphicData({leaf, group});

    const QDomElement svg = svgOf(project.toDocument());
    QCOMPARE(childTags(svg), QStringList({u"defs"_qs, u"use"_qs, u"g"_qs}));
    const QDomElement use = svg.firstChildElement(u"use"_qs);
    QCOMPARE(use.attribute(u"transform"_qs), u"matrix(0.1,0,0,0.1,20,30)"_qs);
    QCOMPARE(use.attribute(u"rotatedAngle"_qs), u"12.5"_qs);
    QCOMPARE(use.attribute(u"xlink:href"_qs), u"#A"_qs);
    // Only the placement of a text item carries its bounds; the one of a vector item goes without.
    QVERIFY(!use.hasAttribute(u"data-rect-x"_qs));

    const QDomElement g = svg.firstChildElement(u"g"_qs);
    // The angle is the group's only attribute. Its move is not written on the group, so the
    // position of the members has to come from their own elements.
    QCOMPARE(g.attributes().count(), 1);
    QCOMPARE(g.attribute(u"rotatedAngle"_qs), u"-90"_qs);
    const QDomElement textUse = g.firstChildElement();
    QCOMPARE(textUse.attribute(u"xlink:href"_qs), u"#T"_qs);
    const QRectF rect = textLeaf->sceneBoundingRect();
    QCOMPARE(textUse.attribute(u"data-rect-x"_qs).toDouble(), rect.x());
    QCOMPARE(textUse.attribute(u"data-rect-height"_qs).toDouble(), rect.height());

    // An identity placement still carries the attribute, empty.
    Project plain;
    plain.addSymbol(a);
    plain.addGraphicData(GraphicDataPtr::create(a, QTransform()));
    const QDomElement identity = svgOf(plain.toDocument()).firstChildElement(u"use"_qs);
    // attribute() returns an empty string for a missing attribute as well, so its presence is
    // checked separately.
    QVERIFY(identity.hasAttribute(u"transform"_qs));
    QCOMPARE(identity.attribute(u"transform"_qs), QString());
}

// The image in memory keeps darkness in its alpha channel, while the file holds an opaque grey
// bitmap. The test decodes the embedded picture and compares each pixel with 255 minus alpha.
void tst_ProjectFile::rasterGreyIsInverseDarkness()
{
    const SymbolPtr item = rasterItem();
    QDomDocument document;
    const QDomElement image = item->imageData()->toElement(document).firstChildElement();
    QCOMPARE(image.tagName(), u"image"_qs);
    QCOMPARE(image.attribute(u"width"_qs), u"16"_qs);
    QCOMPARE(image.attribute(u"height"_qs), u"16"_qs);
    const QString href = image.attribute(u"xlink:href"_qs);
    const QString prefix = u"data:image/bmp;base64,"_qs;
    QVERIFY(href.startsWith(prefix));
    const QByteArray base64 = href.mid(prefix.size()).toLatin1();
    // The base64 text has to be one unbroken run, as line breaks inside an attribute value would
    // not come back unchanged.
    QVERIFY(!base64.contains('\n'));

    // The format is named, so the data has to be a bitmap as the prefix says; picture data of
    // another kind would give an image of size zero.
    const QImage bmp = QImage::fromData(QByteArray::fromBase64(base64), "BMP");
    QCOMPARE(bmp.size(), QSize(16, 16));
    const QImage artwork = static_cast<RasterImageData *>(item->imageData())->image();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QRgb pixel = bmp.pixel(x, y);
            // The source pixel of level 0 is black and has alpha 255, which gives grey 0 in the
            // file; the white one with alpha 0 gives 255. The written grey thus equals that of the
            // original picture.
            const int expected = 255 - qAlpha(artwork.pixel(x, y));
            QCOMPARE(qRed(pixel), expected);
            QCOMPARE(qGreen(pixel), expected);
            QCOMPARE(qBlue(pixel), expected);
        }
    }
    // Darkness 255 black, darkness 0 white.
    QCOMPARE(bmp.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(bmp.pixel(15, 15), qRgb(255, 255, 255));
}

// Saves one project with each kind of artwork, nested groups, an empty group and an item without
// placement, loads it and compares all of it. Values whose text form rounds them are compared by
// that form or with a tolerance, the others directly.
void tst_ProjectFile::roundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Project project;
    project.setCreatedTime(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)));

    const SymbolPtr stroke = squareItem(u"stroke item"_qs);
    stroke->laserParameter()->setValues(1234, 77, 4, 500, Hatch(Hatch::Grid, 0.333), Blow::Low,
                                        false);
    const SymbolPtr fill = squareItem(u"fill item"_qs, true);
    fill->laserParameter()->setValues(8000, 100, 30, 72, Hatch(Hatch::Vertical, 3.0), Blow::High,
                                      true);
    const SymbolPtr text = textItem(u"Hello\nWorld"_qs, ProcessType::FillAndStroke);
    const SymbolPtr raster = rasterItem();
    // Part of the project but in no placement, so it is found in the file only under defs. It must
    // not be lost on loading.
    const SymbolPtr unplaced = squareItem(u"unplaced"_qs);
    // The position in this list is expected as the processing order after loading.
    const QList<SymbolPtr> items{stroke, fill, text, raster, unplaced};
    project.addSymbol(items);

    const QTransform moved(0.5, 0.25, -0.25, 0.5, 123.4567, -7.125);
    auto a = GraphicDataPtr::create(stroke, moved);
    a->addRotateAngle(33.3);
    auto b = GraphicDataPtr::create(fill, QTransform());
    auto c = GraphicDataPtr::create(raster, RasterImageData::defaultScale);
    auto d = GraphicDataPtr::create(text, QTransform::fromTranslate(10, 10));
    // A second placement of the stroke item, this time inside a nested group, used below to check
    // that the item is not duplicated.
    auto e = GraphicDataPtr::create(stroke, QTransform::fromTranslate(1, 2));
    auto inner = GraphicGroup::createGroup(nullptr, {d, e});
    inner->addRotateAngle(45);
    auto outer = GraphicGroup::createGroup(nullptr, {c, inner});
    auto empty = GraphicGroup::createGroup(nullptr, {});
    project.addGraphicData({a, outer, b, empty});

    const QString path = dir.filePath(u"my.design.hvpj"_qs);
    QString error;
    QVERIFY(project.save(path, &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(project.path(), path);
    // The name ends at the first dot of the file name, not at the suffix: "my.design.hvpj" gives
    // "my".
    QCOMPARE(project.name(), u"my"_qs);

    ProjectLoader::Report report;
    std::unique_ptr<Project> loaded(ProjectLoader::load(path, {}, &report));
    QVERIFY(report.ok());
    QCOMPARE(loaded->name(), u"my"_qs);
    QCOMPARE(loaded->path(), path);
    QCOMPARE(loaded->createdTime(), project.createdTime());

    const QList<SymbolPtr> back = loaded->symbols();
    QCOMPARE(back.size(), items.size());
    for (int i = 0; i < items.size(); ++i) {
        const SymbolPtr &was = items.at(i);
        const SymbolPtr &is = back.at(i);
        QCOMPARE(is->id(), was->id());
        QCOMPARE(is->name(), was->name());
        QCOMPARE(is->processOrder(), i);
        QCOMPARE(is->imageData()->type(), was->imageData()->type());
        const LaserParameterValue wv = was->laserParameter()->value();
        const LaserParameterValue iv = is->laserParameter()->value();
        QCOMPARE(iv.speed, wv.speed);
        QCOMPARE(iv.power, wv.power);
        QCOMPARE(iv.times, wv.times);
        QCOMPARE(iv.dpi, wv.dpi);
        QCOMPARE(iv.hatch.pattern(), wv.hatch.pattern());
        // The pitch keeps the two decimals of its text form.
        QCOMPARE(iv.hatch.toString(), wv.hatch.toString());
        QCOMPARE(iv.blow, wv.blow);
        QCOMPARE(iv.enable, wv.enable);
    }
    // Set as 0.333 above and written with two decimals.
    QCOMPARE(back.at(0)->laserParameter()->hatch().pitch(), 0.33);

    QCOMPARE(treeText(loaded->rootGroup()),
             u"[stroke item,[ramp.png,[HelloWorld,stroke item]],fill item,[]]"_qs);
    const QList<GraphicDataPtr> wasLeaves = project.rootGroup()->childrenGraphicDatas(true);
    const QList<GraphicDataPtr> isLeaves = loaded->rootGroup()->childrenGraphicDatas(true);
    QCOMPARE(isLeaves.size(), wasLeaves.size());
    for (int i = 0; i < wasLeaves.size(); ++i) {
        QVERIFY2(closeTransforms(isLeaves.at(i)->sceneTransform(),
                                 wasLeaves.at(i)->sceneTransform()),
                 qPrintable(transformToSvgString(isLeaves.at(i)->sceneTransform())));
        QCOMPARE(isLeaves.at(i)->rotatedAngle(), wasLeaves.at(i)->rotatedAngle());
    }
    // Two placements of one item share it after loading too.
    QCOMPARE(isLeaves.at(0)->symbol(), isLeaves.at(3)->symbol());
    // Second child of the root, then its second child, is the inner group. The cast and the
    // indexes rely on the tree comparison above having passed.
    const GraphicNodePtr loadedInner
            = static_cast<GraphicGroup *>(loaded->rootGroup()->children().at(1).data())
                      ->children()
                      .at(1);
    QCOMPARE(loadedInner->rotatedAngle(), 45.0);

    // The types were compared in the loop above, which makes these casts valid.
    const auto *strokeBack = static_cast<VectorImageData *>(back.at(0)->imageData());
    QCOMPARE(strokeBack->color(), QColor(Qt::blue));
    QCOMPARE(strokeBack->boundingRect(), QRectF(0, 0, 10, 5));
    const auto *textBack = static_cast<TextImageData *>(back.at(2)->imageData());
    QCOMPARE(textBack->text(), u"Hello\nWorld"_qs);
    QCOMPARE(textBack->processType(), ProcessType::FillAndStroke);
    QCOMPARE(textBack->textLayout().font.pixelSize(), 20);
    QCOMPARE(textBack->textLayout().lineHeight, 1.5);
}

// Every one of the 256 levels has to come back without rounding. With alpha a the file holds grey
// 255 - a, and reading turns it back: 200 becomes 55 and then 200 again.
void tst_ProjectFile::rasterDarknessSurvivesExactly()
{
    QTemporaryDir dir;
    Project project;
    const SymbolPtr raster = rasterItem();
    project.addSymbol(raster);
    project.addGraphicData(GraphicDataPtr::create(raster, RasterImageData::defaultScale));
    const QString path = dir.filePath(u"ramp.hvpj"_qs);
    QVERIFY(project.save(path));

    std::unique_ptr<Project> loaded(Project::load(path));
    QCOMPARE(loaded->symbols().size(), 1);
    const QImage was = static_cast<RasterImageData *>(raster->imageData())->image();
    const QImage is
            = static_cast<RasterImageData *>(loaded->symbols().first()->imageData())->image();
    QCOMPARE(is.size(), was.size());
    for (int i = 0; i < 256; ++i) {
        const int x = i % 16;
        const int y = i / 16;
        QCOMPARE(qAlpha(is.pixel(x, y)), qAlpha(was.pixel(x, y)));
    }
}

// The document's name is the file name up to its first dot, so "my.design.v2.hvpj" gives "my". In
// the last row save() has to use the path as given and add no suffix.
void tst_ProjectFile::saveNameAndPath_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << u"plan.hvpj"_qs << u"plan"_qs;
    QTest::newRow("several-dots") << u"my.design.v2.hvpj"_qs << u"my"_qs;
    QTest::newRow("no-suffix-added") << u"plan"_qs << u"plan"_qs;
}

void tst_ProjectFile::saveNameAndPath()
{
    QFETCH(QString, fileName);
    QFETCH(QString, name);
    QTemporaryDir dir;
    Project project;
    const QString path = dir.filePath(fileName);
    QVERIFY(project.save(path));
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(project.path(), path);
    QCOMPARE(project.name(), name);
    // The file carries the name the document takes.
    QCOMPARE(parse(readFile(path)).documentElement().attribute(u"name"_qs), name);
}

// Three targets that cannot be written whoever runs the test: no path at all, a path below a
// regular file, and a path that is itself a folder. None depends on permissions, so root gets the
// same result.
void tst_ProjectFile::saveFailureKeepsOldFile_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("empty-path") << QString();
    QTest::newRow("folder-is-a-file") << u"blocker/plan.hvpj"_qs;
    QTest::newRow("path-is-a-folder") << u"folder"_qs;
}

void tst_ProjectFile::saveFailureKeepsOldFile()
{
    QFETCH(QString, relativePath);
    QTemporaryDir dir;
    QFile blocker(dir.filePath(u"blocker"_qs));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(QDir(dir.path()).mkdir(u"folder"_qs));

    Project project;
    // Known values to recognise afterwards. A project may take over the new path and name only
    // once the save has succeeded.
    project.setPath(u"/old/path.hvpj"_qs);
    project.setName(u"old"_qs);
    QString error;
    // The empty path is passed on as it is; joined to the folder it would name the folder itself
    // and test the same as the last row.
    const QString path = relativePath.isEmpty() ? QString() : dir.filePath(relativePath);
    QVERIFY(!project.save(path, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(project.path(), u"/old/path.hvpj"_qs);
    QCOMPARE(project.name(), u"old"_qs);
}

// A write that fails half way (the disk full, here the file size limit) leaves the old file as
// it was. The limit holds for root as well, unlike folder permissions.
void tst_ProjectFile::failedWriteKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"plan.hvpj"_qs);
    Project small;
    QVERIFY(small.save(path));
    const QByteArray old = readFile(path);
    // The two size checks make sure the limit of 8192 lies between the files: the small one fits,
    // while the big one, at more than 16384 bytes, has to break off part way.
    QVERIFY(old.size() < 2048);

    Project big;
    for (int i = 0; i < 200; ++i)
        big.addSymbol(squareItem(QString::number(i)));
    QVERIFY(big.toDocument().toByteArray(1).size() > 16384);

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process. When it is ignored, the write returns an error
    // instead, which save() can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered. With the hard limit untouched, an ordinary user can raise it
    // again below.
    limited.rlim_cur = 8192;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    QString error;
    const bool saved_ = big.save(path, &error);
    // Limit and handler are restored before the first check, because a failed check leaves the
    // function at once and later tests would run with the limit still on.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!saved_);
    QVERIFY2(error.contains(u"the file would be larger than the system allows"_qs),
             qPrintable(error));
    QCOMPARE(readFile(path), old);
    QCOMPARE(big.path(), QString());
    // The folder holds nothing but the old file, so an unfinished temporary file must not be left
    // behind either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({u"plan.hvpj"_qs}));
}

// Locks the folder after a first save, then expects a second save to be refused with a message
// naming the path and the reason, and the old content to stay.
void tst_ProjectFile::readOnlyFolder()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"locked"_qs);
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + u"/plan.hvpj"_qs;
    Project first;
    QVERIFY(first.save(path));
    const QByteArray old = readFile(path);

    // Root writes into folders without write permission; an immutable folder stops it too.
    const auto unlock = qScopeGuard([&folder] {
        // The immutable flag has to go first, since permissions of an immutable folder cannot be
        // changed. The guard is made before the folder is locked, so it also runs after a skip or
        // a failed check, and it is destroyed before the temporary folder, which can then delete
        // its content.
        setImmutable(folder, false);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner);
    });
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Removing write permission is enough for ordinary users, and the condition ends at the first
    // probe. If a file can still be created, the immutable flag is tried, and the test is skipped
    // when that cannot be set or has no effect.
    if (canCreateFileIn(folder) && (!setImmutable(folder, true) || canCreateFileIn(folder)))
        QSKIP("No way to make a folder read-only for this user here.");

    Project second;
    second.addSymbol(squareItem(u"new"_qs));
    QString error;
    QVERIFY(!second.save(path, &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY2(error.contains(u"you have no permission to write there"_qs), qPrintable(error));
    QCOMPARE(second.path(), QString());
    // Name and path are still the defaults of a new project, as the refused save must not change
    // them.
    QCOMPARE(second.name(), u"untitled"_qs);
    QCOMPARE(readFile(path), old);
}

// A document with every kind of element and value the file holds, written as the file was
// always written (the fixture): the same elements, attributes, values and text, in the same
// layout of one element per line and one blank per level.
void tst_ProjectFile::sameFileAsBefore()
{
    Project project;
    project.setCreatedTime(QDateTime(QDate(2025, 6, 7), QTime(8, 9, 10)));
    Project::MetaData meta;
    // Quotes, an ampersand and angle brackets need escaping in an attribute.
    meta.machineType = u"H-20 \"Pro\" & <co2>"_qs;
    meta.laser = u"10W"_qs;
    meta.workAreaWidth = 600;
    meta.workAreaHeight = 200;
    meta.driverPowerX = 3;
    meta.driverPowerY = 0;
    project.setMetaData(meta);

    QPainterPath curve(QPointF(10, 20));
    curve.lineTo(30, 20.5);
    curve.cubicTo(35, 20, 40, 25, 40, 30);
    // Coordinates chosen for the number format: one that is rounded, one very small, a negative
    // zero and one above a million.
    curve.lineTo(123.4567, 0.00001);
    curve.lineTo(-0.0, 1234567);
    curve.closeSubpath();
    curve.setFillRule(Qt::WindingFill);
    QPainterPath ring;
    ring.addEllipse(QPointF(5, 5), 2.5, 1.25);
    // Tab, carriage return and line feed in an attribute read back as blanks unless written as
    // character references. The comparison works on parsed values, so it notices if that escaping
    // changes. The accented letter and the emoji cover two-byte and four-byte UTF-8.
    const auto fill
            = SymbolPtr::create(new VectorFillImageData({curve, ring}, QColor(0x12, 0xab, 0xef)),
                                u"fill \"1\" & <2> 'x'\tt\r\nn \u00e9 \U0001F642"_qs);
    // The identifiers are set by hand for all items because they have to equal those in the
    // fixture, where the placements refer to them too.
    fill->setId(u"fill-id"_qs);
    fill->laserParameter()->setValues(1234, 77, 4, 500, Hatch(Hatch::Grid, 0.333), Blow::Low,
                                      false);
    const auto stroke
            = SymbolPtr::create(new VectorStrokeImageData({ring, curve}, Qt::red), QString());
    stroke->setId(u"stroke-id"_qs);
    const SymbolPtr text = textItem(u"Hello & <World>\n\nB"_qs, ProcessType::FillAndStroke);
    text->setId(u"text-id"_qs);
    TextLayout right = static_cast<TextImageData *>(text->imageData())->textLayout();
    const SymbolPtr strokeText = textItem(u"R"_qs, ProcessType::Stroke);
    strokeText->setId(u"stroke-text-id"_qs);
    auto *strokeTextData = static_cast<TextImageData *>(strokeText->imageData());
    right.alignment = Qt::AlignRight;
    strokeTextData->setTextLayout(right);
    const SymbolPtr raster = rasterItem();
    raster->setId(u"raster-id"_qs);
    project.addSymbol({fill, stroke, text, strokeText, raster});

    auto a = GraphicDataPtr::create(fill, QTransform(0.5, 0.25, -0.25, 0.5, 123.4567, -7.125));
    a->addRotateAngle(33.3);
    auto b = GraphicDataPtr::create(stroke, QTransform());
    auto c = GraphicDataPtr::create(raster, RasterImageData::defaultScale);
    auto d = GraphicDataPtr::create(text, QTransform::fromTranslate(10, 10));
    auto e = GraphicDataPtr::create(strokeText, QTransform(1, 0.00001, 0, 1, 1e-7, 2));
    auto inner = GraphicGroup::createGroup(nullptr, {d, e});
    // As a double this sum is slightly more than 0.3, so the fixture also fixes how many digits of
    // an angle are written.
    inner->addRotateAngle(0.1 + 0.2);
    auto outer = GraphicGroup::createGroup(nullptr, {c, inner});
    auto empty = GraphicGroup::createGroup(nullptr, {});
    project.addGraphicData({a, outer, b, empty});

    QTemporaryDir dir;
    const QString path = dir.filePath(u"every-kind.hvpj"_qs);
    QVERIFY(project.save(path));
    const QByteArray written = readFile(path);
    // TEST_DATA_DIR has to be defined by the build as a string literal, since it is joined to the
    // file name at compile time.
    const QByteArray before = readFile(QStringLiteral(TEST_DATA_DIR "/every-kind.hvpj"));
    // Without this check a missing fixture would look like a difference in content.
    QVERIFY(!before.isEmpty());
    // The XML declaration is not part of the tree that treeOf() lists, so the first line is
    // compared by itself.
    QCOMPARE(written.left(written.indexOf('\n')), before.left(before.indexOf('\n')));
    QCOMPARE(treeOf(written), treeOf(before));
    QCOMPARE(layoutOf(written), layoutOf(before));
    QVERIFY(written.endsWith("</project>\n"));
}

// A control character or half a surrogate pair in a name (from a file name, an older file or
// pasted text) has no form in XML: written as it is, the whole file could not be read again.
void tst_ProjectFile::charactersXmlCannotHold()
{
    QTemporaryDir dir;
    Project project;
    // The escape takes exactly four hex digits, so the "b" after it is a letter of its own. The
    // lone high surrogate is added as a QChar, because a string literal cannot hold one.
    const QString broken = u"a\u0001b"_qs + QChar(0xd800) + u"c\u00e9\U0001F642"_qs;
    const SymbolPtr item = squareItem(broken);
    // The identifier is written twice, on the symbol and in the reference of its placement. Both
    // must be changed in the same way or the placement would no longer find its item.
    item->setId(u"id\u0002"_qs);
    const SymbolPtr text = textItem(u"x\u0003y"_qs);
    project.addSymbol({item, text});
    project.addGraphicData({GraphicDataPtr::create(item, QTransform()),
                            GraphicDataPtr::create(text, QTransform())});
    const QString path = dir.filePath(u"broken.hvpj"_qs);
    QVERIFY(project.save(path));

    ProjectLoader::Report report;
    std::unique_ptr<Project> loaded(ProjectLoader::load(path, {}, &report));
    QVERIFY(report.ok());
    QCOMPARE(loaded->symbols().size(), 2);
    const QString replaced(QChar::ReplacementCharacter);
    // One replacement character stands for each character that cannot be written, while the
    // accented letter and the complete surrogate pair of the emoji stay.
    QCOMPARE(loaded->symbols().first()->name(),
             u"a"_qs + replaced + u"b"_qs + replaced + u"c\u00e9\U0001F642"_qs);
    // The placement still finds its item by the identifier written.
    QCOMPARE(loaded->rootGroup()->childrenGraphicDatas(true).size(), 2);
    const auto *textBack = static_cast<TextImageData *>(loaded->symbols().at(1)->imageData());
    QCOMPARE(textBack->text(), u"x"_qs + replaced + u"y"_qs);
}

// Each row pairs a typed text with the one the item should hold. Two form feeds give two line
// breaks and so an empty line; tab, line feed, no-break space and a complete surrogate pair pass
// unchanged.
void tst_ProjectFile::textHoldsWhatItsFileHolds_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("held");

    const QString replaced(QChar::ReplacementCharacter);
    QTest::newRow("vertical tab") << u"ab\vcd"_qs << u"ab\ncd"_qs;
    QTest::newRow("form feed") << u"ab\f\fcd"_qs << u"ab\n\ncd"_qs;
    QTest::newRow("control characters")
            << u"a\u0001b\u001bc"_qs << u"a"_qs + replaced + u"b"_qs + replaced + u"c"_qs;
    QTest::newRow("noncharacters")
            << u"a\ufffeb\uffff"_qs << u"a"_qs + replaced + u"b"_qs + replaced;
    QTest::newRow("half a surrogate pair")
            << u"a"_qs + QChar(0xdc00) + u"b"_qs << u"a"_qs + replaced + u"b"_qs;
    QTest::newRow("what XML holds")
            << u"a\tb\nc\u00a0\U0001F642"_qs << u"a\tb\nc\u00a0\U0001F642"_qs;
}

// A text item holds from the start what its file will give back: the vertical tab and the form
// feed break the line, and what else XML cannot hold is U+FFFD already, so its outline and
// bounds are those it reopens with.
void tst_ProjectFile::textHoldsWhatItsFileHolds()
{
    QFETCH(QString, typed);
    QFETCH(QString, held);
    const SymbolPtr text = textItem(typed);
    const auto *made = static_cast<TextImageData *>(text->imageData());
    QCOMPARE(made->text(), held);
    // The text can get into an item in two ways, through the constructor and through setText(),
    // and both have to clean it alike.
    const SymbolPtr other = textItem(u"x"_qs);
    auto *edited = static_cast<TextImageData *>(other->imageData());
    edited->setText(typed);
    QCOMPARE(edited->text(), held);

    QTemporaryDir dir;
    Project project;
    project.addSymbol(text);
    project.addGraphicData(GraphicDataPtr::create(text, QTransform()));
    const QString path = dir.filePath(u"text.hvpj"_qs);
    QVERIFY(project.save(path));
    ProjectLoader::Report report;
    std::unique_ptr<Project> loaded(ProjectLoader::load(path, {}, &report));
    QVERIFY(report.ok());
    const auto *back = static_cast<TextImageData *>(loaded->symbols().constFirst()->imageData());
    QCOMPARE(back->text(), held);
    // Comparing the outlines shows that the item does not change its size on the canvas by being
    // saved and reopened.
    QCOMPARE(back->painterPath().boundingRect(), made->painterPath().boundingRect());
}

// Supplies main() with the Qt application object that fonts and text outlines need. The moc output
// is included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(tst_ProjectFile)
#include "tst_projectfile.moc"
