#include <machine/firmwaredata.h>
#include <machine/machine.h>

#include <support/engraverrig.h>
#include <support/srecordimage.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

constexpr quint32 Base = 0x08000000;

using Reply = SimulatedEngraver::Reply;
using Model = SimulatedEngraver::Model;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

SimulatedEngraver::Options engraver(Model model)
{
    SimulatedEngraver::Options options;
    options.model = model;
    if (model == Model::NibbetPro) {
        options.wifiVersion = "1.2.4";
        options.controllerVersion = "1.2.1";
    }
    return options;
}

// A main image in two runs with a gap, across three sectors of the small engraver's flash; and a
// radio image that holds every byte value, the mode-switch bytes and line feeds among them.
struct Images
{
    QTemporaryDir dir;
    QString stm = dir.filePath(u"main.mot"_qs);
    QString esp = dir.filePath(u"radio.bin"_qs);
    QByteArray mainText = SRecordImage::image({{Base, SRecordImage::pattern(0x8000 + 40, 1)},
                                               {Base + 0x8000 + 48, SRecordImage::pattern(300, 2)}},
                                              Base + 0x185);
    QByteArray radio = SRecordImage::pattern(150000, 3);

    bool write() { return writeFile(stm, mainText) && writeFile(esp, radio); }
};

// Starts the rig with both images written and handed to the machine's updater.
bool startWith(EngraverRig &rig, Images &images)
{
    if (!images.write())
        return false;
    rig.stmPath = images.stm;
    rig.espPath = images.esp;
    return rig.start();
}

// The requests the machine was sent in command mode, each by its three-letter name.
QList<QByteArray> requestsSent(const EngraverRig &rig)
{
    QList<QByteArray> sent;
    for (const QByteArray &line : rig.sim.commandLines())
        sent.append(line.left(3));
    return sent;
}

// Runs the update to its end and tells whether it passed; nothing when it did not end in time.
std::optional<bool> runUpdate(EngraverRig &rig, int timeoutMs = 30000)
{
    QSignalSpy finished(rig.machine.get(), &Machine::firmwareUpdateFinished);
    emit rig.machine->firmwareUpdate();
    if (!finished.wait(timeoutMs))
        return std::nullopt;
    return finished.first().at(0).toBool();
}

enum class Outcome { Success, Failure };

} // namespace

Q_DECLARE_METATYPE(SimulatedEngraver::Reply)
Q_DECLARE_METATYPE(SimulatedEngraver::Model)

class tst_EngraverFirmwareUpdate : public QObject
{
    Q_OBJECT

private slots:
    void updateWritesBothImages_data();
    void updateWritesBothImages();
    void failedStep_data();
    void failedStep();
    void lateSwitchAnswer_data();
    void lateSwitchAnswer();
    void damagedOrMissingImageTouchesNothing_data();
    void damagedOrMissingImageTouchesNothing();
    void failureLeavesMachineInCommandMode();
    void lineLostDuringTransfer();
};

void tst_EngraverFirmwareUpdate::updateWritesBothImages_data()
{
    QTest::addColumn<Model>("model");
    QTest::newRow("small engraver") << Model::Nibbet;
    QTest::newRow("CO2 engraver") << Model::NibbetPro;
}

void tst_EngraverFirmwareUpdate::updateWritesBothImages()
{
    QFETCH(Model, model);
    Images images;
    EngraverRig rig(engraver(model));
    QVERIFY(startWith(rig, images));

    const std::optional<bool> passed = runUpdate(rig);
    QVERIFY(passed);
    QCOMPARE(*passed, true);

    // The machine got the merged records and the erase list of its own flash geometry.
    QList<int> addresses;
    QList<QByteArray> data;
    QList<int> eraseList;
    if (model == Model::Nibbet) {
        NibbetSTMFirmware image;
        QVERIFY(image.load(images.stm));
        addresses = image.address();
        data = image.data();
        eraseList = image.sectors();
        QCOMPARE(eraseList, (QList<int>{0, 1, 2}));
    } else {
        NibbetProSTMFirmware image;
        QVERIFY(image.load(images.stm));
        addresses = image.address();
        data = image.data();
        eraseList = image.pages();
        QCOMPARE(eraseList.size(), 17);
    }
    const QList<QByteArray> lines = rig.sim.commandLines();
    QCOMPARE(lines.first(), QStringLiteral("U01,%1,%2,V110")
                                    .arg(eraseList.size())
                                    .arg(addresses.size())
                                    .toLatin1());
    QCOMPARE(rig.sim.eraseList(), eraseList);
    const QList<SimulatedEngraver::Record> records = rig.sim.records();
    QCOMPARE(records.size(), addresses.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        QCOMPARE(records.at(i).address, qint64(addresses.at(i)));
        QCOMPARE(records.at(i).data, data.at(i));
    }
    QCOMPARE(records.first().address, qint64(134217728));
    QCOMPARE(rig.sim.radioImage(), images.radio);
    // Discovery may already be asking the restarted machine for its versions.
    QCOMPARE(lines.mid(1, 4), (QList<QByteArray>{"U02", "U11,150000", "U12", "S01"}));

    // The port is let go, and discovery finds the machine again with its new firmware.
    QVERIFY(rig.disconnected->wait(10000) || !rig.disconnected->isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return rig.connected->size() >= 2; }, 15000));
}

