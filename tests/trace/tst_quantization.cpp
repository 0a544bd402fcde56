/*
 * Checks the steps that turn a picture into colour-indexed layers: Gaussian blur, building a
 * palette, assigning each pixel to its nearest palette entry, and deriving one grid of edge nodes
 * per colour. Small pictures are built in memory, passed to those functions and compared with
 * hand-worked values, or with a second route to the same result. Index grids carry a one-cell
 * border of -1, so pixel (x, y) is found at indices[y + 1][x + 1]. The tests share no state, and
 * random pictures come from fixed seeds. Where the tested functions draw random colours
 * themselves, the checks cover sizes, ranges or inequality instead of exact values.
 */
#include <trace/quantization.h>

#include <QRandomGenerator>
#include <QTest>

using namespace ImageTracer;

namespace {

using Grid = QList<QList<int>>;

QImage filled(int width, int height, QRgb color)
{
    // ARGB32 is not premultiplied, so a fully transparent pixel keeps its red, green and blue. The
    // transparent-white threshold case depends on this.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// '#' pixels black, the rest white.
QImage picture(const QStringList &rows)
{
    // The first row sets the width, so the list must not be empty and no later row may be shorter
    // than the first.
    QImage image(int(rows.first().size()), int(rows.size()), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, rows[y][x] == u'#' ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
    return image;
}

// Gives black index 0 and white index 1, the numbering behind the indices expected below. Tests
// that need other colours overwrite the palette and leave the remaining defaults alone.
TraceOptions preset()
{
    TraceOptions options;
    options.palette = {QColor(0, 0, 0, 255), QColor(255, 255, 255, 255)};
    return options;
}

QImage randomImage(int width, int height, const QList<QRgb> &colors, quint32 seed)
{
    // An explicit seed yields the same picture on each run, so a failure can be reproduced. The
    // colour list must hold at least one entry, since bounded() draws a position below its size.
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colors.at(random.bounded(int(colors.size()))));
    }
    return image;
}

} // namespace

// Qt Test runs the private slots as test functions. A slot ending in _data fills the table for the
// test of the same name, which then runs once per row and reads the columns with QFETCH; the
// column names and types must match in both.
class TestQuantization : public QObject
{
    Q_OBJECT

private slots:
    void kernels();
    void blurClampsRadius_data();
    void blurClampsRadius();
    void blurRestoresBeyondLimit();
    void blurKeepsUniformPictures_data();
    void blurKeepsUniformPictures();
    void blurOfNullPicture();
    void generatedPalettes_data();
    void generatedPalettes();
    void generatedPaletteWithRandomTail();
    void randomSamplesComeFromThePicture();
    void gridSamplePositions_data();
    void gridSamplePositions();
    void samplesOfEmptyPictures();
    void blackWhiteThreshold_data();
    void blackWhiteThreshold();
    void tieGoesToFirstColour();
    void singlePassKeepsPalette();
    void rareColourReplacedOnlyBeforeTheLastPass();
    void passesMoveColoursToTheirMeans();
    void blackBlockIndicesAndLayers();
    void layeringAgreesWithStepwise_data();
    void layeringAgreesWithStepwise();
    void degenerateInputs_data();
    void degenerateInputs();
    void layersIgnoreIndicesWithoutColour();
};

// The kernel for radius r sits at position r - 1 and has 2r + 1 taps, mirrored around the centre.
void TestQuantization::kernels()
{
    const QList<QList<double>> &kernels = getGaussianKernels();
    QCOMPARE(kernels.size(), 5);
    // Comparing addresses shows that both calls hand out the same table instead of building a new
    // one.
    QCOMPARE(&kernels, &getGaussianKernels());
    for (int radius = 1; radius <= 5; ++radius) {
        const QList<double> &kernel = kernels[radius - 1];
        QCOMPARE(kernel.size(), 2 * radius + 1);
        for (int i = 0; i < kernel.size(); ++i)
            QCOMPARE(kernel[i], kernel[kernel.size() - 1 - i]);
    }
    QCOMPARE(kernels[0], (QList<double>{0.27901, 0.44198, 0.27901}));
    // With 11 taps for radius 5, position 5 is the centre. The next two lines pick the outermost
    // tap of radius 4 and the centre tap of radius 3.
    QCOMPARE(kernels[4][5], 0.125194);
    QCOMPARE(kernels[3][0], 0.063327);
    QCOMPARE(kernels[2][3], 0.195843);
}

