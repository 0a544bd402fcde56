/*
 * Checks the tracer that turns pictures into outlines, from the colour layers through to
 * QPainterPath and SVG text. Pictures are drawn in memory, either as plain squares whose outlines
 * can be written down by hand or as seeded random patchworks. For the patchworks there is no known
 * answer, so two routes through the tracer are compared with each other: stepwise against
 * single-pass layering, and the direct black-and-white trace against the full pipeline with white
 * dropped. The SVG writer is also fed hand-made TraceData, which reaches cases such as bad hole
 * indices. Most tests start from the preset scanBinarizeOption, whose palette order makes layer 0
 * black and layer 1 white.
 */
#include <trace/imagetracer.h>

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace ImageTracer;
using namespace Qt::StringLiterals;

namespace {

QImage blank(int width, int height, QRgb color = qRgb(255, 255, 255))
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// QRect's right() and bottom() are the last pixels inside the rectangle, hence the <= in both
// loops. An empty rectangle draws nothing. There is no clipping here, so the caller has to keep
// the rectangle inside the image.
void fillRect(QImage &image, const QRect &rect, QRgb color)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            image.setPixel(x, y, color);
    }
}

QImage withSquare(int size, const QRect &square)
{
    QImage image = blank(size, size);
    fillRect(image, square, qRgb(0, 0, 0));
    return image;
}

// Blocks of random colours, large enough that most outlines pass the point minimum, with
// single pixels sprinkled in for short outlines, saddles and holes.
QImage patchwork(int width, int height, const QList<QRgb> &colors, quint32 seed)
{
    // A fixed seed gives the same picture on each run, so a failure can be repeated.
    QRandomGenerator random(seed);
    QImage image = blank(width, height, colors.first());
    // One rectangle for each six pixels, 512 for a 64 x 48 picture, with sides of 1 to 5. Later
    // ones overwrite earlier ones, which is how holes and broken outlines arise.
    for (int i = 0; i < width * height / 6; ++i) {
        const QRect rect(random.bounded(width), random.bounded(height), 1 + random.bounded(5),
                         1 + random.bounded(5));
        // Rectangles may start near the right or bottom edge, so they are cut to the picture
        // before being drawn.
        fillRect(image, rect & image.rect(), colors.at(random.bounded(int(colors.size()))));
    }
    return image;
}

// Flattens a whole trace into one string, so that a single comparison covers size, palette, path
// order, hole links and coordinates, and a failure prints both sides.
QString describe(const TraceData &data)
{
    QString text = u"%1x%2 "_s.arg(data.width).arg(data.height);
    for (const QColor &color : data.palette)
        text += color.name(QColor::HexArgb) + u' ';
    for (const QList<TracedPath> &layer : data.layers) {
        text += u"\nlayer"_s;
        for (const TracedPath &path : layer) {
            text += u"\n  hole %1 box %2,%3,%4,%5 holes"_s.arg(path.isHole)
                            .arg(path.boundingBox.value(0))
                            .arg(path.boundingBox.value(1))
                            .arg(path.boundingBox.value(2))
                            .arg(path.boundingBox.value(3));
            for (const int hole : path.holeIndices)
                text += u" %1"_s.arg(hole);
            // Seventeen significant digits are enough to tell any two different doubles apart, so
            // equal text means equal coordinates, not merely close ones.
            for (const TraceSegment &s : path.segments) {
                text += u" %1:%2,%3,%4,%5,%6,%7"_s.arg(s.kind)
                                .arg(s.x1, 0, 'g', 17)
                                .arg(s.y1, 0, 'g', 17)
                                .arg(s.x2, 0, 'g', 17)
                                .arg(s.y2, 0, 'g', 17)
                                .arg(s.x3, 0, 'g', 17)
                                .arg(s.y3, 0, 'g', 17);
            }
        }
    }
    return text;
}

// Kind 1 is a quadratic curve: start, control point, end. The next segment therefore continues
// from the third point.
TraceSegment curve(double x1, double y1, double x2, double y2, double x3, double y3)
{
    return {1, x1, y1, x2, y2, x3, y3};
}

// Kind 0 ends at its second point; the third is unused and left at zero.
TraceSegment line(double x1, double y1, double x2, double y2)
{
    return {0, x1, y1, x2, y2, 0, 0};
}

} // namespace

class TestImageTracer : public QObject
{
    Q_OBJECT

private slots:
    void preset();
    void emptyPictures_data();
    void emptyPictures();
    void blackPictures();
    void degenerateOptions_data();
    void degenerateOptions();
    void squaresCurveOrStraight_data();
    void squaresCurveOrStraight();
    void twoSquaresInScanOrder();
    void ringHoleReversed();
    void binarizedIsEveryNonWhiteOutline_data();
    void binarizedIsEveryNonWhiteOutline();
    void binarizedReadsEveryFormat_data();
    void binarizedReadsEveryFormat();
    void coloredPaths();
    void stepwiseAgreesWithSinglePass_data();
    void stepwiseAgreesWithSinglePass();
    void svgOfSquare();
    void svgHeaderOptions();
    void svgNumbers();
    void svgDescriptions();
    void svgSkipsShortPaths();
    void svgMarkers();
    void svgGuards();
    void rounding_data();
    void rounding();
    void colourText();
    void layerPictures();
    void displayPalette();
    void concurrentTraces();
};

