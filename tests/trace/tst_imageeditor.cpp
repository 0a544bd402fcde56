/*
 * Checks ImageEditor with small grey pictures built in memory, comparing its results with values
 * worked out by hand or by the simple helpers below. One group of tests looks at the 256-entry
 * lookup table by itself, the other drives an editor through its setters and then reads back its
 * levels, its crop rectangle or the picture from renderFull(). Rotation tests use
 * turnedClockwise() as an independent reference. Each test builds its own editor, so no state
 * passes from one to the next.
 */
#include <trace/imageeditor.h>

#include <QTest>

namespace {

// A picture whose every pixel differs from its neighbours, so any misplaced pixel shows.
QImage ramp(int width, int height)
{
    // One byte per pixel, but rows are padded to four bytes, so pixels must be reached through
    // scanLine() and not by y * width. Pixel (3, 2) holds 21 + 62 = 83.
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar((x * 7 + y * 31) % 256);
    return image;
}

// The row pointer is indexed without a check of format or bounds: the image must hold one byte per
// pixel and contain (x, y).
uchar pixel(const QImage &image, int x, int y)
{
    return image.constScanLine(y)[x];
}

// Repeats a single quarter turn, so width and height swap on each pass. The count must not be
// negative: -1 % 4 is -1 in C++, and the loop would not run.
QImage turnedClockwise(const QImage &image, int quarterTurns)
{
    QImage result = image;
    for (int i = 0; i < quarterTurns % 4; ++i) {
        QImage next(result.height(), result.width(), QImage::Format_Grayscale8);
        // Source pixel (x, y) goes to row x, column height - 1 - y. In a picture four rows high,
        // (0, 3) goes to (0, 0): the bottom left corner becomes the top left.
        for (int y = 0; y < result.height(); ++y)
            for (int x = 0; x < result.width(); ++x)
                next.scanLine(x)[result.height() - 1 - y] = pixel(result, x, y);
        result = next;
    }
    return result;
}

using LutEntries = QList<QPair<int, int>>;
using SetterCalls = QList<QPair<char, int>>;

} // namespace

class tst_ImageEditor : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the data slot of the same name plus _data, so both names must
    // change together.
    void lut_data();
    void lut();
    void defaultRenderReproducesSource();
    void contrastFlattensPicture();
    void levelSetters_data();
    void levelSetters();
    void gammaAndContrastSetters();
    void applyLutSkipsRowPadding();
    void quarterTurns_data();
    void quarterTurns();
    void cropRoundTrip();
    void cropFollowsRotation();
    void nullPicture();
};

void tst_ImageEditor::lut_data()
{
    QTest::addColumn<int>("inBlack");
    QTest::addColumn<int>("inWhite");
    QTest::addColumn<double>("gamma");
    QTest::addColumn<double>("contrast");
    QTest::addColumn<LutEntries>("entries");

    QTest::newRow("identity") << 0 << 255 << 1.0 << 0.0
                              << LutEntries{{0, 0}, {1, 1}, {128, 128}, {255, 255}};
    QTest::newRow("contrast -1") << 0 << 255 << 1.0 << -1.0
                                 << LutEntries{{0, 128}, {100, 128}, {255, 128}};
    QTest::newRow("contrast +1") << 0 << 255 << 1.0 << 1.0
                                 << LutEntries{{0, 0}, {63, 0}, {192, 255}};
    // The midpoint 150 gives 127.5, which is expected to round up to 128; inputs outside the range
    // stick to the ends.
    QTest::newRow("levels 100..200")
            << 100 << 200 << 1.0 << 0.0
            << LutEntries{{0, 0}, {100, 0}, {150, 128}, {200, 255}, {255, 255}};
    // The exponent is gamma itself, not its inverse: 255 * (128 / 255)^2 is 64.25, hence 64. In
    // the same way gamma 0.5 lifts 64 to 127.75, hence 128.
    QTest::newRow("gamma 2") << 0 << 255 << 2.0 << 0.0 << LutEntries{{128, 64}, {255, 255}};
    QTest::newRow("gamma 3") << 0 << 255 << 3.0 << 0.0 << LutEntries{{128, 32}};
    QTest::newRow("gamma 0.5") << 0 << 255 << 0.5 << 0.0 << LutEntries{{64, 128}};
    QTest::newRow("non-positive gamma is 1") << 0 << 255 << -1.0 << 0.0 << LutEntries{{77, 77}};
    // When both points coincide the curve becomes a step: an input at the shared point still gives
    // 0, and the first one above it gives 255. The two rows test this at either end of the range.
    QTest::newRow("both 255") << 255 << 255 << 1.0 << 0.0 << LutEntries{{0, 0}, {254, 0}, {255, 0}};
    QTest::newRow("both 0") << 0 << 0 << 1.0 << 0.0 << LutEntries{{0, 0}, {1, 255}, {255, 255}};
}

