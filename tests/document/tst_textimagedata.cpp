#include <document/textimagedata.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QtNumeric>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using Lines = QList<PositionedText>;
Q_DECLARE_METATYPE(Lines)

namespace {

// Installed with the project's packages, so advances are those of one known font.
const QString PinnedFamily = QStringLiteral("DejaVu Sans");

TextLayout makeLayout(int pixelSize, double lineHeight = 1.0,
                      Qt::Alignment alignment = Qt::AlignLeft)
{
    TextLayout layout;
    layout.font = QFont(PinnedFamily);
    layout.font.setPixelSize(pixelSize);
    layout.lineHeight = lineHeight;
    layout.alignment = alignment;
    return layout;
}

double advance(const TextLayout &layout, const QString &text)
{
    return QFontMetricsF(layout.font).horizontalAdvance(text);
}

bool hasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

using Contour = QList<QPointF>;

bool samePoint(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

// The closed contours of an outline of straight lines, each from its smallest point, in order
// of those points: the same contours in any order and from any start compare equal.
QList<Contour> contoursOf(const QPainterPath &path)
{
    QList<Contour> contours;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo() || contours.isEmpty())
            contours.append(Contour());
        contours.last().append(QPointF(e.x, e.y));
    }
    const auto less = [](QPointF a, QPointF b) {
        const double ax = std::round(a.x() * 1e6), bx = std::round(b.x() * 1e6);
        return ax != bx ? ax < bx : std::round(a.y() * 1e6) < std::round(b.y() * 1e6);
    };
    for (Contour &contour : contours) {
        if (contour.size() > 1 && samePoint(contour.first(), contour.last()))
            contour.removeLast();
        std::rotate(contour.begin(), std::min_element(contour.begin(), contour.end(), less),
                    contour.end());
    }
    std::sort(contours.begin(), contours.end(), [&](const Contour &a, const Contour &b) {
        return less(a.first(), b.first()) || (!less(b.first(), a.first()) && a.size() < b.size());
    });
    return contours;
}

// The outline of the text has exactly the contours, point for point, of uniting each line's
// simplified outline in pairs of neighbours, then pairs of pairs.
// Where `joinedRuns`, rules of lines on one baseline are joined before their union, and no point
// is left where one ended inside another: points between two neighbours on one horizontal or
// vertical line are left out of both.
void verifyPairedUnions(const QString &text, const TextLayout &layout, bool joinedRuns = false)
{
    const TextImageData artwork(text, layout, ProcessType::Stroke);

    const QTransform up = QTransform::fromScale(16, 16);
    QList<QPainterPath> paths;
    // A tab moves what follows to the next stop, two ems apart from the line's start.
    const QFont &font = artwork.textLayout().font;
    const double stop = 2.0 * font.pixelSize();
    const QFontMetricsF metrics(font);
    for (const PositionedText &line : artwork.layoutText()) {
        QPainterPath path;
        double x = 0;
        const QStringList pieces = line.text.split(QLatin1Char('\t'));
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                x = (std::floor(x / stop) + 1) * stop;
            path.addText(line.position + QPointF(x, 0), font, pieces.at(i));
            x += metrics.horizontalAdvance(pieces.at(i));
        }
        path.setFillRule(Qt::WindingFill);
        paths.append(up.inverted().map(up.map(path).simplified()));
    }
    for (qsizetype step = 1; step < paths.size(); step *= 2) {
        for (qsizetype i = 0; i + step < paths.size(); i += 2 * step)
            paths[i] = paths.at(i).united(paths.at(i + step));
    }
    QVERIFY(!paths.isEmpty());
    const QPainterPath &expected = paths.first();

    const QPainterPath actual = artwork.painterPath();
    QCOMPARE(actual.fillRule(), expected.fillRule());
    if (!joinedRuns)
        QCOMPARE(actual.elementCount(), expected.elementCount());
    QVERIFY(expected.elementCount() > 100);
    const auto contours = [joinedRuns](const QPainterPath &path) {
        if (!joinedRuns)
            return contoursOf(path);
        QPainterPath kept;
        for (const Contour &contour : contoursOf(path)) {
            const qsizetype n = contour.size();
            bool first = true;
            for (qsizetype i = 0; i < n; ++i) {
                const QPointF p = contour.at(i);
                const QPointF before = contour.at((i + n - 1) % n);
                const QPointF after = contour.at((i + 1) % n);
                if ((before.y() == p.y() && after.y() == p.y())
                    || (before.x() == p.x() && after.x() == p.x()))
                    continue;
                if (first)
                    kept.moveTo(p);
                else
                    kept.lineTo(p);
                first = false;
            }
            kept.closeSubpath();
        }
        return contoursOf(kept);
    };
    const QList<Contour> a = contours(actual);
    const QList<Contour> e = contours(expected);
    QCOMPARE(a.size(), e.size());
    for (qsizetype i = 0; i < e.size(); ++i) {
        QCOMPARE(a.at(i).size(), e.at(i).size());
        for (qsizetype j = 0; j < e.at(i).size(); ++j) {
            if (!samePoint(a.at(i).at(j), e.at(i).at(j)))
                QFAIL(qPrintable(QStringLiteral("contour %1 point %2 differs").arg(i).arg(j)));
        }
    }
    QCOMPARE(artwork.boundingRect(), expected.boundingRect());
}

} // namespace