// Pins the preset, because expected values throughout this file depend on it: black before white
// in the palette fixes the layer numbers, and the minimum of 8 points decides which small shapes
// vanish.
void TestImageTracer::preset()
{
    const TraceOptions &o = ImageTracerCpp::scanBinarizeOption;
    QCOMPARE(o.palette, (QList<QColor>{QColor(0, 0, 0, 255), QColor(255, 255, 255, 255)}));
    QCOMPARE(o.quantizationCycles, 1);
    QVERIFY(o.singlePassLayering != 0);
    QCOMPARE(o.minPathPoints, 8);
    QCOMPARE(o.lineThreshold, 1.0f);
    QCOMPARE(o.curveThreshold, 1.0f);
    QVERIFY(o.enhanceRightAngles);
    QCOMPARE(o.blurRadius, 0);
    QCOMPARE(o.scale, 1.0f);
    QCOMPARE(o.roundDecimals, 1);
    QCOMPARE(o.strokeWidth, 1.0f);
}

void TestImageTracer::emptyPictures_data()
{
    QTest::addColumn<QImage>("image");
    QTest::newRow("null") << QImage();
    QTest::newRow("zero-size") << QImage(0, 0, QImage::Format_ARGB32);
    QTest::newRow("all-white") << blank(30, 20);
    QTest::newRow("all-white-mono") << blank(30, 20).convertToFormat(QImage::Format_Mono);
    // Grey 128 adds up to 384 over the three channels, just past the last sum that counts as
    // black, 382, so the picture is white to the tracer.
    QTest::newRow("light-grey") << blank(9, 9, qRgb(128, 128, 128));
    // An outline has one point per unit of its length. A 1 x 2 speck has six, below the preset's
    // minimum of eight, so it is dropped.
    QTest::newRow("only-specks") << withSquare(6, QRect(2, 2, 1, 2));
}

void TestImageTracer::emptyPictures()
{
    QFETCH(QImage, image);
    QVERIFY(ImageTracerCpp::imageToBinarizedPainterPath(image).isEmpty());
    const TraceData data = imagedataToTracedata(image, ImageTracerCpp::scanBinarizeOption);
    // The number of layers follows the palette, not the picture: even a null image yields two, and
    // the black one is empty.
    QCOMPARE(data.layers.size(), 2);
    QVERIFY(data.layers[0].isEmpty());
    QVERIFY(!getsvgstring(data, ImageTracerCpp::scanBinarizeOption).contains(u"rgb(0,0,0)"));
}

void TestImageTracer::blackPictures()
{
    QPainterPath square;
    square.moveTo(0, 0);
    square.lineTo(8, 0);
    square.lineTo(8, 8);
    square.lineTo(0, 8);
    square.lineTo(0, 0);
    // The last line already returns to the start, so closing adds no element: one move and four
    // lines make five.
    square.closeSubpath();
    const QPainterPath traced
            = ImageTracerCpp::imageToBinarizedPainterPath(blank(8, 8, qRgb(0, 0, 0)));
    QCOMPARE(traced, square);
    QCOMPARE(traced.elementCount(), 5);

    // A 2 x 2 square is traced as two curves whose control points lie outside the picture. Each
    // still passes through a corner halfway along: for the first, x is (0 + 2 * 3 + 2) / 4 = 2 and
    // y is (0 - 2 + 2) / 4 = 0.
    QPainterPath curves;
    curves.moveTo(0, 0);
    curves.quadTo(3, -1, 2, 2);
    curves.quadTo(-1, 3, 0, 0);
    curves.closeSubpath();
    QCOMPARE(ImageTracerCpp::imageToBinarizedPainterPath(blank(2, 2, qRgb(0, 0, 0))), curves);
    // Any picture format is traced alike.
    QCOMPARE(ImageTracerCpp::imageToBinarizedPainterPath(
                     blank(2, 2, qRgb(0, 0, 0)).convertToFormat(QImage::Format_Grayscale8)),
             curves);
}

void TestImageTracer::degenerateOptions_data()
{
    QTest::addColumn<int>("colorCount");
    QTest::addColumn<int>("paletteMode");
    QTest::addColumn<int>("cycles");
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("layers");
    QTest::addColumn<int>("outlines");
    // Two colours and two outlines: the black square, and the white frame around it.
    const QImage page = withSquare(8, QRect(1, 1, 6, 6));
    // One colour takes every pixel: the picture's frame is its one outline.
    QTest::newRow("one-colour") << 1 << 0 << 1 << page << 1 << 1;
    QTest::newRow("no-colour") << 0 << 0 << 1 << page << 0 << 0;
    // Without a quantization pass the palette still gives its two layers, but no pixel is assigned
    // and no outline is found.
    QTest::newRow("no-pass") << 2 << 0 << 0 << page << 2 << 0;
    QTest::newRow("negative-passes") << 2 << 0 << -1 << page << 2 << 0;
    // Both sampling modes take their colours from pixels, so a picture without pixels ends with no
    // palette and no layers.
    QTest::newRow("random-samples-of-null") << 2 << 1 << 1 << QImage() << 0 << 0;
    QTest::newRow("grid-samples-of-empty")
            << 2 << 2 << 1 << QImage(0, 5, QImage::Format_RGB32) << 0 << 0;
    QTest::newRow("random-samples") << 3 << 1 << 2 << page << 3 << 2;
}