void TestQuantization::blurClampsRadius_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("used");
    QTest::newRow("zero-is-one") << 0 << 1;
    QTest::newRow("negative-is-one") << -3 << 1;
    QTest::newRow("nine-is-five") << 9 << 5;
    QTest::newRow("three") << 3 << 3;
}

void TestQuantization::blurClampsRadius()
{
    QFETCH(int, asked);
    QFETCH(int, used);
    const QImage image
            = randomImage(17, 13, {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgba(30, 200, 90, 128)}, 7);
    // The limit is compared with a sum of channel differences, which cannot pass 4 * 255 = 1020.
    // With 1024 no pixel is put back, so the bare blur is what gets compared.
    const QImage result = blur(image, asked, 1024);
    QCOMPARE(result.format(), QImage::Format_ARGB32);
    QCOMPARE(result, blur(image, used, 1024));
    // Equality with the clamped radius would prove little if neighbouring radii gave the same
    // picture. So 0, clamped to 1, must also differ from radius 2, and 9, clamped to 5, from
    // radius 4. A radius already in range skips this.
    if (asked != used)
        QVERIFY(result != blur(image, asked < used ? used + 1 : used - 1, 1024));
    // Guards against a blur that returns its input, which would pass the equality check above.
    QVERIFY(result != image);
}

void TestQuantization::blurRestoresBeyondLimit()
{
    // Starting from RGB32 makes the conversion visible: QImage's comparison takes the format into
    // account, so a result left in RGB32 would fail.
    const QImage image = randomImage(20, 10, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, 3)
                                 .convertToFormat(QImage::Format_RGB32);
    // A limit of 0 puts back every pixel that changed: the picture comes back, in ARGB.
    QCOMPARE(blur(image, 2, 0), image.convertToFormat(QImage::Format_ARGB32));
    QCOMPARE(blur(image, 2, -5), image.convertToFormat(QImage::Format_ARGB32));

    // A lone white pixel in black: its blurred value differs by far more than 20 and comes back,
    // while its black neighbours, barely changed, keep the blur.
    QImage dot = filled(5, 5, qRgb(0, 0, 0));
    dot.setPixel(2, 2, qRgb(255, 255, 255));
    // The centre falls to 255 * 0.44198 = 112, then 112 * 0.44198 = 49. The difference over three
    // channels is 3 * 206 = 618, above the limit of 200, so white returns.
    const QImage result = blur(dot, 1, 200);
    QCOMPARE(result.pixel(2, 2), qRgb(255, 255, 255));
    // horizontal 255 * 0.27901 / 1.0 = 71, vertical 71 * 0.44198 = 31: difference 93 <= 200.
    QCOMPARE(result.pixel(1, 2), qRgb(31, 31, 31));
    // The diagonal neighbour takes the outer tap in both directions: 71 * 0.27901 = 19.8,
    // truncated to 19.
    QCOMPARE(result.pixel(1, 1), qRgb(19, 19, 19));
    // The same neighbour differs by 93, one more than this limit, so it goes back to black.
    // Together with the case above this fixes the sum over channels as the measure.
    QCOMPARE(blur(dot, 1, 92).pixel(1, 2), qRgb(0, 0, 0));
}

void TestQuantization::blurKeepsUniformPictures_data()
{
    QTest::addColumn<QRgb>("color");
    QTest::addColumn<int>("radius");
    for (int radius = 1; radius <= 5; ++radius) {
        // The channels differ from each other and include low alphas, so a mixed-up channel or an
        // alpha left out of the blur would show.
        for (const QRgb color : {qRgba(255, 255, 255, 255), qRgba(1, 2, 3, 4),
                                 qRgba(200, 127, 33, 255), qRgba(254, 253, 252, 251)}) {
            QTest::addRow("r%d-%08x", radius, color) << color << radius;
        }
    }
}

