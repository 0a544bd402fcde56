/*
 * Operates the image edit dialog through its child widgets, found by object name, and checks what
 * comes out in the edited image, the traced path and the items in the view's scene. Slider, crop
 * and rotation results are read straight after the input, while a traced contour is waited for
 * with the event loop running. Work on the global thread pool is shared by all tests, so it is
 * drained after each one. The pictures are generated, which lets sizes and single pixels be worked
 * out by hand.
 */
#include <imageedit/imageeditdialog.h>
#include <widgets/zoompangraphicsview.h>

#include <QComboBox>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QThreadPool>

namespace {

// A black ring on white: one outline and one hole, so a trace has something to find.
QImage ring(int size = 120)
{
    // The picture is wider than high, so a quarter turn shows in its size: 120 gives 120 x 90, and
    // 900 gives 900 x 675.
    QImage image(size, size / 2 * 2 - size / 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Without antialiasing the picture holds pure black and pure white only, which the tone rows
    // rely on. For 120 the pen is 12 wide on a circle of 60, so the ring is 72 across outside and
    // 48 inside.
    painter.setPen(QPen(Qt::black, size / 10));
    painter.drawEllipse(QRect(size / 5, size / 10, size / 2, size / 2));
    return image;
}

template<typename T>
T *child(ImageEditDialog &dialog, const char *name)
{
    T *widget = dialog.findChild<T *>(QLatin1String(name));
    // A renamed control ends the run here with its name, so callers can use the result without a
    // null check.
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

ZoomPanGraphicsView *view(ImageEditDialog &dialog)
{
    return child<ZoomPanGraphicsView>(dialog, "graphicsView");
}

// Collects the scene's items of one type, subclasses included. The scene lists its items topmost
// first and that order is kept, so the first entry is the one drawn on top.
template<typename T>
QList<T *> shown(ImageEditDialog &dialog)
{
    QList<T *> result;
    for (QGraphicsItem *item : view(dialog)->scene()->items())
        if (auto *typed = dynamic_cast<T *>(item))
            result.append(typed);
    return result;
}

bool importEnabled(ImageEditDialog &dialog)
{
    return child<QPushButton>(dialog, "importButton")->isEnabled();
}

} // namespace

class tst_ImageEditDialog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, so pool work left over from
    // one does not run on into the next.
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }
    void editType_data();
    void editType();
    void sliderCoupling();
    void tone_data();
    void tone();
    void contourAppearsAfterTrace_data();
    void contourAppearsAfterTrace();
    void cropModeDisablesControls();
    void cropRoundTripThroughGuide();
    void resetKeepsRotationAndCrop();
    void closingDuringTrace();
};

void tst_ImageEditDialog::editType_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("type");
    QTest::newRow("grayscale") << 0 << 0;
    // The position in the combo box and the type number differ here: fill is second in the list
    // but type 2, and contour is third but type 1.
    QTest::newRow("fill") << 1 << 2;
    QTest::newRow("contour") << 2 << 1;
}

void tst_ImageEditDialog::editType()
{
    QFETCH(int, index);
    QFETCH(int, type);
    ImageEditDialog dialog(ring());
    child<QComboBox>(dialog, "typeComboBox")->setCurrentIndex(index);
    QCOMPARE(dialog.editType(), type);
}

void tst_ImageEditDialog::sliderCoupling()
{
    ImageEditDialog dialog(ring());
    auto *white = child<QSlider>(dialog, "inWhiteSlider");
    auto *black = child<QSlider>(dialog, "inBlackSlider");
    // The slider being moved gives way and the other one stays: white set to 40 stops at black's
    // 100, and later black set to 220 stops at white's 180.
    black->setValue(100);
    white->setValue(40);
    QCOMPARE(white->value(), 100);
    white->setValue(180);
    black->setValue(220);
    QCOMPARE(black->value(), 180);
    // Equal values are allowed, and meeting at 180 must not push white away.
    black->setValue(180);
    QCOMPARE(white->value(), 180);
}

void tst_ImageEditDialog::tone_data()
{
    QTest::addColumn<int>("contrast");
    QTest::addColumn<int>("gamma");
    QTest::addColumn<int>("black");
    QTest::addColumn<int>("white");

    // Flat grey everywhere, whatever the picture.
    QTest::newRow("contrast -100") << -100 << 100 << 128 << 128;
    QTest::newRow("default") << 0 << 100 << 0 << 255;
    // A gamma curve keeps both ends of the range in place, and the ring has no greys between them,
    // so even this setting still gives 0 and 255.
    QTest::newRow("gamma 10") << 0 << 10 << 0 << 255;
}