void TestImageTracer::degenerateOptions()
{
    QFETCH(int, colorCount);
    QFETCH(int, paletteMode);
    QFETCH(int, cycles);
    QFETCH(QImage, image);
    QFETCH(int, layers);
    QFETCH(int, outlines);
    // The palette is left unset, so the colours must come from colorCount and paletteMode.
    TraceOptions options;
    options.colorCount = colorCount;
    options.paletteMode = paletteMode;
    options.quantizationCycles = cycles;
    // Both ways of layering must cope with these options and find the same number of outlines.
    for (const int layering : {1, 0}) {
        options.singlePassLayering = layering;
        const TraceData data = imagedataToTracedata(image, options);
        QCOMPARE(data.layers.size(), layers);
        int found = 0;
        for (const QList<TracedPath> &layer : data.layers) {
            for (const TracedPath &path : layer)
                found += !path.isHole;
        }
        // Samples may repeat a colour, which then holds no pixel: at most this many outlines.
        QVERIFY2(paletteMode == 1 ? found <= outlines && found >= std::min(outlines, 1)
                                  : found == outlines,
                 qPrintable(QString::number(found)));
        // Holes are written inside the element of their outline, so elements and outlines must
        // match in number.
        QCOMPARE(getsvgstring(data, options).count(u"<path "_s), found);
        // This traces the picture afresh. For the random rows the sizes agree only if the second
        // run's samples lead to as many outlines as the first.
        QCOMPARE(ImageTracerCpp().imageToColoredPath(image, options).size(), found);
    }
}

void TestImageTracer::squaresCurveOrStraight_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("curves");
    QTest::addColumn<int>("lines");
    // One pixel gives four outline points, below the minimum of eight. Side 2 gives exactly eight
    // and is kept, so the minimum is inclusive.
    QTest::newRow("1-dropped") << 1 << 0 << 0;
    // Up to side 5 the outline fits within tolerance as two curves; from side 6 it comes out as
    // four straight lines. A change in the fitting thresholds would move this border.
    for (int side = 2; side <= 5; ++side)
        QTest::addRow("%d-curves", side) << side << 2 << 0;
    for (int side = 6; side <= 9; ++side)
        QTest::addRow("%d-lines", side) << side << 0 << 4;
}

void TestImageTracer::squaresCurveOrStraight()
{
    QFETCH(int, side);
    QFETCH(int, curves);
    QFETCH(int, lines);
    const QImage image = withSquare(12, QRect(2, 1, side, side));
    const TraceData data = imagedataToTracedata(image, ImageTracerCpp::scanBinarizeOption);
    // The black layer holds one path if any segment is expected, otherwise none.
    QCOMPARE(data.layers[0].size(), curves + lines > 0 ? 1 : 0);
    int curveCount = 0, lineCount = 0;
    for (const TracedPath &path : data.layers[0]) {
        for (const TraceSegment &s : path.segments)
            ++(s.kind == 1 ? curveCount : lineCount);
    }
    QCOMPARE(curveCount, curves);
    QCOMPARE(lineCount, lines);
    const QPainterPath path = ImageTracerCpp::imageToBinarizedPainterPath(image);
    QCOMPARE(path.isEmpty(), curves + lines == 0);
    if (!path.isEmpty()) {
        // The path starts at the square's top left corner, in pixel-edge coordinates without a
        // half-pixel shift.
        QCOMPARE(path.elementAt(0).x, 2.0);
        QCOMPARE(path.elementAt(0).y, 1.0);
    }
}

void TestImageTracer::twoSquaresInScanOrder()
{
    QImage image = blank(20, 12);
    // This square lies further right but begins two rows higher. It must come first, because the
    // picture is scanned row by row.
    fillRect(image, QRect(11, 1, 7, 7), qRgb(0, 0, 0));
    fillRect(image, QRect(2, 3, 6, 6), qRgb(0, 0, 0));
    const QPainterPath path = ImageTracerCpp::imageToBinarizedPainterPath(image);
    // Two separate closed subpaths of four lines; the higher one was found first.
    QCOMPARE(path.elementCount(), 10);
    QVERIFY(path.elementAt(0).isMoveTo());
    QCOMPARE(QPointF(path.elementAt(0)), QPointF(11, 1));
    QVERIFY(path.elementAt(5).isMoveTo());
    QCOMPARE(QPointF(path.elementAt(5)), QPointF(2, 3));
    // Elements 4 and 9 are the last points of the two subpaths; each must return to its own start.
    QCOMPARE(QPointF(path.elementAt(4)), QPointF(11, 1));
    QCOMPARE(QPointF(path.elementAt(9)), QPointF(2, 3));
    // The squares span x from 2 to 11 + 7 = 18 and y from 1 to 3 + 6 = 9.
    QCOMPARE(path.boundingRect(), QRectF(2, 1, 16, 8));
}

void TestImageTracer::ringHoleReversed()
{
    QImage image = withSquare(8, QRect(1, 1, 6, 6));
    fillRect(image, QRect(3, 3, 2, 2), qRgb(255, 255, 255));
    QPainterPath path = ImageTracerCpp::imageToBinarizedPainterPath(image);

    // The square, then the 2 x 2 hole (two curves as found, clockwise from (3, 3)) drawn back.
    QPainterPath expected;
    expected.moveTo(1, 1);
    expected.lineTo(7, 1);
    expected.lineTo(7, 7);
    expected.lineTo(1, 7);
    expected.lineTo(1, 1);
    expected.closeSubpath();
    // As found, the hole runs from (3, 3) by way of (6, 2) to (5, 5), then by way of (2, 6) back.
    // Drawing it backwards swaps the order of the curves and the ends of each, while the control
    // points stay with their curves.
    expected.moveTo(3, 3);
    expected.quadTo(2, 6, 5, 5);
    expected.quadTo(6, 2, 3, 3);
    expected.closeSubpath();
    QCOMPARE(path, expected);

    QCOMPARE(path.fillRule(), Qt::OddEvenFill);
    // The first point lies in the black band, the second in the middle of the hole.
    QVERIFY(path.contains(QPointF(1.5, 1.5)));
    QVERIFY(!path.contains(QPointF(4, 4)));
    // Drawn against the outline's direction, the hole stays open under the winding rule too.
    path.setFillRule(Qt::WindingFill);
    // The outline winds around (4, 4) once and the hole once the other way, which adds up to zero.
    // If both ran the same way the sum would be two and the hole would be filled.
    QVERIFY(!path.contains(QPointF(4, 4)));
    QVERIFY(path.contains(QPointF(6.5, 6.5)));
}

