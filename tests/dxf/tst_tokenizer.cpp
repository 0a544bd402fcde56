/*
 * Checks how DXF text becomes typed pairs, sections and finally a tree. Most tests take one stage
 * each, in the order the data passes through them: splitLines, parseCode and parseValue,
 * convertToTypesAndValues, separateSections. The later tests run parseString on whole texts and
 * compare it with those stages run one after another, messages included. Much of the data is
 * malformed on purpose and pins down what is dropped, read as zero or kept.
 */
#include <dxf/tokenizer.h>

#include "messagelog.h"
#include "treedump.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <limits>

using namespace dxf;

// QTest columns and QFETCH pass values through the meta-type system. The macro has to stand
// outside any namespace, hence the qualified names.
Q_DECLARE_METATYPE(dxf::Pairs)
Q_DECLARE_METATYPE(dxf::Sections)

namespace {

// Holds the value as text whatever the code is, without going through parseValue, so expected
// pairs do not depend on the function being tested.
Pair textPair(int code, const char *text)
{
    return Pair(code, QVariant(QString::fromUtf8(text)));
}

// Code, type and value, so that a float 1 and a text "1" do not compare equal.
QString describe(const Pair &pair)
{
    // A float pair becomes "10:float:1.5" and a text pair "0:QString:LINE". The value is filled in
    // last, so a percent sign in it cannot be taken for a place marker.
    return QStringLiteral("%1:%2:%3")
            .arg(pair.first)
            .arg(QString::fromLatin1(pair.second.typeName()))
            .arg(pair.second.toString());
}

QStringList describe(const Pairs &pairs)
{
    // One string per pair lets a failed comparison name the first pair that differs.
    QStringList result;
    for (const Pair &pair : pairs)
        result.append(describe(pair));
    return result;
}

QList<QStringList> describe(const Sections &sections)
{
    // The nesting is kept, so a pair that moves to another section shows up, and an empty section
    // still counts as one empty list.
    QList<QStringList> result;
    for (const Pairs &section : sections)
        result.append(describe(section));
    return result;
}

QString entityKinds(const DxfTree &tree)
{
    // The type numbers in drawing order: a LINE followed by a CIRCLE gives "5,2".
    QStringList kinds;
    for (const EntityPtr &e : tree.entities)
        kinds.append(QString::number(e->type));
    return kinds.join(u',');
}

} // namespace

class tst_Tokenizer : public QObject
{
    Q_OBJECT
private slots:
    void splitLines_data();
    void splitLines();
    void parseCode_data();
    void parseCode();
    void parseValue_data();
    void parseValue();
    void convertToTypesAndValues_data();
    void convertToTypesAndValues();
    void separateSections_data();
    void separateSections();
    void parseString_data();
    void parseString();
    void lineEndsGiveSamePairs();
    void streamedParseMatchesStages_data();
    void streamedParseMatchesStages();
};

void tst_Tokenizer::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    const QStringList sectionLines{u"  0"_qs, u"SECTION"_qs, QString()};
    // The final break ends its line and leaves an empty string after it. All three kinds of line
    // end must give the same list; if CR LF counted as two breaks, blank lines would appear and
    // upset the pairing of codes and values.
    QTest::newRow("lf") << u"  0\nSECTION\n"_qs << sectionLines;
    QTest::newRow("crlf") << u"  0\r\nSECTION\r\n"_qs << sectionLines;
    QTest::newRow("cr") << u"  0\rSECTION\r"_qs << sectionLines;
    QTest::newRow("mixed") << u"a\r\nb\nc\rd"_qs << QStringList{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs};
    QTest::newRow("lf-cr-is-two-breaks")
            << u"a\n\rb"_qs << QStringList{u"a"_qs, QString(), u"b"_qs};
    QTest::newRow("empty-lines-kept")
            << u"a\n\n\nb"_qs << QStringList{u"a"_qs, QString(), QString(), u"b"_qs};
    QTest::newRow("no-final-break") << u"a\nb"_qs << QStringList{u"a"_qs, u"b"_qs};
    // Empty text is one empty line, not an empty list.
    QTest::newRow("empty-text") << QString() << QStringList{QString()};
}

