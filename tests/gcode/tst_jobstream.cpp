// A job written line by line as it is made, against the job made whole.
#include "support/documentfixture.h"

#include <gcode/gcodecreator.h>
#include <gcode/gcodesink.h>

#include <document/placementsnapshot.h>
#include <document/vectorimagedata.h>

#include <QHash>
#include <QRegularExpression>
#include <QTest>

using namespace fixture;

namespace {

// Keeps the lines, and asks for no more once it holds `limit` of them.
class LimitedCollector : public GCodeLineCollector
{
public:
    explicit LimitedCollector(qsizetype limit = -1, bool wholeJob = true)
        : m_limit(limit)
        , m_wholeJob(wholeJob)
    {}
    bool stopped() const override { return m_limit >= 0 && lines.size() >= m_limit; }
    bool wantsWholeJob() const override { return m_wholeJob; }

private:
    qsizetype m_limit;
    bool m_wholeJob;
};

// A filled comb of many long teeth, two passes of grid hatch: many scan lines of many
// stretches each.
DocumentBuilder &combDocument(DocumentBuilder &doc)
{
    QPainterPath comb;
    comb.moveTo(0, 0);
    for (int i = 0; i < 40; ++i) {
        comb.lineTo(i, 60);
        comb.lineTo(i + 0.5, 60);
        comb.lineTo(i + 0.5, 2);
        comb.lineTo(i + 1, 2);
    }
    comb.lineTo(40, 0);
    comb.closeSubpath();
    const SymbolPtr item = doc.addItem(new VectorFillImageData({comb}, Qt::black), 1500, 40, 2,
                                       Hatch(Hatch::Grid, 0.2));
    doc.place(item, QTransform::fromTranslate(5, 5));
    return doc;
}

// One stroke of many short dashes, two passes: many contours of a few lines each.
DocumentBuilder &dashesDocument(DocumentBuilder &doc)
{
    QPainterPath dashes;
    for (int i = 0; i < 2000; ++i) {
        dashes.moveTo((i % 100) * 2, (i / 100) * 2);
        dashes.lineTo((i % 100) * 2 + 1, (i / 100) * 2);
    }
    const SymbolPtr item = doc.addItem(new VectorStrokeImageData({dashes}, Qt::black), 1500, 40, 2);
    doc.place(item, QTransform::fromTranslate(5, 5));
    return doc;
}

// Filled bars whose crossings and run-ups fall on exact halves of the last decimal written and
// on zero, beside others that do not: numbers whose text only Qt's own rounding settles.
DocumentBuilder &tiesDocument(DocumentBuilder &doc)
{
    for (const QPainterPath &bar : {rect(5.125, 0.1, 10.175, 3), rect(5, 4, 3, 2)}) {
        const SymbolPtr item = doc.addItem(new VectorFillImageData({bar}, Qt::black), 1500, 40, 1,
                                           Hatch(Hatch::Grid, 0.25));
        doc.place(item);
    }
    return doc;
}

// Keeps every line, and every move given as numbers in its place: a reader of the moves.
class MoveCollector : public GCodeSink
{
public:
    void write(const QString &line) override { lines.append(line); }
    bool takesMoves() const override { return true; }
    void writeMove(const Move &move) override
    {
        lines.append(QString());
        moves.insert(lines.size() - 1, move);
    }
    bool wantsWholeJob() const override { return false; }

    QStringList lines;
    QHash<qsizetype, Move> moves;
};

} // namespace

class tst_JobStream : public QObject
{
    Q_OBJECT

private slots:
    void writtenAsCreated_data();
    void writtenAsCreated();
    void movesAreWhatTheirLinesRead_data();
    void movesAreWhatTheirLinesRead();
    void stoppedSinkEndsTheJobEarly_data();
    void stoppedSinkEndsTheJobEarly();
};

void tst_JobStream::writtenAsCreated_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("document");
    for (const GCode::Version version : {GCode::Gen1, GCode::Gen2, GCode::Kestro}) {
        const char *dialect = version == GCode::Gen1   ? "gen1"
                              : version == GCode::Gen2 ? "gen2"
                                                       : "kestro";
        QTest::addRow("%s-mixed", dialect) << int(version) << QStringLiteral("mixed");
        QTest::addRow("%s-comb", dialect) << int(version) << QStringLiteral("comb");
        QTest::addRow("%s-dashes", dialect) << int(version) << QStringLiteral("dashes");
        QTest::addRow("%s-empty", dialect) << int(version) << QStringLiteral("empty");
    }
    QTest::newRow("unknown-dialect") << int(GCode::Unknown) << QStringLiteral("mixed");
}

