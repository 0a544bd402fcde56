// The tree's own XML reader against the stream reader it stands in for: every document reads to
// the same tree with the same verdict, and the common forms are read by the own reader.

#include "svgtree_p.h"

#include <svg/boundedxmlreader.h>

#include <disguisedxml.h>
#include <expandingxml.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QXmlStreamReader>

using namespace SvgTree;

namespace {

// Turns a value into text that cannot be mixed up with its surroundings in describe(). Control
// characters, the backslash and the bar that separates fields become hex, so "a|b" gives
// "a\x7c;b".
QString escaped(QStringView text)
{
    if (text.isNull())
        return QStringLiteral("(null)");
    QString out;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c == u'\\' || c == u'|')
            out += QStringLiteral("\\x%1;").arg(c.unicode(), 0, 16);
        else
            out += c;
    }
    return out;
}

// Puts all that is compared of one node on one line: kind, name, text and the attributes in their
// stored order, so the same attributes in another order make the readings differ.
QString describe(const Node *node)
{
    QString out = QString::number(int(node->kind)) + u'|' + escaped(node->name) + u'|'
                  + escaped(node->text);
    for (quint32 i = 0; i < node->attributeCount; ++i)
        out += u'|' + escaped(node->attributes[i].name) + u'=' + escaped(node->attributes[i].value);
    return out;
}

// The outcome of reading a document once. The lines stay empty when the read fails, so two failed
// readings compare equal on the verdict alone.
struct Reading
{
    bool read = false;
    // Set for failed readings too, which lets the tables require that a faulty document is not
    // credited to the own reader.
    bool byOwnReader = false;
    QStringList lines;
};

// Everything the importer can see of a reading: the verdict, then on success the serialisation
// (declaration and document type included), the tree, the element list and the nodes in the
// order they were announced.
Reading readWith(const QByteArray &data, Document::Reader reader)
{
    Document tree;
    QStringList announced;
    Reading reading;
    // Each node is described inside the callback, so the record holds what the node contained when
    // it was announced and not what was added later.
    reading.read = tree.parse(
            data, [&announced](Node *node) { announced.append(describe(node)); }, reader);
    reading.byOwnReader = tree.readByOwnReader();
    if (!reading.read)
        return reading;
    // The limit of 2 to the power 40 bytes is far above the size of the test documents and so
    // takes the whole serialisation; the cast keeps the shift from overflowing an int.
    reading.lines.append(QString::fromUtf8(tree.serialisationStart(qsizetype(1) << 40)));
    // A stack of nodes with their depths takes the place of recursion, so deep nesting does not
    // use up the call stack.
    std::vector<std::pair<const Node *, int>> pending{{tree.documentNode(), 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        reading.lines.append(QString(depth, u' ') + describe(node));
        std::vector<const Node *> children;
        for (const Node *child = node->firstChild; child; child = child->next) {
            if (child->parent != node)
                reading.lines.append(QStringLiteral("wrong parent"));
            children.push_back(child);
        }
        // The stack hands back its last entry first, so the children are pushed in reverse to come
        // off in document order: for a, b, c the push order is c, b, a.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.emplace_back(*it, depth + 1);
    }
    QString elements = QStringLiteral("elements:");
    for (const Node *element : tree.elementsAsRead())
        elements += element->name + u',';
    reading.lines.append(elements);
    reading.lines.append(QStringLiteral("announced:") + announced.join(u';'));
    return reading;
}

// Compares the two readings of one document.
void compareReaders(const QByteArray &data, bool &byOwnReader)
{
    // Any leaves the choice of reader to the tree, while StreamReader rules the own reader out and
    // so gives the reference.
    const Reading own = readWith(data, Document::Reader::Any);
    const Reading stream = readWith(data, Document::Reader::StreamReader);
    // Handed out before the comparisons, because a failed QCOMPARE returns from this function at
    // once. It ends only this function, so callers have to ask currentTestFailed() before going
    // on.
    byOwnReader = own.byOwnReader;
    QCOMPARE(own.read, stream.read);
    QCOMPARE(own.lines, stream.lines);
}

// The words the importer looks for at the start of a drawing, short ones, and ones that the
// letters of the markup's entities ("&#xa;", "&amp;") hold.
const std::initializer_list<QLatin1StringView> Words = {QLatin1StringView("Inkscape"),
                                                        QLatin1StringView("Illustrator"),
                                                        QLatin1StringView("Intaglio"),
                                                        QLatin1StringView("CorelDraw"),
                                                        QLatin1StringView("Qt"),
                                                        QLatin1StringView("Visio"),
                                                        QLatin1StringView("TolvarDxfToSvg")};
const std::initializer_list<QLatin1StringView> OddWords
        = {QLatin1StringView("Xa"), QLatin1StringView("Amp"), QLatin1StringView("S")};
const std::initializer_list<QLatin1StringView> EntityWords = {QLatin1StringView("amp")};
// Copying an initializer_list copies no elements: the three entries point at the arrays of the
// lists above, which live as long as the program does, as namespace-scope objects.
const std::initializer_list<QLatin1StringView> WordSets[] = {Words, OddWords, EntityWords};

bool startHolds(const Document &tree, qsizetype bytes,
                std::initializer_list<QLatin1StringView> words)
{
    // The plain way to the answer, used to judge the look: the first bytes are serialised and
    // searched with case respected. A word that is cut off by the limit does not count as held.
    const QByteArray start = tree.serialisationStart(bytes);
    return std::any_of(words.begin(), words.end(), [&](QLatin1StringView word) {
        return start.contains(QByteArrayView(word.data(), word.size()));
    });
}

} // namespace

