/*
 * Tests Binarizer's conversion of an image's alpha channel into packed rows of burn bits. Small
 * images have rows worked out by hand, while random ones are checked against plainDiffusion, a
 * separate integer version of the same error diffusion. Both image helpers take alpha apart from
 * colour, which lets the tests vary one and hold the other. Random images come from fixed seeds,
 * so a failure can be repeated.
 */
#include <gcode/binarizer.h>

#include <QRandomGenerator>
#include <QTest>

#include <vector>

using namespace Qt::StringLiterals;
using Rows = QList<QByteArray>;

namespace {

// Builds an image from alpha values, row after row, with a colour that must not matter.
QImage alphaImage(int width, int height, const QList<int> &alphas, QRgb colour = 0x123456)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // An empty list means fully opaque; otherwise the list must hold width * height
            // values.
            const int alpha = alphas.isEmpty() ? 255 : alphas.at(y * width + x);
            image.setPixel(x, y, qRgba(qRed(colour), qGreen(colour), qBlue(colour), alpha));
        }
    }
    return image;
}

QImage randomAlphaImage(int width, int height, quint32 seed)
{
    QRandomGenerator random(seed);
    QList<int> alphas;
    for (int i = 0; i < width * height; ++i)
        alphas.append(random.bounded(256));
    return alphaImage(width, height, alphas, random.generate());
}

// The diffusion written out plainly over ints, one pixel read at a time.
Rows plainDiffusion(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    std::vector<int> v(std::size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[std::size_t(y * w + x)] = 255 - image.pixelColor(x, y).alpha();
    auto add = [&](int x, int y, int e) {
        int &cell = v[std::size_t(y * w + x)];
        // Clamping happens at every addition, so the order of additions counts: 250 + 52 - 54
        // gives 201 here, not 248.
        cell = std::clamp(cell + e, 0, 255);
    };
    Rows rows;
    for (int y = 0; y < h; ++y) {
        QByteArray row((w + 7) / 8, '\0');
        for (int x = 0; x < w; ++x) {
            const int value = v[std::size_t(y * w + x)];
            const bool dark = value < 128;
            // The error is the distance to the output level, 0 for dark and 255 for light: 127
            // leaves 127, while 128 leaves -127.
            const int error = dark ? value : value - 255;
            // The leftmost pixel takes the highest bit: x = 10 sets 0x20 in byte 1.
            if (dark)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
            // The first and last columns and the last row keep their error, so an image up to two
            // pixels wide or one pixel high is merely thresholded.
            if (x > 0 && x < w - 1 && y < h - 1) {
                // Each share is cut towards zero on its own, so part of the error is lost: 127
                // hands on 55 + 23 + 39 + 7 = 124.
                add(x + 1, y, error * 7 / 16);
                add(x - 1, y + 1, error * 3 / 16);
                add(x, y + 1, error * 5 / 16);
                add(x + 1, y + 1, error / 16);
            }
        }
        rows.append(row);
    }
    return rows;
}

} // namespace

class tst_Binarizer : public QObject
{
    Q_OBJECT

private slots:
    void bitrize_data();
    void bitrize();
    void rowPacking_data();
    void rowPacking();
    void sameRowsEveryCall();
    void colourAndFormatIgnored();
    void binarizeImage();
    void saturatedAdd_data();
    void saturatedAdd();
};

void tst_Binarizer::bitrize_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<Rows>("expected");

    QTest::newRow("opaque-pixel") << alphaImage(1, 1, {255}) << Rows{QByteArray("\x80", 1)};
    QTest::newRow("transparent-pixel") << alphaImage(1, 1, {0}) << Rows{QByteArray(1, '\0')};
    // Working value 127 everywhere: the middle pixel of the top row passes 55 right, 23 below
    // left, 39 below and 7 below right.
    QTest::newRow("worked-example-3x3")
            << alphaImage(3, 3, QList<int>(9, 128))
            << Rows{QByteArray("\xC0", 1), QByteArray("\x20", 1), QByteArray("\xE0", 1)};
    // The middle working value 120 is dark and passes 52 to the right, where 250 + 52 is held at
    // 255 and stays light. Wrapped to a byte it would be 46, and burn.
    QTest::newRow("clamped-above-255-before-threshold")
            << alphaImage(3, 2, {0, 135, 5, 0, 0, 0})
            << Rows{QByteArray("\x40", 1), QByteArray(1, '\0')};
    // The middle value 130 is light and passes -54 to the right, where 5 - 54 is held at 0 and
    // burns. Wrapped to a byte it would be 207, and stay light.
    QTest::newRow("clamped-below-0-before-threshold")
            << alphaImage(3, 2, {0, 125, 250, 0, 0, 0})
            << Rows{QByteArray("\x20", 1), QByteArray(1, '\0')};
    // The working values are 55 above and 127 below, all dark. Had a top pixel passed 5/16 of its
    // 55 down, 127 + 17 = 144 would have turned light.
    QTest::newRow("border-pixels-pass-nothing-on")
            << alphaImage(2, 2, {200, 200, 128, 128})
            << Rows{QByteArray("\xC0", 1), QByteArray("\xC0", 1)};
    QTest::newRow("null-image") << QImage() << Rows{};
}

