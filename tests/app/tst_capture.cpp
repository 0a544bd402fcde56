// Pictures of the work area as the user takes them: Capture lays the corrected photograph behind
// the canvas, Scan makes it an item through the image editor, and the camera settings make the
// calibration documents. The engravers are simulated on pseudo-terminals and answer with a
// photograph of a board in their work area; the Orrin boards come from a fake controller board
// and are photographed by a scripted USB camera.

#include "apptest.h"
#include "documentroundtrip.h"

#include "markerscene.h"

#include <support/fakecontrollerboard.h>
#include <support/recordingbehavior.h>
#include <support/simulatedengraver.h>
#include <support/simulatedportlist.h>

#include <camera/imageprocess.h>
#include <camera/scriptedcapture.h>
#include <camera/webcameraopp.h>
#include <cameraui/webcamsettingdialog.h>
#include <canvas/canvasgrid.h>
#include <canvas/canvasscene.h>
#include <canvas/projectcontroller.h>
#include <capturecontroller.h>
#include <captureheightdialog.h>
#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/project.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>
#include <importcontroller.h>
#include <machine/nibbetmachinebehavior.h>
#include <machine/nibbetpromachinebehavior.h>
#include <mainwindow.h>
#include <panels/addmenupanel.h>
#include <panels/symbollistmodel.h>
#include <panels/symbollistpanel.h>
#include <widgets/loadingdialog.h>

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsPixmapItem>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QUndoStack>

#include <new>

