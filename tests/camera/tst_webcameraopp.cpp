/*
 * Drives the camera class against a scripted capture layer and a scripted clock, so that
 * connecting, waiting, exposure control and clean-up can be checked without hardware or real
 * delays. A test sets up its devices in a CameraRig, creates a camera from it and requests
 * pictures; the request is what looks for the device, opens the stream and applies the stored
 * exposure. Afterwards the rig's counters show what the camera opened, changed and released.
 * Exposure settings travel through parameter files written to a temporary directory.
 */
#include "camerarig.h"

#include <camera/cameracorrectdata.h>
#include <camera/v4l2capture.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// Returns the path of the written file, or an empty string if saving failed. A camera that has no
// current file refuses an empty path, so a failed write surfaces as a failed load in the calling
// test.
QString writeParameterFile(const QTemporaryDir &dir, const QString &name, bool autoExposure,
                           int exposure)
{
    CameraCorrectData data;
    data.cameraPropertyData() = {autoExposure, exposure};
    const QString path = dir.filePath(name);
    return data.save(path.toLocal8Bit().toStdString()) ? path : QString();
}

} // namespace

// Each test builds a CameraRig of its own, so counters such as enumerations and streamsOpened
// start afresh and can be compared with exact numbers.
class TestWebCameraOpp : public QObject
{
    Q_OBJECT
private slots:
    void deviceName_data();
    void deviceName();
    void format_data();
    void format();
    void noCameraGivesOneNullPicture();
    void secondRequestKeepsTheStream();
    void waitsRunOut_data();
    void waitsRunOut();
    void configurationFailure_data();
    void configurationFailure();
    void exposureFollowsDeviceAndFile();
    void exposureKeepsToTheDevice_data();
    void exposureKeepsToTheDevice();
    void videoForLinuxExposureScale_data();
    void videoForLinuxExposureScale();
    void picturesOwnTheirPixels();
    void earlierMatchesAreClosed();
    void parameterFilePaths();
};

void TestWebCameraOpp::deviceName_data()
{
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<bool>("accepted");
    // The device's name has to contain the wanted name, in any case and with any text around it.
    // It does not work the other way round: a device whose name is just a part of the wanted one
    // is refused.
    QTest::newRow("same") << "HALVANEST CAM K7" << true;
    QTest::newRow("other-case") << "Halvanest Cam k7" << true;
    QTest::newRow("text-around") << "USB2.0 HALVANEST CAM K7 (usb-0000:00:14.0-2)" << true;
    QTest::newRow("part-of-the-name") << "HALVANEST CAM" << false;
    QTest::newRow("empty") << "" << false;
}

void TestWebCameraOpp::deviceName()
{
    QFETCH(QString, deviceName);
    QFETCH(bool, accepted);
    CameraRig rig;
    rig.addSmallDevice({64, 48}, deviceName);
    auto camera = rig.camera({64, 48});

    const QList<QImage> pictures = requestPictures(*camera);
    // A request is answered by exactly one picture whether it succeeds or not; failure shows as a
    // null picture.
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(!pictures.first().isNull(), accepted);
    QCOMPARE(camera->isConnected(), accepted);
}

void TestWebCameraOpp::format_data()
{
    QTest::addColumn<QList<capture::Format>>("formats");
    QTest::addColumn<bool>("accepted");
    const auto mjpg = capture::fourcc('M', 'J', 'P', 'G');
    const auto yuyv = capture::fourcc('Y', 'U', 'Y', 'V');
    // The matching entry comes last, behind one with the right code but the wrong size and one
    // with the right size but the wrong code. Both properties have to match in the same entry.
    QTest::newRow("yuy2-full-size-after-others")
            << QList<capture::Format>{{1920, 1080, capture::FourccYuy2},
                                      {3840, 2880, mjpg},
                                      {3840, 2880, capture::FourccYuy2}}
            << true;
    QTest::newRow("full-size-only-mjpg") << QList<capture::Format>{{3840, 2880, mjpg}} << false;
    // The pixel code is compared literally, so YUYV is not taken for YUY2.
    QTest::newRow("full-size-other-spelling")
            << QList<capture::Format>{{3840, 2880, yuyv}} << false;
    QTest::newRow("yuy2-smaller") << QList<capture::Format>{{3840, 2160, capture::FourccYuy2}}
                                  << false;
    // Width and height are compared separately; an equal number of pixels is not enough.
    QTest::newRow("yuy2-transposed")
            << QList<capture::Format>{{2880, 3840, capture::FourccYuy2}} << false;
}