void TestQuantization::blurKeepsUniformPictures()
{
    QFETCH(QRgb, color);
    QFETCH(int, radius);
    // Small enough that every pixel is near a border, where taps are left out.
    const QImage image = filled(7, 4, color);
    // Weights must be divided by the sum of the taps in use. At a corner with radius 1 that sum is
    // 0.44198 + 0.27901 = 0.72099; without the division 255 would drop to 183 in the first
    // direction alone. The comparison is exact, so a loss of 1 through truncation fails too.
    QCOMPARE(blur(image, radius, 1024), image);
}

void TestQuantization::blurOfNullPicture()
{
    QVERIFY(blur(QImage(), 2, 10).isNull());
}

void TestQuantization::generatedPalettes_data()
{
    // Below eight colours the expected greys are multiples of 255 / (count - 1) in integer
    // division. Seven gives a step of 42 and ends at 252, not 255. A count of one has no step and
    // must avoid the division by zero. Eight fills a cube with two levels per channel, blue
    // changing fastest.
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<QColor>>("expected");
    QTest::newRow("none") << 0 << QList<QColor>{};
    QTest::newRow("negative") << -4 << QList<QColor>{};
    QTest::newRow("one-is-black") << 1 << QList<QColor>{QColor(0, 0, 0)};
    QTest::newRow("two") << 2 << QList<QColor>{QColor(0, 0, 0), QColor(255, 255, 255)};
    QTest::newRow("three") << 3
                           << QList<QColor>{QColor(0, 0, 0), QColor(127, 127, 127),
                                            QColor(254, 254, 254)};
    QTest::newRow("seven") << 7 << QList<QColor>{QColor(0, 0, 0),       QColor(42, 42, 42),
                                                 QColor(84, 84, 84),    QColor(126, 126, 126),
                                                 QColor(168, 168, 168), QColor(210, 210, 210),
                                                 QColor(252, 252, 252)};
    QTest::newRow("eight-cube") << 8 << QList<QColor>{QColor(0, 0, 0),     QColor(0, 0, 255),
                                                      QColor(0, 255, 0),   QColor(0, 255, 255),
                                                      QColor(255, 0, 0),   QColor(255, 0, 255),
                                                      QColor(255, 255, 0), QColor(255, 255, 255)};
}

void TestQuantization::generatedPalettes()
{
    QFETCH(int, count);
    QFETCH(QList<QColor>, expected);
    QCOMPARE(generatepalette(count), expected);
}

void TestQuantization::generatedPaletteWithRandomTail()
{
    // Two levels per channel fill 8 of the 16 places. The other eight are random, so only their
    // number can be checked.
    const QList<QColor> sixteen = generatepalette(16);
    QCOMPARE(sixteen.size(), 16);
    QCOMPARE(sixteen.mid(0, 8), generatepalette(8));

    // 64 is just below a cube root of 4 in doubles: a 3 x 3 x 3 cube and 37 random colours.
    const QList<QColor> many = generatepalette(64);
    // Three levels give a step of 255 / 2 = 127, hence 0, 127 and 254. Position is red * 9 + green
    // * 3 + blue in levels, so entry 3 is the first green step and entry 26 the last corner of the
    // cube.
    QCOMPARE(many.size(), 64);
    QCOMPARE(many[0], QColor(0, 0, 0));
    QCOMPARE(many[1], QColor(0, 0, 127));
    QCOMPARE(many[2], QColor(0, 0, 254));
    QCOMPARE(many[3], QColor(0, 127, 0));
    QCOMPARE(many[26], QColor(254, 254, 254));
    // Here the cube fills the palette exactly and there is no random tail.
    QCOMPARE(generatepalette(27)[26], QColor(254, 254, 254));
    QCOMPARE(generatepalette(27).size(), 27);
}