void tst_Tokenizer::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    // The qualification is needed because the slot of the same name hides the function under test.
    // The same goes for the other stages below.
    QCOMPARE(dxf::splitLines(text), lines);
}

void tst_Tokenizer::parseCode_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("code");

    // Space around the number is ignored, but the rest must be a whole decimal int. Anything else
    // gives 0, including 3000000000, which exceeds 2147483647. As 0 is also a real code, the
    // caller cannot tell a bad line from a good one.
    QTest::newRow("two-leading-spaces") << u"  0"_qs << 0;
    QTest::newRow("one-leading-space") << u" 10"_qs << 10;
    QTest::newRow("tabs-and-trailing") << u"\t330 \t"_qs << 330;
    QTest::newRow("negative") << u"-1"_qs << -1;
    QTest::newRow("largest-32-bit") << u"2147483647"_qs << std::numeric_limits<int>::max();
    QTest::newRow("beyond-32-bit") << u"3000000000"_qs << 0;
    QTest::newRow("letters") << u"SECTION"_qs << 0;
    QTest::newRow("decimal-point") << u"10.0"_qs << 0;
    QTest::newRow("hexadecimal") << u"0x10"_qs << 0;
    QTest::newRow("empty") << QString() << 0;
}

void tst_Tokenizer::parseCode()
{
    QFETCH(QString, line);
    QFETCH(int, code);
    QCOMPARE(dxf::parseCode(line), code);
}

void tst_Tokenizer::parseValue_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value");

    // The code alone picks the type, and the rows pin the edges: 9 is text and 10 float, 59 float
    // and 60 int, 99 int and 100 text, 209 text and 210 float, 239 float and 240 text.
    QTest::newRow("float-spaces-around") << 10 << u" 12.5 "_qs << QVariant(12.5f);
    QTest::newRow("float-letters") << 10 << u"abc"_qs << QVariant(0.0f);
    QTest::newRow("float-exponent") << 10 << u"1e3"_qs << QVariant(1000.0f);
    QTest::newRow("float-single-precision") << 20 << u"0.1"_qs << QVariant(0.1f);
    QTest::newRow("float-comma-is-no-number") << 20 << u"1,5"_qs << QVariant(0.0f);
    QTest::newRow("float-empty") << 40 << QString() << QVariant(0.0f);
    QTest::newRow("float-last-code-59") << 59 << u"2"_qs << QVariant(2.0f);
    QTest::newRow("float-extrusion-210") << 210 << u"-1.0"_qs << QVariant(-1.0f);
    QTest::newRow("float-extrusion-239") << 239 << u"3"_qs << QVariant(3.0f);
    // 1e39 is beyond the range of a float (about 3.4e38). It gives 0 and not infinity, just as
    // written nan and inf do, so these inputs put no non-finite number into the geometry.
    QTest::newRow("float-overflow-is-zero") << 10 << u"1e39"_qs << QVariant(0.0f);
    QTest::newRow("float-nan-is-zero") << 10 << u"nan"_qs << QVariant(0.0f);
    QTest::newRow("float-inf-is-zero") << 11 << u"-inf"_qs << QVariant(0.0f);
    QTest::newRow("int") << 70 << u"7"_qs << QVariant(7);
    QTest::newRow("int-padded") << 70 << u"     1"_qs << QVariant(1);
    QTest::newRow("int-negative-colour") << 62 << u" -5 "_qs << QVariant(-5);
    QTest::newRow("int-first-code-60") << 60 << u"1"_qs << QVariant(1);
    QTest::newRow("int-last-code-99") << 99 << u"4"_qs << QVariant(4);
    QTest::newRow("int-out-of-range") << 70 << u"3000000000"_qs << QVariant(0);
    // A number with a decimal point is not cut down to 5; as an int it is unreadable and becomes
    // 0.
    QTest::newRow("int-decimal-point") << 70 << u"5.0"_qs << QVariant(0);
    QTest::newRow("int-letters") << 90 << u"many"_qs << QVariant(0);
    // Text loses its outer spaces and each inner run of white space shrinks to one space, so names
    // with different padding compare equal later on.
    QTest::newRow("text-simplified") << 8 << u"  Layer   one  "_qs << QVariant(u"Layer one"_qs);
    QTest::newRow("text-tab-inside") << 1 << u"a\tb"_qs << QVariant(u"a b"_qs);
    QTest::newRow("text-name") << 0 << u"SECTION"_qs << QVariant(u"SECTION"_qs);
    QTest::newRow("text-below-10") << 9 << u"$EXTMIN"_qs << QVariant(u"$EXTMIN"_qs);
    QTest::newRow("text-100") << 100 << u"AcDbLine"_qs << QVariant(u"AcDbLine"_qs);
    QTest::newRow("text-209") << 209 << u"1.5"_qs << QVariant(u"1.5"_qs);
    QTest::newRow("text-240") << 240 << u"1.5"_qs << QVariant(u"1.5"_qs);
    QTest::newRow("text-boolean-290") << 290 << u" 1"_qs << QVariant(u"1"_qs);
    QTest::newRow("text-lineweight-370") << 370 << u"    -3"_qs << QVariant(u"-3"_qs);
    QTest::newRow("text-handle") << 5 << u"2A"_qs << QVariant(u"2A"_qs);
    QTest::newRow("text-extended-data") << 1040 << u"2.5"_qs << QVariant(u"2.5"_qs);
    QTest::newRow("text-negative-code") << -1 << u"x"_qs << QVariant(u"x"_qs);
    QTest::newRow("text-empty") << 1 << u"   "_qs << QVariant(QString());
}