void TestImageTracer::binarizedIsEveryNonWhiteOutline_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("layering");
    // White comes first because patchwork() uses the first colour as its background.
    const QList<QRgb> greys = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(100, 100, 100),
                               qRgb(200, 200, 200), qRgba(0, 0, 0, 0)};
    QTest::newRow("greys-single-pass") << patchwork(64, 48, greys, 21) << 1;
    QTest::newRow("greys-stepwise") << patchwork(64, 48, greys, 22) << 0;
    QTest::newRow("black-on-white") << patchwork(80, 30, greys.mid(0, 2), 23) << 1;
}

void TestImageTracer::binarizedIsEveryNonWhiteOutline()
{
    QFETCH(QImage, image);
    QFETCH(int, layering);
    // The black-and-white trace leaves the white layer untraced; it must come out as if every
    // layer had been traced and the white outlines dropped afterwards.
    TraceOptions options = ImageTracerCpp::scanBinarizeOption;
    // Layering affects the reference trace alone; the direct trace takes nothing but the picture.
    // Both kinds of layering must therefore lead to the same path.
    options.singlePassLayering = layering;
    QPainterPath expected;
    int outlines = 0;
    for (const ColoredPath &colored : ImageTracerCpp().imageToColoredPath(image, options)) {
        if (colored.color != QColor(Qt::white)) {
            // Each entry's path already contains its holes, so appending the entries in order
            // rebuilds the complete outline.
            expected.addPath(colored.path);
            ++outlines;
        }
    }
    // Guards against a picture so plain that the comparison would prove nothing.
    QVERIFY(outlines > 3);
    QCOMPARE(ImageTracerCpp::imageToBinarizedPainterPath(image), expected);
}

void TestImageTracer::binarizedReadsEveryFormat_data()
{
    QTest::addColumn<QImage>("image");
    // Greys on both sides of the black threshold (red + green + blue 382 and 383), colours
    // whose sum lands near it, half-transparent and clear pixels.
    const QList<QRgb> colors = {qRgb(255, 255, 255),   qRgb(0, 0, 0),          qRgb(127, 127, 128),
                                qRgb(127, 128, 128),   qRgb(200, 100, 82),     qRgb(200, 100, 83),
                                qRgba(40, 40, 40, 90), qRgba(250, 250, 250, 0)};
    const QImage source = patchwork(150, 130, colors, 31); // taller than one strip of rows
    QTest::newRow("argb32") << source;
    // Some of these formats lose detail, Mono above all. That does no harm, since the test takes
    // its reference from the converted picture, not from this source.
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_Grayscale8,
          QImage::Format_RGB888, QImage::Format_Indexed8, QImage::Format_Mono,
          QImage::Format_RGBA64}) {
        QTest::addRow("format-%d", int(format)) << source.convertToFormat(format);
    }
}

void TestImageTracer::binarizedReadsEveryFormat()
{
    // The black-and-white trace reads the picture on its own; it must see the same pixels as
    // the whole pipeline, which works on the picture's 32-bit form.
    QFETCH(QImage, image);
    QPainterPath expected;
    for (const ColoredPath &colored :
         ImageTracerCpp().imageToColoredPath(image, ImageTracerCpp::scanBinarizeOption)) {
        if (colored.color != QColor(Qt::white))
            expected.addPath(colored.path);
    }
    QVERIFY(!expected.isEmpty());
    const QPainterPath traced = ImageTracerCpp::imageToBinarizedPainterPath(image);
    QCOMPARE(traced.elementCount(), expected.elementCount());
    // QPainterPath's own equality allows small differences. Comparing element by element demands
    // identical coordinates, which is the point when both routes should see the same pixels.
    for (int i = 0; i < traced.elementCount(); ++i) {
        const QPainterPath::Element a = traced.elementAt(i);
        const QPainterPath::Element b = expected.elementAt(i);
        QVERIFY(a.type == b.type && a.x == b.x && a.y == b.y);
    }
}

