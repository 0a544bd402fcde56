/*
 * Checks what WebCameraQt reports when its device name matches no camera and when exposure control
 * is asked of it, without a real device or a window.
 */
#include <camera/webcameraqt.h>

#include <QSignalSpy>
#include <QTest>

class TestWebCameraQt : public QObject
{
    Q_OBJECT
private slots:
    void missingCameraGivesNullPicture();
    void hasNoExposureControl();
};

void TestWebCameraQt::missingCameraGivesNullPicture()
{
    // No device carries this name, here or on a desktop.
    WebCameraQt camera(QStringLiteral("no such camera 5f3c1a"), QSize(3840, 2880));
    QSignalSpy spy(&camera, &WebCamera::captured);
    // Announced before the request, because QtTest swallows just those messages it was told of in
    // advance; one announced that never comes fails the test.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^@ Camera not found"));
    camera.captureRequest();
    QCOMPARE(spy.size(), 1);
    QVERIFY(spy.first().at(0).value<QImage>().isNull());
    QVERIFY(!camera.setup());
}

void TestWebCameraQt::hasNoExposureControl()
{
    WebCameraQt camera(QStringLiteral("any"), QSize(640, 480));
    camera.setAutoExposure(true);
    camera.setExposure(-5);
    QVERIFY(!camera.isAutoExposure());
    QCOMPARE(camera.exposure(), 0);
    QCOMPARE(camera.minExposure(), 0);
    QCOMPARE(camera.maxExposure(), 0);
    QVERIFY(!camera.loadConfig());
}

QTEST_GUILESS_MAIN(TestWebCameraQt)
#include "tst_webcameraqt.moc"
