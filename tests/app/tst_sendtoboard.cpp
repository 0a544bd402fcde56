// The send road of the window against the simulated controller board behind the board library,
// found by the program's own discovery: a process file that the board does not store is named
// to the user with the reason, in English and in Japanese.

#include "apptest.h"

#include <support/simulatedportlist.h>

#include <document/documentptr.h>
#include <jobcontroller.h>
#include <machine/controllerlibrary.h>
#include <machine/machineinfo.h>
#include <mainwindow.h>

#include <protocolconstants.h>
#include <simulatedboard.h>

#include <QAction>
#include <QCoreApplication>
#include <QUndoStack>

#include <memory>
#include <thread>

namespace {

constexpr std::uint16_t RegisterXTravel = 0x26; // µm
constexpr std::uint16_t RegisterYTravel = 0x36;

// The window and the Dunmore's board, behind the library's virtual USB device.
struct BoardWindow
{
    AppTestHome home;
    QTemporaryDir dir;
    boardsim::SimulatedBoard board{vexmo::KeyByte1, vexmo::BoardModelCardType1};
    SimulatedPortList ports;
    std::unique_ptr<MainWindow> window;
    Machine *machine = nullptr;
    // Takes the board off USB from outside its own thread, as a cable pulled would.
    std::thread unplugger;

    bool start()
    {
        if (!home.setUp() || !dir.isValid())
            return false;
        home.seedSettings();
        UserSetting::instance->setMachineType(MachineType::Dunmore);
        UserSetting::instance->setWorkArea(QSize(950, 650));
        board.setRegister(RegisterXTravel, 950 * 1000);
        board.setRegister(RegisterYTravel, 650 * 1000);
        const QByteArray socket = QFile::encodeName(dir.filePath(QStringLiteral("board")));
        board.attachVirtualFtdi(socket.toStdString());
        qputenv("VEXMO_FTDI_VIRTUAL_DEVICES", "KX0001=" + socket);
        machine = new Machine(&createMachineBehavior,
                              ports.environment(ControllerLibrary::vexmo(), 20));
        window = std::make_unique<MainWindow>(nullptr, machine);
        window->onUserSettingDidUpdate();
        window->show();
        return QTest::qWaitForWindowExposed(window.get())
               && QTest::qWaitFor([this] { return machine->isMachineConfigReported(); }, 20000);
    }

    ~BoardWindow()
    {
        if (unplugger.joinable())
            unplugger.join();
        if (window)
            window->undoStackForTests()->setClean();
        window.reset();
        qunsetenv("VEXMO_FTDI_VIRTUAL_DEVICES");
    }

    // The board leaves at the first page count asked for once it holds `documents` documents:
    // that read and every one after it go unanswered.
    void leaveAtPageCount(std::size_t documents)
    {
        board.setHandler(0xE500, [this, documents](const boardsim::Command &command) {
            if (board.documents().size() < documents) {
                boardsim::Bytes reply{0xE5, 0x00, command.bytes[2]};
                const boardsim::Bytes count = boardsim::valueGroups(0);
                reply.insert(reply.end(), count.begin(), count.end());
                return std::optional<boardsim::Bytes>(reply);
            }
            if (!unplugger.joinable())
                unplugger = std::thread([this] { board.unplug(); });
            return std::optional<boardsim::Bytes>();
        });
    }

    // A square of 10 mm on the canvas.
    void addSquare()
    {
        QPainterPath path;
        path.addRect(0, 0, 10, 10);
        Project *project = window->currentProject();
        const SymbolPtr symbol = SymbolPtr::create(new VectorStrokeImageData({path}, Qt::red),
                                                   QStringLiteral("box"));
        project->addSymbol(symbol);
        project->addGraphicData(GraphicDataPtr::create(symbol, QTransform::fromTranslate(20, 20)));
    }
};

} // namespace

class tst_SendToBoard : public QObject
{
    Q_OBJECT

private slots:
    void failedUploadIsNamed_data();
    void failedUploadIsNamed();
};

void tst_SendToBoard::failedUploadIsNamed_data()
{
    QTest::addColumn<int>("leaveAt"); // the board leaves once it holds this many documents
    QTest::addColumn<bool>("japanese");
    QTest::addColumn<QString>("description");

    // Before the announcement: the library does not start the upload.
    QTest::newRow("start refused")
            << 0 << false
            << QStringLiteral("The machine did not take the process file \"job7\". Nothing of it "
                              "was stored. Check the connection and send the file again.");
    // Once the board stored the download, as the library reads it back.
    const QString cut = QStringLiteral(
            "Sending \"job7\" failed before the machine confirmed that it holds the file as sent. "
            "A part of it that reached the machine is deleted when the machine is reached again, "
            "where it can be told apart; the machine may also keep the whole file under this "
            "name. Check the files stored on the machine and send the file again.");
    QTest::newRow("confirmation cut") << 1 << false << cut;
    QTest::newRow("start refused, in Japanese") << 0 << true << QString();
    QTest::newRow("confirmation cut, in Japanese") << 1 << true << QString();
}

void tst_SendToBoard::failedUploadIsNamed()
{
    QFETCH(int, leaveAt);
    QFETCH(bool, japanese);
    QFETCH(QString, description);

    const TranslationInForce texts(japanese, QStringLiteral(HC_TRANSLATION_FILE));
    QVERIFY(!texts.failed());

    BoardWindow rig;
    QVERIFY(rig.start());
    rig.addSquare();
    rig.window->jobFlows()->jobNameAsker = [] {
        return QStringLiteral("job7");
    };
    rig.leaveAtPageCount(std::size_t(leaveAt));

    const QString shots = qEnvironmentVariable("HC_SCREENSHOT_DIR");
    ModalLog boxes(
            [&](QWidget *box) {
                if (!shots.isEmpty())
                    box->grab().save(QDir(shots).filePath(
                            QString::fromLatin1(QTest::currentDataTag()) + u".png"));
                acknowledge(box);
            },
            ModalLog::EveryBox);
    rig.window->findChild<QAction *>(QStringLiteral("actionSendProcessFile"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 30000);
    QCOMPARE(boxes.seen.first(),
             QCoreApplication::translate("MainWindow", "The process file was not sent"));
    if (japanese) {
        QCOMPARE(boxes.seen.first(), QStringLiteral("加工ファイルを送信できませんでした"));
        QVERIFY2(boxes.description.contains(QStringLiteral("「job7」")),
                 qPrintable(boxes.description));
    } else {
        QCOMPARE(boxes.description, description);
    }
    // Nothing of the upload stays on the board: it left before the announcement, or it holds the
    // job that it stored whole.
    const auto documents = rig.board.documents();
    QCOMPARE(documents.size(), std::size_t(leaveAt));
    if (leaveAt > 0)
        QCOMPARE(documents.begin()->second.name, std::string("job7"));
}

QTEST_MAIN(tst_SendToBoard)
#include "tst_sendtoboard.moc"