class tst_TextImageData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layout_data();
    void layout();
    void onlyLineBreaks();
    void singleLineText_data();
    void singleLineText();
    void glyphPath();
    void processTypeColours_data();
    void processTypeColours();
    void changesEmitOnce();
    void thumbnail_data();
    void thumbnail();
    void wideTextThumbnailStaysVisible();
    void emptyTextThumbnail();
    void pointSizedFontUsesPixels();
    void manyLinesKeepTheOutline();
    void thousandsOfLinesStayBounded();
    void glyphsStackedOnThemselves();
    void outlineIsThatOfPairedUnions_data();
    void outlineIsThatOfPairedUnions();
    void decoratedOutlineIsThatOfPairedUnions_data();
    void decoratedOutlineIsThatOfPairedUnions();
    void lineHeightNeverLeavesReach_data();
    void lineHeightNeverLeavesReach();
    // Last: it draws text on this thread, which the outlines above must not have seen.
    void outlineIgnoresWhatWasDrawn_data();
    void outlineIgnoresWhatWasDrawn();
    void laidOutTogetherAsAlone();
    void laidOutBehindAsAlone();
};

void tst_TextImageData::initTestCase()
{
    QCOMPARE(QFontInfo(QFont(PinnedFamily)).family(), PinnedFamily);
}

void tst_TextImageData::layout_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextLayout>("layout");
    QTest::addColumn<Lines>("expected");

    const auto left = [](int size, double lineHeight) {
        return makeLayout(size, lineHeight);
    };
    const auto A = QStringLiteral("A");
    const auto B = QStringLiteral("B");

    QTest::newRow("blank-line-leaves-gap")
            << "A\n\nB" << left(10, 1.5) << Lines{{{0, 0}, A}, {{0, 30}, B}};
    QTest::newRow("baselines-truncated")
            << "A\nB\nC" << left(10, 1.15)
            << Lines{{{0, 0}, A}, {{0, 11}, B}, {{0, 23}, QStringLiteral("C")}};
    QTest::newRow("crlf") << "A\r\nB" << left(10, 1.0) << Lines{{{0, 0}, A}, {{0, 10}, B}};
    QTest::newRow("lone-cr") << "A\rB" << left(10, 1.0) << Lines{{{0, 0}, A}, {{0, 10}, B}};
    QTest::newRow("lf") << "A\nB" << left(10, 1.0) << Lines{{{0, 0}, A}, {{0, 10}, B}};
    QTest::newRow("cr-lf-cr-is-two-breaks")
            << "A\r\n\rB" << left(10, 1.0) << Lines{{{0, 0}, A}, {{0, 20}, B}};
    QTest::newRow("trailing-break") << "A\n" << left(10, 1.0) << Lines{{{0, 0}, A}};

    const QString word = QStringLiteral("Laser");
    const TextLayout right = makeLayout(23, 1.0, Qt::AlignRight);
    const TextLayout centre = makeLayout(23, 1.0, Qt::AlignCenter);
    QTest::newRow("right-ends-at-zero")
            << word << right << Lines{{{std::trunc(-advance(right, word)), 0}, word}};
    QTest::newRow("centred-on-zero")
            << word << centre << Lines{{{std::trunc(-advance(centre, word) * 0.5), 0}, word}};
    QTest::newRow("horizontal-centre-alone-is-left")
            << word << makeLayout(23, 1.0, Qt::AlignHCenter) << Lines{{{0, 0}, word}};
    QTest::newRow("right-with-top-is-left")
            << word << makeLayout(23, 1.0, Qt::AlignRight | Qt::AlignTop) << Lines{{{0, 0}, word}};
}

void tst_TextImageData::layout()
{
    QFETCH(QString, text);
    QFETCH(TextLayout, layout);
    QFETCH(Lines, expected);

    const TextImageData artwork(text, layout, ProcessType::Fill);
    const Lines lines = artwork.layoutText();
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QCOMPARE(lines.at(i).position, expected.at(i).position);
        QCOMPARE(lines.at(i).text, expected.at(i).text);
    }
}

void tst_TextImageData::onlyLineBreaks()
{
    const TextImageData artwork(QStringLiteral("\n\r\n\r"), makeLayout(12), ProcessType::Fill);
    QVERIFY(artwork.layoutText().isEmpty());
    QVERIFY(artwork.painterPath().isEmpty());
    QCOMPARE(artwork.boundingRect(), QRectF(0, 0, 0, 0));
}

