/*
 * Compares StripFill's way of filling a path with a reference, pixel by pixel. One test sets it
 * against a single QPainter::drawPath(), another sets contours named by their element range
 * against a path copied together from the same contours. A third checks the condition the ranges
 * depend on, namely that isTakenAsItIs() says yes only where appendContour() copies the elements
 * unchanged. Two helpers supply the heavy paths: overlapping rings and the outlines of several
 * lines of text.
 */
#include <document/stripfill.h>
#include <document/textimagedata.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Many small rings and a large one around them all, under rule: contours that reach across
// many bands of rows, inside one another and overlapping.
QPainterPath rings(Qt::FillRule rule)
{
    // The ellipse has 13 elements and each ring 41: a move, 39 lines and the line closeSubpath()
    // adds back to the start. Together that is 13 + 1500 * 41 = 61513, above the 50000
    // sameAsOneFill() demands, so fewer rings or points could make that test fail.
    QPainterPath path;
    path.setFillRule(rule);
    path.addEllipse(QPointF(50, 40), 48, 38);
    for (int i = 0; i < 1500; ++i) {
        // Rings are laid out 30 to a row: ring 31 is in column 1 of row 1, at (7.1, 5.45). The
        // spacing is less than a ring's width of 4 and height of 3.2, so neighbours overlap and
        // the two fill rules give different pictures.
        const QPointF centre(4 + (i % 30) * 3.1, 4 + (i / 30) * 1.45);
        QPainterPath ring;
        ring.moveTo(centre + QPointF(2, 0));
        for (int k = 1; k < 40; ++k) {
            const double angle = k * 2 * M_PI / 40;
            ring.lineTo(centre + QPointF(2 * std::cos(angle), 1.6 * std::sin(angle)));
        }
        ring.closeSubpath();
        path.addPath(ring);
    }
    return path;
}

QPainterPath text()
{
    TextLayout layout;
    layout.font = QFont(u"DejaVu Sans"_s);
    layout.font.setPixelSize(12);
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << u"Line %1 of an engraved plate"_s.arg(i);
    return TextImageData(lines.join(u'\n'), layout, ProcessType::Fill).painterPath();
}

} // namespace

class tst_StripFill : public QObject
{
    Q_OBJECT

private slots:
    void sameAsOneFill_data();
    void sameAsOneFill();
    void contoursFillAsTheirCopy_data();
    void contoursFillAsTheirCopy();
    void takenAsItIs_data();
    void takenAsItIs();
};

void tst_StripFill::sameAsOneFill_data()
{
    QTest::addColumn<QPainterPath>("path");
    QTest::addColumn<QTransform>("transform");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("clipped");

    // Qt applies the left factor of a product first, so points are scaled and then moved: (50, 40)
    // lands on (118.4, 99.7). The fractional offsets keep edges off pixel borders, which makes
    // antialiasing matter.
    const QTransform scaled = QTransform::fromScale(2.3, 2.3) * QTransform::fromTranslate(3.4, 7.7);
    QTest::newRow("text") << text()
                          << QTransform::fromScale(0.8, 0.8) * QTransform::fromTranslate(2.25, 11.6)
                          << 1.0 << false;
    QTest::newRow("rings, odd-even") << rings(Qt::OddEvenFill) << scaled << 1.0 << false;
    QTest::newRow("rings, winding") << rings(Qt::WindingFill) << scaled << 1.0 << false;
    // Chained calls on one QTransform act in reverse: a point is scaled first, then rotated, then
    // moved. After the turn, rows of the path no longer run along rows of pixels.
    QTest::newRow("rings turned") << rings(Qt::OddEvenFill)
                                  << QTransform().translate(120, -30).rotate(33).scale(1.7, 2.1)
                                  << 1.0 << false;
    QTest::newRow("text, double density")
            << text() << QTransform::fromTranslate(1.3, 10.2) << 2.0 << false;
    QTest::newRow("rings within a clip") << rings(Qt::WindingFill) << scaled << 1.0 << true;
}

void tst_StripFill::contoursFillAsTheirCopy_data()
{
    QTest::addColumn<QPainterPath>("path");
    QTest::addColumn<int>("step"); // every step-th contour is given
    QTest::addColumn<QTransform>("transform");
    const QTransform scaled = QTransform::fromScale(2.3, 2.3) * QTransform::fromTranslate(3.4, 7.7);
    QTest::newRow("text, every contour")
            << text() << 1
            << QTransform::fromScale(0.8, 0.8) * QTransform::fromTranslate(2.25, 11.6);
    QTest::newRow("rings, odd-even, every other contour") << rings(Qt::OddEvenFill) << 2 << scaled;
    QTest::newRow("rings, winding, every contour") << rings(Qt::WindingFill) << 1 << scaled;
    QTest::newRow("rings turned, every third contour")
            << rings(Qt::WindingFill) << 3
            << QTransform().translate(120, -30).rotate(33).scale(1.7, 2.1);
}