// The tests ask three things of the tree: whether both readers agree, whether the look for words
// is right when it says no, and whether the expansion of entities is stopped in time. For the
// first two a plain reference stands beside the code under test, the stream reader or the
// serialised text, so random input needs no expected values.
class tst_SvgTree : public QObject
{
    Q_OBJECT

private slots:
    void readsAsTheStreamReader_data();
    void readsAsTheStreamReader();
    void damagedDocumentsReadAlike();
    void wordLookMissesNoWord_data();
    void wordLookMissesNoWord();
    void wordLookOverDrawingsOfPieces();
    void expansionHeldToOneBound_data();
    void expansionHeldToOneBound();
};

void tst_SvgTree::readsAsTheStreamReader_data()
{
    QTest::addColumn<QByteArray>("data");
    // Whether the own reader answers for the document; where it does not, the stream reader
    // reads it from the start.
    QTest::addColumn<bool>("byOwnReader");

    QByteArray manyAttributes = "<svg";
    for (int i = 0; i < 40; ++i)
        manyAttributes += " a" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + '"';
    // Built before the closing mark is added on the next line, so that the second a17 falls inside
    // the tag. With 41 attributes it checks that a duplicate is also found in a long list.
    QByteArray manyAttributesTwice = manyAttributes + " a17=\"again\"/>";
    manyAttributes += "/>";

    const struct
    {
        const char *name;
        // Data with NUL bytes is given with its length, since a QByteArray made from a bare
        // literal ends at the first NUL: the UTF-16 row has 2 bytes of mark and 6 characters of 2
        // bytes, 14 in all.
        QByteArray data;
        // False covers both valid documents left to the stream reader and faulty ones. The table
        // does not say whether a document is valid; that verdict comes from the stream reader
        // during the test.
        bool byOwnReader;
    } rows[] = {
            // Read by the own reader.
            {"plain", "<svg><g id=\"a\"><path d=\"M0 0L1 1\"/></g></svg>", true},
            {"empty-root", "<svg/>", true},
            {"declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<svg/>",
             true},
            {"declaration-single-quotes", "<?xml version='1.0' encoding='utf-8' ?><svg/>", true},
            {"declaration-standalone", "<?xml version=\"1.0\" standalone='yes'?><svg/>", true},
            {"byte-order-mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><svg/>", true},
            {"doctype-public",
             "<?xml version=\"1.0\"?>\n<!-- Generator -->\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG "
             "1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n<svg/>",
             true},
            {"doctype-system", "<!DOCTYPE  svg  SYSTEM 'svg.dtd' ><svg/>", true},
            {"doctype-name-only", "<!DOCTYPE svg><svg/>", true},
            {"spacing-dropped", "<svg>\n  <g>\n\t<rect/>  </g>\r\n</svg>\n", true},
            {"text-runs", "<svg><text> a <tspan>b</tspan> <tspan> </tspan>c<!--x-->d </text></svg>",
             true},
            {"no-break-space-only-text", "<svg><desc>\xC2\xA0</desc><desc>&#xA0;</desc></svg>",
             true},
            {"references",
             "<svg><text>&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#x1F600;&#0000067;</text></svg>",
             true},
            {"references-in-attributes",
             "<svg a=\"&amp;&lt;&#10;&#13;&#9;&#x20;\" b='&quot;\"&apos;'/>", true},
            {"line-breaks-in-text", "<svg><text>a\r\nb\rc\nd\r</text></svg>", true},
            {"line-breaks-in-attributes", "<svg a=\"a\r\nb\rc\nd\te\r\r\n\"/>", true},
            {"line-breaks-in-literals",
             "<svg><!--a\r\nb\r--><style><![CDATA[x\r\ny\rz]]></style><?pi a\r\nb\r?></svg>", true},
            {"cdata-kept-even-blank", "<svg><text><![CDATA[  ]]><![CDATA[<x>&]]></text></svg>",
             true},
            {"text-around-cdata", "<svg><text>a<![CDATA[b]]>c</text></svg>", true},
            {"closing-bracket-in-text", "<svg><text>a]]b]&gt;]]&gt;</text></svg>", true},
            {"comments-and-instructions",
             "<!--head--><?pi?><svg><!----><?pi   some  data ?><?pi\tx?></svg>\n<!--tail-->"
             "<?tail ?> \n",
             true},
            {"stylesheet-instruction-first", "<?xml-stylesheet href=\"a.css\"?><svg/>", true},
            {"prefixed-names",
             "<svg xmlns:inkscape=\"i\" inkscape:version=\"1.2\"><sodipodi:namedview "
             "xml:space=\"preserve\"/><inkscape:x/></svg>",
             true},
            {"undeclared-prefix", "<svg><q:x q:y=\"1\"/></svg>", true},
            {"names-with-marks", "<svg><a-b.c_d x-y.z=\"1\" _u=\"2\"/></svg>", true},
            {"spacing-in-tags", "<svg  a = '1'\n\tb=\"2\" ><g\r\n/></svg >", true},
            {"non-ascii-text-and-values",
             "<svg><text>caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80</text><g id=\"\xE6\x97\xA5\" "
             "c=\"\xC2\x85\"/></svg>",
             true},
            {"many-attributes", manyAttributes, true},
            {"empty-values", "<svg a=\"\" b=''><desc></desc><?p ?></svg>", true},

            // Valid, but left to the stream reader.
            {"doctype-subset",
             "<!DOCTYPE svg [<!ENTITY ns \"http://www.w3.org/2000/svg\">]><svg xmlns=\"&ns;\"/>",
             false},
            {"other-encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><svg a=\"\xE9\"/>",
             false},
            {"utf-16", QByteArray("\xFF\xFE<\0s\0v\0g\0/\0>\0", 14), false},
            {"non-ascii-name", "<svg><\xC3\xA9l\xC3\xA9ment/></svg>", false},
            {"version-1.1", "<?xml version=\"1.1\"?><svg/>", false},

            // Faults: the stream reader's verdict stands.
            {"empty", "", false},
            {"only-spacing", " \n", false},
            {"only-byte-order-mark", "\xEF\xBB\xBF", false},
            {"truncated", "<svg><g><path d=\"M0 0", false},
            {"unclosed", "<svg><g></svg>", false},
            {"mismatched", "<svg><g></h></svg>", false},
            {"end-tag-at-top", "</svg>", false},
            {"duplicate-attribute", "<svg a=\"1\" b=\"2\" a=\"3\"/>", false},
            {"duplicate-among-many", manyAttributesTwice, false},
            {"attributes-unspaced", "<svg a=\"1\"b=\"2\"/>", false},
            {"attribute-unquoted", "<svg a=1/>", false},
            {"attribute-without-value", "<svg a/>", false},
            {"less-than-in-value", "<svg a=\"<\"/>", false},
            {"undeclared-entity", "<svg><text>&nbsp;</text></svg>", false},
            {"undeclared-entity-in-value", "<svg a=\"&foo;\"/>", false},
            {"bare-ampersand", "<svg a=\"a & b\"/>", false},
            {"unterminated-reference", "<svg><text>&amp</text></svg>", false},
            {"control-character-reference", "<svg><text>&#1;</text></svg>", false},
            {"surrogate-reference", "<svg><text>&#xD800;</text></svg>", false},
            {"reference-beyond-unicode", "<svg><text>&#x110000;</text></svg>", false},
            {"upper-case-hex-reference", "<svg><text>&#X41;</text></svg>", false},
            {"empty-reference", "<svg><text>&#;</text></svg>", false},
            {"cdata-end-in-text", "<svg><text>a]]>b</text></svg>", false},
            {"double-dash-in-comment", "<svg><!-- a -- b --></svg>", false},
            {"comment-ends-in-dash", "<svg><!-- a ---></svg>", false},
            {"unterminated-comment", "<svg><!-- a </svg>", false},
            {"unterminated-cdata", "<svg><![CDATA[ a </svg>", false},
            {"cdata-at-top", "<![CDATA[x]]><svg/>", false},
            {"text-before-root", "x<svg/>", false},
            {"text-after-root", "<svg/>x", false},
            {"second-root", "<svg/><svg/>", false},
            {"doctype-after-root", "<svg/><!DOCTYPE svg>", false},
            {"doctype-twice", "<!DOCTYPE svg><!DOCTYPE svg><svg/>", false},
            {"declaration-not-first", " <?xml version=\"1.0\"?><svg/>", false},
            {"declaration-in-content", "<svg><?xml version=\"1.0\"?></svg>", false},
            {"reserved-instruction", "<svg><?XML x?></svg>", false},
            {"instruction-unspaced-data", "<svg><?pi?x?></svg>", false},
            {"two-colons", "<svg><a:b:c/></svg>", false},
            {"name-starts-with-digit", "<svg><1a/></svg>", false},
            {"control-character", "<svg><text>a\x01</text></svg>", false},
            {"nul-in-text", QByteArray("<svg><text>a\0b</text></svg>", 27), false},
            {"invalid-utf-8", "<svg><text>\xC3(</text></svg>", false},
            {"overlong-utf-8", "<svg a=\"\xC0\xAF\"/>", false},
            {"encoded-surrogate", "<svg><text>\xED\xA0\x80</text></svg>", false},
            {"non-character", "<svg><text>\xEF\xBF\xBE</text></svg>", false},
            {"truncated-utf-8", "<svg a=\"\xE2\x82\"/>", false},
            {"encoding-utf-7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?><svg/>", false},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.data << row.byOwnReader;
}

void tst_SvgTree::readsAsTheStreamReader()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, byOwnReader);
    bool readByOwnReader = false;
    compareReaders(data, readByOwnReader);
    if (QTest::currentTestFailed())
        return;
    // Equal results alone would also come about if the own reader gave up on each document, so who
    // answered is checked as well.
    QCOMPARE(readByOwnReader, byOwnReader);
}