void tst_TextImageData::singleLineText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("single");

    QTest::newRow("lf") << "A\nB"
                        << "AB";
    QTest::newRow("crlf") << "A\r\nB"
                          << "AB";
    QTest::newRow("cr") << "A\rB"
                        << "AB";
    QTest::newRow("mixed") << "one\n\rtwo\r\n\nthree"
                           << "onetwothree";
    QTest::newRow("none") << "plain words"
                          << "plain words";
}

void tst_TextImageData::singleLineText()
{
    QFETCH(QString, text);
    QFETCH(QString, single);

    const TextImageData artwork(text, makeLayout(12), ProcessType::Fill);
    QCOMPARE(artwork.singleLineText(), single);
}

void tst_TextImageData::glyphPath()
{
    const TextLayout layout = makeLayout(20, 1.5);
    TextImageData artwork(QStringLiteral("HI"), layout, ProcessType::Fill);
    QCOMPARE(artwork.type(), int(ImageData::Text));

    const QRectF one = artwork.boundingRect();
    QCOMPARE(one, artwork.painterPath().boundingRect());
    // Glyphs stand on the first baseline at y = 0 and start near x = 0.
    QVERIFY(one.bottom() <= 1 && one.top() < -10);
    QVERIFY(one.left() >= 0 && one.width() <= advance(layout, QStringLiteral("HI")));
    QVERIFY(artwork.painterPath().contains(QPointF(one.left() + 1, one.center().y())));

    artwork.setText(QStringLiteral("HI\nHI"));
    const QRectF two = artwork.boundingRect();
    QCOMPARE(two.top(), one.top());
    QCOMPARE(two.bottom(), one.bottom() + 30);
}

void tst_TextImageData::processTypeColours_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QColor>("pen");
    QTest::addColumn<QColor>("brush");

    const QColor grey(50, 50, 50);
    QTest::newRow("fill") << 1 << QColor(Qt::transparent) << grey;
    QTest::newRow("stroke") << 2 << grey << QColor(Qt::transparent);
    QTest::newRow("fill-and-stroke") << 3 << grey << QColor(150, 150, 150);
    // Not a process type: the colours of the previous (stroke) type stay.
    QTest::newRow("unknown-keeps-colours") << 0 << grey << QColor(Qt::transparent);
}

void tst_TextImageData::processTypeColours()
{
    QFETCH(int, type);
    QFETCH(QColor, pen);
    QFETCH(QColor, brush);

    TextImageData artwork(QStringLiteral("x"), makeLayout(12), ProcessType::Stroke);
    QSignalSpy changed(&artwork, &ImageData::dataChanged);
    artwork.setProcessType(ProcessType(type));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(int(artwork.processType()), type);
    QCOMPARE(artwork.pen().color(), pen);
    QCOMPARE(artwork.brush().color(), brush);
    QVERIFY(artwork.pen().isCosmetic());
    QCOMPARE(artwork.brush().style(), Qt::SolidPattern);
}

void tst_TextImageData::changesEmitOnce()
{
    TextImageData artwork(QStringLiteral("x"), makeLayout(12), ProcessType::Fill);
    QSignalSpy changed(&artwork, &ImageData::dataChanged);

    artwork.setText(QStringLiteral("xy"));
    QCOMPARE(changed.count(), 1);
    artwork.setTextLayout(makeLayout(30, 2.0, Qt::AlignRight));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(artwork.textLayout().font.pixelSize(), 30);
    QCOMPARE(artwork.processType(), ProcessType::Fill);
    QCOMPARE(artwork.text(), QStringLiteral("xy"));
}

void tst_TextImageData::thumbnail_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");

    QTest::newRow("short-word") << "Hello" << 10;
    QTest::newRow("tall-lines") << "A\nB\nC\nD" << 12;
    QTest::newRow("single-letter") << "W" << 40;
}

void tst_TextImageData::thumbnail()
{
    QFETCH(QString, text);
    QFETCH(int, pixelSize);

    const TextImageData artwork(text, makeLayout(pixelSize), ProcessType::Fill);
    const QRectF rect = artwork.boundingRect();
    const double k = rect.width() / rect.height() > 1.0 ? 256 / rect.width() : 256 / rect.height();
    const double s = std::trunc(k);
    QVERIFY(s >= 1);

    const QImage thumbnail = artwork.createThumbnail(1);
    QCOMPARE(thumbnail.size(), QSize(int(rect.width() * s + 2), int(rect.height() * s + 2)));
    QCOMPARE(qAlpha(thumbnail.pixel(0, 0)), 0);
    QVERIFY(hasInk(thumbnail));
}

void tst_TextImageData::wideTextThumbnailStaysVisible()
{
    const TextImageData artwork(QStringLiteral("A long line of engraved text"), makeLayout(40),
                                ProcessType::Stroke);
    QVERIFY(artwork.boundingRect().width() > 256);

    const QImage thumbnail = artwork.createThumbnail(1);
    QVERIFY(thumbnail.width() > 200 && thumbnail.width() <= 258);
    QVERIFY(thumbnail.height() > 2);
    QVERIFY(hasInk(thumbnail));
}

