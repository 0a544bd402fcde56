/*
 * Drives the camera setting dialog by clicks and slider moves against a scripted capture device,
 * then compares the widgets, the camera object and the parameter file on disk. Before a test
 * function or data row runs, a fixture is built with one small device, a camera loaded from a
 * fresh record, and a shown dialog attached to that camera. Message boxes are answered by a
 * ModalAnswers object that must exist before the click that raises them, and file choices come
 * through the dialog's chooser callbacks. Many checks depend on telling four copies of the
 * exposure apart: slider, camera record, device and file.
 */
#include "camerarig.h"
#include "pagecontrols.h"

#include <cameraui/croppointssettingwidget.h>
#include <cameraui/gridundistortsettingwidget.h>
#include <cameraui/propertysettingwidget.h>
#include <cameraui/webcamsettingdialog.h>
#include <specialfiles.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Saves a record with manual exposure and one crop correction, and returns the path, or a null
// string when saving fails, so the call can stand where a path is needed. Tests count on that
// single correction: the combo box shows one entry, "table", and reloaded records hold a list of
// size 1.
QString writeRecord(const QString &path, int exposure)
{
    CameraCorrectData data;
    // The first value is isAutoExposure and the second is exposure, so an argument of -4 gives
    // manual exposure at -4.
    data.cameraPropertyData() = {false, exposure};
    CameraCropData crop;
    crop.title = "table";
    crop.height = 3.5;
    data.cropDataList().push_back(crop);
    return data.save(path.toLocal8Bit().toStdString()) ? path : QString();
}

// Clicks the box itself: the middle of a stretched check box lies outside its click area.
void clickCheckBox(QCheckBox *box)
{
    // The style places the indicator from the rectangle, direction and state held in the option,
    // so these are taken from the box as it is laid out now.
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator
            = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

// The exposure page's own controls; the calibration pages have buttons of the same names.
QWidget *exposurePage(QWidget *dialog)
{
    return dialog->findChild<PropertySettingWidget *>(QStringLiteral("propertyWidget"));
}

// Drags the slider's handle by a few pixels with the mouse, which ends in a handle release.
void dragSliderHandle(QSlider *slider, int dx)
{
    // QSlider's own initStyleOption is protected, so the fields the style needs to place the
    // handle are filled in by hand. A missing range or position would put the computed handle
    // somewhere other than where it is drawn, and the press would miss it.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                         QStyle::SC_SliderHandle, slider);
    // The press must land on the handle for the slider to count as held down; only then does
    // letting go signal a release. With a dx of 0 the value stays put and the release is still
    // signalled.
    QTest::mousePress(slider, Qt::LeftButton, {}, handle.center());
    QTest::mouseMove(slider, handle.center() + QPoint(dx, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle.center() + QPoint(dx, 0));
}

} // namespace

// Qt Test calls init and cleanup around each test function and each of its data rows, so changes
// to the record, the devices or the files do not reach the next case.
class TestWebcamSettingDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void builtWithoutCameraIsInert();
    void pagesSetUpForTheCamera_data();
    void pagesSetUpForTheCamera();
    void previewShowsPictureAndDeviceRange();
    void captureWithoutCameraSaysSo_data();
    void captureWithoutCameraSaysSo();
    void autoExposureAndSliderReachTheCamera();
    void saveAndReset();
    void exportWritesRecord_data();
    void exportWritesRecord();
    void saveThatCannotBeWrittenSaysWhy_data();
    void saveThatCannotBeWrittenSaysWhy();
    void importReplacesOwnFile();
    void importOverwriteRefused();
    void importOfDamagedFileRefused_data();
    void importOfDamagedFileRefused();
    void importThatCannotBeKeptIsUndone();
    void projectRequestsPassThrough();

private:
    // Owned here and deleted in cleanup after the camera it supplied.
    CameraRig *m_rig = nullptr;
    std::unique_ptr<WebCameraOPP> m_camera;
    // Holds the files a test writes; deleting the object removes the folder with them.
    QTemporaryDir *m_dir = nullptr;
    // Path of the camera's own parameter file, the one that saving and importing write to unless a
    // test points the camera elsewhere.
    QString m_own;
    WebcamSettingDialog *m_dialog = nullptr;
};