void tst_Tokenizer::parseValue()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(QVariant, value);

    const QVariant parsed = dxf::parseValue(code, text);
    // The type is checked separately because QVariant compares numbers by value across types: an
    // int 1 and a float 1 would pass the second check alone.
    QCOMPARE(parsed.typeId(), value.typeId());
    QCOMPARE(parsed, value);
}

void tst_Tokenizer::convertToTypesAndValues_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Pairs>("pairs");

    QTest::newRow("code-and-value")
            << QStringList{u"  0"_qs, u"LINE"_qs, u" 10"_qs, u"1.5"_qs, u" 62"_qs, u"1"_qs}
            << Pairs{textPair(0, "LINE"), Pair(10, QVariant(1.5f)), Pair(62, QVariant(1))};
    // Lines are taken two at a time, and a code left over at the end is dropped. Text that ends in
    // a line break always has such an empty line, which must not become a pair with code 0.
    QTest::newRow("final-empty-line-dropped")
            << QStringList{u"  0"_qs, u"EOF"_qs, QString()} << Pairs{textPair(0, "EOF")};
    QTest::newRow("code-without-value-dropped")
            << QStringList{u"  0"_qs, u"LINE"_qs, u" 10"_qs} << Pairs{textPair(0, "LINE")};
    // A stray blank line is read as code 0 and shifts every pairing after it.
    QTest::newRow("blank-line-shifts-pairing")
            << QStringList{u"  0"_qs, u"LINE"_qs, QString(), u" 10"_qs, u"1.5"_qs}
            << Pairs{textPair(0, "LINE"), textPair(0, "10")};
    QTest::newRow("unreadable-code-is-zero")
            << QStringList{u"ABC"_qs, u"SECTION"_qs} << Pairs{textPair(0, "SECTION")};
    QTest::newRow("no-lines") << QStringList() << Pairs();
}

void tst_Tokenizer::convertToTypesAndValues()
{
    QFETCH(QStringList, lines);
    QFETCH(Pairs, pairs);
    // Compared as descriptions, so that a value of the wrong type fails even if its number is
    // right.
    QCOMPARE(describe(dxf::convertToTypesAndValues(lines)), describe(pairs));
}