void tst_TextImageData::emptyTextThumbnail()
{
    const TextImageData artwork(QString(), makeLayout(12), ProcessType::Fill);
    const QImage thumbnail = artwork.createThumbnail(1);
    QVERIFY(!thumbnail.isNull());
    QVERIFY(!hasInk(thumbnail));
}

void tst_TextImageData::pointSizedFontUsesPixels()
{
    TextLayout layout = makeLayout(12);
    layout.font.setPointSize(18);
    QCOMPARE(layout.font.pixelSize(), -1);

    const TextImageData artwork(QStringLiteral("A\nB"), layout, ProcessType::Fill);
    QCOMPARE(artwork.textLayout().font.pixelSize(), 18);
    QCOMPARE(artwork.layoutText().at(1).position.y(), 18.0);
}

// Lines were once united one by one with everything before them; whatever order they are
// united in, the outline must cover the same area.
void tst_TextImageData::manyLinesKeepTheOutline()
{
    // At 0.6 of the pixel size neighbouring lines overlap, so every union merges contours.
    const TextLayout layout = makeLayout(20, 0.6, Qt::AlignCenter);
    QStringList lines;
    // Nine lines: beyond three the pairing order differs from the one-by-one order.
    for (int i = 0; i < 9; ++i)
        lines << QStringLiteral("Wg|%1").arg(i * 37);
    const TextImageData artwork(lines.join(QLatin1Char('\n')), layout, ProcessType::Fill);

    QPainterPath expected;
    expected.setFillRule(Qt::WindingFill);
    const QTransform up = QTransform::fromScale(16, 16);
    for (const PositionedText &line : artwork.layoutText()) {
        QPainterPath path;
        path.addText(line.position, layout.font, line.text);
        path.setFillRule(Qt::WindingFill);
        expected = expected.united(up.inverted().map(up.map(path).simplified()));
    }

    const QPainterPath actual = artwork.painterPath();
    QCOMPARE(actual.boundingRect(), expected.boundingRect());
    const QRectF box = expected.boundingRect();
    int samples = 0;
    int differing = 0;
    // Off-grid steps keep the samples off the glyphs' straight edges.
    for (double y = box.top() + 0.137; y < box.bottom(); y += 1.731) {
        for (double x = box.left() + 0.291; x < box.right(); x += 1.613) {
            ++samples;
            if (actual.contains(QPointF(x, y)) != expected.contains(QPointF(x, y)))
                ++differing;
        }
    }
    QVERIFY(samples > 1000);
    QVERIFY2(differing * 1000 < samples, qPrintable(QString::number(differing)));
}

// A text of thousands of overlapping lines, as a hostile file may hold, lays out whole.
void tst_TextImageData::thousandsOfLinesStayBounded()
{
    const int count = 3000;
    const TextImageData artwork(QStringLiteral("|\n").repeated(count), makeLayout(10, 0.5),
                                ProcessType::Stroke);
    const QList<PositionedText> lines = artwork.layoutText();
    QCOMPARE(lines.size(), count);
    QCOMPARE(lines.last().position.y(), 5.0 * (count - 1));
    // The bars overlap into one: one outline from the first bar's top to the last one's foot.
    const QRectF box = artwork.boundingRect();
    QVERIFY(box.top() < 0 && box.top() > -10);
    QVERIFY(box.bottom() > 5.0 * (count - 1) && box.bottom() < 5.0 * (count - 1) + 10);
    int contours = 0;
    const QPainterPath path = artwork.painterPath();
    for (int i = 0; i < path.elementCount(); ++i)
        contours += path.elementAt(i).isMoveTo() ? 1 : 0;
    QCOMPARE(contours, 1);
}

// Thousands of lines of one text on one baseline, as a hostile file may hold, lay out as the
// line alone: each glyph united with its copies is itself.
void tst_TextImageData::glyphsStackedOnThemselves()
{
    const TextLayout layout = makeLayout(20, 0.0);
    const TextImageData stacked(QStringLiteral("Ab\n").repeated(2000), layout, ProcessType::Fill);
    const TextImageData alone(QStringLiteral("Ab"), layout, ProcessType::Fill);
    const QList<Contour> a = contoursOf(stacked.painterPath());
    const QList<Contour> e = contoursOf(alone.painterPath());
    QCOMPARE(a.size(), e.size());
    for (qsizetype i = 0; i < e.size(); ++i) {
        QCOMPARE(a.at(i).size(), e.at(i).size());
        for (qsizetype j = 0; j < e.at(i).size(); ++j)
            QVERIFY(samePoint(a.at(i).at(j), e.at(i).at(j)));
    }
    QCOMPARE(stacked.boundingRect(), alone.boundingRect());
}