void TestWebCameraOpp::format()
{
    QFETCH(QList<capture::Format>, formats);
    QFETCH(bool, accepted);
    CameraRig rig;
    ScriptedCapture::Device device = scriptedUsbCamera();
    device.formats = formats;
    rig.devices->devices.append(device);
    auto camera = rig.camera();

    const QList<QImage> pictures = requestPictures(*camera);
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(!pictures.first().isNull(), accepted);
    if (accepted) {
        QCOMPARE(pictures.first().size(), QSize(3840, 2880));
        QCOMPARE(pictures.first().format(), QImage::Format_RGB888);
    }
    // A device without the format is turned down before any stream is opened on it.
    QCOMPARE(rig.devices->streamsOpened, accepted ? 1 : 0);
}

void TestWebCameraOpp::noCameraGivesOneNullPicture()
{
    CameraRig rig;
    auto camera = rig.camera();
    for (int request = 1; request <= 2; ++request) {
        const QList<QImage> pictures = requestPictures(*camera);
        QCOMPARE(pictures.size(), 1);
        QVERIFY(pictures.first().isNull());
        QVERIFY(!camera->isConnected());
        // Each request looks again: the camera may have been plugged in meanwhile.
        QCOMPARE(rig.devices->enumerations, request);
        // The capture context is given up after a failed search and is not kept for the next
        // request.
        QCOMPARE(rig.devices->contextsAlive, 0);
    }
}

void TestWebCameraOpp::secondRequestKeepsTheStream()
{
    CameraRig rig;
    rig.addSmallDevice({64, 48});
    auto camera = rig.camera({64, 48});

    const QImage first = requestPictures(*camera).value(0);
    QVERIFY(!first.isNull());
    // The clock is read after the first request because that one includes the warm-up, which would
    // swamp the short wait measured here.
    const qint64 connectedAt = rig.clock->nowMs();
    const QImage second = requestPictures(*camera).value(0);
    QVERIFY(!second.isNull());

    // One enumeration and one opened stream after two requests show that the second reused the
    // connection.
    QCOMPARE(rig.devices->enumerations, 1);
    QCOMPARE(rig.devices->streamsOpened, 1);
    QVERIFY(frameNumber(second) > frameNumber(first));
    // Only the wait for the next frame: one poll step.
    QVERIFY(rig.clock->nowMs() - connectedAt <= 100);
}

void TestWebCameraOpp::waitsRunOut_data()
{
    // The limits are in milliseconds of the scripted clock. The lower one shows that no wait was
    // cut short, the upper one that none was added or repeated.
    QTest::addColumn<int>("frameLimit");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("minimumWaitMs");
    QTest::addColumn<int>("maximumWaitMs");
    // No frame at all: the warm-up, the settling and the capture each wait their full time.
    QTest::newRow("no-frame") << 0
                              << QStringList{"[Failed] Warmup timeout",
                                             "[Warn] No fresh frame after property apply",
                                             "[Failed] No new frame (timeout)."}
                              << 15500 << 15700;
    // Frames stop after the warm-up: the second discard and the capture run out.
    QTest::newRow("frames-stop") << 3 << QStringList{"[Failed] No new frame (timeout)."} << 10500
                                 << 10800;
}

void TestWebCameraOpp::waitsRunOut()
{
    QFETCH(int, frameLimit);
    QFETCH(QStringList, messages);
    QFETCH(int, minimumWaitMs);
    QFETCH(int, maximumWaitMs);
    CameraRig rig;
    rig.addSmallDevice({64, 48});
    // The limit has to be set before the first request, since that request already uses up frames
    // for the warm-up.
    rig.devices->devices[0].frameLimit = frameLimit;
    auto camera = rig.camera({64, 48});

    // Messages have to be announced before they are logged. Qt Test also fails the test if an
    // announced message does not appear, so this checks the list as well as keeping the log quiet.
    for (const QString &message : messages)
        QTest::ignoreMessage(QtDebugMsg, message.toUtf8().constData());
    const QList<QImage> pictures = requestPictures(*camera);
    QCOMPARE(pictures.size(), 1);
    QVERIFY(pictures.first().isNull());
    QVERIFY2(rig.clock->nowMs() >= minimumWaitMs && rig.clock->nowMs() <= maximumWaitMs,
             QByteArray::number(rig.clock->nowMs()).constData());
    // A late stream is still a stream: it stays open for the next request.
    QVERIFY(camera->isConnected());
    // QCOMPARE wants both sides to have the same type, hence the size_t.
    QCOMPARE(rig.devices->openStreams.size(), size_t(1));
}