void tst_Tokenizer::separateSections_data()
{
    QTest::addColumn<Pairs>("pairs");
    QTest::addColumn<Sections>("sections");

    const Pair start = textPair(0, "SECTION");
    const Pair end = textPair(0, "ENDSEC");
    const Pair header = textPair(2, "HEADER");
    const Pair entities = textPair(2, "ENTITIES");

    // The SECTION and ENDSEC markers are not part of the result, so a section starts with its name
    // pair. The comment before it and the EOF after it are dropped.
    QTest::newRow("pairs-outside-dropped")
            << Pairs{textPair(999, "comment"), start, header,
                     textPair(9, "$ACADVER"),  end,   textPair(0, "EOF")}
            << Sections{{header, textPair(9, "$ACADVER")}};
    QTest::newRow("two-sections-in-order")
            << Pairs{start, header, end, start, entities, textPair(0, "LINE"), end}
            << Sections{{header}, {entities, textPair(0, "LINE")}};
    // A section is handed on only when its ENDSEC arrives. Without one its pairs are lost, while
    // the sections before it stay.
    QTest::newRow("unterminated-lost")
            << Pairs{start, header, end, start, entities, textPair(0, "LINE")}
            << Sections{{header}};
    // A second SECTION starts afresh: the HEADER pair collected so far is discarded and not merged
    // into ENTITIES.
    QTest::newRow("reopened-before-endsec-discards-first")
            << Pairs{start, header, start, entities, end} << Sections{{entities}};
    QTest::newRow("markers-case-sensitive")
            << Pairs{textPair(0, "section"), entities, textPair(0, "endsec")} << Sections();
    // The word ENDSEC under code 1 is ordinary text, so it stays in the section and does not close
    // it.
    QTest::newRow("end-marker-needs-code-0") << Pairs{start, entities, textPair(1, "ENDSEC"), end}
                                             << Sections{{entities, textPair(1, "ENDSEC")}};
    QTest::newRow("start-marker-needs-code-0")
            << Pairs{textPair(2, "SECTION"), entities, end} << Sections();
    QTest::newRow("endsec-without-section") << Pairs{end, end} << Sections();
    // A section without pairs is still reported, so later stages must cope with one that has no
    // name pair.
    QTest::newRow("empty-section") << Pairs{start, end} << Sections{Pairs()};
}

void tst_Tokenizer::separateSections()
{
    QFETCH(Pairs, pairs);
    QFETCH(Sections, sections);
    QCOMPARE(describe(dxf::separateSections(pairs)), describe(sections));
}

void tst_Tokenizer::parseString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("entityKinds");
    QTest::addColumn<int>("insUnits");

    const QString line = u"0\nLINE\n"_qs;
    const QString circle = u"0\nCIRCLE\n"_qs;
    const QString header = u"0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n"_qs;
    auto entities = [](const QString &body) -> QString {
        return u"0\nSECTION\n2\nENTITIES\n"_qs + body + u"0\nENDSEC\n"_qs;
    };

    // Text without usable sections gives an empty tree with units 0, not an error.
    QTest::newRow("empty-text") << QString() << QString() << 0;
    QTest::newRow("not-dxf") << u"<svg>\nhello\n</svg>\n"_qs << QString() << 0;
    QTest::newRow("header-and-entities")
            << header + entities(line + circle) + u"0\nEOF\n"_qs << u"5,2"_qs << 4;
    QTest::newRow("entities-lower-case-ignored")
            << u"0\nSECTION\n2\nentities\n"_qs + line + u"0\nENDSEC\n"_qs << QString() << 0;
    QTest::newRow("unknown-sections-ignored")
            << u"0\nSECTION\n2\nCLASSES\n0\nCLASS\n0\nENDSEC\n"_qs
                       + u"0\nSECTION\n2\nOBJECTS\n0\nLINE\n0\nENDSEC\n"_qs
                       + u"0\nSECTION\n2\nTHUMBNAILIMAGE\n90\n0\n0\nENDSEC\n"_qs + entities(circle)
            << u"2"_qs << 0;
    // A later ENTITIES section replaces the earlier one instead of adding to it: two lines, then
    // one circle, leave "2".
    QTest::newRow("second-entities-replaces-first")
            << entities(line + line) + entities(circle) << u"2"_qs << 0;
    // The missing ENDSEC costs only the open section; the units of 4 from the closed HEADER are
    // kept.
    QTest::newRow("unterminated-entities-lost")
            << header + u"0\nSECTION\n2\nENTITIES\n"_qs + line + u"0\nEOF\n"_qs << QString() << 4;
    QTest::newRow("section-reopened-loses-first")
            << u"0\nSECTION\n2\nENTITIES\n"_qs + line + entities(circle) << u"2"_qs << 0;
    // The blank line pairs up as code 0 with the value 2, then ENTITIES is read as a code, and so
    // on. ENDSEC ends up in the place of a code as well, so the section never closes and nothing
    // is drawn.
    QTest::newRow("stray-blank-line-breaks-pairing")
            << u"0\nSECTION\n\n2\nENTITIES\n"_qs + line + u"0\nENDSEC\n"_qs << QString() << 0;
    QTest::newRow("empty-section-harmless")
            << u"0\nSECTION\n0\nENDSEC\n"_qs + entities(line) << u"5"_qs << 0;
}