void tst_TextImageData::outlineIsThatOfPairedUnions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<double>("lineHeight");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<double>("letterSpacing");

    QStringList overlapping;
    for (int i = 0; i < 9; ++i)
        overlapping << QStringLiteral("Wg|%1").arg(i * 37);
    QStringList apart;
    for (int i = 0; i < 41; ++i)
        apart << (i % 3 == 0 ? QStringLiteral("gyp Q") : QStringLiteral("gyp"));
    QTest::newRow("lines overlapping") << overlapping.join(QLatin1Char('\n')) << PinnedFamily << 0.6
                                       << int(Qt::AlignCenter) << 0.0;
    QTest::newRow("lines apart") << apart.join(QLatin1Char('\n')) << PinnedFamily << 2.0
                                 << int(Qt::AlignLeft) << 0.0;
    QTest::newRow("lines touching")
            << apart.join(QLatin1Char('\n')) << PinnedFamily << 1.0 << int(Qt::AlignLeft) << 0.0;
    QTest::newRow("empty lines and lines of blanks")
            << QStringLiteral("AB\n\n   \nCD\n\u3000\u00a0\nEF\nGH") << PinnedFamily << 1.5
            << int(Qt::AlignRight) << 0.0;
    QTest::newRow("glyphs overlapping in a line")
            << QStringLiteral("fjord ffi\nWAVE\nfjord ffi\nxx\nfjord")
            << QStringLiteral("DejaVu Serif") << 0.8 << int(Qt::AlignRight) << -6.0;
    QTest::newRow("the same line over itself") << QStringLiteral("Ab\nAb\nAb\nAb\nAb")
                                               << PinnedFamily << 0.0 << int(Qt::AlignLeft) << 0.0;
    QTest::newRow("Japanese") << QStringLiteral("日本語の文字\n彫刻\n\n文字")
                              << QStringLiteral("IPAGothic") << 1.1 << int(Qt::AlignLeft) << 0.0;
    // Pairs the font moves closer than their advances, so that their boxes overlap.
    QTest::newRow("kerning") << QStringLiteral("AVAWAY To Ty\nLT yA Wo\nP. F, V; r.")
                             << PinnedFamily << 1.2 << int(Qt::AlignCenter) << 0.0;
    QTest::newRow("letters spaced") << QStringLiteral("Spaced out\nwide letters\n12345")
                                    << PinnedFamily << 1.3 << int(Qt::AlignRight) << 4.5;
    QTest::newRow("Greek and Cyrillic")
            << QStringLiteral("Λέιζερ χάραξη\nЛазерная гравировка\nΩμέγα ёж")
            << QStringLiteral("DejaVu Serif") << 1.25 << int(Qt::AlignLeft) << 0.0;
    QTest::newRow("right to left") << QStringLiteral("שלום עולם\nabc אבג def\n(123) גדה")
                                   << PinnedFamily << 1.4 << int(Qt::AlignRight) << 0.0;
    // Glyphs of the family's own font and of the one that stands in for it, in one line.
    QTest::newRow("fonts mixed in a line") << QStringLiteral("Plate 彫刻 No.7\n文字 and text")
                                           << PinnedFamily << 1.3 << int(Qt::AlignCenter) << 1.0;
    QTest::newRow("tabs and breaks") << QStringLiteral("a\tb\r\n\tc\rd\t\te\n\n\nfgh")
                                     << PinnedFamily << 1.0 << int(Qt::AlignLeft) << 0.0;
    // Glyphs pressed into one another along a line: one chain of outlines that meet, whose
    // union is made seam by seam.
    QTest::newRow("a chain of glyphs pressed together")
            << QStringLiteral("mwOHmw").repeated(12) + QStringLiteral("\nHOwm").repeated(3)
            << QStringLiteral("DejaVu Sans Mono") << 0.7 << int(Qt::AlignLeft) << -5.0;
    QTest::newRow("marks stacked on letters")
            << QStringLiteral("e") + QStringLiteral("\u0301").repeated(60)
                       + QStringLiteral(" a\u0301\u0301\u0301 \u0301\u0301\nO\u0301\u0301")
            << PinnedFamily << 1.0 << int(Qt::AlignCenter) << 0.0;
    // Lines of replacement boxes, controls, letters and marks piled on one baseline, as a file
    // may hold: hundreds of glyphs over each other in one cluster.
    QTest::newRow("hostile lines piled on one baseline")
            << QStringLiteral("\ufffd?!/:0FK\u0001W\nlt\u00e9\ufffd\u00df\uffff\u001b\ufffd\n"
                              "Wl\u000b\ufffd\u0301tF\nK0:/!?\ufffd\ufffd\n\ufffe\u00e9\u00dfWK\n")
                       .repeated(8)
            << QStringLiteral("DejaVu Serif Condensed") << 0.0 << int(Qt::AlignLeft) << 0.0;
    QTest::newRow("letters pressed together")
            << QStringLiteral("mmmm wwww\nOOOO") << QStringLiteral("DejaVu Sans Mono") << 0.9
            << int(Qt::AlignLeft) << -3.0;
}