void TestImageTracer::coloredPaths()
{
    QImage image = withSquare(8, QRect(1, 1, 6, 6));
    TraceOptions options = ImageTracerCpp::scanBinarizeOption;
    // Coordinates are multiplied by the scale: the square at (1, 1) with side 6 becomes (2, 2)
    // with side 12.
    options.scale = 2;
    const QList<ColoredPath> paths = ImageTracerCpp().imageToColoredPath(image, options);
    // Black square, then the white frame with the square as its hole; holes are no entries.
    QCOMPARE(paths.size(), 2);
    QCOMPARE(paths[0].color, QColor(0, 0, 0));
    QCOMPARE(paths[0].path.boundingRect(), QRectF(2, 2, 12, 12));
    QCOMPARE(paths[1].color, QColor(255, 255, 255));
    // Five elements for the frame and five for the hole, which shares its subpaths with the frame
    // instead of having an entry of its own.
    QCOMPARE(paths[1].path.elementCount(), 10);
    QCOMPARE(paths[1].path.boundingRect(), QRectF(0, 0, 16, 16));
    // (8, 8) is the centre of the hole, (1, 1) lies in the band between frame and hole.
    QVERIFY(!paths[1].path.contains(QPointF(8, 8)));
    QVERIFY(paths[1].path.contains(QPointF(1, 1)));

    // An outline without segments still has its entry, with an empty path.
    TraceOptions straight = ImageTracerCpp::scanBinarizeOption;
    // With no minimum, the four points of a single pixel survive, which the preset would drop.
    straight.minPathPoints = 0;
    QImage dot = blank(3, 3);
    dot.setPixel(1, 1, qRgb(0, 0, 0));
    const QList<ColoredPath> dotPaths = ImageTracerCpp().imageToColoredPath(dot, straight);
    QCOMPARE(dotPaths.size(), 2);
    QCOMPARE(dotPaths[0].color, QColor(0, 0, 0));
    // Four midpoints without corners fit as two lines, down and back up the middle.
    QCOMPARE(dotPaths[0].path.elementCount(), 3);
    // Both lines run along x = 1.5 between y = 1 and y = 2, hence a rectangle of zero width.
    QCOMPARE(dotPaths[0].path.boundingRect(), QRectF(1.5, 1, 0, 1));
}

void TestImageTracer::stepwiseAgreesWithSinglePass_data()
{
    QTest::addColumn<QList<QRgb>>("colors");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<quint32>("seed");
    const QList<QRgb> two = {qRgb(255, 255, 255), qRgb(0, 0, 0)};
    // The half-transparent blue makes alpha take part in choosing and printing colours.
    const QList<QRgb> five = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(200, 30, 30),
                              qRgb(30, 200, 30), qRgba(30, 30, 200, 128)};
    // Spreads sixteen colours over the range. Entry 7 is (3, 241, 23), as 259, 497 and 791 wrap at
    // 256. The red values do not repeat, because 37 is odd, so no two colours are equal.
    QList<QRgb> sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.append(qRgb((i * 37) % 256, (i * 71) % 256, (i * 113) % 256));
    QTest::newRow("two-colours") << two << QSize(48, 40) << 11u;
    QTest::newRow("five-colours") << five << QSize(60, 45) << 12u;
    QTest::newRow("sixteen-colours") << sixteen << QSize(50, 50) << 13u;
    // At three rows high, most outlines touch or nearly touch the border, which exercises the edge
    // handling.
    QTest::newRow("five-colours-thin") << five << QSize(70, 3) << 14u;
}

void TestImageTracer::stepwiseAgreesWithSinglePass()
{
    QFETCH(QList<QRgb>, colors);
    QFETCH(QSize, size);
    QFETCH(quint32, seed);
    const QImage image = patchwork(size.width(), size.height(), colors, seed);
    TraceOptions options;
    // The palette holds exactly the colours drawn, so each pixel has its own entry and the layers
    // match the colours one to one.
    for (const QRgb color : colors)
        options.palette.append(QColor::fromRgba(color));
    // Four points is the outline of a single pixel, so even the specks are kept and compared.
    options.minPathPoints = 4;
    options.singlePassLayering = 1;
    const TraceData single = imagedataToTracedata(image, options);
    options.singlePassLayering = 0;
    const TraceData stepwise = imagedataToTracedata(image, options);
    QCOMPARE(single.layers.size(), colors.size());
    int outlines = 0, holes = 0;
    for (const QList<TracedPath> &layer : single.layers) {
        outlines += int(layer.size());
        for (const TracedPath &path : layer)
            holes += path.isHole;
    }
    // Together with the check for holes, this makes sure the comparison below covers several
    // outlines per layer and the links between outlines and holes.
    QVERIFY(outlines > int(colors.size()));
    QVERIFY(holes > 0);
    QCOMPARE(describe(stepwise), describe(single));
    // Descriptions put layer and path numbers into the text, and without rounding small
    // differences in coordinates are not hidden.
    options.writeDescriptions = true;
    options.roundDecimals = -1;
    QCOMPARE(getsvgstring(stepwise, options), getsvgstring(single, options));
}

void TestImageTracer::svgOfSquare()
{
    const QString svg = ImageTracerCpp().imageToSVG(withSquare(8, QRect(1, 1, 6, 6)),
                                                    ImageTracerCpp::scanBinarizeOption);
    // The black square and the hole of the white frame share the same corners but run in opposite
    // directions: the square goes to (7, 1) first, the hole to (1, 7). Each element repeats its
    // fill as its stroke.
    const QString expected
            = u"<svg width=\"8\" height=\"8\" version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" "
              u">"
              u"<path fill=\"rgb(0,0,0)\" stroke=\"rgb(0,0,0)\" stroke-width=\"1\" opacity=\"1\" "
              u"d=\"M 1 1 L 7 1 L 7 7 L 1 7 L 1 1 Z \" />"
              u"<path fill=\"rgb(255,255,255)\" stroke=\"rgb(255,255,255)\" stroke-width=\"1\" "
              u"opacity=\"1\" d=\"M 0 0 L 8 0 L 8 8 L 0 8 L 0 0 Z M 1 1 L 1 7 L 7 7 L 7 1 L 1 1 Z "
              u"\" />"
              u"</svg>"_s;
    QCOMPARE(svg, expected);
}