void TestQuantization::randomSamplesComeFromThePicture()
{
    // Every pixel a colour of its own, with a transparent alpha that must not reach the palette.
    QImage image(16, 9, QImage::Format_ARGB32);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, qRgba(x * 10, y * 20, 7, 60));
    }
    // RGBA8888 stores its bytes in another order than ARGB32. Reading its memory as QRgb without
    // conversion would mix up the channels, which the constant blue of 7 helps to reveal.
    const QList<QColor> palette = samplepalette(50, image.convertToFormat(QImage::Format_RGBA8888));
    QCOMPARE(palette.size(), 50);
    for (const QColor &color : palette) {
        QCOMPARE(color.alpha(), 255);
        QCOMPARE(color.blue(), 7);
        // Columns 0 to 15 give reds up to 150 and rows 0 to 8 give greens up to 160, both in fixed
        // steps. Another value cannot have come from a pixel.
        QVERIFY(color.red() % 10 == 0 && color.red() < 160);
        QVERIFY(color.green() % 20 == 0 && color.green() < 180);
    }
    QVERIFY(samplepalette(0, image).isEmpty());
}

void TestQuantization::gridSamplePositions_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QPoint>>("positions");
    // Samples lie on ni columns and nj rows, at width * i / (ni + 1) and height * j / (nj + 1)
    // counted from 1, row by row. Four samples use 2 by 2, so 300 / 3 = 100 and 600 / 3 = 200. For
    // a width of 40 the same grid gives 13.3 and 26.7, cut to 13 and 26.
    QTest::newRow("four-of-300") << 4 << QSize(300, 300)
                                 << QList<QPoint>{{100, 100}, {200, 100}, {100, 200}, {200, 200}};
    // ni 2, nj 2, stopping after three; positions are truncated.
    QTest::newRow("three-of-two-by-two")
            << 3 << QSize(40, 10) << QList<QPoint>{{13, 3}, {26, 3}, {13, 6}};
    // ni 3, nj 2.
    QTest::newRow("five-of-three-by-two")
            << 5 << QSize(40, 30)
            << QList<QPoint>{{10, 10}, {20, 10}, {30, 10}, {10, 20}, {20, 20}};
    QTest::newRow("one-in-the-middle") << 1 << QSize(9, 5) << QList<QPoint>{{4, 2}};
    // More samples than pixels: positions are clamped into the picture.
    QTest::newRow("tiny-picture") << 4 << QSize(1, 1)
                                  << QList<QPoint>{{0, 0}, {0, 0}, {0, 0}, {0, 0}};
}

void TestQuantization::gridSamplePositions()
{
    QFETCH(int, count);
    QFETCH(QSize, size);
    QFETCH(QList<QPoint>, positions);
    // Each pixel encodes its own position, so a sampled colour tells where it was read. Red and
    // green hold x and y modulo 256; blue holds x / 256 in its upper four bits and y / 256 in its
    // lower four. For example x = 299 becomes red 43 with 16 in blue, decoded as 43 + 1 * 256.
    // This works for sides up to 4096.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256));
    }
    QList<QPoint> sampled;
    for (const QColor &color : samplepalette2(count, image)) {
        QCOMPARE(color.alpha(), 255);
        sampled.append(QPoint(color.red() + (color.blue() / 16) * 256,
                              color.green() + (color.blue() % 16) * 256));
    }
    QCOMPARE(sampled, positions);
}

void TestQuantization::samplesOfEmptyPictures()
{
    QVERIFY(samplepalette(4, QImage()).isEmpty());
    QVERIFY(samplepalette2(4, QImage()).isEmpty());
    QVERIFY(samplepalette2(0, filled(5, 5, 0xff000000)).isEmpty());
    QVERIFY(samplepalette2(-2, filled(5, 5, 0xff000000)).isEmpty());
}

void TestQuantization::blackWhiteThreshold_data()
{
    QTest::addColumn<QRgb>("pixel");
    QTest::addColumn<int>("index");
    // Both palette entries are opaque, so the pixel's alpha adds the same to both distances and
    // cannot decide. What remains is the channel sum s against 765 - s: 382 is nearer to black
    // (382 against 383), while 383 is nearer to white.
    QTest::newRow("grey-127-black") << qRgb(127, 127, 127) << 0;
    QTest::newRow("grey-128-white") << qRgb(128, 128, 128) << 1;
    QTest::newRow("sum-382-black") << qRgb(255, 127, 0) << 0;
    QTest::newRow("sum-383-white") << qRgb(255, 128, 0) << 1;
    QTest::newRow("transparent-black") << qRgba(0, 0, 0, 0) << 0;
    QTest::newRow("transparent-white-stays-white") << qRgba(255, 255, 255, 0) << 1;
}