void TestWebcamSettingDialog::init()
{
    m_rig = new CameraRig;
    // The device is added before the camera of the same 64 by 48 size is requested from the rig.
    m_rig->addSmallDevice({64, 48});
    m_camera = m_rig->camera({64, 48});
    m_dir = new QTemporaryDir;
    m_own = writeRecord(m_dir->filePath("cameraParameter.json"), -4);
    // The camera takes over the record with exposure -4, the value later tests expect to find
    // again after a failed or undone action.
    QVERIFY(m_camera->loadCameraParameter(m_own));
    m_dialog = new WebcamSettingDialog;
    m_dialog->setFileFolder(m_dir->path());
    m_dialog->setWebCamera(m_camera.get(), 400);
    m_dialog->show();
    // Mouse events and the isVisible checks need the window on screen, so no test starts before it
    // is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
}

// The dialog was given a plain pointer to the camera, and the camera came from the rig, so they
// are destroyed in that order. The folder goes last, when nothing that was using its files is
// left.
void TestWebcamSettingDialog::cleanup()
{
    delete m_dialog;
    m_camera.reset();
    delete m_rig;
    delete m_dir;
}

void TestWebcamSettingDialog::builtWithoutCameraIsInert()
{
    // A second dialog, separate from the fixture's, on which setWebCamera is not called.
    WebcamSettingDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Camera Setting"));
    QVERIFY(!dialog.isModal());
    auto *tabs = child<QTabWidget>(&dialog, "tabWidget");
    QCOMPARE(tabs->count(), 4);
    QCOMPARE(tabs->currentIndex(), 0);
    auto *preview = child<QPushButton>(exposurePage(&dialog), "captureButton");
    QVERIFY(!preview->isEnabled());
    // Without a camera the buttons of the file tab do nothing and open nothing.
    QTest::mouseClick(child<QPushButton>(&dialog, "exportFileButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(&dialog, "importFileButton"), Qt::LeftButton);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestWebcamSettingDialog::pagesSetUpForTheCamera_data()
{
    QTest::addColumn<bool>("autoExposure");
    QTest::newRow("manual") << false;
    QTest::newRow("automatic") << true;
}

void TestWebcamSettingDialog::pagesSetUpForTheCamera()
{
    QFETCH(bool, autoExposure);
    // The state is set on the camera and the dialog is attached again, so the pages have to read
    // it anew. Exposure -7 differs from the -4 in the file, which shows that the slider follows
    // the camera's present state.
    m_camera->setAutoExposure(autoExposure);
    m_camera->setExposure(-7);
    m_dialog->setWebCamera(m_camera.get(), 500);

    auto *exposure = m_dialog->findChild<PropertySettingWidget *>("propertyWidget");
    auto *check = child<QCheckBox>(exposure, "autoExposureCheckBox");
    auto *slider = child<QSlider>(exposure, "exposureSlider");
    QCOMPARE(check->isChecked(), autoExposure);
    QVERIFY(check->isEnabled());
    QCOMPARE(slider->isEnabled(), !autoExposure);
    QCOMPARE(child<QLabel>(exposure, "exposureText")->isEnabled(), !autoExposure);
    // The range a parameter file sets until the device tells its own.
    QCOMPARE(slider->minimum(), -13);
    QCOMPARE(slider->maximum(), 0);
    // Checked in both rows: automatic exposure disables the slider but does not hide or change the
    // stored value.
    QCOMPARE(slider->value(), -7);
    QCOMPARE(child<QLabel>(exposure, "exposureLabel")->text(), QStringLiteral("-7"));

    auto *grid = m_dialog->findChild<GridUndistortSettingWidget *>("undistWidget");
    QCOMPARE(child<QStackedWidget>(grid, "stepStackWidget")->currentIndex(), 0);
    auto *crop = m_dialog->findChild<CropPointsSettingWidget *>("cropWidget");
    auto *combo = child<QComboBox>(crop, "comboBox");
    QCOMPARE(combo->count(), 1);
    QCOMPARE(combo->currentText(), QStringLiteral("table"));
}

void TestWebcamSettingDialog::previewShowsPictureAndDeviceRange()
{
    auto *preview = child<QPushButton>(exposurePage(m_dialog), "captureButton");
    auto *picture = child<QLabel>(exposurePage(m_dialog), "label");
    auto *slider = child<QSlider>(m_dialog, "exposureSlider");
    QTest::mouseClick(preview, Qt::LeftButton);
    // The button is disabled as soon as the click returns, while the picture arrives later through
    // the event loop; hence the immediate check here and the waiting one below.
    QVERIFY(!preview->isEnabled());
    QTRY_VERIFY(!picture->pixmap().isNull());
    QVERIFY(preview->isEnabled());
    // Opening the stream read the device's range and applied the stored exposure to it.
    QCOMPARE(slider->minimum(), -11);
    QCOMPARE(slider->maximum(), -1);
    // The file's -4 lies inside both the earlier range of -13 to 0 and the device's -11 to -1, so
    // narrowing the range leaves the value as it was.
    QCOMPARE(slider->value(), -4);
    QCOMPARE(m_rig->devices->devices[0].exposure, -4);

    // A camera that gives no picture clears the preview, gives the controls back and says so.
    m_rig->devices->devices[0].frameLimit = 0;
    // The stream opened by the first click has to be ended, so that the second click starts again
    // with a device that delivers no frames.
    m_camera->tryDisconnect();
    ModalAnswers answers({press(QMessageBox::Ok)});
    QTest::mouseClick(preview, Qt::LeftButton);
    QTRY_VERIFY(answers.done());
    QCOMPARE(answers.titles, QStringList{QStringLiteral("Camera Not Found")});
    QVERIFY(picture->pixmap().isNull());
    QVERIFY(preview->isEnabled());
}

void TestWebcamSettingDialog::captureWithoutCameraSaysSo_data()
{
    // The second column lists the buttons to press in order; the last one is the capture itself,
    // and the ones before it bring the page to the step where capturing is possible.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("exposure preview") << "propertyWidget" << QStringList{"captureButton"};
    QTest::newRow("grid capture") << "undistWidget" << QStringList{"captureButton"};
    // The crop page captures once the user is adding a correction.
    QTest::newRow("crop capture") << "cropWidget"
                                  << QStringList{"addDataButton", "nextButton", "captureButton"};
}

// A page's capture with no camera attached tells the user what is missing.
void TestWebcamSettingDialog::captureWithoutCameraSaysSo()
{
    QFETCH(QString, page);
    QFETCH(QStringList, buttons);
    // The dialog keeps its camera object, but there is no longer a device behind it. This differs
    // from a dialog without a camera, whose preview button is disabled.
    m_rig->devices->devices.clear();
    m_camera->tryDisconnect();
    auto *tabs = child<QTabWidget>(m_dialog, "tabWidget");
    auto *pageWidget = child<QWidget>(m_dialog, qPrintable(page));
    // Widgets on a tab that is not current are not visible, and the loop below insists on visible
    // buttons. The page may sit deeper inside the tab, so ancestry is tested instead of equality.
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(pageWidget))
            tabs->setCurrentIndex(i);

    ModalAnswers answers({press(QMessageBox::Ok)});
    for (const QString &name : buttons) {
        auto *button = child<QPushButton>(pageWidget, qPrintable(name));
        // A click can be what shows or enables the next button, so each one is waited for. The
        // lookup stays within the page because captureButton exists on several pages.
        QTRY_VERIFY(button->isVisible() && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QTRY_VERIFY(answers.done());
    QCOMPARE(answers.titles, QStringList{QStringLiteral("Camera Not Found")});
    QCOMPARE(answers.texts,
             QStringList{QStringLiteral("Please ensure that the camera is correctly recognized.")});
}

void TestWebcamSettingDialog::autoExposureAndSliderReachTheCamera()
{
    // Opening the stream applies the stored setting: automatic exposure.
    m_camera->correctData()->cameraPropertyData().isAutoExposure = true;
    QTest::mouseClick(child<QPushButton>(exposurePage(m_dialog), "captureButton"), Qt::LeftButton);
    // The button is enabled again once the preview has ended, so from here on the device has
    // received the stored setting.
    QTRY_VERIFY(child<QPushButton>(exposurePage(m_dialog), "captureButton")->isEnabled());
    ScriptedCapture::Device &device = m_rig->devices->devices[0];
    auto *check = child<QCheckBox>(m_dialog, "autoExposureCheckBox");
    auto *slider = child<QSlider>(m_dialog, "exposureSlider");
    auto *label = child<QLabel>(m_dialog, "exposureLabel");
    QVERIFY(check->isChecked());

    // Switching automatic exposure off applies the slider's value at once.
    slider->setValue(-6);
    clickCheckBox(check);
    QCOMPARE(device.autoExposure, false);
    QCOMPARE(device.exposure, -6);
    QVERIFY(slider->isEnabled());

    // Keys move the label only; the value reaches the camera when the handle is let go.
    slider->setFocus();
    // One key step takes the slider from -6 to -5. The label follows at once, while the device and
    // the camera both still report -6.
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(label->text(), QStringLiteral("-5"));
    QCOMPARE(device.exposure, -6);
    QCOMPARE(m_camera->exposure(), -6);
    // Dragging by 0 pixels keeps the value at -5 and supplies only the missing release, which
    // sends it to the camera.
    dragSliderHandle(slider, 0);
    QCOMPARE(device.exposure, -5);
    QCOMPARE(m_camera->exposure(), -5);

    clickCheckBox(check);
    QCOMPARE(device.autoExposure, true);
    QVERIFY(!slider->isEnabled());
    QVERIFY(!label->isEnabled());
}

void TestWebcamSettingDialog::saveAndReset()
{
    auto *check = child<QCheckBox>(m_dialog, "autoExposureCheckBox");
    auto *slider = child<QSlider>(m_dialog, "exposureSlider");
    QVERIFY(!check->isChecked());
    // The stream has not been opened in this test, so the range is still -13 to 0. The value is
    // set while exposure is manual, before the click turns on automatic.
    slider->setValue(-9);
    clickCheckBox(check);
    QVERIFY(check->isChecked());

    // Save keeps the slider's value beside automatic exposure.
    ModalAnswers saved({press(QMessageBox::Ok)});
    QTest::mouseClick(child<QPushButton>(exposurePage(m_dialog), "saveButton"), Qt::LeftButton);
    QCOMPARE(saved.texts, QStringList{"Saved successfully."});
    // A fresh object reads the file back, so the check cannot be satisfied by what the camera
    // holds in memory.
    CameraCorrectData reread;
    QVERIFY(reread.load(m_own.toLocal8Bit().toStdString()));
    QCOMPARE(reread.cameraPropertyData().isAutoExposure, true);
    QCOMPARE(reread.cameraPropertyData().exposure, -9);

    // Reset goes back to the stored setting after unsaved changes.
    clickCheckBox(check);
    slider->setValue(-2);
    QTest::mouseClick(child<QPushButton>(exposurePage(m_dialog), "resetButton"), Qt::LeftButton);
    QVERIFY(check->isChecked());
    QCOMPARE(slider->value(), -9);
    QVERIFY(m_camera->isAutoExposure());
    QCOMPARE(m_camera->exposure(), -9);

    // A file that cannot be written is reported.
    QVERIFY(!m_camera->loadCameraParameter(m_dir->filePath("no/such/folder/camera.json")));
    ModalAnswers failed({press(QMessageBox::Ok)});
    QTest::mouseClick(child<QPushButton>(exposurePage(m_dialog), "saveButton"), Qt::LeftButton);
    QCOMPARE(failed.texts, QStringList{"Saving failed."});
}

void TestWebcamSettingDialog::saveThatCannotBeWrittenSaysWhy_data()
{
    QTest::addColumn<bool>("exporting");
    QTest::newRow("exposure-save") << false;
    QTest::newRow("export") << true;
}

// A file that cannot be written, even by an administrator (its folder is a plain file), is told
// with its reason; the record stays what the own file holds, and that file stays as it was.
void TestWebcamSettingDialog::saveThatCannotBeWrittenSaysWhy()
{
    QFETCH(bool, exporting);
    // The own file's path is used as if it were a folder, giving a path that ends in
    // cameraParameter.json/cameraParameter.json.
    const QString blocked = m_own + QStringLiteral("/cameraParameter.json");
    QFile own(m_own);
    QVERIFY(own.open(QIODevice::ReadOnly));
    // The whole content is kept, so that the comparison at the end notices a partial write or a
    // truncated file too.
    const QByteArray before = own.readAll();
    own.close();
    ModalAnswers answers({press(QMessageBox::Ok)});
    if (exporting) {
        // Exporting meets the blocked path as the chosen target, while the own file stays in
        // place. The other branch makes the blocked path the own file, because the save button
        // offers no choice of target.
        m_dialog->exportFileChooser = [blocked] {
            return blocked;
        };
        QTest::mouseClick(child<QPushButton>(m_dialog, "exportFileButton"), Qt::LeftButton);
    } else {
        QVERIFY(!m_camera->loadCameraParameter(blocked));
        auto *check = child<QCheckBox>(m_dialog, "autoExposureCheckBox");
        QVERIFY(!check->isChecked());
        // Turns automatic exposure on in the widgets, giving the save something new to write. The
        // record must still say manual afterwards, which shows that a failed save is not kept in
        // memory either.
        clickCheckBox(check);
        QTest::mouseClick(child<QPushButton>(exposurePage(m_dialog), "saveButton"), Qt::LeftButton);
    }
    QTRY_VERIFY(answers.done());
    // The export box has its own text in front of the reason; the save from the exposure page uses
    // the helper's default.
    QCOMPARE(answers.boxes(),
             QStringList{exporting ? notWrittenBox(QStringLiteral("Export failed."))
                                   : notWrittenBox()});
    QCOMPARE(m_camera->correctData()->cameraPropertyData().isAutoExposure, false);
    QCOMPARE(m_camera->correctData()->cameraPropertyData().exposure, -4);
    QVERIFY(own.open(QIODevice::ReadOnly));
    QCOMPARE(own.readAll(), before);
}

void TestWebcamSettingDialog::exportWritesRecord_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("chosen") << false;
    QTest::newRow("cancelled") << true;
}

void TestWebcamSettingDialog::exportWritesRecord()
{
    QFETCH(bool, cancel);
    const QString target = m_dir->filePath("exported.json");
    // Changed in memory only, while the own file still holds -4. Finding -12 in the target shows
    // that the export writes the current record and is not a copy of the own file.
    m_camera->correctData()->cameraPropertyData().exposure = -12;
    // Qt's own file dialog refuses a choice while its thread has not listed the folder, which
    // made these tests hang now and then: the choice comes through the dialog's stand-in.
    m_dialog->exportFileChooser = [cancel, target] {
        return cancel ? QString() : target;
    };
    // A cancelled choice must end without a message, so no answers are queued and done() holds
    // from the start.
    ModalAnswers answers(cancel ? QList<Answer>{} : QList<Answer>{press(QMessageBox::Ok)});
    QTest::mouseClick(child<QPushButton>(m_dialog, "exportFileButton"), Qt::LeftButton);
    QVERIFY(answers.done());

    QCOMPARE(QFile::exists(target), !cancel);
    QCOMPARE(answers.texts,
             cancel ? QStringList() : QStringList{QStringLiteral("The export was successful.")});
    // Exporting writes a copy elsewhere; later saves must still go to the own file.
    QCOMPARE(m_camera->currentParameterFilePath(), m_own);
    if (!cancel) {
        CameraCorrectData exported;
        QVERIFY(exported.load(target.toLocal8Bit().toStdString()));
        QCOMPARE(exported.cameraPropertyData().exposure, -12);
        QCOMPARE(exported.cropDataList().size(), size_t(1));
    }
}

void TestWebcamSettingDialog::importReplacesOwnFile()
{
    const QString chosen = writeRecord(m_dir->filePath("chosen.json"), -11);
    m_dialog->importFileChooser = [path = chosen] {
        return path;
    };
    // Yes agrees to replace the loaded parameters, and Ok closes the message about the result. The
    // order matches the order in which the boxes appear.
    ModalAnswers answers({press(QMessageBox::Yes), press(QMessageBox::Ok)});
    QTest::mouseClick(child<QPushButton>(m_dialog, "importFileButton"), Qt::LeftButton);
    QVERIFY(answers.done());
    QCOMPARE(answers.texts,
             (QStringList{"Camera parameters are already loaded.", "Imported successfully."}));

    // An import copies the content of the chosen file into the own file and does not switch to the
    // chosen path. The new -11 must therefore show up in the camera, in the own file and on the
    // slider.
    QCOMPARE(m_camera->currentParameterFilePath(), m_own);
    QCOMPARE(m_camera->exposure(), -11);
    CameraCorrectData own;
    QVERIFY(own.load(m_own.toLocal8Bit().toStdString()));
    QCOMPARE(own.cameraPropertyData().exposure, -11);
    QCOMPARE(child<QSlider>(m_dialog, "exposureSlider")->value(), -11);
}

void TestWebcamSettingDialog::importOverwriteRefused()
{
    // The lambda runs at once, so the file is closed again before the import button is clicked.
    const QByteArray before = [this] {
        QFile file(m_own);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    m_camera->setExposure(-3);
    m_dialog->setWebCamera(m_camera.get(), 400);
    auto *slider = child<QSlider>(m_dialog, "exposureSlider");
    // Three different values are now in play: -4 in the file, -3 in the camera and -1 on the
    // slider. If refusing the import refreshed the page, the slider would lose its -1.
    slider->setValue(-1);

    ModalAnswers answers({press(QMessageBox::Cancel)});
    QTest::mouseClick(child<QPushButton>(m_dialog, "importFileButton"), Qt::LeftButton);
    QVERIFY(answers.done());
    // Only the question: no file dialog, and the pages are left as they were.
    QCOMPARE(answers.texts, QStringList{"Camera parameters are already loaded."});
    QCOMPARE(slider->value(), -1);
    QFile file(m_own);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestWebcamSettingDialog::importOfDamagedFileRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not-json") << QByteArray("this is no parameter file");
    QTest::newRow("truncated") << QByteArray("{\n  \"camera_property\": { \"isAutoExposure\": 0,");
    QTest::newRow("grid-out-of-bounds")
            << QByteArray("{ \"grid_data\": { \"col\": 100000, \"row\": 17, \"margin\": 150, "
                          "\"scale\": 100 } }");
    // The library's reader would have overflowed the stack on it and ended the program.
    QTest::newRow("100,000 nested arrays") << "{ \"ver\": " + QByteArray("[").repeated(100000)
                                                      + QByteArray("]").repeated(100000) + " }";
    // Names that are no regular file, refused before anything waits on them or is filled.
    QTest::newRow("fifo") << QByteArray("<fifo>");
    // Content in angle brackets is a marker and is not written out: the test strips the brackets
    // and asks for a special file of that name.
    QTest::newRow("device") << QByteArray("<zero>");
    QTest::newRow("proc") << QByteArray("<pagemap>");
}

void TestWebcamSettingDialog::importOfDamagedFileRefused()
{
    QFETCH(QByteArray, content);
    const QString damaged = m_dir->filePath("damaged.json");
    QFile::remove(damaged);
    // Stays null for the rows that write plain content, which is why the last check of the test is
    // conditional.
    std::unique_ptr<ReadyFifo> fifo;
    if (content == "<fifo>" || content == "<zero>" || content == "<pagemap>") {
        // Dropping the first and last byte leaves the kind: "<fifo>" has 6 bytes, and the 4 from
        // index 1 are "fifo".
        QVERIFY(makeSpecialFile(QString::fromLatin1(content.mid(1, content.size() - 2)), damaged,
                                fifo));
    } else {
        // The inner scope closes the file, which flushes the content to disk before the import
        // reads it.
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    m_camera->correctData()->cameraPropertyData().exposure = -1; // unsaved, so gone after
    m_dialog->importFileChooser = [path = damaged] {
        return path;
    };
    ModalAnswers answers({press(QMessageBox::Yes), press(QMessageBox::Ok)});
    QTest::mouseClick(child<QPushButton>(m_dialog, "importFileButton"), Qt::LeftButton);
    QVERIFY(answers.done());
    // The first text is the question about replacing loaded parameters, the second the outcome.
    // value(1) gives an empty string when there was no second box, so the comparison fails without
    // an out-of-range access.
    QCOMPARE(answers.texts.value(1), QStringLiteral("Import failed."));

    // The camera is back on its own file, as the file holds it.
    QCOMPARE(m_camera->currentParameterFilePath(), m_own);
    QCOMPARE(m_camera->correctData()->cameraPropertyData().exposure, -4);
    QCOMPARE(m_camera->correctData()->cropDataList().size(), size_t(1));
    CameraCorrectData own;
    QVERIFY(own.load(m_own.toLocal8Bit().toStdString()));
    QCOMPARE(own.cameraPropertyData().exposure, -4);
    // The refusal has to come from looking at what kind of file it is, since opening a fifo can
    // block until its other end is opened.
    if (fifo)
        QVERIFY(!fifo->wasOpened());
}

void TestWebcamSettingDialog::importThatCannotBeKeptIsUndone()
{
    // An own "file" that is a folder can be neither written nor read back.
    const QString folder = m_dir->filePath("folder.json");
    QVERIFY(QDir().mkpath(folder));
    // The failed load leaves the record at -4 but makes the folder the own path. The import then
    // has a target it can neither write nor restore from.
    QVERIFY(!m_camera->loadCameraParameter(folder));
    const QString chosen = writeRecord(m_dir->filePath("chosen.json"), -11);

    m_dialog->importFileChooser = [path = chosen] {
        return path;
    };
    ModalAnswers answers({press(QMessageBox::Yes), press(QMessageBox::Ok)});
    QTest::mouseClick(child<QPushButton>(m_dialog, "importFileButton"), Qt::LeftButton);
    QVERIFY(answers.done());
    QCOMPARE(answers.texts.value(1), QStringLiteral("Import failed."));
    // The own path cannot be read back, so this -4 can only come from what the camera held in
    // memory before the import put -11 there.
    QCOMPARE(m_camera->correctData()->cameraPropertyData().exposure, -4);
    QCOMPARE(m_camera->currentParameterFilePath(), folder);
}

void TestWebcamSettingDialog::projectRequestsPassThrough()
{
    QSignalSpy crop(m_dialog, &WebcamSettingDialog::createCropProjectRequest);
    QSignalSpy grid(m_dialog, &WebcamSettingDialog::createGridProjectRequest);
    QPainterPath square;
    square.addRect(0, 0, 10, 10);
    // The signals are emitted on the pages directly, which tests the forwarding without going
    // through the calibration steps. One path for the crop and two for the grid make a mixed-up
    // connection or a lost element show in the sizes.
    emit m_dialog->findChild<CropPointsSettingWidget *>("cropWidget")
            ->createCropProjectRequest({square});
    emit m_dialog->findChild<GridUndistortSettingWidget *>("undistWidget")
            ->createGridProjectRequest({square, square});
    QCOMPARE(crop.size(), 1);
    QCOMPARE(crop.first().at(0).value<QList<QPainterPath>>().size(), 1);
    QCOMPARE(grid.size(), 1);
    QCOMPARE(grid.first().at(0).value<QList<QPainterPath>>().size(), 2);
}

// Supplies a main that creates the QApplication the widgets need and then runs the private slots.
// The moc include follows because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(TestWebcamSettingDialog)
#include "tst_webcamsettingdialog.moc"