void TestImageTracer::svgHeaderOptions()
{
    TraceOptions options = ImageTracerCpp::scanBinarizeOption;
    options.useViewBox = true;
    // The scaled size is written with its fraction, 7 * 1.5 = 10.5 by 3 * 1.5 = 4.5, both in the
    // viewBox and in width and height.
    options.scale = 1.5;
    const QString svg = ImageTracerCpp().imageToSVG(blank(7, 3), options);
    QVERIFY2(svg.startsWith(u"<svg viewBox=\"0 0 10.5 4.5\" version=\"1.1\" "
                            u"xmlns=\"http://www.w3.org/2000/svg\" >"_s),
             qPrintable(svg));
    QVERIFY(svg.endsWith(u"</svg>"_s));
    options.useViewBox = false;
    options.writeDescriptions = true;
    const QString described = ImageTracerCpp().imageToSVG(blank(7, 3), options);
    QVERIFY2(described.startsWith(u"<svg width=\"10.5\" height=\"4.5\" version=\"1.1\" "
                                  u"xmlns=\"http://www.w3.org/2000/svg\" desc=\"Created with "
                                  u"ImageTracer"_s),
             qPrintable(described));
}

void TestImageTracer::svgNumbers()
{
    TraceData data;
    data.width = 3;
    data.height = 3;
    data.palette = {QColor(0, 0, 0)};
    TracedPath path;
    // The coordinates are picked for rounding to one decimal: 0.04 falls to 0, 1.25 rises to 1.3,
    // -1.35 goes away from zero to -1.4, and 1.0 prints without a decimal point.
    path.segments = {curve(0.04, 1.25, 2.123456789, -1.35, 2.05, 1.0), line(2.05, 1.0, 0.04, 1.25)};
    data.layers = {{path}};
    TraceOptions options;
    // section() drops the text up to and including the opening of the d attribute, leaving the
    // path data and the end of the element.
    QCOMPARE(svgpathstring(data, 0, 0, options).section(u"d=\""_s, 1),
             u"M 0 1.3 Q 2.1 -1.4 2.1 1 L 0 1.3 Z \" />"_s);
    options.roundDecimals = 0;
    QCOMPARE(svgpathstring(data, 0, 0, options).section(u"d=\""_s, 1),
             u"M 0 1 Q 2 -1 2 1 L 0 1 Z \" />"_s);
    // Without rounding the general format keeps six significant digits.
    options.roundDecimals = -1;
    QCOMPARE(svgpathstring(data, 0, 0, options).section(u"d=\""_s, 1),
             u"M 0.04 1.25 Q 2.12346 -1.35 2.05 1 L 0.04 1.25 Z \" />"_s);
    // The scale comes first, then the rounding.
    options.roundDecimals = 1;
    // The order shows in the result: 0.04 * 10 gives 0.4, and 2.123456789 * 10 gives 21.2.
    // Rounding first would give 0 and 21.
    options.scale = 10;
    QCOMPARE(svgpathstring(data, 0, 0, options).section(u"d=\""_s, 1),
             u"M 0.4 12.5 Q 21.2 -13.5 20.5 10 L 0.4 12.5 Z \" />"_s);
}

void TestImageTracer::svgDescriptions()
{
    QImage image = blank(16, 4);
    fillRect(image, QRect(1, 1, 2, 2), qRgb(0, 0, 0));
    fillRect(image, QRect(6, 1, 2, 2), qRgb(0, 0, 0));
    fillRect(image, QRect(11, 1, 2, 2), qRgb(0, 0, 0));
    TraceOptions options = ImageTracerCpp::scanBinarizeOption;
    options.writeDescriptions = true;
    const TraceData data = imagedataToTracedata(image, options);
    // The squares have no holes of their own, so their path numbers run 0, 1, 2 from left to
    // right, and the third is path 2.
    QCOMPARE(data.layers[0].size(), 3);
    QVERIFY(svgpathstring(data, 0, 2, options).startsWith(u"<path desc=\"l 0 p 2\" fill="_s));
    // The white frame is found before the holes in its layer, so it is path 0 of layer 1.
    QVERIFY(getsvgstring(data, options).contains(u"<path desc=\"l 1 p 0\" "_s));
}

void TestImageTracer::svgSkipsShortPaths()
{
    QImage image = blank(16, 10);
    fillRect(image, QRect(1, 1, 2, 2), qRgb(0, 0, 0)); // two curves
    fillRect(image, QRect(6, 1, 7, 7), qRgb(0, 0, 0)); // four lines
    TraceOptions options = ImageTracerCpp::scanBinarizeOption;
    const TraceData data = imagedataToTracedata(image, options);
    QVERIFY(!svgpathstring(data, 0, 0, options).isEmpty());
    // The option acts when the SVG is written, not when the picture is traced: the same data gives
    // an empty string for the outline of two curves and still writes the one with four lines.
    options.skipShortPaths = true;
    QVERIFY(svgpathstring(data, 0, 0, options).isEmpty());
    QVERIFY(svgpathstring(data, 0, 1, options).contains(u"M 6 1 L 13 1 "_s));
    // What remains is the large black square and the white frame, both outlines of four lines.
    QCOMPARE(getsvgstring(data, options).count(u"<path "_s), 2);
}

