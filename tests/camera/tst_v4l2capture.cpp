/*
 * Checks the conversion of packed YUYV pixels to RGB, by colour and by row layout, and then the
 * camera class on its real capture layer when the wanted device is absent. The conversion tests
 * call yuyvToRgb directly on small buffers and need no hardware.
 */
#include <camera/v4l2capture.h>
#include <camera/webcameraopp.h>

#include <QSignalSpy>
#include <QTest>

#include <array>
#include <vector>

class TestV4l2Capture : public QObject
{
    Q_OBJECT
private slots:
    void yuyvColours_data();
    void yuyvColours();
    void rowsKeepTheirStrides();
    void defaultCameraWithoutDeviceGivesNullPicture();
};

void TestV4l2Capture::yuyvColours_data()
{
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("u");
    QTest::addColumn<int>("v");
    QTest::addColumn<QColor>("expected");
    // Luma runs from 16 for black to 235 for white, and 128 in both chroma channels means no
    // colour.
    QTest::newRow("black") << 16 << 128 << 128 << QColor(0, 0, 0);
    QTest::newRow("white") << 235 << 128 << 128 << QColor(255, 255, 255);
    QTest::newRow("red") << 81 << 90 << 240 << QColor(255, 0, 0);
    QTest::newRow("green") << 145 << 54 << 34 << QColor(0, 255, 0);
    QTest::newRow("blue") << 41 << 240 << 110 << QColor(0, 0, 255);
    // Luma below 16 would come out negative and wrap round to a bright byte if the conversion did
    // not clamp it.
    QTest::newRow("below-black-clamped") << 0 << 128 << 128 << QColor(0, 0, 0);
}

void TestV4l2Capture::yuyvColours()
{
    QFETCH(int, y);
    QFETCH(int, u);
    QFETCH(int, v);
    QFETCH(QColor, expected);
    // Four bytes describe two pixels: each has its own luma and they share one u and one v. Both
    // must therefore come out in the same colour.
    const std::array<unsigned char, 4> yuyv{uchar(y), uchar(u), uchar(y), uchar(v)};
    std::array<unsigned char, 6> rgb{};
    yuyvToRgb(yuyv.data(), 4, 2, 1, rgb.data(), 6);
    for (int pixel = 0; pixel < 2; ++pixel) {
        const QColor got(rgb[pixel * 3], rgb[pixel * 3 + 1], rgb[pixel * 3 + 2]);
        // A difference of 2 per channel allows for rounding in the conversion.
        QVERIFY2(qAbs(got.red() - expected.red()) <= 2 && qAbs(got.green() - expected.green()) <= 2
                         && qAbs(got.blue() - expected.blue()) <= 2,
                 qPrintable(got.name()));
    }
}

void TestV4l2Capture::rowsKeepTheirStrides()
{
    // Drivers pad rows; pictures pad them too. Each row is read and written at its own stride.
    const int width = 2;
    const int height = 3;
    const int sourceStride = 8;
    const int stride = 8;
    // A row has four bytes of pixels and four of filler. The filler differs from both luma values,
    // so reading on into it changes the output.
    std::vector<unsigned char> yuyv(size_t(sourceStride) * height, 0xee);
    for (int row = 0; row < height; ++row) {
        unsigned char *line = yuyv.data() + row * sourceStride;
        // Just the middle row is white, so a slip from one row to another is noticed.
        const unsigned char luma = row == 1 ? 235 : 16;
        line[0] = luma;
        line[1] = 128;
        line[2] = luma;
        line[3] = 128;
    }
    std::vector<unsigned char> rgb(size_t(stride) * height, 0x55);
    yuyvToRgb(yuyv.data(), sourceStride, width, height, rgb.data(), stride);
    for (int row = 0; row < height; ++row) {
        const unsigned char want = row == 1 ? 255 : 0;
        for (int i = 0; i < width * 3; ++i)
            QCOMPARE(rgb[size_t(row * stride + i)], want);
        // The padding is left alone.
        QCOMPARE(rgb[size_t(row * stride + 6)], uchar(0x55));
    }
}

void TestV4l2Capture::defaultCameraWithoutDeviceGivesNullPicture()
{
    V4l2CaptureContext context;
    // The layer lists the machine's real devices, so a matching name has to be ruled out first.
    for (int device = 0; device < context.deviceCount(); ++device) {
        if (context.deviceName(device).contains("no such camera 5f3c1a", Qt::CaseInsensitive))
            QSKIP("a device carries the test's name");
    }
    WebCameraOPP camera(QStringLiteral("no such camera 5f3c1a"), QSize(3840, 2880));
    QSignalSpy spy(&camera, &WebCamera::captured);
    camera.captureRequest();
    // No event loop runs in between, so the signal has to be emitted before captureRequest
    // returns.
    QCOMPARE(spy.size(), 1);
    QVERIFY(spy.first().at(0).value<QImage>().isNull());
    QVERIFY(!camera.isConnected());
}

QTEST_GUILESS_MAIN(TestV4l2Capture)
#include "tst_v4l2capture.moc"