void tst_ImageEditDialog::tone()
{
    QFETCH(int, contrast);
    QFETCH(int, gamma);
    QFETCH(int, black);
    QFETCH(int, white);

    ImageEditDialog dialog(ring());
    child<QSlider>(dialog, "contrastSlider")->setValue(contrast);
    child<QSlider>(dialog, "gammaSlider")->setValue(gamma);
    // No event loop runs between the slider changes and this read, so the image has to be up to
    // date as soon as setValue returns.
    const QImage result = dialog.editedImage;
    // One byte per pixel is what lets the loops below index a scan line by x.
    QCOMPARE(result.format(), QImage::Format_Grayscale8);
    int darkest = 255, lightest = 0;
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x) {
            darkest = std::min<int>(darkest, result.constScanLine(y)[x]);
            lightest = std::max<int>(lightest, result.constScanLine(y)[x]);
        }
    QCOMPARE(darkest, black);
    QCOMPARE(lightest, white);
}

void tst_ImageEditDialog::contourAppearsAfterTrace_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("pathItems");
    // Fill shows the traced path twice, as the filled area and as the outline above it; contour
    // shows the outline alone.
    QTest::newRow("fill") << 1 << 2;
    QTest::newRow("contour") << 2 << 1;
}

void tst_ImageEditDialog::contourAppearsAfterTrace()
{
    QFETCH(int, index);
    QFETCH(int, pathItems);

    ImageEditDialog dialog(ring());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    child<QComboBox>(dialog, "typeComboBox")->setCurrentIndex(index);
    // While the trace runs the view is empty and busy; whether it is still running here
    // depends on the machine, so only what holds in both states is checked before the end.
    if (view(dialog)->isLoading()) {
        QVERIFY(!importEnabled(dialog));
        QVERIFY(view(dialog)->scene()->items().isEmpty());
    }
    // Keeps the event loop running until the button is enabled or the time limit passes, so that
    // the trace's result can reach the dialog.
    QTRY_VERIFY(importEnabled(dialog));
    QVERIFY(!view(dialog)->isLoading());
    QVERIFY(!dialog.tracedPath.isEmpty());
    const QList<QGraphicsPathItem *> paths = shown<QGraphicsPathItem>(dialog);
    QCOMPARE(paths.size(), pathItems);
    for (QGraphicsPathItem *item : paths)
        QCOMPARE(item->path(), dialog.tracedPath);
    // The outline lies on top, in the preview colour.
    QCOMPARE(paths.first()->pen().color(), ImageEditDialog::vectorDrawCollor);
    QVERIFY(shown<QGraphicsPixmapItem>(dialog).isEmpty());
    QVERIFY(dialog.tracedPath.boundingRect().intersects(QRectF(dialog.editedImage.rect())));
    // The ring's outlines do not overlap, so the item gets the traced curves, not lines.
    int curves = 0;
    // QPainterPath stores a cubic curve as one CurveToElement followed by two data elements, so
    // this counts each curve once, and a path of straight lines gives 0.
    for (int i = 0; i < dialog.tracedPath.elementCount(); ++i)
        curves += dialog.tracedPath.elementAt(i).type == QPainterPath::CurveToElement;
    QVERIFY(curves > 0);

    // Grayscale needs no trace, so the import button and the picture must be back at once, without
    // waiting.
    child<QComboBox>(dialog, "typeComboBox")->setCurrentIndex(0);
    QVERIFY(importEnabled(dialog));
    QVERIFY(!view(dialog)->isLoading());
    QCOMPARE(shown<QGraphicsPixmapItem>(dialog).size(), 1);
}

void tst_ImageEditDialog::cropModeDisablesControls()
{
    ImageEditDialog dialog(ring());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *crop = child<QPushButton>(dialog, "cropButton");
    // The crop button is left out because it has to stay usable: the same button ends crop mode.
    const QList<QWidget *> controls{
            child<QComboBox>(dialog, "typeComboBox"), child<QGroupBox>(dialog, "lutSettingsFrame"),
            child<QPushButton>(dialog, "rotateButton"), child<QPushButton>(dialog, "cancelButton"),
            child<QPushButton>(dialog, "importButton")};

    QTest::mouseClick(crop, Qt::LeftButton);
    QCOMPARE(crop->text(), QStringLiteral("Done"));
    for (QWidget *control : controls)
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    // Crop mode adds a margin of 50 on every side, so the 120 x 90 picture gets a scene of 220 x
    // 190 starting at (-50, -50).
    const QRectF expected = QRectF(dialog.editedImage.rect()).adjusted(-50, -50, 50, 50);
    QCOMPARE(view(dialog)->scene()->sceneRect(), expected);

    // A late trace result is not taken over in crop mode.
    QThreadPool::globalInstance()->waitForDone();
    // Draining the pool only finishes the work; a result queued for the dialog arrives when the
    // event loop runs, which this short wait does.
    QTest::qWait(20);
    QVERIFY(shown<QGraphicsPathItem>(dialog).size() == 1); // the mask only

    QTest::mouseClick(crop, Qt::LeftButton);
    QCOMPARE(crop->text(), QStringLiteral("Crop"));
    for (QWidget *control : controls)
        QVERIFY(control->isEnabled());
    // The guide was not moved, so leaving crop mode keeps the whole picture.
    QCOMPARE(dialog.editedImage.size(), ring().size());
}