void TestImageTracer::svgMarkers()
{
    TraceData data;
    data.width = 4;
    data.height = 4;
    data.palette = {QColor(0, 0, 0)};
    TracedPath outline;
    outline.segments = {curve(0, 0, 3, -1, 2, 2), line(2, 2, 0, 0)};
    // Hole indices count within the same layer, so 1 is the second path in the list below.
    outline.holeIndices = {1};
    TracedPath hole;
    hole.isHole = true;
    hole.segments = {line(1, 1, 1.5, 1), line(1.5, 1, 1, 1)};
    data.layers = {{outline, hole}};

    TraceOptions options;
    options.scale = 2;
    options.curveMarkerRadius = 3;
    // The text up to the first closing mark is the path element; the rest consists of markers.
    const QString curveMarkers = svgpathstring(data, 0, 0, options).section(u"/>"_s, 1);
    // The control point (3, -1) and the end (2, 2) are scaled by 2, but the radius is not. The
    // stroke is a fifth of the radius, 0.6 for 3. Two thin lines join start, control point and
    // end. The straight segment gets no marker here.
    QCOMPARE(
            curveMarkers,
            u"<circle cx=\"6\" cy=\"-2\" r=\"3\" fill=\"cyan\" stroke-width=\"0.6\" "
            u"stroke=\"black\" />"
            u"<circle cx=\"4\" cy=\"4\" r=\"3\" fill=\"white\" stroke-width=\"0.6\" "
            u"stroke=\"black\" />"
            u"<line x1=\"0\" y1=\"0\" x2=\"6\" y2=\"-2\" stroke-width=\"0.6\" stroke=\"cyan\" />"
            u"<line x1=\"6\" y1=\"-2\" x2=\"4\" y2=\"4\" stroke-width=\"0.6\" stroke=\"cyan\" />"_s);

    // Line markers for the outline, then for its hole; marker coordinates are not rounded.
    options.curveMarkerRadius = 0;
    options.lineMarkerRadius = 1;
    options.scale = 1.01f;
    options.roundDecimals = 0;
    const QString lineMarkers = svgpathstring(data, 0, 0, options).section(u"/>"_s, 1);
    // One circle for the outline's single line and two for the lines of its hole; the curve is not
    // marked while its radius is 0.
    QCOMPARE(lineMarkers.count(u"<circle "_s), 3);
    QVERIFY2(lineMarkers.startsWith(u"<circle cx=\"0\" cy=\"0\" r=\"1\" fill=\"white\" "
                                    u"stroke-width=\"0.2\" stroke=\"black\" />"
                                    u"<circle cx=\"1.515\" cy=\"1.01\" r=\"1\""_s),
             qPrintable(lineMarkers));
    // The path itself is rounded to whole numbers, 1.515 becoming 2, although the markers keep
    // their fractions. The hole appears here as well, drawn backwards from its last point.
    QVERIFY(svgpathstring(data, 0, 0, options).contains(u"Z M 1 1 L 2 1 L 1 1 Z "_s));
}

void TestImageTracer::svgGuards()
{
    TraceData data;
    data.palette = {QColor(0, 0, 0)};
    TracedPath outline;
    outline.segments = {line(0, 0, 4, 0), line(4, 0, 4, 4), line(4, 4, 0, 0)};
    // Two indices lie outside the layer and the third names the path without segments, so none of
    // them may add anything to the outline.
    outline.holeIndices = {-1, 5, 1};
    TracedPath empty;
    empty.isHole = true;
    // Two layers but a single palette colour, so layer 1 has no colour of its own.
    data.layers = {{outline, empty}, {outline}};
    const TraceOptions options;
    // Layer and path numbers beyond either end yield an empty string.
    QVERIFY(svgpathstring(data, 2, 0, options).isEmpty());
    QVERIFY(svgpathstring(data, -1, 0, options).isEmpty());
    QVERIFY(svgpathstring(data, 0, 2, options).isEmpty());
    QVERIFY(svgpathstring(data, 0, -1, options).isEmpty());
    // Holes out of range or without segments are left out.
    QVERIFY(svgpathstring(data, 0, 0, options).endsWith(u"d=\"M 0 0 L 4 0 L 4 4 L 0 0 Z \" />"_s));
    // A layer without a palette colour still writes its element, in the default colour.
    QVERIFY(svgpathstring(data, 1, 0, options).contains(u"rgb(0,0,0)"_s));
    QVERIFY(svgpathstring(data, 1, 0, options).contains(u"opacity=\"1\""_s));
    // One element per layer: the hole in layer 0 gets none.
    QCOMPARE(getsvgstring(data, options).count(u"<path "_s), 2);
    TracedPath nothing;
    // An outline without segments still writes its element, with empty path data. This differs
    // from a hole without segments, which leaves no trace.
    data.layers = {{nothing}};
    QVERIFY(svgpathstring(data, 0, 0, options).endsWith(u"d=\"\" />"_s));
    QCOMPARE(getsvgstring(TraceData(), options),
             u"<svg width=\"0\" height=\"0\" version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" "
             u"></svg>"_s);
}

void TestImageTracer::rounding_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("expected");
    QTest::newRow("half-up") << 1.25 << 1 << 1.3;
    // Halves move away from zero, not upwards: -1.25 becomes -1.3, where rounding up would give
    // -1.2.
    QTest::newRow("negative-half-away") << -1.25 << 1 << -1.3;
    QTest::newRow("whole-half") << 2.5 << 0 << 3.0;
    QTest::newRow("whole-negative-half") << -2.5 << 0 << -3.0;
    QTest::newRow("two-decimals") << 123.456 << 2 << 123.46;
    // A negative number of decimals turns rounding off and returns the value unchanged.
    QTest::newRow("no-rounding") << 1.23456 << -1 << 1.23456;
    QTest::newRow("already-round") << 7.0 << 3 << 7.0;
}