void TestQuantization::blackWhiteThreshold()
{
    QFETCH(QRgb, pixel);
    QFETCH(int, index);
    const QuantizedImage result = colorquantization(filled(1, 1, pixel), preset());
    // Row 1, column 1 is the picture's single pixel, inside the border.
    QCOMPARE(result.indices[1][1], index);
}

void TestQuantization::tieGoesToFirstColour()
{
    TraceOptions options = preset();
    options.palette = {QColor(100, 0, 0), QColor(0, 100, 0), QColor(50, 50, 0)};
    // (50, 50, 0) is 100 from the first two and 0 from the third; (50, 0, 50) is 100 from all.
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgb(50, 50, 0));
    image.setPixel(1, 0, qRgb(50, 0, 50));
    const QuantizedImage result = colorquantization(image, options);
    // The second pixel is 50 + 0 + 50 = 100 from index 0 and 0 + 50 + 50 = 100 from index 2. The
    // lower index must win, so a later colour has to be strictly nearer to take over.
    QCOMPARE(result.indices[1], (QList<int>{-1, 2, 0, -1}));
}

void TestQuantization::singlePassKeepsPalette()
{
    TraceOptions options = preset();
    options.palette = {QColor(10, 20, 30, 40), QColor(200, 210, 220)};
    // Two colours cannot both hold 90 percent of the pixels, so if the rule applied, at least one
    // entry would be replaced. The alpha of 40 must survive as well.
    options.minColorFraction = 0.9f; // never applied with one pass
    const QuantizedImage result = colorquantization(
            randomImage(12, 12, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, 5), options);
    QCOMPARE(result.palette, options.palette);
}

void TestQuantization::rareColourReplacedOnlyBeforeTheLastPass()
{
    // Pixels all near the first colour; the second holds none of them.
    TraceOptions options = preset();
    options.palette = {QColor(0, 0, 0), QColor(255, 255, 255)};
    options.minColorFraction = 0.5f;
    const QImage image = filled(6, 6, qRgb(10, 10, 10));

    options.quantizationCycles = 2;
    QuantizedImage two = colorquantization(image, options);
    // After the first of two passes the next is the last: no random colour.
    QCOMPARE(two.palette[0], QColor(10, 10, 10));
    // A colour without pixels has no mean; it keeps its value instead of being divided by zero.
    QCOMPARE(two.palette[1], QColor(255, 255, 255));

    // With three the empty colour is replaced after the first pass, by a random colour that the
    // last two passes keep (no pixel is nearer to it). The first colour holds every pixel.
    // The chance that the draw is white again is 2^-32.
    options.quantizationCycles = 3;
    const QuantizedImage three = colorquantization(image, options);
    QCOMPARE(three.palette[0], QColor(10, 10, 10));
    QVERIFY(three.palette[1] != QColor(255, 255, 255));
    // After the first pass colour 0 equals the pixels exactly, at distance 0, and even an
    // identical random colour would lose the tie to it. The mid() calls cut off the border of -1.
    for (const QList<int> &row : three.indices.mid(1, 6))
        QCOMPARE(row.mid(1, 6), QList<int>(6, 0));

    // A colour that holds enough pixels is never replaced.
    options.minColorFraction = 0.4f;
    QImage halves = filled(6, 6, qRgb(250, 250, 250));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 6; ++x)
            halves.setPixel(x, y, qRgb(4, 4, 4));
    }
    // Still three passes, so replacement could happen. Each colour holds 18 of 36 pixels, a share
    // of 0.5 against the required 0.4, and both simply move to their means.
    const QuantizedImage kept = colorquantization(halves, options);
    QCOMPARE(kept.palette[0], QColor(4, 4, 4));
    QCOMPARE(kept.palette[1], QColor(250, 250, 250));
}