void TestWebCameraOpp::configurationFailure_data()
{
    QTest::addColumn<bool>("hasAutoExposure");
    QTest::addColumn<bool>("hasLimits");
    QTest::addColumn<bool>("hasValue");
    QTest::addColumn<bool>("connects");
    // A missing automatic exposure control is logged but tolerated, and the camera still delivers.
    // Without the limits or the current value of the exposure the connection is refused.
    QTest::newRow("no-auto-exposure") << false << true << true << true;
    QTest::newRow("no-limits") << true << false << true << false;
    QTest::newRow("no-value") << true << true << false << false;
}

void TestWebCameraOpp::configurationFailure()
{
    QFETCH(bool, hasAutoExposure);
    QFETCH(bool, hasLimits);
    QFETCH(bool, hasValue);
    QFETCH(bool, connects);
    CameraRig rig;
    rig.addSmallDevice({64, 48});
    ScriptedCapture::Device &device = rig.devices->devices[0];
    device.hasAutoExposure = hasAutoExposure;
    device.hasExposureLimits = hasLimits;
    device.hasExposureValue = hasValue;
    auto camera = rig.camera({64, 48});

    // One failure message is expected in every row, including the one that connects.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[Failed\\] .*"));
    const QList<QImage> pictures = requestPictures(*camera);
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(!pictures.first().isNull(), connects);
    QCOMPARE(camera->isConnected(), connects);
    // By the time the device is refused its stream may already be open, so the failure path has to
    // close the stream and release the context too.
    if (!connects) {
        QVERIFY(rig.devices->openStreams.empty());
        QCOMPARE(rig.devices->contextsAlive, 0);
    }
}

void TestWebCameraOpp::exposureFollowsDeviceAndFile()
{
    QTemporaryDir dir;
    CameraRig rig;
    rig.addSmallDevice({64, 48});
    // The reference points into the rig's device list and must not outlive a change to it; no
    // further device is added in this test.
    ScriptedCapture::Device &device = rig.devices->devices[0];
    auto camera = rig.camera({64, 48});

    const QString file = writeParameterFile(dir, "cameraParameter.json", false, -6);
    QVERIFY(camera->loadCameraParameter(file));
    // Before a stream exists there is no device to ask, so loading a file sets the fixed range of
    // -13 to 0.
    QCOMPARE(camera->minExposure(), -13);
    QCOMPARE(camera->maxExposure(), 0);
    QCOMPARE(camera->isAutoExposure(), false);
    QCOMPARE(camera->exposure(), -6);

    // Opening the stream reads the device's range and applies the stored setting to it.
    QVERIFY(!requestPictures(*camera).value(0).isNull());
    QCOMPARE(camera->minExposure(), -11);
    QCOMPARE(camera->maxExposure(), -1);
    QCOMPARE(device.autoExposure, false);
    QCOMPARE(device.exposure, -6);

    camera->setAutoExposure(true);
    camera->setExposure(-9);
    // With a stream open the setters write straight through to the device; no new request is
    // needed.
    QCOMPARE(device.autoExposure, true);
    QCOMPARE(device.exposure, -9);
    QCOMPARE(camera->isAutoExposure(), true);
    QCOMPARE(camera->exposure(), -9);

    // A later load sets the fixed range again and puts the device back to the file.
    QVERIFY(camera->loadCameraParameter(QString()));
    QCOMPARE(camera->minExposure(), -13);
    QCOMPARE(camera->maxExposure(), 0);
    // An empty path means the current file. Its values of no automatic exposure and -6 replace the
    // ones set by hand above.
    QCOMPARE(device.autoExposure, false);
    QCOMPARE(device.exposure, -6);
}