// Contours given by their place in a path fill as the path appendContour() makes of them does,
// a large one in pieces and a small one whole.
void tst_StripFill::contoursFillAsTheirCopy()
{
    QFETCH(QPainterPath, path);
    QFETCH(int, step);
    QFETCH(QTransform, transform);
    // A contour is a half-open range of element indices, from its move up to the next move. Its
    // end is first set to the element count and corrected when the next move turns up: for the
    // rings, {0, 61513} becomes {0, 13} once the move at 13 is found.
    std::vector<StripFill::Contour> contours;
    for (int i = 0; i < path.elementCount(); ++i) {
        if (!path.elementAt(i).isMoveTo())
            continue;
        if (!contours.empty() && contours.back().end == path.elementCount())
            contours.back().end = i;
        contours.push_back({i, path.elementCount()});
    }
    std::vector<StripFill::Contour> given;
    // Leaving contours out makes the given ranges non-adjacent. The path of rings has 1501
    // contours, so a step of 2 gives 751 of them and a step of 3 gives 501.
    for (std::size_t c = 0; c < contours.size(); c += std::size_t(step)) {
        // The comparison rests on this: a contour that the copy would alter could not be expected
        // to fill alike from its place in the original.
        QVERIFY(StripFill::isTakenAsItIs(path, contours[c].first, contours[c].end));
        given.push_back(contours[c]);
    }

    // The second count takes the first 20 contours, so the given list must hold at least that many
    // or the iterator would run past its end.
    for (const std::size_t count : {given.size(), std::size_t(20)}) {
        const std::vector<StripFill::Contour> some(given.begin(), given.begin() + count);
        QPainterPath copy;
        // The fill rule is not part of the contours, so the copy needs it set by hand. Without it
        // the winding rows would be filled odd-even, the default of QPainterPath.
        copy.setFillRule(path.fillRule());
        for (const StripFill::Contour &contour : some)
            StripFill::appendContour(copy, path, contour.first, contour.end);
        const auto paint = [&](bool byPlace) {
            QImage image(QSize(240, 200), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setTransform(transform);
            painter.setBrush(QColor(50, 50, 50));
            if (byPlace)
                StripFill::fill(&painter, path, some, image.rect());
            else
                StripFill::fill(&painter, copy, image.rect());
            return image;
        };
        const QImage expected = paint(false);
        // Two blank images would also be equal, so some pixels must be painted before the
        // comparison means anything.
        int inked = 0;
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x)
                inked += qAlpha(expected.pixel(x, y)) > 0;
        }
        QVERIFY(inked > 10);
        QCOMPARE(paint(true), expected);
    }
}

