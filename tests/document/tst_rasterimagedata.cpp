/*
 * Checks how RasterImageData turns a picture into artwork whose alpha channel holds the darkness
 * of the source pixel while the colour channels stay zero. The tests build a QImage in memory,
 * hand it to the constructor or to a static conversion, and compare the outcome with values worked
 * out by hand. Others go the way back to grey, or follow the artwork into its pixmap and
 * thumbnail. No state is shared between the tests, so they may run in whatever order Qt Test
 * picks.
 */
#include <document/rasterimagedata.h>

#include <QBuffer>
#include <QColorSpace>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <memory>

// Qt Test runs the private slots as test functions. A slot ending in _data is not a test of its
// own: it fills the table for its namesake, which then runs once per row.
class tst_RasterImageData : public QObject
{
    Q_OBJECT

private slots:
    void darkness_data();
    void darkness();
    void everyGreyLevelSurvivesSaveAndReopen();
    void sourceFormats_data();
    void sourceFormats();
    void artworkImage();
    void largePicture();
    void emptyPicture();
    void greyRestoration();
    void thumbnailIgnoresSize();
    void pixmapSharesThePixels_data();
    void pixmapSharesThePixels();
    void defaultScale();
};

void tst_RasterImageData::darkness_data()
{
    // Expected darkness is (255 - lightness) scaled by the pixel's alpha, so a transparent pixel
    // gives 0 whatever its colour. For half-alpha-grey that is 127 * 128 / 255 = 63.7, and the row
    // expects 63, not 64.
    QTest::addColumn<QColor>("pixel");
    QTest::addColumn<int>("darkness");

    QTest::newRow("transparent-black-burns-nothing") << QColor(0, 0, 0, 0) << 0;
    QTest::newRow("transparent-white") << QColor(255, 255, 255, 0) << 0;
    QTest::newRow("half-alpha-black") << QColor(0, 0, 0, 128) << 128;
    QTest::newRow("half-alpha-white") << QColor(255, 255, 255, 128) << 0;
    QTest::newRow("opaque-black") << QColor(0, 0, 0) << 255;
    QTest::newRow("opaque-white") << QColor(255, 255, 255) << 0;
    // HSL lightness, not luminance: pure red is as dark as a middle grey.
    QTest::newRow("opaque-red") << QColor(255, 0, 0) << 127;
    QTest::newRow("opaque-blue") << QColor(0, 0, 255) << 127;
    QTest::newRow("opaque-grey-100") << QColor(100, 100, 100) << 155;
    QTest::newRow("opaque-grey-1") << QColor(1, 1, 1) << 254;
    QTest::newRow("half-alpha-grey") << QColor(128, 128, 128, 128) << 63;
}

void tst_RasterImageData::darkness()
{
    QFETCH(QColor, pixel);
    QFETCH(int, darkness);

    // A picture of several columns and two rows makes the loops below cross a scan line, so a
    // conversion that handled only the first row would not pass.
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(pixel);
    const RasterImageData artwork(picture);
    const QImage image = artwork.image();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb rgb = image.pixel(x, y);
            QCOMPARE(qAlpha(rgb), darkness);
            // The OR of the three channels is zero only if red, green and blue are each zero, so
            // one comparison covers them all.
            QCOMPARE(qRed(rgb) | qGreen(rgb) | qBlue(rgb), 0);
        }
    }
    // The static conversion must agree with the image the constructor made from the same picture.
    QCOMPARE(RasterImageData::grayScaleToAlpha(picture), image);
}

// A project file stores raster artwork as an 8-bit grey picture of 255 - darkness; reopening
// builds the artwork from that picture again. No grey level may drift on the way.
void tst_RasterImageData::everyGreyLevelSurvivesSaveAndReopen()
{
    // One byte per pixel and a single row, so column number and grey level are the same thing:
    // byte 100 holds level 100.
    QImage grey(256, 1, QImage::Format_Grayscale8);
    for (int level = 0; level < 256; ++level)
        grey.scanLine(0)[level] = uchar(level);

    QImage current = grey;
    // The reopened picture is the source of the next cycle, while the checks compare with the
    // original level. A drift that shows only on a second or third pass is therefore caught too.
    for (int cycle = 0; cycle < 3; ++cycle) {
        const RasterImageData artwork(current);
        const QImage stored
                = artwork.restoreGrayFromAlpha().convertToFormat(QImage::Format_Grayscale8);

        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // BMP stores the pixels without loss, so a level that differs after loading would come
        // from the conversions and not from the file format.
        QVERIFY(stored.save(&buffer, "BMP"));
        QImage reopened;
        QVERIFY(reopened.loadFromData(bytes, "BMP"));

        for (int level = 0; level < 256; ++level) {
            // Darkness is the complement of the level: level 100 must give alpha 155 and come back
            // from the file as grey 100.
            QCOMPARE(qAlpha(artwork.image().pixel(level, 0)), 255 - level);
            QCOMPARE(qGray(reopened.pixel(level, 0)), level);
        }
        current = reopened;
    }
}