void tst_ImageEditor::lut()
{
    QFETCH(int, inBlack);
    QFETCH(int, inWhite);
    QFETCH(double, gamma);
    QFETCH(double, contrast);
    QFETCH(LutEntries, entries);

    ImageEditor::Levels levels;
    levels.inBlack = inBlack;
    levels.inWhite = inWhite;
    levels.gamma = gamma;
    levels.contrast = contrast;
    uchar table[256];
    ImageEditor::buildLUT(levels, table);
    for (const auto &[input, output] : entries)
        QCOMPARE(int(table[input]), output);
    // Rows with negative contrast skip this loop, because its condition also tests contrast.
    for (int i = 1; i < 256 && contrast >= 0.0; ++i)
        QVERIFY2(table[i] >= table[i - 1], "the curve never falls");
}

void tst_ImageEditor::defaultRenderReproducesSource()
{
    // Width 37 leaves three padding bytes per row, and neither side is a multiple of the other, so
    // a wrong stride or swapped sides would show.
    const QImage source = ramp(37, 21);
    ImageEditor editor(source);
    const QImage result = editor.renderFull();
    QCOMPARE(result.format(), QImage::Format_Grayscale8);
    QCOMPARE(result, source);
    QCOMPARE(editor.cropRect(), source.rect());
}

void tst_ImageEditor::contrastFlattensPicture()
{
    ImageEditor editor(ramp(20, 10));
    editor.setContrast(-1.0);
    const QImage result = editor.renderFull();
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x)
            QCOMPARE(int(pixel(result, x, y)), 128);
}

// The last call wins. If it would cross the other point, that point is pushed one step beyond:
// black 80 followed by white 50 gives 49 and 50. At 0 and 255 there is no room for the step, so
// both points meet.
void tst_ImageEditor::levelSetters_data()
{
    QTest::addColumn<SetterCalls>("calls");
    QTest::addColumn<int>("inBlack");
    QTest::addColumn<int>("inWhite");

    QTest::newRow("black pushed to 255") << SetterCalls{{'b', 255}} << 255 << 255;
    QTest::newRow("white pushed to 0") << SetterCalls{{'w', 0}} << 0 << 0;
    QTest::newRow("white below black") << SetterCalls{{'b', 80}, {'w', 50}} << 49 << 50;
    QTest::newRow("black above white") << SetterCalls{{'w', 150}, {'b', 200}} << 200 << 201;
    QTest::newRow("clamped high") << SetterCalls{{'w', 400}, {'b', 300}} << 255 << 255;
    QTest::newRow("clamped low") << SetterCalls{{'b', 10}, {'w', -5}} << 0 << 0;
    QTest::newRow("independent") << SetterCalls{{'b', 20}, {'w', 200}} << 20 << 200;
}

void tst_ImageEditor::levelSetters()
{
    QFETCH(SetterCalls, calls);
    QFETCH(int, inBlack);
    QFETCH(int, inWhite);

    // The level setters need no picture; a null one keeps the test to the arithmetic.
    ImageEditor editor{QImage()};
    for (const auto &[which, value] : calls) {
        if (which == 'b')
            editor.setInBlack(value);
        else
            editor.setInWhite(value);
    }
    QCOMPARE(editor.levels().inBlack, inBlack);
    QCOMPARE(editor.levels().inWhite, inWhite);
    QCOMPARE(editor.levels().outBlack, 0);
    QCOMPARE(editor.levels().outWhite, 255);
}

void tst_ImageEditor::gammaAndContrastSetters()
{
    ImageEditor editor{QImage()};
    // Moving gamma away from 1 first proves that a non-positive value resets it and is not merely
    // ignored.
    editor.setGamma(2.5);
    editor.setGamma(0.0);
    QCOMPARE(editor.levels().gamma, 1.0);
    editor.setGamma(2.5);
    editor.setGamma(-2.0);
    QCOMPARE(editor.levels().gamma, 1.0);
    // Gamma is already 1 here, so this shows that so small a change is not stored. QCOMPARE's
    // tolerance for doubles is far too fine to hide 0.00005.
    editor.setGamma(1.00005);
    QCOMPARE(editor.levels().gamma, 1.0);

    editor.setContrast(0.00005);
    QCOMPARE(editor.levels().contrast, 0.0);
    editor.setContrast(-0.5);
    QCOMPARE(editor.levels().contrast, -0.5);
}