// However the outlines are made and merged, the outline has exactly the contours, point for
// point, of uniting each line's simplified outline in pairs of neighbours, then pairs of pairs:
// the artwork's fills, strokes and jobs are those of that outline. Only the order of the
// contours, where they start, and the last bits of their points may differ.
void tst_TextImageData::outlineIsThatOfPairedUnions()
{
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(double, lineHeight);
    QFETCH(int, alignment);
    QFETCH(double, letterSpacing);

    TextLayout layout = makeLayout(20, lineHeight, Qt::Alignment(alignment));
    layout.font.setFamily(family);
    layout.font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    verifyPairedUnions(text, layout);
}

void tst_TextImageData::decoratedOutlineIsThatOfPairedUnions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<double>("lineHeight");
    QTest::addColumn<int>("decorations");
    QTest::addColumn<double>("letterSpacing");
    QTest::addColumn<bool>("joinedRuns");

    enum { Under = 1, Over = 2, Through = 4 };
    QTest::newRow("underlined") << QStringLiteral("jumpy gypsy quiz, jumpy gypsy\nquite apart")
                                << PinnedFamily << 1.2 << int(Under) << 0.0 << false;
    QTest::newRow("struck through")
            << QStringLiteral("Strike out these words\nand these too")
            << QStringLiteral("DejaVu Serif") << 1.3 << int(Through) << 0.0 << false;
    QTest::newRow("all three") << QStringLiteral("Tall Ägypten jumps\n\tgy\tpq") << PinnedFamily
                               << 1.0 << int(Under | Over | Through) << 0.0 << false;
    // Glyphs pressed into one another: the rule meets one group only.
    QTest::newRow("glyphs pressed together")
            << QStringLiteral("mwOHgjmwpq").repeated(4) << QStringLiteral("DejaVu Sans Mono") << 1.0
            << int(Under | Through) << -5.0 << false;
    QTest::newRow("letters spaced")
            << QStringLiteral("g y p q j , ;") << PinnedFamily << 1.0 << int(Under) << 6.0 << false;
    // Lines over each other: rules meet other lines' glyphs and rules.
    QTest::newRow("lines overlapping")
            << QStringLiteral("gypsy jumps\nquiz gypsy\nyjpq\ngypsy jumps") << PinnedFamily << 0.4
            << int(Under | Over) << 0.0 << false;
    QTest::newRow("lines on one baseline")
            << QStringLiteral("gypsy\ngypsy jumps\ngy") << PinnedFamily << 0.0
            << int(Under | Through) << 0.0 << true;
    QTest::newRow("right to left and mixed fonts")
            << QStringLiteral("שלום עולם gy 彫刻 pq\n(123) גדה") << PinnedFamily << 1.4
            << int(Under | Through) << 0.0 << false;
    QTest::newRow("marks and blanks") << QStringLiteral("e\u0301\u0301\u0301 \u3000\u00a0 g\u200bq")
                                      << PinnedFamily << 1.0 << int(Under | Over) << 0.0 << false;
}

// Decorated lines: the rules join the glyphs they meet exactly as when each line's outline is
// simplified whole, rules and all.
void tst_TextImageData::decoratedOutlineIsThatOfPairedUnions()
{
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(double, lineHeight);
    QFETCH(int, decorations);
    QFETCH(double, letterSpacing);
    QFETCH(bool, joinedRuns);

    TextLayout layout = makeLayout(20, lineHeight);
    layout.font.setFamily(family);
    layout.font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    layout.font.setUnderline(decorations & 1);
    layout.font.setOverline(decorations & 2);
    layout.font.setStrikeOut(decorations & 4);
    verifyPairedUnions(text, layout, joinedRuns);
}

void tst_TextImageData::lineHeightNeverLeavesReach_data()
{
    QTest::addColumn<double>("lineHeight");
    QTest::addColumn<double>("stored");

    QTest::newRow("nan-is-single") << qQNaN() << 1.0;
    QTest::newRow("infinite") << qInf() << TextLayout::MaxLineHeight;
    QTest::newRow("huge") << 1e300 << TextLayout::MaxLineHeight;
    QTest::newRow("huge-negative") << -1e300 << -TextLayout::MaxLineHeight;
    QTest::newRow("within") << 2.5 << 2.5;
}

void tst_TextImageData::lineHeightNeverLeavesReach()
{
    QFETCH(double, lineHeight);
    QFETCH(double, stored);

    TextImageData artwork(QStringLiteral("A"), makeLayout(10), ProcessType::Fill);
    artwork.setTextLayout(makeLayout(10, lineHeight));
    artwork.setText(QStringLiteral("A\nB"));
    QCOMPARE(artwork.textLayout().lineHeight, stored);
    QCOMPARE(artwork.layoutText().at(1).position.y(), std::trunc(10 * stored));
    QVERIFY(std::isfinite(artwork.boundingRect().bottom()));
}