void TestImageTracer::rounding()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, expected);
    QCOMPARE(roundtodec(value, decimals), expected);
}

void TestImageTracer::colourText()
{
    TraceOptions options;
    options.strokeWidth = 2.5;
    // SVG takes opacity as a fraction, 128 / 255 = 0.501961, whereas torgbastr() keeps alpha in
    // the range 0 to 255.
    QCOMPARE(tosvgcolorstr(QColor(1, 22, 133, 128), options),
             u"fill=\"rgb(1,22,133)\" stroke=\"rgb(1,22,133)\" stroke-width=\"2.5\" "
             u"opacity=\"0.501961\" "_s);
    QCOMPARE(torgbastr(QColor(1, 22, 133, 128)), u"rgba(1,22,133,128)"_s);
    QVERIFY(compareNumbers(1, 2));
    // The comparison is strict: equal numbers yield false, as a sorting predicate requires.
    QVERIFY(!compareNumbers(2, 2));
    QVERIFY(compareNumbers(-0.5, 0.25));
    QVERIFY(!compareNumbers(0.25, 0.25));
}

void TestImageTracer::layerPictures()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Three rows of four values. The last row goes past the sixteen types, to check that larger
    // numbers wrap around, and includes -1.
    const QList<QList<int>> layer = {{0, 1, 2, 3}, {4, 5, 6, 7}, {15, 16, 17, -1}};
    const QList<QList<QList<int>>> layers = {layer, {}, layer};

    const QString nested = dir.filePath(u"a/b"_s);
    // The folder a/b does not exist yet and has to be created. A scale of 0 must act like 1,
    // giving a picture of 4 x 3 pixels.
    drawLayers(layers, 0, nested);
    QImage picture(nested + u"/layer_0.png"_s);
    QCOMPARE(picture.size(), QSize(4, 3));
    QVERIFY(!QFile::exists(nested + u"/layer_1.png"_s)); // a layer without rows
    QVERIFY(QFile::exists(nested + u"/layer_2.png"_s));
    QCOMPARE(picture.pixelColor(1, 0), QColor(128, 128, 128));
    QCOMPARE(picture.pixelColor(3, 1), QColor(0, 0, 192));
    QCOMPARE(picture.pixelColor(0, 2), QColor(0, 128, 0));
    QCOMPARE(picture.pixelColor(1, 2), QColor(0, 0, 0));       // 16 is type 0
    QCOMPARE(picture.pixelColor(2, 2), QColor(128, 128, 128)); // 17 is type 1

    // Each value becomes a 5 x 5 block: pixel (19, 5) is column 3, row 1, the same blue as (3, 1)
    // above, and (15, 4) is still in row 0, column 3.
    drawLayers({layer}, 5, dir.path());
    picture = QImage(dir.filePath(u"layer_0.png"_s));
    QCOMPARE(picture.size(), QSize(20, 15));
    QCOMPARE(picture.pixelColor(19, 5), QColor(0, 0, 192));
    QCOMPARE(picture.pixelColor(15, 4), QColor(64, 64, 128));

    // An empty folder name means the current directory, which belongs to the whole process. It is
    // restored before the comparison, since a failing QCOMPARE leaves the function at once.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    drawLayers({layer, layer}, 1, QString());
    QDir::setCurrent(before);
    // The earlier calls wrote no layer_1.png in this folder, so finding it proves that the last
    // call wrote here.
    QCOMPARE(QImage(dir.filePath(u"layer_1.png"_s)).size(), QSize(4, 3));
}

void TestImageTracer::displayPalette()
{
    const QList<QColor> &palette = getSpecPalette();
    // Equal addresses show that the palette is one shared list, not rebuilt for each call.
    QCOMPARE(&palette, &getSpecPalette());
    QCOMPARE(palette.size(), 16);
    QCOMPARE(palette[3], QColor(64, 64, 128));
    QCOMPARE(palette[9], QColor(128, 64, 64));
    QCOMPARE(palette[11], QColor(168, 168, 168));
    QCOMPARE(palette[14], QColor(255, 255, 255));
    for (const QColor &color : palette)
        QCOMPARE(color.alpha(), 255);
}

void TestImageTracer::concurrentTraces()
{
    // The import editor traces on pool threads, a newer request beside an older one.
    const QImage image = patchwork(90, 70, {qRgb(255, 255, 255), qRgb(0, 0, 0)}, 31);
    // Traced alone first, as the reference for the results of the threads.
    const QPainterPath expected = ImageTracerCpp::imageToBinarizedPainterPath(image);
    QVERIFY(!expected.isEmpty());
    // The list gets its full size before the threads start, so it does not grow while they run,
    // and each thread assigns to its own element.
    QList<QPainterPath> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value because the loop goes on changing it while threads start;
        // the list and the picture are captured by reference and outlive the threads.
        threads.emplace_back([&results, &image, t] {
            results[t] = ImageTracerCpp::imageToBinarizedPainterPath(image);
        });
    }
    // Joining comes before the comparison: the results are complete only then, and a std::thread
    // destroyed while still joinable ends the program.
    for (std::thread &thread : threads)
        thread.join();
    for (const QPainterPath &path : results)
        QCOMPARE(path, expected);
}

// Runs without a GUI application, which is enough for QImage and QPainterPath. The moc output is
// included below because the Q_OBJECT class is declared in a source file, not a header.
QTEST_GUILESS_MAIN(TestImageTracer)
#include "tst_imagetracer.moc"