void TestQuantization::passesMoveColoursToTheirMeans()
{
    TraceOptions options = preset();
    options.palette = {QColor(0, 0, 0), QColor(255, 255, 255)};
    options.quantizationCycles = 2;
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgb(10, 20, 30));
    image.setPixel(1, 0, qRgb(21, 30, 40));
    image.setPixel(2, 0, qRgb(200, 200, 200));
    image.setPixel(3, 0, qRgb(240, 250, 255));
    // The first pass assigns two pixels to each colour, and the means are taken before the second.
    // Red shows the truncation: (10 + 21) / 2 = 15. Blue of the second colour is (200 + 255) / 2 =
    // 227.
    const QuantizedImage result = colorquantization(image, options);
    // Means in integer division, alpha included.
    QCOMPARE(result.palette[0], QColor(15, 25, 35, 255));
    QCOMPARE(result.palette[1], QColor(220, 225, 227, 255));
    QCOMPARE(result.indices[1], (QList<int>{-1, 0, 0, 1, 1, -1}));
}

void TestQuantization::blackBlockIndicesAndLayers()
{
    const QuantizedImage result = colorquantization(picture({"##", "##"}), preset());
    const Grid indices{{-1, -1, -1, -1}, {-1, 0, 0, -1}, {-1, 0, 0, -1}, {-1, -1, -1, -1}};
    QCOMPARE(result.indices, indices);
    // A node sums bits for the four cells meeting at its upper left corner: 1 for upper left, 2
    // for upper right, 4 for lower right and 8 for lower left, each set if the cell has the
    // layer's index. The block's top edge gives 4, then 4 + 8 = 12, then 8; its middle gives 15.
    // Row 0 and column 0 stay 0.
    const Grid black{{0, 0, 0, 0}, {0, 4, 12, 8}, {0, 6, 15, 9}, {0, 2, 3, 1}};
    const Grid white(4, QList<int>(4, 0));
    QCOMPARE(layeringstep(result, 0), black);
    QCOMPARE(layeringstep(result, 1), white);
    QCOMPARE(layering(result), (QList<Grid>{black, white}));
}

void TestQuantization::layeringAgreesWithStepwise_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("colors");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("two-colours") << QSize(31, 17) << 2 << 1u;
    QTest::newRow("four-colours") << QSize(40, 40) << 4 << 2u;
    QTest::newRow("sixteen-colours") << QSize(23, 29) << 16 << 3u;
    // Pictures one pixel wide or high have the border directly on both sides of each pixel.
    QTest::newRow("one-row") << QSize(25, 1) << 3 << 4u;
    QTest::newRow("one-column") << QSize(1, 25) << 3 << 5u;
    QTest::newRow("one-pixel") << QSize(1, 1) << 2 << 6u;
}

// Compares the two routes to the same data: layering() builds the grids of all colours together,
// layeringstep() one colour at a time.
void TestQuantization::layeringAgreesWithStepwise()
{
    QFETCH(QSize, size);
    QFETCH(int, colors);
    QFETCH(quint32, seed);
    QList<QRgb> choices;
    TraceOptions options = preset();
    options.palette.clear();
    for (int c = 0; c < colors; ++c) {
        // The odd factor 53 keeps the reds distinct modulo 256 for these counts. Each pixel
        // therefore matches one palette entry exactly, and the index grid reproduces the random
        // choices.
        const QRgb color = qRgb((c * 53) % 256, (c * 97) % 256, (c * 151) % 256);
        choices.append(color);
        options.palette.append(QColor(color));
    }
    const QuantizedImage quantized
            = colorquantization(randomImage(size.width(), size.height(), choices, seed), options);
    const QList<Grid> layers = layering(quantized);
    QCOMPARE(layers.size(), colors);
    for (int c = 0; c < colors; ++c)
        QCOMPARE(layers[c], layeringstep(quantized, c));
}