namespace {

using Model = SimulatedEngraver::Model;

// The photograph of a board in the work area, as the small engraver's camera (id 110) or the
// CO2 engraver's (id 200) takes it.
QByteArray fixturePicture(const QString &name = QStringLiteral("engraver-capture.jpg"))
{
    QFile file(QStringLiteral(TEST_DATA_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The engravers' command-mode waits, long enough for a loaded test machine and short enough
// that a silent one costs a second or two.
CommandModeTimings testTimings()
{
    CommandModeTimings timings;
    timings.switchReplyMs = 1000;
    timings.configReplyMs = 1500;
    timings.cameraIdMs = 1500;
    timings.captureSizeMs = 1500;
    timings.captureDataMs = 1500;
    return timings;
}

// The window, and the machine it finds: one of the maker's engravers with its lid open, or an
// Orrin board under a scripted USB camera.
struct CaptureRig
{
    AppTestHome home;
    SimulatedEngraver sim;
    SimulatedPortList ports;
    std::shared_ptr<FakeControllerBoard> board = std::make_shared<FakeControllerBoard>();
    std::shared_ptr<BehaviorLog> log = std::make_shared<BehaviorLog>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ScriptedCapture> devices = std::make_shared<ScriptedCapture>(clock);
    std::unique_ptr<MainWindow> window;
    Machine *machine = nullptr;

    explicit CaptureRig(Model model = Model::Nibbet)
        : sim(options(model))
    {}

    static SimulatedEngraver::Options options(Model model)
    {
        SimulatedEngraver::Options options;
        options.model = model;
        options.lidOpen = true;
        // Firmware the program takes as it is, without asking for an update.
        if (model == Model::NibbetPro)
            options.controllerVersion = "1.2.1";
        return options;
    }

    bool startEngraver(MachineType setting = MachineType::NibbetLaser)
    {
        if (!home.setUp() || !sim.isValid())
            return false;
        SimulatedEngraver::Picture picture;
        picture.jpeg = fixturePicture();
        sim.setPicture(picture);
        ports.add(sim.portName(), sim.identity());
        const MachineBehaviorFactory factory = [](Device *device, FirmType type) {
            MachineBehavior *behavior = createMachineBehavior(device, type);
            if (auto *nibbet = qobject_cast<NibbetMachineBehavior *>(behavior))
                nibbet->setTimings(testTimings());
            else if (auto *pro = qobject_cast<NibbetProMachineBehavior *>(behavior))
                pro->setTimings(testTimings());
            return behavior;
        };
        return open(setting, new Machine(factory, ports.environment()))
               // The first status report with the lid open enables the commands.
               && QTest::qWaitFor([this] { return captureButton()->isEnabled(); }, 10000);
    }

    // An Orrin board; the USB camera gives the picture given (none: no camera at all).
    bool startOrrin(const QImage &picture, MachineType setting = MachineType::OrrinB)
    {
        if (!home.setUp())
            return false;
        if (!picture.isNull()) {
            ScriptedCapture::Device camera = scriptedUsbCamera();
            camera.picture = picture;
            devices->devices.append(camera);
        }
        board->attach({8, 650.0, 450.0, 0.0, "RX-V1.4.2"});
        if (!open(setting, new Machine(RecordingBehavior::factory(log), ports.environment(board))))
            return false;
        window->captureFlows()->setCamera(std::make_unique<WebCameraOPP>(
                QStringLiteral("HALVANEST CAM K7"), QSize(3840, 2880), devices->factory(), clock));
        openLid();
        return captureButton()->isEnabled();
    }

    bool open(MachineType setting, Machine *facade)
    {
        home.seedSettings();
        UserSetting::instance->setMachineType(setting);
        machine = facade;
        window = std::make_unique<MainWindow>(nullptr, machine);
        window->show();
        return QTest::qWaitForWindowExposed(window.get())
               && QTest::qWaitFor([this] { return machine->isConnected(); }, 10000);
    }

    // The board reports no lid of its own here: its state says so.
    void openLid() const
    {
        GrblControlState control;
        control.doorOpen = true;
        MachineState state;
        state.setMachineState(control);
        state.setPortState(MachineState::Open);
        machine->machineStateUpdated(state);
    }

    QPushButton *captureButton() const
    {
        return window->findChild<QPushButton *>(QStringLiteral("captureButton"));
    }
    QAction *action(const char *name) const
    {
        return window->findChild<QAction *>(QLatin1String(name));
    }
    QPushButton *scanButton() const
    {
        return window->itemList()->addMenuPanel()->findChild<QPushButton *>(
                QStringLiteral("fromScanButton"));
    }
    QGraphicsPixmapItem *background() const
    {
        return window->canvasScene()->canvasGrid()->backgroundItem();
    }
    int placements() const { return window->currentProject()->rootGroup()->childCount(); }
    // The busy boxes of scans; the machine dialogs have busy boxes of their own.
    QList<LoadingDialog *> scanningBoxes() const
    {
        return window->findChildren<LoadingDialog *>(QString(), Qt::FindDirectChildrenOnly);
    }
    int undoSteps() const { return window->undoStackForTests()->count(); }
    int captureRequests() const
    {
        int count = 0;
        for (const QByteArray &line : sim.commandLines())
            count += line.startsWith("C01") ? 1 : 0;
        return count;
    }

    // Requests cross to the connection thread queued; once the engraver has been polled twice
    // more, a request made before would have reached it.
    bool settle() { return sim.waitForStatusRequests(sim.statusRequestCount() + 2, 20000); }
};

// The picture of the USB camera over an OrrinB: its markers around the 650 x 450 mm work area.
QImage orrinPicture()
{
    const MarkerScene scene({3840, 2880}, {1920, 1440}, 2.0, {-419.6, 419.6}, {-234, 0, 234}, 8.0);
    // The scripted device hands out pictures of its own format as they are.
    return ImageProcess::cvMatToQImage(scene.render()).convertToFormat(QImage::Format_RGB888);
}

// Answers the capture-height dialog: types the height, then presses the button.
void answerHeight(QObject *context, const QString &typed, const QString &button,
                  QStringList *seen = nullptr)
{
    answerNextModal(context, [typed, button, seen](QWidget *box) {
        if (seen)
            *seen << box->objectName();
        auto *edit = box->findChild<QDoubleSpinBox *>(QStringLiteral("thicknessEdit"));
        QVERIFY(edit);
        if (!typed.isEmpty()) {
            edit->selectAll();
            QTest::keyClicks(edit, typed);
        }
        if (button == QLatin1String("Clear")) {
            QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("clearButton")),
                              Qt::LeftButton);
            // The dialog stays open after Clear; Cancel closes it.
            QVERIFY(box->isVisible());
            QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("cancelButton")),
                              Qt::LeftButton);
            return;
        }
        QVERIFY(clickButton(box, button));
    });
}

// What a message box said: its title, its description and whether it showed a picture.
struct Message
{
    QString title;
    QString description;
    bool picture = false;
};

void watchMessage(QObject *context, Message *message)
{
    answerNextModal(context, [message](QWidget *box) {
        message->title = modalText(box);
        if (auto *description = box->findChild<QLabel *>(QStringLiteral("descriptionLabel")))
            message->description = description->text();
        if (auto *image = box->findChild<QLabel *>(QStringLiteral("imageLabel")))
            message->picture = !image->pixmap().isNull();
        if (!clickButton(box, QStringLiteral("OK")))
            static_cast<QDialog *>(box)->accept();
    });
}

QList<QPainterPath> squares(int count)
{
    QList<QPainterPath> paths;
    for (int i = 0; i < count; ++i) {
        QPainterPath path;
        path.addRect(10.0 + 30.0 * i, 10.0, 20.0, 20.0);
        paths << path;
    }
    return paths;
}

} // namespace

Q_DECLARE_METATYPE(MachineType)
Q_DECLARE_METATYPE(FirmType)
Q_DECLARE_METATYPE(SimulatedEngraver::Model)