void tst_ImageEditor::applyLutSkipsRowPadding()
{
    // Width 5 leaves three padding bytes per row; the table must not leak into or out of them.
    QImage source = ramp(5, 3).convertToFormat(QImage::Format_RGB32);
    uchar table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = uchar(255 - i);
    const QImage output = ImageEditor::applyLUT(source, table);
    QCOMPARE(output.format(), QImage::Format_Grayscale8);
    QCOMPARE(output.size(), source.size());
    // Qt's own grey conversion is the reference for the value that must index the table.
    const QImage grey = source.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            QCOMPARE(int(pixel(output, x, y)), 255 - pixel(grey, x, y));

    QCOMPARE(ImageEditor::toRGBA8888(source).format(), QImage::Format_RGBA8888);
    const QImage rgba = ImageEditor::toRGBA8888(source);
    // Equal addresses mean that a picture already in the target format is passed on with its pixel
    // data shared, not copied.
    QCOMPARE(ImageEditor::toRGBA8888(rgba).constBits(), rgba.constBits());
}

// Whole turns drop out and negative angles count backwards: 990 is two full turns plus 270, so
// three quarter turns, and -90 also ends at three.
void tst_ImageEditor::quarterTurns_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<int>("quarterTurns");

    QTest::newRow("0") << 0.0 << 0;
    QTest::newRow("90") << 90.0 << 1;
    QTest::newRow("180") << 180.0 << 2;
    QTest::newRow("270") << 270.0 << 3;
    QTest::newRow("360") << 360.0 << 0;
    QTest::newRow("450") << 450.0 << 1;
    QTest::newRow("720") << 720.0 << 0;
    QTest::newRow("990") << 990.0 << 3;
    QTest::newRow("-90") << -90.0 << 3;
}

void tst_ImageEditor::quarterTurns()
{
    QFETCH(double, angle);
    QFETCH(int, quarterTurns);

    const QImage source = ramp(7, 4);
    ImageEditor editor(source);
    editor.setRotateAngle(angle);
    const QImage result = editor.renderFull();
    // The angle is reported as it was set: 450 stays 450 although the picture turns by 90.
    QCOMPARE(editor.rotateAngle(), angle);
    QCOMPARE(result.format(), QImage::Format_Grayscale8);
    QCOMPARE(result, turnedClockwise(source, quarterTurns));
    QCOMPARE(editor.rotatedImage(), result);
    QCOMPARE(editor.rotatedCropRect(), result.rect());
}

void tst_ImageEditor::cropRoundTrip()
{
    const QImage source = ramp(8, 6);
    ImageEditor editor(source);
    editor.setRotateAngle(90.0);
    const QImage rotated = editor.renderFull();
    QCOMPARE(rotated.size(), QSize(6, 8));

    // The crop is given in coordinates of the turned picture, while cropRect() reports it in those
    // of the source. The turn sends source (x, y) to (5 - y, x), so columns 0 to 2 come from
    // source rows 5 down to 3.
    const QRect leftHalf(0, 0, 3, 8);
    editor.setCropRect(leftHalf);
    QCOMPARE(editor.rotatedCropRect(), leftHalf);
    QCOMPARE(editor.renderFull(), rotated.copy(leftHalf));
    // The left half of the turned picture is the bottom half of the source.
    QCOMPARE(editor.cropRect(), QRect(0, 3, 8, 3));

    // Setting the same rectangle again must change nothing: it refers to the whole turned picture,
    // not to the part already cropped.
    editor.setCropRect(leftHalf);
    QCOMPARE(editor.rotatedCropRect(), leftHalf);
    QCOMPARE(editor.cropRect(), QRect(0, 3, 8, 3));
}

void tst_ImageEditor::cropFollowsRotation()
{
    const QImage source = ramp(9, 5);
    ImageEditor editor(source);
    editor.renderFull();
    // The angle is still 0, so turned and source coordinates agree and the crop can be compared
    // with source.copy() directly.
    const QRect crop(2, 1, 4, 3);
    editor.setCropRect(crop);
    const QImage unturned = editor.renderFull();
    QCOMPARE(unturned, source.copy(crop));

    // The fifth step, 450 degrees, goes past a full turn. At each angle the crop stays fixed in
    // the source, so the result must equal the unturned crop turned by the same amount.
    for (int turns = 1; turns <= 5; ++turns) {
        editor.setRotateAngle(90.0 * turns);
        const QImage result = editor.renderFull();
        QCOMPARE(editor.cropRect(), crop);
        QCOMPARE(result, turnedClockwise(unturned, turns));
    }
}

void tst_ImageEditor::nullPicture()
{
    ImageEditor editor{QImage()};
    // Rotation and contrast are set to non-default values so that rendering cannot pass merely
    // because there was nothing to apply.
    editor.setRotateAngle(90.0);
    editor.setContrast(0.5);
    QVERIFY(editor.renderFull().isNull());
    QVERIFY(editor.sourceImage().isNull());
}

QTEST_GUILESS_MAIN(tst_ImageEditor)
#include "tst_imageeditor.moc"