void TestWebCameraOpp::exposureKeepsToTheDevice_data()
{
    // The exposure is a power of two in seconds, and with hundredMicroseconds set the device
    // counts units of 0.1 ms. An exposure of e is therefore 10000 * 2^e units, limited to the
    // device's range. The last two columns give what the device receives and what the camera then
    // reports, which differs from the request once the limit applies.
    QTest::addColumn<bool>("hundredMicroseconds");
    QTest::addColumn<int>("deviceMinimum");
    QTest::addColumn<int>("deviceMaximum");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("deviceTook");
    QTest::addColumn<int>("shown");
    // A Video4Linux camera of 0.1 ms to 0.5 s: a quarter of a second is 2500 units.
    QTest::newRow("v4l2, within the range") << true << 1 << 5000 << -13 << -1 << -2 << 2500 << -2;
    // 10000 / 8192 is about 1.22 and rounds to 1 unit, which reads back as -13.
    QTest::newRow("v4l2, shortest") << true << 1 << 5000 << -13 << -1 << -13 << 1 << -13;
    // One second is 10000 units and is cut to 5000. That is half a second, so the camera shows -1.
    QTest::newRow("v4l2, one second is beyond its top")
            << true << 1 << 5000 << -13 << -1 << 0 << 5000 << -1;
    // The request comes to less than a hundredth of a unit and is raised to the minimum of 1.
    QTest::newRow("v4l2, below its bottom") << true << 1 << 5000 << -13 << -1 << -20 << 1 << -13;
    // The ends are converted by rounding to the nearest power: 30 units are 3 ms and give -8,
    // 20000 are 2 s and give 1. The request of -5 is 312.5 units and rounds up to 313.
    QTest::newRow("v4l2, a range of 3 ms to 2 s")
            << true << 30 << 20000 << -8 << 1 << -5 << 313 << -5;
    // Both ends round to -5, so the range shown has a single value. The exact 312.5 units lie
    // below the device's minimum, and 330 is sent instead.
    QTest::newRow("v4l2, a range within one power of two")
            << true << 330 << 350 << -5 << -5 << -5 << 330 << -5;
    // A device on the layer's own scale keeps to its range too.
    QTest::newRow("layer scale, beyond the top")
            << false << -11 << -1 << -11 << -1 << 3 << -1 << -1;
    // No unit conversion takes place in these rows; the request of -13 is simply raised to the
    // device's lowest value, -11.
    QTest::newRow("layer scale, below the bottom")
            << false << -11 << -1 << -11 << -1 << -13 << -11 << -11;
}

// The exposure page's numbers reach the device in the device's own units and within its range,
// and the camera shows what the device took.
void TestWebCameraOpp::exposureKeepsToTheDevice()
{
    QFETCH(bool, hundredMicroseconds);
    QFETCH(int, deviceMinimum);
    QFETCH(int, deviceMaximum);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, asked);
    QFETCH(int, deviceTook);
    QFETCH(int, shown);
    QTemporaryDir dir;
    CameraRig rig;
    rig.addSmallDevice({64, 48});
    ScriptedCapture::Device &device = rig.devices->devices[0];
    device.exposureInHundredMicroseconds = hundredMicroseconds;
    device.minExposure = deviceMinimum;
    device.maxExposure = deviceMaximum;
    // The device starts at its top value, so wherever a row expects another value the check proves
    // that one was written.
    device.exposure = deviceMaximum;
    auto camera = rig.camera({64, 48});
    QVERIFY(camera->loadCameraParameter(
            writeParameterFile(dir, "cameraParameter.json", false, asked)));

    // Opening the stream applies the stored exposure.
    QVERIFY(!requestPictures(*camera).value(0).isNull());
    QCOMPARE(camera->minExposure(), minimum);
    QCOMPARE(camera->maxExposure(), maximum);
    QCOMPARE(device.exposure, deviceTook);
    QCOMPARE(camera->exposure(), shown);

    // So does the page's slider, through setExposure.
    camera->setExposure(maximum);
    // Opening the stream has already left the device at the requested value. Going to the maximum
    // first makes this call bring about the change itself in the rows that expect something else.
    camera->setExposure(asked);
    QCOMPARE(device.exposure, deviceTook);
    QCOMPARE(camera->exposure(), shown);
}

void TestWebCameraOpp::videoForLinuxExposureScale_data()
{
    QTest::addColumn<int>("exposure");
    // Every exposure of the page's range goes to the device and comes back unchanged.
    for (int exposure = -13; exposure <= 0; ++exposure)
        QTest::addRow("%d", exposure) << exposure;
}

void TestWebCameraOpp::videoForLinuxExposureScale()
{
    QFETCH(int, exposure);
    // The limits of 1 and 100000 units are wide enough not to interfere: the page's range needs
    // from 1 to 10000.
    const int units = V4l2Exposure::toDevice(exposure, 1, 100000);
    // Half a unit is the largest error that rounding can cause, and it is reached at -5, where
    // 312.5 becomes 313. The comparison therefore has to include 0.5.
    QVERIFY(std::abs(units - std::ldexp(10000.0, exposure)) <= 0.5);
    QCOMPARE(V4l2Exposure::fromDevice(units), exposure);
}