class tst_Capture : public QObject
{
    Q_OBJECT

private slots:
    void capture_laysThePictureBehindTheCanvas_data();
    void capture_laysThePictureBehindTheCanvas();
    void captureHeight_cancelSendsNothing_data();
    void captureHeight_cancelSendsNothing();
    void captureHeight_formOffersTheLastHeight();
    void capture_failuresSayWhyAndLeaveTheCanvas_data();
    void capture_failuresSayWhyAndLeaveTheCanvas();
    void scan_addsOneItemThroughTheEditor_data();
    void scan_addsOneItemThroughTheEditor();
    void scan_savesAndReopensWhole_data();
    void scan_savesAndReopensWhole();
    void lateAnswer_ofAReplacedRequestIsIgnored();
    void usbCamera_captureAndScan_data();
    void usbCamera_captureAndScan();
    void cameraSetting_idFollowsTheBoard_data();
    void cameraSetting_idFollowsTheBoard();
    void cameraSetting_keepsOneDialog();
    void cameraSetting_requestsMakeCalibrationDocuments_data();
    void cameraSetting_requestsMakeCalibrationDocuments();
    void cameraSetting_pageCreateMakesDocument_data();
    void cameraSetting_pageCreateMakesDocument();
    void cameraSetting_outOfMemoryWhileShowingKeepsTheTargetsBefore_data();
    void cameraSetting_outOfMemoryWhileShowingKeepsTheTargetsBefore();
};

void tst_Capture::capture_laysThePictureBehindTheCanvas_data()
{
    QTest::addColumn<Model>("model");
    QTest::addColumn<MachineType>("setting");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QSize>("corrected");
    QTest::newRow("diode engraver") << Model::Nibbet << MachineType::NibbetLaser
                                    << "engraver-capture.jpg" << QSize(900, 594);
    QTest::newRow("CO2 engraver") << Model::NibbetPro << MachineType::NibbetLaserPro
                                  << "engraver-pro-capture.jpg" << QSize(1425, 930);
}

void tst_Capture::capture_laysThePictureBehindTheCanvas()
{
    QFETCH(Model, model);
    QFETCH(MachineType, setting);
    QFETCH(QString, picture);
    QFETCH(QSize, corrected);
    CaptureRig rig(model);
    QVERIFY(rig.startEngraver(setting));
    rig.sim.setValue("G34", "200");
    SimulatedEngraver::Picture answer;
    answer.jpeg = fixturePicture(picture);
    rig.sim.setPicture(answer);
    QVERIFY(rig.background()->pixmap().isNull());

    QObject context;
    QStringList dialogs;
    answerHeight(&context, QStringLiteral("2.5"), QStringLiteral("OK"), &dialogs);
    QTest::mouseClick(rig.captureButton(), Qt::LeftButton);
    QCOMPARE(dialogs, QStringList{QStringLiteral("CaptureHeightDialog")});

    QTRY_VERIFY_WITH_TIMEOUT(!rig.background()->pixmap().isNull(), 15000);
    // The work area at 3 px/mm, standing as high as the canvas's work area.
    QCOMPARE(rig.background()->pixmap().size(), corrected);
    const QRectF canvas = rig.window->canvasScene()->canvasGrid()->workArea();
    QVERIFY(qAbs(rig.background()->sceneBoundingRect().height() - canvas.height()) < 1e-6);
    QCOMPARE(rig.captureRequests(), 1);
    // The document is not touched; the height stays for the next capture, also on disk.
    QCOMPARE(rig.undoSteps(), 0);
    QCOMPARE(UserSetting::instance->materialThickness(), 2.5);
    UserSetting stored;
    stored.load();
    QCOMPARE(stored.materialThickness(), 2.5);
}

void tst_Capture::captureHeight_cancelSendsNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("backgroundKept");
    QTest::newRow("cancel") << "Cancel" << true;
    QTest::newRow("clear, then cancel") << "Clear" << false;
}

void tst_Capture::captureHeight_cancelSendsNothing()
{
    QFETCH(QString, button);
    QFETCH(bool, backgroundKept);
    CaptureRig rig;
    QVERIFY(rig.startEngraver());
    QImage earlier(90, 60, QImage::Format_RGB32);
    earlier.fill(Qt::darkGreen);
    rig.window->canvasScene()->canvasGrid()->setBackgroundImage(earlier);
    UserSetting::instance->setMaterialThickness(1.5);

    QObject context;
    answerHeight(&context, QStringLiteral("7"), button);
    QTest::mouseClick(rig.captureButton(), Qt::LeftButton);
    QVERIFY(rig.settle());
    QCOMPARE(rig.captureRequests(), 0);
    QCOMPARE(!rig.background()->pixmap().isNull(), backgroundKept);
    // Only OK keeps the height.
    QCOMPARE(UserSetting::instance->materialThickness(), 1.5);
}