void tst_EngraverFirmwareUpdate::failedStep_data()
{
    QTest::addColumn<Model>("model");
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QList<QByteArray>>("requests");
    Reply refused;
    refused.bytes = "NG\n";
    Reply silent;
    silent.silent = true;
    // The machine's answer is never "NG" alone: anything else lets the transfer go on.
    Reply odd;
    odd.bytes = "NG, retrying\r\n";
    const QList<QByteArray> all{"U01", "U02", "U11", "U12", "S01"};
    QTest::newRow("header unanswered")
            << Model::Nibbet << QByteArray("U01") << silent << all.mid(0, 1);
    QTest::newRow("header refused")
            << Model::NibbetPro << QByteArray("U01") << refused << all.mid(0, 1);
    QTest::newRow("records refused")
            << Model::Nibbet << QByteArray("U01data") << refused << all.mid(0, 1);
    QTest::newRow("finish refused")
            << Model::Nibbet << QByteArray("U02") << refused << all.mid(0, 2);
    QTest::newRow("radio header refused")
            << Model::NibbetPro << QByteArray("U11") << refused << all.mid(0, 3);
    QTest::newRow("radio image unanswered")
            << Model::Nibbet << QByteArray("U11data") << silent << all.mid(0, 3);
    QTest::newRow("radio finish refused")
            << Model::Nibbet << QByteArray("U12") << refused << all.mid(0, 4);
    QTest::newRow("other answers pass") << Model::Nibbet << QByteArray("U02") << odd << all;
}

void tst_EngraverFirmwareUpdate::failedStep()
{
    QFETCH(Model, model);
    QFETCH(QByteArray, step);
    QFETCH(Reply, reply);
    QFETCH(QList<QByteArray>, requests);
    Images images;
    EngraverRig rig(engraver(model));
    QVERIFY(startWith(rig, images));
    rig.sim.script(step, reply);

    const std::optional<bool> passed = runUpdate(rig);
    QVERIFY(passed);
    QCOMPARE(*passed, requests.size() == 5);
    QList<QByteArray> sent = requestsSent(rig);
    // A whole update restarts the machine, and discovery may already be asking it for its
    // versions.
    if (*passed) {
        while (sent.size() > requests.size() && (sent.last() == "G07" || sent.last() == "G08"))
            sent.removeLast();
    }
    QCOMPARE(sent, requests);
    if (step == "U01")
        QVERIFY(rig.sim.eraseList().isEmpty());
}

void tst_EngraverFirmwareUpdate::lateSwitchAnswer_data()
{
    QTest::addColumn<Model>("model");
    QTest::addColumn<int>("gcodeAnswerMs");
    QTest::addColumn<int>("commandAnswerMs");
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<QList<QByteArray>>("requests");
    // The switch waits 1000 ms. Answers come in order, so a late answer to the switch back to
    // G-code mode after the main image holds back the answer to the switch before the radio
    // image: the first may come while the second switch waits, the second after it.
    const QList<QByteArray> all{"U01", "U02", "U11", "U12", "S01"};
    QTest::newRow("previous switch answered late, radio header refused")
            << Model::NibbetPro << 1500 << 300 << QByteArray("U11") << all.mid(0, 3);
    QTest::newRow("previous switch answered late, radio finish refused")
            << Model::Nibbet << 1500 << 300 << QByteArray("U12") << all.mid(0, 4);
    QTest::newRow("own switch answered late, radio header refused")
            << Model::Nibbet << 0 << 1500 << QByteArray("U11") << all.mid(0, 3);
    QTest::newRow("own switch answered late, radio header refused, CO2 engraver")
            << Model::NibbetPro << 0 << 1500 << QByteArray("U11") << all.mid(0, 3);
    QTest::newRow("both answered late, update passes")
            << Model::Nibbet << 1500 << 1500 << QByteArray() << all;
}