void TestWebCameraOpp::picturesOwnTheirPixels()
{
    // 30 pixels of three bytes make rows that the image pads to 92 bytes.
    const QSize size(30, 20);
    QImage scene(size, QImage::Format_RGB888);
    // The factors keep every channel below 256 (29 * 8 = 232, 19 * 12 = 228, 48 * 5 = 240) while
    // making neighbouring pixels differ, so a shifted row is noticed.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            scene.setPixel(x, y, qRgb(x * 8, y * 12, (x + y) * 5));
    CameraRig rig;
    rig.addSmallDevice(size);
    rig.devices->devices[0].picture = scene;
    auto camera = rig.camera(size);

    const QImage first = requestPictures(*camera).value(0);
    // The number is taken before the second request, to be compared once a newer frame has
    // arrived.
    const int firstNumber = frameNumber(first);
    const QImage second = requestPictures(*camera).value(0);
    // The camera and its stream go away before the pictures are examined. A picture that merely
    // pointed into a frame buffer would not survive this.
    camera.reset();

    QCOMPARE(frameNumber(first), firstNumber);
    QVERIFY(frameNumber(second) != firstNumber);
    QVERIFY(first.constBits() != second.constBits());
    // The first pixel is left out because it carries the frame number in place of the scene's
    // colour.
    for (int y = 0; y < size.height(); ++y)
        for (int x = y == 0 ? 1 : 0; x < size.width(); ++x)
            QCOMPARE(second.pixel(x, y), scene.pixel(x, y));
}

void TestWebCameraOpp::earlierMatchesAreClosed()
{
    CameraRig rig;
    rig.addSmallDevice({64, 48}, "HALVANEST CAM K7 #1");
    rig.addSmallDevice({64, 48}, "Other camera");
    rig.addSmallDevice({64, 48}, "HALVANEST CAM K7 #2");
    auto camera = rig.camera({64, 48});

    QVERIFY(!requestPictures(*camera).value(0).isNull());
    // The first and third devices match and both are opened in turn; the one in between is passed
    // over.
    QCOMPARE(rig.devices->streamsOpened, 2);
    QCOMPARE(rig.devices->openStreams.size(), size_t(1));
    // The stream still open belongs to index 2, the last match, so a later match replaces an
    // earlier one.
    QCOMPARE(rig.devices->openStreams.begin()->second, 2);

    // Destroying the camera has to close the stream and release the context without any separate
    // call.
    camera.reset();
    QVERIFY(rig.devices->openStreams.empty());
    QCOMPARE(rig.devices->contextsAlive, 0);
}

void TestWebCameraOpp::parameterFilePaths()
{
    QTemporaryDir dir;
    CameraRig rig;
    auto camera = rig.camera();

    // An empty path stands for the current file, and as none has been set yet the load fails and
    // the path stays empty.
    QVERIFY(!camera->loadCameraParameter(QString()));
    QVERIFY(camera->currentParameterFilePath().isEmpty());

    const QString own = writeParameterFile(dir, "cameraParameter.json", true, -3);
    const QString other = dir.filePath("elsewhere.json");
    QVERIFY(camera->loadCameraParameter(own));
    // The value is changed in memory alone; the file still holds -3 until the save with an empty
    // path below.
    camera->correctData()->cameraPropertyData().exposure = -8;
    QVERIFY(camera->saveCameraParameter(other));
    // Saving to another file does not make it the current one, so the next save with an empty path
    // goes to the file that was loaded.
    QCOMPARE(camera->currentParameterFilePath(), own);
    QVERIFY(camera->saveCameraParameter(QString()));

    // A fresh object reads the file, so the -8 must have come from disk and not from the camera's
    // memory.
    CameraCorrectData reread;
    QVERIFY(reread.load(own.toLocal8Bit().toStdString()));
    QCOMPARE(reread.cameraPropertyData().exposure, -8);

    // A failed load still moves the current path.
    const QString missing = dir.filePath("missing.json");
    QVERIFY(!camera->loadCameraParameter(missing));
    QCOMPARE(camera->currentParameterFilePath(), missing);
}

QTEST_GUILESS_MAIN(TestWebCameraOpp)
#include "tst_webcameraopp.moc"