void tst_Capture::captureHeight_formOffersTheLastHeight()
{
    AppTestHome home;
    QVERIFY(home.setUp());
    home.seedSettings();
    UserSetting::instance->setMaterialThickness(-2.5);
    {
        CaptureHeightDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Height"));
        auto *edit = dialog.findChild<QDoubleSpinBox *>(QStringLiteral("thicknessEdit"));
        QVERIFY(edit);
        QCOMPARE(edit->value(), -2.5);
        QCOMPARE(edit->suffix(), QStringLiteral(" mm"));
        QCOMPARE(edit->decimals(), 1);
        QCOMPARE(edit->singleStep(), 0.1);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Typed heights stay within a hand's breadth of the work area, to a tenth of a mm.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("-250"));
        edit->interpretText();
        QVERIFY(edit->value() >= -100.0);
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("12.34"));
        edit->interpretText();
        QCOMPARE(edit->value(), 12.3);

        QSignalSpy cleared(&dialog, &CaptureHeightDialog::clear);
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("clearButton")),
                          Qt::LeftButton);
        QCOMPARE(cleared.size(), 1);
        QVERIFY(dialog.isVisible());
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("okButton")),
                          Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(UserSetting::instance->materialThickness(), 12.3);
    UserSetting stored;
    stored.load();
    QCOMPARE(stored.materialThickness(), 12.3);
    delete UserSetting::instance;
    UserSetting::instance = nullptr;
}

void tst_Capture::capture_failuresSayWhyAndLeaveTheCanvas_data()
{
    QTest::addColumn<QByteArray>("cameraId");
    QTest::addColumn<QByteArray>("sizeReply"); // "silent", or what the machine says instead
    QTest::addColumn<QByteArray>("jpeg");      // empty: the board's photograph
    QTest::addColumn<bool>("stalls");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("picture");

    QImage plain(320, 240, QImage::Format_RGB32);
    plain.fill(QColor(200, 190, 170));
    QByteArray noMarkers;
    QBuffer buffer(&noMarkers);
    buffer.open(QIODevice::WriteOnly);
    plain.save(&buffer, "JPG");

    const QString notReceived = QStringLiteral("The image data could not be received.");
    const QString noMarker = QStringLiteral("Could not detect marker correctly.");
    QTest::newRow("machine refuses") << QByteArray("110") << QByteArray("NG\n") << QByteArray()
                                     << false << "Camera Error" << notReceived << false;
    QTest::newRow("no answer to the request")
            << QByteArray("110") << QByteArray("silent") << QByteArray() << false << "Camera Error"
            << "No response to request." << false;
    QTest::newRow("picture stops halfway") << QByteArray("110") << QByteArray() << QByteArray()
                                           << true << "Data Error" << notReceived << false;
    QTest::newRow("picture that is no picture")
            << QByteArray("110") << QByteArray() << QByteArray(4000, 'x') << false
            << "Capture Failed" << noMarker << false;
    QTest::newRow("no markers on it") << QByteArray("110") << QByteArray() << noMarkers << false
                                      << "Capture Failed" << noMarker << true;
    QTest::newRow("camera without a correction")
            << QByteArray("150") << QByteArray() << QByteArray() << false << "Capture Failed"
            << noMarker << true;
}