// The lines written are the lines of the job made whole, in order; a reader of the moves
// alone gets them all, without the controller-board header and layer lines.
void tst_JobStream::writtenAsCreated()
{
    QFETCH(int, version);
    QFETCH(QString, document);
    DocumentBuilder doc;
    if (document == QLatin1String("mixed"))
        mixedDocument(doc);
    else if (document == QLatin1String("comb"))
        combDocument(doc);
    else if (document == QLatin1String("dashes"))
        dashesDocument(doc);
    const GCodeConfig config = corrected(configFor(GCode::Version(version)));
    const QStringList whole = doc.generate(config).lines();

    LimitedCollector all;
    QVERIFY(GCodeCreator::write(config, doc.project.placementSnapshot(), all));
    QCOMPARE(all.lines, whole);

    LimitedCollector moves(-1, false);
    QVERIFY(GCodeCreator::write(config, doc.project.placementSnapshot(), moves));
    QStringList expected = whole;
    if (version == GCode::Kestro)
        expected.removeIf([](const QString &line) { return line.startsWith(u'%'); });
    QCOMPARE(moves.lines, expected);

    // The job kept as text alone is the same job.
    const GCode made = doc.generate(config);
    const GCode text = GCodeCreator::createText(config, &doc.project);
    QCOMPARE(text.data(), made.data());
    QCOMPARE(text.lines(), made.data().isEmpty() ? QStringList() : made.data().split(u'\n'));
    QCOMPARE(text.version(), made.version());
    QCOMPARE(text.seekBounds(), made.seekBounds());
    QCOMPARE(text.feedBounds(), made.feedBounds());
    QCOMPARE(text.totalLayerNumber(), made.totalLayerNumber());
}

void tst_JobStream::movesAreWhatTheirLinesRead_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("correct");
    for (const GCode::Version version : {GCode::Gen1, GCode::Gen2, GCode::Kestro}) {
        const char *dialect = version == GCode::Gen1   ? "gen1"
                              : version == GCode::Gen2 ? "gen2"
                                                       : "kestro";
        QTest::addRow("%s-mixed", dialect) << int(version) << QStringLiteral("mixed") << true;
        QTest::addRow("%s-comb", dialect) << int(version) << QStringLiteral("comb") << true;
        QTest::addRow("%s-ties", dialect) << int(version) << QStringLiteral("ties") << false;
    }
}

// A reader that takes moves gets, in place of a line, the move the line reads as: its command,
// its axes and the numbers of its text; every other line as it is written.
void tst_JobStream::movesAreWhatTheirLinesRead()
{
    QFETCH(int, version);
    QFETCH(QString, document);
    QFETCH(bool, correct);
    DocumentBuilder doc;
    if (document == QLatin1String("mixed"))
        mixedDocument(doc);
    else if (document == QLatin1String("comb"))
        combDocument(doc);
    else
        tiesDocument(doc);
    const GCodeConfig config = correct ? corrected(configFor(GCode::Version(version)))
                                       : configFor(GCode::Version(version));
    LimitedCollector text(-1, false);
    QVERIFY(GCodeCreator::write(config, doc.project.placementSnapshot(), text));
    MoveCollector moves;
    QVERIFY(GCodeCreator::write(config, doc.project.placementSnapshot(), moves));
    QCOMPARE(moves.lines.size(), text.lines.size());
    QVERIFY(!moves.moves.isEmpty());

    static const QRegularExpression move(
            QStringLiteral("^G([01])(?:X(-?\\d+\\.\\d\\d))?(?:Y(-?\\d+\\.\\d\\d))?(?: S\\d+)?$"));
    qsizetype asText = 0;
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        const QString &line = text.lines.at(i);
        const auto given = moves.moves.constFind(i);
        if (given == moves.moves.constEnd()) {
            QCOMPARE(moves.lines.at(i), line);
            asText += move.match(line).hasMatch();
            continue;
        }
        const QRegularExpressionMatch match = move.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        QCOMPARE(given->rapid, match.captured(1) == QLatin1String("0"));
        QCOMPARE(given->hasX, match.hasCaptured(2));
        QCOMPARE(given->hasY, match.hasCaptured(3));
        // Exactly the number read, not one near it.
        QVERIFY2(!given->hasX || given->x == match.captured(2).toDouble(), qPrintable(line));
        QVERIFY2(!given->hasY || given->y == match.captured(3).toDouble(), qPrintable(line));
    }
    // The ties and zeros go as text, which only Qt writes for sure.
    if (document == QLatin1String("ties"))
        QVERIFY(asText > 0);
}

void tst_JobStream::stoppedSinkEndsTheJobEarly_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("wholeJob");
    QTest::addColumn<bool>("stroke");
    QTest::newRow("gen1") << int(GCode::Gen1) << true << false;
    QTest::newRow("gen2") << int(GCode::Gen2) << true << false;
    QTest::newRow("kestro-moves") << int(GCode::Kestro) << false << false;
    QTest::newRow("gen1-stroke") << int(GCode::Gen1) << true << true;
    QTest::newRow("gen2-stroke") << int(GCode::Gen2) << true << true;
    QTest::newRow("kestro-moves-stroke") << int(GCode::Kestro) << false << true;
}

// A reader that wants no more gets at most the rest of one scan line or contour more.
void tst_JobStream::stoppedSinkEndsTheJobEarly()
{
    QFETCH(int, version);
    QFETCH(bool, wholeJob);
    QFETCH(bool, stroke);
    DocumentBuilder doc;
    if (stroke)
        dashesDocument(doc);
    else
        combDocument(doc);
    const GCodeConfig config = configFor(GCode::Version(version));
    const qsizetype whole = doc.generate(config).lines().size();
    QVERIFY(whole > 1000);

    LimitedCollector first(200, wholeJob);
    QVERIFY(!GCodeCreator::write(config, doc.project.placementSnapshot(), first));
    QVERIFY2(first.lines.size() < 200 + 100, qPrintable(QString::number(first.lines.size())));
}

QTEST_MAIN(tst_JobStream)
#include "tst_jobstream.moc"