void tst_RasterImageData::sourceFormats_data()
{
    QTest::addColumn<int>("format");

    QTest::newRow("rgb32") << int(QImage::Format_RGB32);
    QTest::newRow("rgb888") << int(QImage::Format_RGB888);
    QTest::newRow("premultiplied") << int(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("grayscale8") << int(QImage::Format_Grayscale8);
}

void tst_RasterImageData::sourceFormats()
{
    QFETCH(int, format);

    // The columns are opaque greys of 0, 60, 120 and 180. Being opaque and grey, they keep their
    // values in all four formats of the table, the premultiplied one included.
    QImage reference(4, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reference.setPixel(x, y, qRgb(x * 60, x * 60, x * 60));
    const QImage converted = reference.convertToFormat(QImage::Format(format));

    const RasterImageData artwork(converted);
    // Whatever the source format, the artwork must end up as ARGB32 tagged as sRGB. The expected
    // alphas from left to right are 255, 195, 135 and 75.
    QCOMPARE(artwork.image().format(), QImage::Format_ARGB32);
    QCOMPARE(artwork.image().colorSpace(), QColorSpace(QColorSpace::SRgb));
    for (int x = 0; x < 4; ++x)
        QCOMPARE(qAlpha(artwork.image().pixel(x, 2)), 255 - x * 60);
}

void tst_RasterImageData::artworkImage()
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    const RasterImageData artwork(picture);
    QCOMPARE(artwork.type(), int(ImageData::Raster));
    QCOMPARE(artwork.boundingRect(), QRectF(0, 0, 40, 30));
    QCOMPARE(artwork.pixmap().size(), QSize(40, 30));
    QCOMPARE(artwork.image().size(), QSize(40, 30));
}

// Pictures of several megabytes take a separately allocated buffer; it must behave like any
// other image when copied, changed and released.
void tst_RasterImageData::largePicture()
{
    // At four bytes a pixel this comes to 9.6 million bytes.
    QImage picture(2000, 1200, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, x % 256, x % 256));

    QImage converted = RasterImageData::grayScaleToAlpha(picture);
    QCOMPARE(converted.size(), picture.size());
    QCOMPARE(converted.format(), QImage::Format_ARGB32);
    // The last row is read, so a buffer filled only in part would show. Column 1999 has grey 1999
    // % 256 = 207 and must give alpha 48.
    for (const int x : {0, 1, 128, 255, 1999})
        QCOMPARE(qAlpha(converted.pixel(x, 1199)), 255 - x % 256);

    // QImage shares its pixels until one holder writes. The write must detach the copy and leave
    // the converted image with 255 at its black first pixel; releasing that image must then leave
    // the copy readable.
    QImage copy = converted;
    copy.setPixel(0, 0, qRgba(0, 0, 0, 7));
    QCOMPARE(qAlpha(converted.pixel(0, 0)), 255);
    converted = QImage();
    QCOMPARE(qAlpha(copy.pixel(0, 0)), 7);

    const RasterImageData artwork(picture);
    QCOMPARE(artwork.pixmap().size(), picture.size());
    QCOMPARE(qGray(artwork.restoreGrayFromAlpha().pixel(200, 5)), 200);
}

void tst_RasterImageData::emptyPicture()
{
    // The braces matter: with round brackets the line would declare a function taking a function,
    // not an object. A null picture has to give null results throughout and an empty rectangle at
    // the origin.
    const RasterImageData artwork{QImage()};
    QVERIFY(artwork.image().isNull());
    QVERIFY(artwork.pixmap().isNull());
    QCOMPARE(artwork.boundingRect(), QRectF(0, 0, 0, 0));
    QVERIFY(artwork.restoreGrayFromAlpha().isNull());
    QVERIFY(artwork.createThumbnail(1).isNull());
}