void tst_TextImageData::outlineIgnoresWhatWasDrawn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");

    QTest::newRow("letters") << QStringLiteral("Hello & welcome, e\u0301t\u00e9")
                             << int(Qt::AlignLeft);
    // Characters the family lacks, drawn by the fonts the system falls back on.
    QTest::newRow("other scripts")
            << QStringLiteral("x\u65e5\u672cy \u0627\u05d0 \u3000a\u200bb\ufeffc\u0085d e\u0301 ")
                       + QString::fromUcs4(U"\U0001F600")
            << int(Qt::AlignLeft);
    // Lines with tabs, each line's outline made on its own.
    QTest::newRow("lines with tabs")
            << QStringLiteral("a\tb \u65e5\u672c\n\u0627\t\u05d0 e\u0301\nHello\tworld \u00e9")
            << int(Qt::AlignLeft);
    // Lines set by their widths.
    QTest::newRow("lines centred")
            << QStringLiteral("\u65e5\u672c \u0627\u05d0 e\u0301\nHello world\n\u3000x\u200by")
            << int(Qt::AlignCenter);
    QTest::newRow("lines to the right")
            << QStringLiteral("Hello \u65e5\u672c\n\u0627\u05d0\n\u00e9t\u00e9 ")
                       + QString::fromUcs4(U"\U0001F600")
            << int(Qt::AlignRight);
}