void tst_ImageEditDialog::cropRoundTripThroughGuide()
{
    ImageEditDialog dialog(ring());
    auto *crop = child<QPushButton>(dialog, "cropButton");
    QTest::mouseClick(crop, Qt::LeftButton);
    QGraphicsRectItem *guide = nullptr;
    // The guide is told apart by its item type and its z value of 0. If either changes in the
    // guide, nothing is found and the check below ends the test.
    for (QGraphicsItem *item : view(dialog)->scene()->items())
        if (item->type() == QGraphicsRectItem::Type && item->zValue() == 0)
            guide = static_cast<QGraphicsRectItem *>(item);
    QVERIFY(guide);
    QCOMPARE(guide->rect(), QRectF(dialog.editedImage.rect()));
    // QGraphicsRectItem's setRect is not virtual, so this sets the plain rectangle without the
    // guide's own clipping. The values therefore have to lie inside the picture, as they do: right
    // 40 and bottom 60 within 120 x 90.
    guide->setRect(QRectF(10, 20, 30, 40));
    const QImage before = dialog.editedImage;
    QTest::mouseClick(crop, Qt::LeftButton);
    QCOMPARE(dialog.editedImage.size(), QSize(30, 40));
    QCOMPARE(dialog.editedImage, before.copy(10, 20, 30, 40));

    // Turned, the same part of the picture stays cropped.
    QTest::mouseClick(child<QPushButton>(dialog, "rotateButton"), Qt::LeftButton);
    QCOMPARE(dialog.editedImage.size(), QSize(40, 30));
    // A clockwise turn brings the crop's top-left pixel, (10, 20) in the uncropped picture, to the
    // top right, which is column 39 of the 40 now there.
    QCOMPARE(dialog.editedImage.constScanLine(0)[39], before.constScanLine(20)[10]);
}

void tst_ImageEditDialog::resetKeepsRotationAndCrop()
{
    ImageEditDialog dialog(ring());
    QTest::mouseClick(child<QPushButton>(dialog, "rotateButton"), Qt::LeftButton);
    auto *contrast = child<QSlider>(dialog, "contrastSlider");
    auto *white = child<QSlider>(dialog, "inWhiteSlider");
    auto *black = child<QSlider>(dialog, "inBlackSlider");
    auto *gamma = child<QSlider>(dialog, "gammaSlider");
    // All four sliders leave their defaults, so a control that the reset forgets shows up below.
    contrast->setValue(50);
    white->setValue(200);
    black->setValue(30);
    gamma->setValue(250);
    const QSize turned = dialog.editedImage.size();
    QCOMPARE(turned, ring().size().transposed());

    QTest::mouseClick(child<QPushButton>(dialog, "lutResetButton"), Qt::LeftButton);
    QCOMPARE(contrast->value(), 0);
    QCOMPARE(white->value(), 255);
    QCOMPARE(black->value(), 0);
    QCOMPARE(gamma->value(), 100);
    QCOMPARE(dialog.editedImage.size(), turned);
    // At default settings the edited picture should be the plain grayscale source, only turned, so
    // the source is converted the same way before pixels are compared.
    const QImage source = ring().convertToFormat(QImage::Format_Grayscale8);
    // The top-right pixel of a clockwise quarter turn is the source's top-left one.
    QCOMPARE(dialog.editedImage.constScanLine(0)[turned.width() - 1], source.constScanLine(0)[0]);
}

void tst_ImageEditDialog::closingDuringTrace()
{
    // Several traces in flight on a larger picture, then the dialog goes. Under the address
    // sanitizer a trace reading freed memory or a result delivered to a dead dialog shows.
    for (int i = 0; i < 3; ++i) {
        // Allocated on the heap so that the dialog can be deleted at a chosen moment, right after
        // the clicks and without waiting for the pool.
        auto *dialog = new ImageEditDialog(ring(900));
        child<QComboBox>(*dialog, "typeComboBox")->setCurrentIndex(2);
        QTest::mouseClick(child<QPushButton>(*dialog, "rotateButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(*dialog, "rotateButton"), Qt::LeftButton);
        dialog->reject();
        delete dialog;
    }
    // The order matters: the workers finish first, so whatever they posted is already queued when
    // the events are processed. There is nothing to compare; the test passes by getting through.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

QTEST_MAIN(tst_ImageEditDialog)
#include "tst_imageeditdialog.moc"