void tst_Binarizer::bitrize()
{
    QFETCH(QImage, image);
    QFETCH(Rows, expected);
    QCOMPARE(Binarizer(image).bitrize(), expected);
}

void tst_Binarizer::rowPacking_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // These widths lie on and around byte boundaries, where a row gains a byte or has no spare
    // bits.
    for (int width : {1, 7, 8, 9, 15, 16, 17, 63}) {
        QTest::addRow("width-%d", width) << width << 5;
    }
    QTest::newRow("one-row") << 13 << 1;
    QTest::newRow("one-column") << 1 << 13;
}

void tst_Binarizer::rowPacking()
{
    QFETCH(int, width);
    QFETCH(int, height);

    const QImage opaque = alphaImage(width, height, {});
    const Rows full = Binarizer(opaque).bitrize();
    QCOMPARE(full.size(), height);
    for (const QByteArray &row : full) {
        QCOMPARE(row.size(), (width + 7) / 8);
        for (int x = 0; x < row.size() * 8; ++x) {
            const bool set = (uchar(row[x / 8]) >> (7 - x % 8)) & 1;
            QCOMPARE(set, x < width); // every pixel burned, no bit beyond the width
        }
    }

    const QImage random = randomAlphaImage(width, height, quint32(width * 31 + height));
    const Rows rows = Binarizer(random).bitrize();
    QCOMPARE(rows, plainDiffusion(random));
    if (width % 8 != 0) {
        // The mask covers the unused low bits of the last byte: width 13 uses five bits of it,
        // leaving 0x07. For a multiple of 8 it would cover the whole byte, hence the condition.
        const uchar spare = uchar(0xFF >> (width % 8));
        for (const QByteArray &row : rows)
            QCOMPARE(uchar(row.back()) & spare, 0);
    }
}

void tst_Binarizer::sameRowsEveryCall()
{
    const Binarizer binarizer(randomAlphaImage(40, 30, 3));
    const Rows first = binarizer.bitrize();
    // A second call must start from the original alpha values, which fails if diffusion writes its
    // errors back into the stored image.
    QCOMPARE(binarizer.bitrize(), first);
}

void tst_Binarizer::colourAndFormatIgnored()
{
    const QImage image = randomAlphaImage(33, 17, 8);
    const Rows expected = Binarizer(image).bitrize();
    QImage recoloured = image;
    for (int y = 0; y < recoloured.height(); ++y)
        for (int x = 0; x < recoloured.width(); ++x)
            recoloured.setPixel(x, y, qRgba(255, 0, 0, qAlpha(image.pixel(x, y))));
    QCOMPARE(Binarizer(recoloured).bitrize(), expected);
    QCOMPARE(Binarizer(image.convertToFormat(QImage::Format_RGBA8888)).bitrize(), expected);
    // Without an alpha channel every pixel is opaque, so everything is burned.
    const Rows opaque = Binarizer(image.convertToFormat(QImage::Format_RGB32)).bitrize();
    // 33 pixels fill four bytes and the top bit of a fifth.
    QCOMPARE(opaque.constFirst(), QByteArray("\xFF\xFF\xFF\xFF\x80", 5));
}

void tst_Binarizer::binarizeImage()
{
    const QImage source = randomAlphaImage(21, 11, 5);
    Binarizer binarizer(source);
    const QImage result = binarizer.binarize();
    QCOMPARE(result.format(), QImage::Format_Grayscale8);
    QCOMPARE(result.size(), source.size());
    // Taking the rows after binarize() on the same object also shows that the first conversion did
    // not disturb the second.
    const Rows rows = binarizer.bitrize();
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            const bool burn = (uchar(rows[y][x / 8]) >> (7 - x % 8)) & 1;
            QCOMPARE(result.pixelColor(x, y), burn ? QColor(Qt::black) : QColor(Qt::white));
        }
    }
}

void tst_Binarizer::saturatedAdd_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("add");
    QTest::addColumn<int>("expected");
    QTest::newRow("inside") << 100 << 27 << 127;
    QTest::newRow("above") << 250 << 52 << 255;
    QTest::newRow("below") << 5 << -54 << 0;
    // The plain int sum 255 + INT_MAX would overflow, so this row needs an addition that avoids
    // it. The next row's sum still fits an int and only has to be held at 0.
    QTest::newRow("int-max") << 255 << std::numeric_limits<int>::max() << 255;
    QTest::newRow("int-extreme") << 255 << std::numeric_limits<int>::min() + 255 << 0;
}

void tst_Binarizer::saturatedAdd()
{
    QFETCH(int, value);
    QFETCH(int, add);
    QFETCH(int, expected);
    QCOMPARE(int(Binarizer::saturated_add(uchar(value), add)), expected);
}

QTEST_GUILESS_MAIN(tst_Binarizer)
#include "tst_binarizer.moc"