void tst_StripFill::takenAsItIs_data()
{
    QTest::addColumn<QPainterPath>("path"); // a contour after a square, or alone
    QTest::addColumn<bool>("asItIs");
    QTest::addColumn<bool>("copySame"); // appendContour() copies its elements as they are

    // The square takes five elements, a move and four lines, so the contour under test starts at
    // index 5.
    const auto afterSquare = [](const std::function<void(QPainterPath &)> &add) {
        QPainterPath path;
        path.addRect(0, 0, 5, 5);
        add(path);
        return path;
    };
    QTest::newRow("lines") << afterSquare([](QPainterPath &p) {
        p.moveTo(10, 10);
        p.lineTo(20, 10);
        p.lineTo(20, 20);
        p.closeSubpath();
    }) << true << true;
    QTest::newRow("curves") << afterSquare([](QPainterPath &p) {
        p.moveTo(10, 10);
        p.cubicTo(12, 8, 18, 8, 20, 10);
        p.lineTo(15, 20);
    }) << true << true;
    // The two answers may differ in this direction: isTakenAsItIs() may say no although the copy
    // comes out the same. The far-out point below is such a case too.
    QTest::newRow("a move alone") << afterSquare([](QPainterPath &p) { p.moveTo(10, 10); }) << false
                                  << true;

    // Made element by element, as an outline read from elsewhere or mapped can be.
    const auto set = [](QPainterPath path, int index, double x, double y) {
        path.setElementPositionAt(index, x, y);
        return path;
    };
    QPainterPath lines;
    lines.addRect(0, 0, 5, 5);
    lines.moveTo(10, 10);
    lines.lineTo(20, 10);
    lines.lineTo(20, 20);
    lines.lineTo(10, 20);
    const int move = 5;
    QTest::newRow("a line to where it is") << set(lines, move + 2, 20, 10) << false << false;
    // 20 + 1e-14 is a different double from 20, but QPointF compares with a tolerance and takes
    // the two as equal.
    QTest::newRow("a line to within rounding of where it is")
            << set(lines, move + 2, 20 + 1e-14, 10) << false << false;
    QTest::newRow("a point that is no number")
            << set(lines, move + 1, qQNaN(), 10) << false << false;
    QTest::newRow("a point far out") << set(lines, move + 3, 1e120, 20) << false << true;
    QTest::newRow("set back to its own points") << set(lines, move + 2, 20, 20) << true << true;

    QPainterPath curve;
    curve.addRect(0, 0, 5, 5);
    curve.moveTo(10, 10);
    curve.cubicTo(12, 8, 18, 8, 20, 10);
    // Indices 6 to 8 hold the two control points and the end point. With all three on the start
    // the curve goes nowhere; in the next row only the control points lie there and the end stays
    // at (20, 10).
    QPainterPath still = set(set(set(curve, move + 1, 10, 10), move + 2, 10, 10), move + 3, 10, 10);
    QTest::newRow("a curve that stays where it starts") << still << false << false;
    QTest::newRow("a curve that leaves its start only at its end")
            << set(set(curve, move + 1, 10, 10), move + 2, 10, 10) << true << true;
}

// A contour said to be taken over as it is has the same elements in the copy, after a contour
// taken over so; one whose copy differs is never said to be.
void tst_StripFill::takenAsItIs()
{
    QFETCH(QPainterPath, path);
    QFETCH(bool, asItIs);
    QFETCH(bool, copySame);
    const int first = 5; // after the square's five elements
    const int end = path.elementCount();
    QCOMPARE(StripFill::isTakenAsItIs(path, first, end), asItIs);
    // The square in front must itself be taken unchanged, otherwise the indices in the copy would
    // shift and the comparison below would be off.
    QVERIFY(StripFill::isTakenAsItIs(path, 0, first));

    QPainterPath copy;
    StripFill::appendContour(copy, path, 0, first);
    StripFill::appendContour(copy, path, first, end);
    // The count is compared first, which keeps the loop from reading past the end of a copy that
    // lost elements.
    bool same = copy.elementCount() == end;
    for (int i = 0; same && i < end; ++i) {
        const QPainterPath::Element a = copy.elementAt(i);
        const QPainterPath::Element b = path.elementAt(i);
        // Coordinates are compared as plain doubles, with no tolerance, so a change in the last
        // bit counts. A NaN also counts as different, since it does not equal itself.
        same = a.type == b.type && a.x == b.x && a.y == b.y;
    }
    QCOMPARE(same, copySame);
}

void tst_StripFill::sameAsOneFill()
{
    QFETCH(QPainterPath, path);
    QFETCH(QTransform, transform);
    QFETCH(double, ratio);
    QFETCH(bool, clipped);
    QVERIFY(path.elementCount() >= 50000);

    const QSize logical(240, 200);
    const auto paint = [&](bool strips) {
        // With a ratio of 2 the image has 480 by 400 pixels, yet the painter still works in 240 by
        // 200 logical units.
        QImage image(logical * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The clip is set before the transform, so its rectangle is in logical image coordinates
        // and is neither scaled nor moved with the path.
        if (clipped)
            painter.setClipRect(QRect(17, 23, 150, 90));
        painter.setTransform(transform);
        // Without this drawPath() would also stroke the outline, and the reference would be more
        // than a fill.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(50, 50, 50));
        // image.rect() counts device pixels, so at double density it spans 480 by 400 and not the
        // logical size.
        if (strips)
            StripFill::fill(&painter, path, image.rect());
        else
            painter.drawPath(path);
        return image;
    };
    const QImage expected = paint(false);
    const QImage actual = paint(true);
    int inked = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x)
            inked += qAlpha(expected.pixel(x, y)) > 0;
    }
    QVERIFY(inked > 1000);
    QCOMPARE(actual, expected);
}

QTEST_MAIN(tst_StripFill)
#include "tst_stripfill.moc"