void tst_SvgTree::damagedDocumentsReadAlike()
{
    // The drawings of editors cut short and with bytes changed, added and taken out: whichever
    // reader reads each, the outcome is the stream reader's.
    const QByteArray pieces[] = {"<",
                                 ">",
                                 "&",
                                 "\"",
                                 "'",
                                 "\r\n",
                                 "\r",
                                 "\t",
                                 "/",
                                 "-",
                                 "]]>",
                                 ";",
                                 "#",
                                 ":",
                                 "=",
                                 "?",
                                 "!",
                                 "\x80",
                                 "\xFF",
                                 "\xC3\xA9",
                                 QByteArray(1, '\0'),
                                 "&amp;",
                                 "&#10;",
                                 "&#x1F600;",
                                 "&#0;",
                                 "&foo;",
                                 "<![CDATA[",
                                 "--",
                                 "<!-- c -->",
                                 "<?pi d?>",
                                 "</g>",
                                 "<g>",
                                 " x=\"1\"",
                                 " a:b:c='2'",
                                 "\xEF\xBB\xBF",
                                 "\xED\xA0\x80"};
    const QDir fixtures(QStringLiteral(TEST_DATA_DIR));
    const QStringList names = fixtures.entryList({QStringLiteral("*.svg")}, QDir::Files);
    QVERIFY(!names.isEmpty());
    QRandomGenerator random(5);
    // Counts the documents the own reader answered for. At zero both readings of each document
    // would come from the stream reader and their agreement would prove nothing.
    int byOwnReader = 0;
    int documents = 0;
    for (const QString &name : names) {
        QFile file(fixtures.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray original = file.readAll();
        for (int round = 0; round < 150; ++round) {
            QByteArray data = original;
            // Half the damage falls on the start, where the declaration and document type are.
            const qsizetype at = random.bounded(
                    round % 8 < 4 ? data.size() : std::min<qsizetype>(data.size(), 400));
            switch (round % 4) {
            case 0:
                data.truncate(at);
                break;
            case 1:
                // Only the first byte of the piece is used, so "\xC3\xA9" can leave a lone 0xC3,
                // which is not valid UTF-8. front() needs a byte to return, and the NUL piece is
                // made by count because a literal would give an empty array.
                data[at] = pieces[random.bounded(int(std::size(pieces)))].front();
                break;
            case 2:
                data.insert(at, pieces[random.bounded(int(std::size(pieces)))]);
                break;
            default:
                data.remove(at, 1 + random.bounded(4));
                break;
            }
            bool read = false;
            compareReaders(data, read);
            // With the seed fixed and the same drawings, the file name and round are enough to
            // make the same damage again.
            if (QTest::currentTestFailed()) {
                qWarning() << name << "round" << round;
                return;
            }
            // Here read tells whether the own reader answered, not whether the document was valid.
            byOwnReader += read ? 1 : 0;
            ++documents;
        }
    }
    // Most damage is a fault, which the stream reader judges; some leaves the text well-formed.
    QVERIFY(byOwnReader > 0);
    QVERIFY(byOwnReader < documents);
}

void tst_SvgTree::expansionHeldToOneBound_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("beyond");

    using ExpandingXml::Outcome;
    for (const ExpandingXml::Case &each : ExpandingXml::cases())
        QTest::addRow("%s", each.name) << each.text << (each.outcome == Outcome::Expands);
    // 6 million characters from 6 KB: within the threshold, whatever the factor.
    QTest::newRow("below the threshold") << ExpandingXml::entityInPathData(1500) << false;
    // Past the threshold by less than the factor: 9 million characters from 120 KB.
    QTest::newRow("within the factor")
            << QByteArray(ExpandingXml::entityInPathData(2300))
                       .replace("<svg ",
                                QByteArray("<!-- " + QByteArray(120000, 'x') + " --><svg "))
            << false;
    // Each form is tried on both sides of the bound, so the form itself can neither hide an
    // expansion nor cause a refusal. By the figure above, 1500 giving 6 million characters, 3000
    // gives about 12 million.
    for (const DisguisedXml::Form &form : DisguisedXml::forms()) {
        QTest::addRow("beyond, %s", form.name)
                << DisguisedXml::disguised(ExpandingXml::entityInPathData(3000), form) << true;
        QTest::addRow("below, %s", form.name)
                << DisguisedXml::disguised(ExpandingXml::entityInPathData(1500), form) << false;
    }
}