// A switch answered after its wait must not leave its answer in front of the next reply, nor let
// the next switch take it for its own: each step reads its own answer, and a refusal stays one.
void tst_EngraverFirmwareUpdate::lateSwitchAnswer()
{
    QFETCH(Model, model);
    Images images;
    EngraverRig rig(engraver(model));
    QVERIFY(startWith(rig, images));
    QFETCH(int, gcodeAnswerMs);
    QFETCH(int, commandAnswerMs);
    QFETCH(QByteArray, step);
    QFETCH(QList<QByteArray>, requests);
    Reply onTime;
    Reply late;
    late.delayMs = gcodeAnswerMs;
    rig.sim.script("<11>", late);
    late.delayMs = commandAnswerMs;
    rig.sim.script("<13>", onTime);
    rig.sim.script("<13>", late);
    if (!step.isEmpty()) {
        Reply refused;
        refused.bytes = "NG\n";
        rig.sim.script(step, refused);
    }

    const std::optional<bool> passed = runUpdate(rig);
    QVERIFY(passed);
    QCOMPARE(*passed, requests.size() == 5);
    const QList<QByteArray> sent = requestsSent(rig);
    QCOMPARE(sent.mid(0, requests.size()), requests);
    if (requests.size() < 5)
        QCOMPARE(sent.size(), requests.size());
    else
        QCOMPARE(rig.sim.radioImage(), images.radio);
}

void tst_EngraverFirmwareUpdate::damagedOrMissingImageTouchesNothing_data()
{
    QTest::addColumn<Model>("model");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("small engraver, damaged") << Model::Nibbet << true;
    QTest::newRow("CO2 engraver, damaged") << Model::NibbetPro << true;
    QTest::newRow("small engraver, missing") << Model::Nibbet << false;
}

void tst_EngraverFirmwareUpdate::damagedOrMissingImageTouchesNothing()
{
    QFETCH(Model, model);
    QFETCH(bool, damaged);
    Images images;
    // One data byte flipped: the checksum of its record no longer matches.
    const qsizetype at = images.mainText.indexOf("S3") + 30;
    images.mainText[at] = images.mainText.at(at) == '0' ? '1' : '0';
    QVERIFY(images.write());
    EngraverRig rig(engraver(model));
    rig.stmPath = damaged ? images.stm : images.dir.filePath(u"none.mot"_qs);
    rig.espPath = images.esp;
    QVERIFY(rig.start());
    const std::optional<bool> passed = runUpdate(rig, 10000);
    QVERIFY(passed);
    QCOMPARE(*passed, false);
    QTest::qWait(200);
    QVERIFY(rig.sim.events().isEmpty());
    QVERIFY(rig.machine->isConnected());
}

void tst_EngraverFirmwareUpdate::failureLeavesMachineInCommandMode()
{
    Images images;
    EngraverRig rig;
    QVERIFY(startWith(rig, images));
    QVERIFY(rig.sim.waitForStatusRequests(1));
    Reply refused;
    refused.bytes = "NG\n";
    rig.sim.script("U02", refused);
    const std::optional<bool> passed = runUpdate(rig);
    QVERIFY(passed);
    QCOMPARE(*passed, false);
    QVERIFY(rig.sim.isCommandMode());

    // The boot loader keeps listening: nothing is polled or streamed into it.
    const int polled = rig.sim.statusRequestCount();
    QTest::qWait(800);
    QCOMPARE(rig.sim.statusRequestCount(), polled);

    // The next command-mode flow switches back, and polling goes on.
    QSignalSpy configs(rig.machine.get(), &Machine::machineConfigDidUpdated);
    emit rig.machine->loadMachineConfig();
    QVERIFY(configs.wait(8000));
    QVERIFY(rig.sim.waitForStatusRequests(polled + 2));
}

void tst_EngraverFirmwareUpdate::lineLostDuringTransfer()
{
    Images images;
    EngraverRig rig;
    QVERIFY(startWith(rig, images));
    Reply hangUp;
    hangUp.silent = true;
    hangUp.hangUp = true;
    rig.sim.script("U11", hangUp);
    QSignalSpy finished(rig.machine.get(), &Machine::firmwareUpdateFinished);
    emit rig.machine->firmwareUpdate();
    QVERIFY(rig.disconnected->wait(30000) || !rig.disconnected->isEmpty());
    // Whatever the facade has by now, a lost line is never a finished update.
    QTest::qWait(500);
    for (const QList<QVariant> &result : finished)
        QCOMPARE(result.at(0).toBool(), false);
    QVERIFY(!rig.sim.commandLines().contains("S01"));
}

QTEST_MAIN(tst_EngraverFirmwareUpdate)
#include "tst_engraverfirmwareupdate.moc"