void tst_Capture::capture_failuresSayWhyAndLeaveTheCanvas()
{
    QFETCH(QByteArray, cameraId);
    QFETCH(QByteArray, sizeReply);
    QFETCH(QByteArray, jpeg);
    QFETCH(bool, stalls);
    QFETCH(QString, title);
    QFETCH(QString, description);
    QFETCH(bool, picture);

    CaptureRig rig;
    QVERIFY(rig.startEngraver());
    rig.sim.setValue("G20", cameraId);
    SimulatedEngraver::Picture answer;
    answer.jpeg = jpeg.isEmpty() ? fixturePicture() : jpeg;
    if (stalls)
        answer.stopAfterBytes = int(answer.jpeg.size() / 2);
    rig.sim.setPicture(answer);
    if (sizeReply == "silent")
        rig.sim.script("C01", {QByteArray(), 0, true, false});
    else if (!sizeReply.isEmpty())
        rig.sim.script("C01", {sizeReply, 0, false, false});

    QObject context;
    answerHeight(&context, QString(), QStringLiteral("OK"));
    QTest::mouseClick(rig.captureButton(), Qt::LeftButton);
    Message message;
    watchMessage(&context, &message);
    QTRY_COMPARE_WITH_TIMEOUT(message.title, title, 15000);
    QCOMPARE(message.description, description);
    QCOMPARE(message.picture, picture);
    // Nothing changed, and the lid being open, Capture can be tried again.
    QVERIFY(rig.background()->pixmap().isNull());
    QCOMPARE(rig.placements(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(rig.captureButton()->isEnabled(), 10000);
    QVERIFY(rig.action("actionFromScan")->isEnabled());
}

void tst_Capture::scan_addsOneItemThroughTheEditor_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("menu") << "actionFromScan";
    QTest::newRow("add-item popup") << "fromScanButton";
}

void tst_Capture::scan_addsOneItemThroughTheEditor()
{
    QFETCH(QString, control);
    CaptureRig rig;
    QVERIFY(rig.startEngraver());
    UserSetting::instance->setMaterialThickness(30.0);

    QObject context;
    QStringList dialogs;
    answerNextModal(&context, [&dialogs](QWidget *box) {
        dialogs << box->objectName();
        auto *import = box->findChild<QPushButton *>(QStringLiteral("importButton"));
        QTRY_VERIFY(import && import->isEnabled());
        QTest::mouseClick(import, Qt::LeftButton);
    });
    if (control == QLatin1String("fromScanButton")) {
        QTest::mouseClick(rig.window->itemList()->addButton(), Qt::LeftButton);
        QTRY_VERIFY(rig.scanButton()->isVisible());
        QTest::mouseClick(rig.scanButton(), Qt::LeftButton);
    } else {
        rig.action("actionFromScan")->trigger();
    }
    // No height is asked: a scan lies on the work area.
    QTRY_COMPARE_WITH_TIMEOUT(rig.placements(), 1, 15000);
    QCOMPARE(dialogs, QStringList{QStringLiteral("ImageEditDialog")});
    QCOMPARE(rig.undoSteps(), 1);
    const SymbolPtr item = rig.window->currentProject()->symbols().value(0);
    QVERIFY(item);
    QCOMPARE(item->name(), QStringLiteral("Scan"));
    QVERIFY(dynamic_cast<RasterImageData *>(item->imageData()));
    // The picture spans the work area's width.
    auto *placement = dynamic_cast<GraphicData *>(
            rig.window->currentProject()->rootGroup()->children().value(0).data());
    QVERIFY(placement);
    const double scale = UserSetting::instance->workArea().width() / 900.0;
    QVERIFY(qAbs(placement->sceneTransform().m11() - scale) < 1e-9);
    QVERIFY(qAbs(placement->sceneTransform().m22() - scale) < 1e-9);
    // The canvas keeps its background; the busy box has gone.
    QVERIFY(rig.background()->pixmap().isNull());
    QTRY_VERIFY(rig.scanningBoxes().isEmpty());

    rig.window->undoStackForTests()->undo();
    QCOMPARE(rig.placements(), 0);
}

void tst_Capture::scan_savesAndReopensWhole_data()
{
    QTest::addColumn<int>("imageType");
    // The editor's choices: the picture itself, or its outline traced and filled or drawn.
    QTest::newRow("picture") << 0;
    QTest::newRow("traced, fill") << 1;
    QTest::newRow("traced, outline") << 2;
}

// A scan, as it is or traced in the image editor, comes back from the file as it was made.
void tst_Capture::scan_savesAndReopensWhole()
{
    QFETCH(int, imageType);
    CaptureRig rig;
    QVERIFY(rig.startEngraver());
    UserSetting::instance->setMaterialThickness(30.0);

    QObject context;
    answerNextModal(&context, [imageType](QWidget *box) {
        auto *type = box->findChild<QComboBox *>(QStringLiteral("typeComboBox"));
        auto *import = box->findChild<QPushButton *>(QStringLiteral("importButton"));
        QVERIFY(type && import);
        type->setCurrentIndex(imageType);
        // A trace runs on the thread pool; Import waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(import->isEnabled(), 60000);
        QTest::mouseClick(import, Qt::LeftButton);
    });
    rig.action("actionFromScan")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(rig.placements(), 1, 60000);
    const QList<SymbolPtr> made = rig.window->currentProject()->symbols();
    QCOMPARE(made.size(), 1);
    QCOMPARE(made.first()->imageData()->type(),
             QList<int>({ImageData::Raster, ImageData::VectorFill,
                         ImageData::VectorStroke})[imageType]);
    if (const auto *traced = dynamic_cast<const VectorImageData *>(made.first()->imageData())) {
        qsizetype elements = 0;
        for (const QPainterPath &path : traced->painterPaths())
            elements += path.elementCount();
        QVERIFY(elements > 4);
    }
    QTRY_VERIFY(rig.scanningBoxes().isEmpty());
    const QStringList description = describeDocument(rig.window->currentProject());

    QCOMPARE(saveAndReopen(rig.window.get(), rig.home.path(u"scan.hvpj"_qs)), QStringList());
    QVERIFY2(firstDifference(describeDocument(rig.window->currentProject()), description).isEmpty(),
             qPrintable(
                     firstDifference(describeDocument(rig.window->currentProject()), description)));
}

void tst_Capture::lateAnswer_ofAReplacedRequestIsIgnored()
{
    CaptureRig rig;
    QVERIFY(rig.startEngraver());
    // The scan's picture comes late, after the user has asked for a capture instead.
    const QByteArray jpeg = fixturePicture();
    rig.sim.script("C01", {QByteArray::number(jpeg.size()) + ',' + jpeg, 1000, false, false});

    QObject context;
    QStringList dialogs;
    rig.action("actionFromScan")->trigger();
    answerHeight(&context, QString(), QStringLiteral("OK"), &dialogs);
    QTest::mouseClick(rig.captureButton(), Qt::LeftButton);
    QCOMPARE(dialogs, QStringList{QStringLiteral("CaptureHeightDialog")});
    // Nothing else may come up: a box or editor here is the scan's answer taken after all.
    answerNextModal(&context, [&dialogs](QWidget *box) {
        dialogs << box->objectName();
        static_cast<QDialog *>(box)->reject();
    });

    QTRY_COMPARE_WITH_TIMEOUT(rig.captureRequests(), 2, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.background()->pixmap().isNull(), 15000);
    QVERIFY(rig.settle());
    QCOMPARE(dialogs, QStringList{QStringLiteral("CaptureHeightDialog")});
    QCOMPARE(rig.placements(), 0);
    QTRY_VERIFY(rig.scanningBoxes().isEmpty());
}

void tst_Capture::usbCamera_captureAndScan_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("camera");
    QTest::addColumn<QString>("message");
    QTest::newRow("capture") << "captureButton" << true << QString();
    QTest::newRow("capture, no camera") << "captureButton" << false << "Camera Not Found";
    QTest::newRow("scan") << "actionFromScan" << true << QString();
    QTest::newRow("scan, no camera") << "actionFromScan" << false << "Camera Not Found";
}