// The reader yields what Qt's stream reader yields over the whole text, and counts it: a document
// whose document type makes it yield more than the threshold and the factor times its bytes is
// read no further, and the drawing's tree is not built of it.
void tst_SvgTree::expansionHeldToOneBound()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, beyond);
    QVERIFY(!text.isEmpty());

    BoundedXmlReader bounded(text);
    QXmlStreamReader whole(text);
    // With namespaces off, an undeclared prefix is no error and names are compared as written.
    whole.setNamespaceProcessing(false);
    qint64 characters = 0;
    // Both readers advance in step, the bounded one first. It is asked before the other moves, so
    // when the loop ends the whole-text reader is still one token behind.
    for (;;) {
        const QXmlStreamReader::TokenType token = bounded.next();
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
            break;
        const QXmlStreamReader &reader = bounded.reader();
        QCOMPARE(token, whole.readNext());
        QCOMPARE(reader.text(), whole.text());
        QCOMPARE(reader.qualifiedName(), whole.qualifiedName());
        QCOMPARE(reader.attributes().size(), whole.attributes().size());
        // A count made apart from the reader's own: text, names and attributes as they are seen
        // here. It serves below as the least that yielded() may report.
        characters += reader.text().size() + reader.qualifiedName().size();
        for (const QXmlStreamAttribute &attribute : reader.attributes())
            characters += attribute.qualifiedName().size() + attribute.value().size();
        // The loop does not stop at the end tag of svg: with feedRest() called, it goes on so that
        // what follows the root is compared too.
        if (reader.tokenType() == QXmlStreamReader::EndElement && reader.qualifiedName() == u"svg")
            bounded.feedRest();
    }
    QCOMPARE(bounded.expandsBeyondBound(), beyond);
    // Going beyond the bound has to show as an error of the inner reader as well, so code that
    // only looks at hasError() does not take a cut-off document for a finished one.
    QCOMPARE(bounded.reader().hasError(), beyond);
    QVERIFY(bounded.yielded() >= characters);
    // Read no further than the bound and a piece beyond it.
    QVERIFY(bounded.yielded() <= 2 * BoundedXmlReader::ExpansionThreshold
                                         + BoundedXmlReader::ExpansionFactor * text.size());
    if (!beyond) {
        // The token that ended the loop was not matched by a read here, so the whole-text reader
        // needs one more step to reach the end of the document.
        QVERIFY(whole.readNext() == QXmlStreamReader::EndDocument || whole.atEnd());
        QVERIFY(!whole.hasError());
    }
    Document tree;
    QCOMPARE(tree.parse(text), !beyond);
}