void tst_Tokenizer::parseString()
{
    QFETCH(QString, text);
    QFETCH(QString, entityKinds);
    QFETCH(int, insUnits);

    const DxfTree tree = dxf::parseString(text);
    // The leading :: reaches the helper function, which the fetched variable of the same name
    // hides.
    QCOMPARE(::entityKinds(tree), entityKinds);
    QCOMPARE(tree.header.insUnits, insUnits);
}

void tst_Tokenizer::lineEndsGiveSamePairs()
{
    // The sample mixes padded codes, a name to simplify, a float with an exponent and an int out
    // of range, so each kind of conversion is run with each line end.
    const QString lf = u"  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n  Layer   one  \n"_qs
                       u" 10\n 12.5 \n 11\n1e3\n 70\n3000000000\n  0\nENDSEC\n  0\nEOF\n"_qs;
    QString crlf = lf;
    crlf.replace(u'\n', u"\r\n"_qs);
    QString cr = lf;
    cr.replace(u'\n', u'\r');

    const QStringList expected = describe(dumps::pairs(lf));
    QCOMPARE(describe(dumps::pairs(crlf)), expected);
    QCOMPARE(describe(dumps::pairs(cr)), expected);
    QCOMPARE(expected.size(), 9); // the final empty line is a code without value
    QCOMPARE(dumps::tree(dxf::parseString(crlf)), dumps::tree(dxf::parseString(lf)));
    QCOMPARE(dumps::tree(dxf::parseString(cr)), dumps::tree(dxf::parseString(lf)));
}

void tst_Tokenizer::streamedParseMatchesStages_data()
{
    QTest::addColumn<QString>("text");

    const QDir data(QStringLiteral(TEST_DATA_DIR));
    const QStringList files = data.entryList({QStringLiteral("*.dxf")}, QDir::Files);
    // A wrong or empty data directory has to fail here, or the test would quietly run on the
    // inline rows alone.
    QVERIFY(!files.isEmpty());
    for (const QString &name : files) {
        QFile file(data.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTest::newRow(qPrintable(name)) << QString::fromUtf8(file.readAll());
    }
    // BLOCKS has no ENDSEC, so the stages drop it before looking inside. A single pass meets the
    // block and its stray VERTEX before it can know that, and must still end with the same tree
    // and messages.
    QTest::newRow("unterminated-block-section")
            << u"0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nA\n0\nVERTEX\n0\nLINE\n0\nENDBLK\n"_qs;
    // The same kind of stray VERTEX, with no POLYLINE before it, but in a section that is properly
    // closed and therefore counts.
    QTest::newRow("stray-vertex-in-closed-section")
            << u"0\nSECTION\n2\nENTITIES\n0\nVERTEX\n10\n1\n0\nENDSEC\n"_qs;
    // TABLES is cut off by the next SECTION, so its layer A must not remain in the tree, while the
    // BLOCKS section after it must.
    QTest::newRow("reopened-sections")
            << u"0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nA\n"_qs
               u"0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n0\nCIRCLE\n0\nENDBLK\n0\nENDSEC\n"_qs;
}

// parseString reads the text in one streamed pass; the result must be the one the separate
// stages give, including which messages are logged.
void tst_Tokenizer::streamedParseMatchesStages()
{
    QFETCH(QString, text);

    QStringList stagedMessages;
    QStringList staged;
    {
        // The block ends the first log before the second is created, so each run is recorded on
        // its own.
        MessageLog log;
        staged = dumps::tree(dumps::parseInStages(text));
        stagedMessages = log.lines();
    }
    MessageLog log;
    QCOMPARE(dumps::tree(dxf::parseString(text)), staged);
    // Compared as a whole list, so an extra, missing or reordered message fails even when the
    // trees agree.
    QCOMPARE(log.lines(), stagedMessages);
}

QTEST_GUILESS_MAIN(tst_Tokenizer)
#include "tst_tokenizer.moc"