void tst_Capture::usbCamera_captureAndScan()
{
    QFETCH(QString, control);
    QFETCH(bool, camera);
    QFETCH(QString, message);
    CaptureRig rig;
    QVERIFY(rig.startOrrin(camera ? orrinPicture() : QImage()));
    // The USB camera's crop has its own height; the engravers' does not apply.
    UserSetting::instance->setMaterialThickness(40.0);

    QObject context;
    Message shown;
    QStringList dialogs;
    // The one box that may come: the editor of a scan, or a message saying what went wrong.
    answerNextModal(&context, [&dialogs, &shown](QWidget *box) {
        auto *import = box->findChild<QPushButton *>(QStringLiteral("importButton"));
        if (!import) {
            Message *message = &shown;
            message->title = modalText(box);
            if (auto *text = box->findChild<QLabel *>(QStringLiteral("descriptionLabel")))
                message->description = text->text();
            static_cast<QDialog *>(box)->accept();
            return;
        }
        dialogs << box->objectName();
        QTRY_VERIFY(import->isEnabled());
        QTest::mouseClick(import, Qt::LeftButton);
    });

    if (control == QLatin1String("captureButton")) {
        QTest::mouseClick(rig.captureButton(), Qt::LeftButton);
        // Busy until the camera has answered.
        QVERIFY(!rig.captureButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(rig.captureButton()->isEnabled(), 30000);
    } else {
        rig.action("actionFromScan")->trigger();
    }

    QCOMPARE(shown.title, message);
    if (!message.isEmpty()) {
        QCOMPARE(shown.description,
                 QStringLiteral("Please ensure that the camera is correctly recognized."));
        QVERIFY(rig.background()->pixmap().isNull());
        QCOMPARE(rig.placements(), 0);
        return;
    }
    if (control == QLatin1String("captureButton")) {
        // 650 x 450 mm at 5 px/mm.
        QCOMPARE(rig.background()->pixmap().size(), QSize(3250, 2250));
        QCOMPARE(rig.placements(), 0);
        return;
    }
    QCOMPARE(dialogs, QStringList{QStringLiteral("ImageEditDialog")});
    QCOMPARE(rig.placements(), 1);
    auto *placement = dynamic_cast<GraphicData *>(
            rig.window->currentProject()->rootGroup()->children().value(0).data());
    QVERIFY(placement);
    const double scale = UserSetting::instance->workArea().width() / 3250.0;
    QVERIFY(qAbs(placement->sceneTransform().m11() - scale) < 1e-9);
}

void tst_Capture::cameraSetting_idFollowsTheBoard_data()
{
    QTest::addColumn<MachineType>("setting");
    QTest::addColumn<FirmType>("board");
    QTest::addColumn<int>("cameraId");
    QTest::newRow("OrrinC set, OrrinA on the line")
            << MachineType::OrrinC << FirmType::OrrinA << 400;
    QTest::newRow("OrrinA set, nothing on the line")
            << MachineType::OrrinA << FirmType::None << 400;
    QTest::newRow("OrrinB set") << MachineType::OrrinB << FirmType::None << 300;
    QTest::newRow("OrrinD set") << MachineType::OrrinD << FirmType::None << 500;
    QTest::newRow("engraver set, OrrinD on the line")
            << MachineType::NibbetLaser << FirmType::OrrinD << 500;
    QTest::newRow("engraver set, engraver on the line")
            << MachineType::NibbetLaser << FirmType::NibbetLaser << 0;
    QTest::newRow("OrrinB set, Dunmore on the line")
            << MachineType::OrrinB << FirmType::Dunmore << 300;
}

void tst_Capture::cameraSetting_idFollowsTheBoard()
{
    QFETCH(MachineType, setting);
    QFETCH(FirmType, board);
    QFETCH(int, cameraId);
    QCOMPARE(CaptureController::cameraSettingIdOf(setting, board), cameraId);
}

void tst_Capture::cameraSetting_keepsOneDialog()
{
    CaptureRig rig;
    QVERIFY(rig.startOrrin(QImage()));
    QAction *action = rig.action("actionCameraSetting");
    QVERIFY(action->isVisible() && action->isEnabled());

    action->trigger();
    const QList<WebcamSettingDialog *> opened = rig.window->findChildren<WebcamSettingDialog *>();
    QCOMPARE(opened.size(), 1);
    QPointer<WebcamSettingDialog> first = opened.first();
    QVERIFY(first->isVisible());
    // Modeless: the window stays usable beside it.
    QVERIFY(!first->isModal());

    action->trigger();
    QCOMPARE(rig.window->findChildren<WebcamSettingDialog *>().size(), 1);
    QCOMPARE(rig.window->captureFlows()->cameraSettingDialog(), first.data());

    first->reject();
    QTRY_VERIFY(!first);
    action->trigger();
    QCOMPARE(rig.window->findChildren<WebcamSettingDialog *>().size(), 1);
    QVERIFY(rig.window->captureFlows()->cameraSettingDialog()->isVisible());
}

void tst_Capture::cameraSetting_requestsMakeCalibrationDocuments_data()
{
    QTest::addColumn<bool>("grid");
    QTest::addColumn<int>("paths");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("items");
    QTest::newRow("crop targets") << false << 4 << "Don't Save" << 4;
    QTest::newRow("grid") << true << 3 << "Don't Save" << 3;
    QTest::newRow("nothing to draw") << false << 0 << "Don't Save" << 0;
    QTest::newRow("user keeps the document") << true << 3 << "Cancel" << -1;
}

void tst_Capture::cameraSetting_requestsMakeCalibrationDocuments()
{
    QFETCH(bool, grid);
    QFETCH(int, paths);
    QFETCH(QString, answer);
    QFETCH(int, items);
    CaptureRig rig;
    QVERIFY(rig.startOrrin(QImage()));
    QPainterPath mark;
    mark.addEllipse(QPointF(50, 50), 10, 10);
    const SymbolPtr mine
            = SymbolPtr::create(new VectorFillImageData({mark}, Qt::black), QStringLiteral("mine"));
    rig.window->contentFlows()->loadImage(QList<SymbolPtr>{mine});
    QCOMPARE(rig.placements(), 1);

    rig.action("actionCameraSetting")->trigger();
    WebcamSettingDialog *dialog = rig.window->captureFlows()->cameraSettingDialog();
    QVERIFY(dialog);
    ModalScript script({answer});
    if (grid)
        emit dialog->createGridProjectRequest(squares(paths));
    else
        emit dialog->createCropProjectRequest(squares(paths));
    QCOMPARE(script.seen.size(), 1);

    if (items < 0) {
        QCOMPARE(rig.placements(), 1);
        QCOMPARE(rig.window->currentProject()->symbols().first()->name(), QStringLiteral("mine"));
        return;
    }
    const QList<SymbolPtr> symbols = rig.window->currentProject()->symbols();
    QCOMPARE(symbols.size(), items);
    QCOMPARE(rig.placements(), items);
    // Each target its own item and its own undo step, drawn in red where the dialog put it.
    QCOMPARE(rig.undoSteps(), items);
    for (const SymbolPtr &symbol : symbols) {
        QCOMPARE(symbol->name(), grid ? QStringLiteral("Grid") : QStringLiteral("Crop target"));
        auto *stroke = dynamic_cast<VectorStrokeImageData *>(symbol->imageData());
        QVERIFY(stroke);
        QCOMPARE(stroke->color(), QColor(Qt::red));
    }
    // The dialog stays with the user.
    QVERIFY(dialog->isVisible());
}

void tst_Capture::cameraSetting_pageCreateMakesDocument_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("stepsBefore");
    QTest::addColumn<QString>("itemName");
    QTest::newRow("grid page") << "undistWidget" << QStringList() << "Grid";
    // The crop page shows its Create button once the user is adding a correction.
    QTest::newRow("crop page") << "cropWidget" << QStringList{QStringLiteral("addDataButton")}
                               << "Crop target";
}