// None of the tests needs windows or fonts, so the application object is made without a GUI. The
// word tests defined below are still run, since the class declares them.
QTEST_GUILESS_MAIN(tst_SvgTree)
#include "tst_svgtree.moc"

void tst_SvgTree::wordLookMissesNoWord_data()
{
    QTest::addColumn<QByteArray>("data");
    // Read as an element wrapped in "svg" (as the items of a project are), else as a document.
    QTest::addColumn<bool>("wrapped");
    // Whether the look answers without the serialisation; a word it may not miss makes it false.
    QTest::addColumn<bool>("certain");

    // Longer than the 500 bytes the test looks at, so a word placed behind it lies outside the
    // start and must not cost the certain answer.
    const QByteArray far = QByteArray(600, 'a');
    const struct
    {
        const char *name;
        QByteArray data;
        bool wrapped;
        // Compared for 500 bytes only. False does not mean a word is there: the rows with CDATA, a
        // declaration or a document type hold none, yet the look is expected to leave them to the
        // search.
        bool certain;
    } rows[] = {
            {"item", "<g><path fill=\"none\" d=\"M0,0L1,0\" stroke=\"#000000\"/></g>", true, true},
            {"item-curves", "<g><path d=\"M0,0C1,2 3,4 5,6Q1,1 2,2T3,3V4\"/></g>", true, true},
            {"word-in-value", "<g><path id=\"Qt\" d=\"M0,0\"/></g>", true, false},
            {"word-in-name", "<g><Inkscape/></g>", true, false},
            {"word-in-attribute-name", "<g Visio=\"1\"/>", true, false},
            {"word-in-text", "<g><text>made by Illustrator</text></g>", true, false},
            {"word-in-comment", "<g><!-- CorelDraw --></g>", true, false},
            {"word-in-instruction", "<g><?Intaglio x?></g>", true, false},
            {"word-in-instruction-data", "<g><?pi TolvarDxfToSvg?></g>", true, false},
            {"word-past-the-start", "<g><path d=\"" + far + "\"/><g id=\"Qt\"/></g>", true, true},
            {"word-at-the-cut", "<g><path d=\"" + QByteArray(470, 'a') + "Inkscape\"/></g>", true,
             false},
            {"word-across-entity", "<g id=\"Q&amp;t\"/>", true, true},
            {"word-escaped-apart", "<g id=\"Q&lt;t\">Q&gt;t</g>", true, true},
            {"cdata", "<g><![CDATA[x]]></g>", true, false},
            {"declaration", "<?xml version=\"1.0\"?><svg/>", false, false},
            {"doctype", "<!DOCTYPE svg><svg/>", false, false},
            {"plain-document", "<svg><g/></svg>", false, true},
            {"document-naming", "<svg><!-- Generator: Adobe Illustrator --></svg>", false, false},
            {"empty", "", true, true},
            {"not-well-formed", "<g><path></g>", true, true},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.data << row.wrapped << row.certain;
}

void tst_SvgTree::wordLookMissesNoWord()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, wrapped);
    QFETCH(bool, certain);
    Document tree;
    // Text that fails to parse is replaced by wrapping a null element, so the look is also tried
    // on a tree without content from the row.
    if (wrapped) {
        if (!tree.parseWrapped(data))
            tree.wrap(QDomElement());
    } else {
        QVERIFY(tree.parse(data));
    }
    // 500 is the length the certain column speaks of; 10 cuts the serialisation off within its
    // first tags, and at 0 there is nothing to hold a word.
    for (const qsizetype bytes : {qsizetype(500), qsizetype(10), qsizetype(0)}) {
        // The answer binds one way only: no must be true, while maybe is allowed where no word is
        // found, at the price of a search.
        const bool mayContain = tree.serialisationStartMayContain(bytes, Words);
        if (!mayContain)
            QVERIFY2(!startHolds(tree, bytes, Words), tree.serialisationStart(bytes).constData());
        if (bytes == 500)
            QCOMPARE(!mayContain, certain);
        for (const auto &words : WordSets)
            QVERIFY(tree.serialisationStartMayContain(bytes, words)
                    || !startHolds(tree, bytes, words));
    }
}