// A text's outline depends on the text and its settings only: the same text laid out again
// after the program has drawn it elsewhere, at other sizes and at offsets within a pixel (as
// the text dialog's field and the item list do), is the same outline, point for point, so that
// a text saved and opened again comes back where it was.
void tst_TextImageData::outlineIgnoresWhatWasDrawn()
{
    QFETCH(QString, text);
    QFETCH(int, alignment);

    const TextLayout layout = makeLayout(12, 1.0, Qt::Alignment(alignment));
    const TextImageData before(text, layout, ProcessType::Fill);
    const QPainterPath expected = before.painterPath();
    QVERIFY(expected.elementCount() > 10);

    QImage image(600, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    for (const int size : {9, 17, 40}) {
        QFont font = layout.font;
        font.setPixelSize(size);
        painter.setFont(font);
        for (const double offset : {0.0, 0.3, 0.55, 0.8})
            painter.drawText(QPointF(5 + offset, 60), line);
    }
    painter.end();

    const TextImageData after(text, layout, ProcessType::Fill);
    const QPainterPath actual = after.painterPath();
    const Lines lines = after.layoutText();
    QCOMPARE(lines.size(), before.layoutText().size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QCOMPARE(lines.at(i).position, before.layoutText().at(i).position);
    QCOMPARE(after.boundingRect(), before.boundingRect());
    QCOMPARE(actual.elementCount(), expected.elementCount());
    for (int i = 0; i < expected.elementCount(); ++i) {
        const QPainterPath::Element a = actual.elementAt(i);
        const QPainterPath::Element e = expected.elementAt(i);
        if (a.x != e.x || a.y != e.y || a.type != e.type)
            QFAIL(qPrintable(QStringLiteral("point %1 moved from %2,%3 to %4,%5")
                                     .arg(i)
                                     .arg(e.x)
                                     .arg(e.y)
                                     .arg(a.x)
                                     .arg(a.y)));
    }
}

namespace {

bool samePoints(const QPainterPath &actual, const QPainterPath &expected)
{
    if (actual.elementCount() != expected.elementCount() || actual.isEmpty())
        return false;
    for (int i = 0; i < expected.elementCount(); ++i) {
        const QPainterPath::Element a = actual.elementAt(i);
        const QPainterPath::Element e = expected.elementAt(i);
        if (a.x != e.x || a.y != e.y || a.type != e.type)
            return false;
    }
    return actual.fillRule() == expected.fillRule();
}

} // namespace

// Texts laid out together (a file's, a change of words and settings at once) come out as each
// laid out alone, point for point; until the layout is finished a new text has no outline and a
// changed one keeps the one it had; a text that goes meanwhile is left out.
void tst_TextImageData::laidOutTogetherAsAlone()
{
    struct Made
    {
        QString text;
        TextLayout layout;
    };
    TextLayout underlined = makeLayout(14);
    underlined.font.setUnderline(true);
    const QList<Made> made{
            {QStringLiteral("Left\nof two lines"), makeLayout(12)},
            {QStringLiteral("to the\nright"), makeLayout(20, 1.5, Qt::AlignRight)},
            {QStringLiteral("a\tb\tc"), makeLayout(12)},
            {QStringLiteral("underlined"), underlined},
            {QStringLiteral("centred\nwords"), makeLayout(30, 1.0, Qt::AlignCenter)},
    };
    const TextImageData changedAlone(QStringLiteral("changed\nwords"), makeLayout(16),
                                     ProcessType::Fill);
    TextImageData changed(QStringLiteral("first"), makeLayout(12), ProcessType::Fill);
    const QPainterPath before = changed.painterPath();
    QSignalSpy changes(&changed, &ImageData::dataChanged);

    std::vector<std::unique_ptr<TextImageData>> texts;
    {
        TextImageData::LayoutTogether together;
        for (const Made &text : made)
            texts.push_back(
                    std::make_unique<TextImageData>(text.text, text.layout, ProcessType::Fill));
        auto gone = std::make_unique<TextImageData>(QStringLiteral("gone"), makeLayout(12),
                                                    ProcessType::Fill);
        changed.setText(QStringLiteral("changed\nwords"));
        changed.setTextLayout(makeLayout(16));
        for (const auto &text : texts)
            QVERIFY(text->painterPath().isEmpty());
        QCOMPARE(changed.painterPath(), before);
        QCOMPARE(changes.count(), 0);
        gone.reset();
        together.finish();
    }
    // One layout for the words and the settings.
    QCOMPARE(changes.count(), 1);

    for (qsizetype i = 0; i < made.size(); ++i) {
        const TextImageData alone(made.at(i).text, made.at(i).layout, ProcessType::Fill);
        QVERIFY2(samePoints(texts.at(std::size_t(i))->painterPath(), alone.painterPath()),
                 qPrintable(made.at(i).text));
        QCOMPARE(texts.at(std::size_t(i))->boundingRect(), alone.boundingRect());
    }
    QVERIFY(samePoints(changed.painterPath(), changedAlone.painterPath()));
    QCOMPARE(changed.boundingRect(), changedAlone.boundingRect());

    // Once finished, a text is laid out as it is made.
    TextImageData after(QStringLiteral("after"), makeLayout(12), ProcessType::Fill);
    QVERIFY(!after.painterPath().isEmpty());
}

// Texts laid out behind (a file's as it opens) come out as each laid out alone. Until their
// layout ends they show no outline and are not laid out, and whoever reads the outline, on any
// thread and through a frozen copy taken meanwhile, waits for the finished one, while a frozen
// copy that goes does not; each text then takes it once on its own thread, unless it was
// changed or went meanwhile.
void tst_TextImageData::laidOutBehindAsAlone()
{
    const QString words = QStringLiteral("laid out\nbehind");
    const TextLayout layout = makeLayout(20);
    const TextImageData alone(words, layout, ProcessType::Fill);
    const TextImageData changedAlone(QStringLiteral("changed"), makeLayout(16), ProcessType::Fill);

    auto text = std::make_unique<TextImageData>(QString(), layout, ProcessType::Fill);
    auto changed = std::make_unique<TextImageData>(words, layout, ProcessType::Fill);
    auto gone = std::make_unique<TextImageData>(words, layout, ProcessType::Fill);
    const QPainterPath before = changed->painterPath();

    // Every layout thread held, so that the texts surely wait.
    QThreadPool &threads = TextImageData::layoutThreads();
    const int count = threads.maxThreadCount();
    QSemaphore holding;
    QSemaphore gate;
    for (int i = 0; i < count; ++i) {
        threads.start([&] {
            holding.release();
            gate.acquire();
        });
    }
    holding.acquire(count);
    auto releaseGate = qScopeGuard([&] { gate.release(count); });
    {
        TextImageData::LayoutTogether together;
        text->setText(words);
        changed->setText(words);
        gone->setText(words);
        together.finishBehind();
    }
    QVERIFY(!text->isLaidOut());
    QVERIFY(text->outlineSoFar().isEmpty());
    QVERIFY(text->boundsSoFar().isEmpty());
    QCOMPARE(changed->outlineSoFar(), before);
    QSignalSpy changes(text.get(), &ImageData::dataChanged);
    QSignalSpy changedChanges(changed.get(), &ImageData::dataChanged);
    const std::unique_ptr<TextImageData> frozen(text->frozenCopy());
    // A frozen copy let go meanwhile (an estimate overtaken) does not wait for the layout.
    delete text->frozenCopy();

    // Read on another thread, the frozen copy gives the finished outline once it is made.
    QPainterPath readAside;
    std::thread reader([&] { readAside = frozen->painterPath(); });
    releaseGate.dismiss();
    gate.release(count);
    reader.join();
    QVERIFY(samePoints(readAside, alone.painterPath()));
    QVERIFY(samePoints(text->painterPath(), alone.painterPath()));
    QCOMPARE(text->boundingRect(), alone.boundingRect());
    QCOMPARE(changes.count(), 0);

    // Changed before it takes the outline of its old words, a text keeps its change; a text
    // that went takes nothing.
    QVERIFY(samePoints(changed->painterPath(), alone.painterPath()));
    changed->setText(QStringLiteral("changed"));
    changed->setTextLayout(makeLayout(16));
    QCOMPARE(changedChanges.count(), 2);
    gone.reset();

    QVERIFY(changes.wait());
    QVERIFY(text->isLaidOut());
    QVERIFY(samePoints(text->outlineSoFar(), alone.painterPath()));
    QCOMPARE(text->boundsSoFar(), alone.boundingRect());
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changedChanges.count(), 2);
    QVERIFY(changed->isLaidOut());
    QVERIFY(samePoints(changed->painterPath(), changedAlone.painterPath()));
    QVERIFY(samePoints(frozen->painterPath(), alone.painterPath()));
}

QTEST_MAIN(tst_TextImageData)
#include "tst_textimagedata.moc"