void TestQuantization::degenerateInputs_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("colorCount");
    QTest::addColumn<int>("paletteMode");
    QTest::addColumn<int>("cycles");
    QTest::addColumn<int>("paletteSize");
    QTest::addColumn<bool>("assigned");
    const QImage image = filled(3, 2, qRgb(90, 90, 90));
    // The expected palette size does not depend on pixels when colours are generated, so mode 0
    // yields two even for a null picture. Modes 1 and 2 sample the picture and get none from a
    // null one. Without a pass the palette exists but the indices stay unassigned.
    QTest::newRow("null-picture") << QImage() << 2 << 0 << 1 << 2 << false;
    QTest::newRow("zero-size-picture")
            << QImage(0, 0, QImage::Format_ARGB32) << 2 << 0 << 1 << 2 << false;
    QTest::newRow("empty-palette") << image << 0 << 0 << 1 << 0 << false;
    QTest::newRow("negative-colour-count") << image << -3 << 2 << 1 << 0 << false;
    QTest::newRow("one-colour") << image << 1 << 0 << 1 << 1 << true;
    QTest::newRow("no-cycles") << image << 2 << 0 << 0 << 2 << false;
    QTest::newRow("negative-cycles") << image << 2 << 0 << -2 << 2 << false;
    QTest::newRow("random-samples-of-null") << QImage() << 3 << 1 << 1 << 0 << false;
    QTest::newRow("grid-samples-of-null") << QImage() << 3 << 2 << 1 << 0 << false;
}

void TestQuantization::degenerateInputs()
{
    QFETCH(QImage, image);
    QFETCH(int, colorCount);
    QFETCH(int, paletteMode);
    QFETCH(int, cycles);
    QFETCH(int, paletteSize);
    QFETCH(bool, assigned);
    // Starts from the defaults, not from preset(), so that colorCount and paletteMode determine
    // the palette.
    TraceOptions options;
    options.colorCount = colorCount;
    options.paletteMode = paletteMode;
    options.quantizationCycles = cycles;
    options.blurRadius = 2;
    const QuantizedImage result = colorquantization(image, options);
    QCOMPARE(result.palette.size(), paletteSize);
    // The border is there even without pixels: a null picture has width and height 0 and gives 2
    // by 2 cells.
    QCOMPARE(result.indices.size(), image.height() + 2);
    for (const QList<int> &row : result.indices) {
        QCOMPARE(row.size(), image.width() + 2);
    }
    bool anyAssigned = false;
    for (const QList<int> &row : result.indices)
        anyAssigned = anyAssigned || row.contains(0);
    // Looking for index 0 is enough here, because the one row that expects an assignment has a
    // single palette colour.
    QCOMPARE(anyAssigned, assigned);

    // Whatever came out, layering it gives layers without a boundary node, or those of index 0.
    const QList<Grid> layers = layering(result);
    QCOMPARE(layers.size(), paletteSize);
    for (int c = 0; c < paletteSize; ++c)
        QCOMPARE(layers[c], layeringstep(result, c));
}

void TestQuantization::layersIgnoreIndicesWithoutColour()
{
    // Indices from elsewhere may name colours the palette lacks, or rows may be ragged.
    QuantizedImage image;
    image.palette = {QColor(0, 0, 0)};
    // Index 7 must be skipped, not used as a position in a list of one layer.
    image.indices = {{-1, -1, -1}, {-1, 7, -1}, {-1, -1, -1}};
    QCOMPARE(layering(image), (QList<Grid>{Grid(3, QList<int>(3, 0))}));
    QCOMPARE(layeringstep(image, 0), Grid(3, QList<int>(3, 0)));
    // The short row does contain index 0, which in a full 3 by 3 grid would produce the nodes 4,
    // 8, 2 and 1. With a cell missing the expected result is a grid of zeros, its size taken from
    // the complete first row.
    image.indices = {{-1, -1, -1}, {-1, 0}, {-1, -1, -1}};
    QCOMPARE(layering(image), (QList<Grid>{Grid(3, QList<int>(3, 0))}));
    QCOMPARE(layeringstep(image, 0), Grid(3, QList<int>(3, 0)));
    image.indices.clear();
    // Without rows there is still one layer per palette colour, but an empty one.
    QCOMPARE(layering(image), (QList<Grid>{Grid()}));
}

// QImage and QColor need no GUI application, so the test runs without a display. The class is
// declared in a .cpp file, which is why the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestQuantization)
#include "tst_quantization.moc"
