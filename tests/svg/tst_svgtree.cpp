// The tree's own XML reader against the stream reader it stands in for: every document reads to
// the same tree with the same verdict, and the common forms are read by the own reader.

#include "svgtree_p.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

using namespace SvgTree;

namespace {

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

QString describe(const Node *node)
{
    QString out = QString::number(int(node->kind)) + u'|' + escaped(node->name) + u'|'
                  + escaped(node->text);
    for (quint32 i = 0; i < node->attributeCount; ++i)
        out += u'|' + escaped(node->attributes[i].name) + u'=' + escaped(node->attributes[i].value);
    return out;
}

struct Reading
{
    bool read = false;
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
    reading.read = tree.parse(
            data, [&announced](Node *node) { announced.append(describe(node)); }, reader);
    reading.byOwnReader = tree.readByOwnReader();
    if (!reading.read)
        return reading;
    reading.lines.append(QString::fromUtf8(tree.serialisationStart(qsizetype(1) << 40)));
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
    const Reading own = readWith(data, Document::Reader::Any);
    const Reading stream = readWith(data, Document::Reader::StreamReader);
    byOwnReader = own.byOwnReader;
    QCOMPARE(own.read, stream.read);
    QCOMPARE(own.lines, stream.lines);
}

} // namespace

class tst_SvgTree : public QObject
{
    Q_OBJECT

private slots:
    void readsAsTheStreamReader_data();
    void readsAsTheStreamReader();
    void damagedDocumentsReadAlike();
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
    QByteArray manyAttributesTwice = manyAttributes + " a17=\"again\"/>";
    manyAttributes += "/>";

    const struct
    {
        const char *name;
        QByteArray data;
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
            if (QTest::currentTestFailed()) {
                qWarning() << name << "round" << round;
                return;
            }
            byOwnReader += read ? 1 : 0;
            ++documents;
        }
    }
    // Most damage is a fault, which the stream reader judges; some leaves the text well-formed.
    QVERIFY(byOwnReader > 0);
    QVERIFY(byOwnReader < documents);
}

QTEST_GUILESS_MAIN(tst_SvgTree)
#include "tst_svgtree.moc"