// The whole road from a calibration page's own Create button to the document, as a user takes
// it.
void tst_Capture::cameraSetting_pageCreateMakesDocument()
{
    QFETCH(QString, page);
    QFETCH(QStringList, stepsBefore);
    QFETCH(QString, itemName);
    CaptureRig rig;
    QVERIFY(rig.startOrrin(QImage()));
    rig.action("actionCameraSetting")->trigger();
    WebcamSettingDialog *dialog = rig.window->captureFlows()->cameraSettingDialog();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto *tabs = dialog->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    auto *pageWidget = dialog->findChild<QWidget *>(page);
    QVERIFY(tabs && pageWidget);
    // The user opens the page's tab.
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i) == pageWidget || tabs->widget(i)->isAncestorOf(pageWidget))
            tabs->setCurrentIndex(i);
    for (const QString &step : stepsBefore) {
        auto *button = pageWidget->findChild<QPushButton *>(step);
        QVERIFY2(button, qPrintable(step));
        QTRY_VERIFY(button->isVisible() && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    auto *create = pageWidget->findChild<QPushButton *>(QStringLiteral("createButton"));
    QVERIFY(create);
    QTRY_VERIFY(create->isVisible());

    // An empty document: nothing to save, so no question.
    QTest::mouseClick(create, Qt::LeftButton);
    const QList<SymbolPtr> symbols = rig.window->currentProject()->symbols();
    QVERIFY(!symbols.isEmpty());
    QCOMPARE(rig.undoSteps(), symbols.size());
    for (const SymbolPtr &symbol : symbols)
        QCOMPARE(symbol->name(), itemName);

    // The document comes back from its file as it was made.
    const QStringList made = describeDocument(rig.window->currentProject());
    QCOMPARE(saveAndReopen(rig.window.get(), rig.home.path(u"calibration.hvpj"_qs)), QStringList());
    QVERIFY2(firstDifference(describeDocument(rig.window->currentProject()), made).isEmpty(),
             qPrintable(firstDifference(describeDocument(rig.window->currentProject()), made)));
}

void tst_Capture::cameraSetting_outOfMemoryWhileShowingKeepsTheTargetsBefore_data()
{
    QTest::addColumn<bool>("grid");
    QTest::addColumn<QString>("stage");
    for (const QString &stage : {u"canvas"_qs, u"list"_qs}) {
        const QByteArray tag = stage.toLatin1();
        QTest::addRow("crop targets, %s", tag.constData()) << false << stage;
        QTest::addRow("grid, %s", tag.constData()) << true << stage;
    }
}

// Each target of a calibration document is an item and an undo step of its own. One that the
// canvas or the item list cannot show for want of memory is taken back whole and told, and no
// later target is tried: the document holds the targets before it.
void tst_Capture::cameraSetting_outOfMemoryWhileShowingKeepsTheTargetsBefore()
{
    QFETCH(bool, grid);
    QFETCH(QString, stage);
    CaptureRig rig;
    QVERIFY(rig.startOrrin(QImage()));
    rig.action("actionCameraSetting")->trigger();
    WebcamSettingDialog *dialog = rig.window->captureFlows()->cameraSettingDialog();
    QVERIFY(dialog);

    // The new document's second target fails: the canvas builds its first item again for it,
    // the list its first cell.
    int calls = 0;
    const auto failSecond = [&calls] {
        if (++calls == 2)
            throw std::bad_alloc();
    };
    GraphicsScene *scene = rig.window->canvasScene();
    scene->setBuildProbe(stage == u"canvas" ? std::function<void()>(failSecond) : nullptr);
    rig.window->itemList()->setCellProbe(stage == u"list" ? std::function<void()>(failSecond)
                                                          : nullptr);
    QStringList seen;
    {
        ModalLog script(acknowledge);
        if (grid)
            emit dialog->createGridProjectRequest(squares(4));
        else
            emit dialog->createCropProjectRequest(squares(4));
        seen = script.seen;
    }
    scene->setBuildProbe(nullptr);
    rig.window->itemList()->setCellProbe(nullptr);
    QVERIFY(calls >= 2);
    const QList<SymbolPtr> symbols = rig.window->currentProject()->symbols();
    QCOMPARE(symbols.size(), 1);
    QCOMPARE(rig.placements(), 1);
    QCOMPARE(rig.undoSteps(), 1);
    QCOMPARE(rig.window->undoStackForTests()->index(), 1);
    QCOMPARE(scene->graphicsItems().size(), 1);
    QCOMPARE(rig.window->itemList()->model()->rowCount(), 1);
    QCOMPARE(symbols.first()->imageData()->boundingRect(), squares(1).first().boundingRect());
    QCOMPARE(seen, QStringList{u"There is not enough memory to open this file."_qs});
    // Nothing is told or taken back later either.
    {
        ModalLog late([](QWidget *box) { static_cast<QDialog *>(box)->reject(); });
        QCoreApplication::processEvents();
        QCOMPARE(late.seen, QStringList());
    }
    QCOMPARE(rig.placements(), 1);
}

QTEST_MAIN(tst_Capture)
#include "tst_capture.moc"