void tst_RasterImageData::greyRestoration()
{
    QImage picture(3, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(0, 0, 0, 0));
    picture.setPixel(1, 0, qRgba(0, 0, 0, 255));
    picture.setPixel(2, 0, qRgba(0, 0, 0, 100));

    // Alpha is turned back into grey as 255 - alpha for black pixels: 0 becomes white, 255 black
    // and 100 becomes 155.
    const QImage grey = RasterImageData::alphaToGrayscale(picture);
    QCOMPARE(grey.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(grey.pixel(1, 0), qRgb(0, 0, 0));
    QCOMPARE(grey.pixel(2, 0), qRgb(155, 155, 155));

    // Coloured pixels: the darkness is rounded up, so the grey is truncated.
    QImage red(1, 1, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    QCOMPARE(qGray(RasterImageData::alphaToGrayscale(red).pixel(0, 0)), 127);
}

void tst_RasterImageData::thumbnailIgnoresSize()
{
    QImage picture(17, 9, QImage::Format_RGB32);
    picture.fill(Qt::black);
    const RasterImageData artwork(picture);
    // The argument has no effect on the result, not even 0: the thumbnail keeps the full 17 by 9
    // pixels.
    QCOMPARE(artwork.createThumbnail(1), artwork.image());
    QCOMPARE(artwork.createThumbnail(5).size(), QSize(17, 9));
    QCOMPARE(artwork.createThumbnail(0).size(), QSize(17, 9));
}

void tst_RasterImageData::pixmapSharesThePixels_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("small") << QSize(40, 30);
    // Large enough to take a buffer of its own (largePicture).
    QTest::newRow("large") << QSize(2000, 1200);
}

// The canvas draws the pixmap: it holds the artwork's darkness as the premultiplied form of
// the same bytes, drawn as a converted copy would be, and costs no second copy of a large
// picture.
void tst_RasterImageData::pixmapSharesThePixels()
{
    QFETCH(QSize, size);
    QImage picture(size, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        // The channels follow different patterns and alpha varies from pixel to pixel, so swapped
        // channels, rows or columns would show in the comparisons.
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba(x % 256, y % 256, (x + y) % 256, (x * y) % 256));
    }
    auto artwork = std::make_unique<RasterImageData>(picture);
    const QImage image = artwork->image();
    const QPixmap pixmap = artwork->pixmap();
    const QImage drawn = pixmap.toImage();
    // Equal addresses prove that pixmap and image use one buffer. constBits() is needed for this,
    // as bits() would detach the image and give it a buffer of its own.
    QCOMPARE(drawn.constBits(), image.constBits());
    QCOMPARE(drawn.colorSpace(), image.colorSpace());
    const QImage converted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(drawn.format(), converted.format());
    QCOMPARE(drawn, converted);

    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    QImage expected = target;
    {
        // Both painters draw at a third of the size, so scaling and blending over white are
        // compared as well. The inner scope ends the painters before the two images are compared.
        QPainter painter(&target);
        painter.drawPixmap(QRectF(QPointF(), QSizeF(size) / 3), pixmap, QRectF(QPointF(), size));
        QPainter reference(&expected);
        reference.drawPixmap(QRectF(QPointF(), QSizeF(size) / 3), QPixmap::fromImage(image),
                             QRectF(QPointF(), size));
    }
    QCOMPARE(target, expected);

    // The pixmap outlives the artwork and its image.
    artwork.reset();
    QCOMPARE(pixmap.toImage(), converted);
}

void tst_RasterImageData::defaultScale()
{
    const QTransform &scale = RasterImageData::defaultScale;
    // 25.4 / 254 is 0.1 on both axes, so the point (254, 10) maps to (25.4, 1.0).
    QCOMPARE(scale.m11(), 25.4 / 254);
    QCOMPARE(scale.m22(), 25.4 / 254);
    QCOMPARE(scale.map(QPointF(254, 10)), QPointF(25.4, 1.0));
}

// The class with Q_OBJECT is defined in this source file, not in a header, so the output of moc
// has to be included after it.
QTEST_MAIN(tst_RasterImageData)
#include "tst_rasterimagedata.moc"