void tst_SvgTree::wordLookOverDrawingsOfPieces()
{
    // Small drawings of random pieces, words and parts of words among them, some built through a
    // DOM, where text nodes can lie side by side: where the look answers alone, the search of the
    // serialisation finds nothing either.
    const QByteArray pieces[] = {"Q",        "t", "Qt", "Ink",   "scape", "Inkscape", "Visio",
                                 "amp",      "a", " ",  "&amp;", "&lt;",  "\n",       "\t",
                                 "\xC3\xA9", "x", "d",  "S",     "X",     "A",        "mp"};
    QRandomGenerator random(11);
    // Up to 7 pieces in a row, so a word can arise across pieces, as Ink and scape or Q and t. No
    // piece holds a quote, a dash, a question mark or a bare ampersand, so the text fits into
    // attributes, comments and instructions without breaking them.
    const auto text = [&] {
        QByteArray out;
        for (int i = random.bounded(8); i > 0; --i)
            out += pieces[random.bounded(int(std::size(pieces)))];
        return out;
    };
    // Counts the looks that answered no, the only ones this test can check.
    int certain = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray data = "<g";
        for (int i = random.bounded(3); i > 0; --i)
            data += " a" + QByteArray::number(i) + "=\"" + text() + "\"";
        data += ">";
        for (int i = random.bounded(5); i > 0; --i) {
            switch (random.bounded(5)) {
            case 0:
                data += text();
                break;
            case 1:
                data += "<p v=\"" + text() + "\"/>";
                break;
            case 2:
                data += "<!--" + text() + "-->";
                break;
            case 3:
                data += "<?pi " + text() + "?>";
                break;
            default:
                // A run of up to 599 letters pushes what follows towards or past the limit of 500
                // bytes, so words fall on both sides of the cut.
                data += QByteArray(random.bounded(600), 'a');
                break;
            }
        }
        data += "</g>";

        Document tree;
        if (round % 2 == 0) {
            if (!tree.parseWrapped(data))
                continue;
        } else {
            QDomDocument dom;
            if (!dom.setContent(data))
                continue;
            QDomElement g = dom.documentElement();
            // Text side by side, which no reader makes.
            g.appendChild(dom.createTextNode(QString::fromUtf8(text())));
            // With Q in one node and t in the next, the serialisation holds Qt though neither node
            // does, so a look that takes node by node would miss it. Entities are not decoded
            // here: "&amp;" is five characters of text, and its ampersand is escaped again.
            g.appendChild(dom.createTextNode(QString::fromUtf8(text())));
            tree.wrap(g);
        }
        for (const qsizetype bytes : {qsizetype(500), qsizetype(random.bounded(40))}) {
            for (const auto &words : WordSets) {
                if (tree.serialisationStartMayContain(bytes, words))
                    continue;
                ++certain;
                QVERIFY2(!startHolds(tree, bytes, words), data.constData());
            }
        }
    }
    // Up to 18000 looks are made, and a look that said maybe each time would never fail above;
    // this floor keeps the test from passing empty.
    QVERIFY(certain > 1000);
}
