/*
 * Checks KestroGCodeConverter by turning small layered G-code texts into job files, decoding those
 * files again and comparing the decoded records with values worked out by hand. Most tests build
 * their text with layerJob, pass it to convert, which runs the converter's start, header, body and
 * end steps in that order, and then inspect the decoded job. Coordinates in the text are
 * millimetres, while decoded points are micrometres, so um translates expected values before a
 * comparison. The writer behind the converter is shared by the whole process, which is why init
 * and cleanup bracket each test and each data row.
 */
#include <machine/kestrogcodeconverter.h>

#include <vexmo/vexmo.h>

#include <jobdecoder.h>
#include <protocolconstants.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using boardsim::Bytes;
namespace job = boardsim::job;

namespace {

// Returns an empty buffer when the file can't be opened, so a missing file looks the same as an
// empty one. A test that must tell them apart asks QFile::exists, as failures() does.
Bytes readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return Bytes(bytes.begin(), bytes.end());
}

// Converts millimetres to the whole micrometres of a decoded point. Rounding to nearest rather
// than truncating keeps a product that falls just short of a whole number from losing a
// micrometre: 5.625 becomes 5625.
job::Point um(double x, double y)
{
    return job::Point{std::llround(x * 1000), std::llround(y * 1000)};
}

// The header lines the generator writes for one layer inside the job bounds (10, 20, 30 × 40).
QString header(const QString &param = QStringLiteral("P:50 S:6000 B:High"),
               const QString &type = QStringLiteral("Vector"))
{
    // The job and its only layer share one rectangle, X 10 to 40 and Y 20 to 60. The expected
    // corners in the header rows and the relative placements are derived from these numbers, so
    // changing them means working out those rows again.
    return QStringLiteral("# Kestro GCode Gen1.0\n"
                          "%[Bounds] X:10 Y:20 W:30 H:40\n"
                          "%[LayerStart:0]\n"
                          "%[LayerBounds:0] X:10 Y:20 W:30 H:40\n"
                          "%[LayerType:0] ")
           + type + QStringLiteral("\n%[LayerParam:0] ") + param
           + QStringLiteral("\n%[LayerColor:0] #ff0000\n");
}

// The body goes in directly before the layer's end line, so it has to finish with its own newline
// or its last command would run into that line. Test methods build their text through this
// function, because inside the class the name header means the test slot and hides the free
// function.
QString layerJob(const QString &body, const QString &param = QStringLiteral("P:50 S:6000 B:High"),
                 const QString &type = QStringLiteral("Vector"))
{
    return header(param, type) + body + QStringLiteral("%[LayerEnd:0]\n");
}

// Matches a whole record byte for byte; a record that only begins with the given bytes doesn't
// count. It gives no position, so it can't be used to check the order of records.
bool hasRecord(const job::Job &decoded, const Bytes &bytes)
{
    for (const auto &record : decoded.records)
        if (record.bytes == bytes)
            return true;
    return false;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. init and cleanup are run around each row, so rows share neither a directory nor an
// open job.
class TestKestroGCodeConverter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void modelTable_data();
    void modelTable();
    void placement_data();
    void placement();
    void header_data();
    void header();
    void layerParameters_data();
    void layerParameters();
    void blower_data();
    void blower();
    void layerListsAndBlocks();
    void raster_data();
    void raster();
    void failures();
    void boundsCarryOver();

private:
    // Converts text with the converter into a job file and decodes it; ok is false when a step
    // of the conversion failed.
    job::Job convert(KestroGCodeConverter &converter, const QString &text, bool *ok = nullptr);
    // Valid only between init and cleanup, while m_dir exists. Names are resolved inside the
    // current row's directory, so fixed names such as job.u can't clash between rows.
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Owns the directory on disk: resetting it deletes the files, so a job has to be read before
    // cleanup runs.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestKestroGCodeConverter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The card type is set through a library call rather than on a converter, so it is chosen
    // before any converter writes. Anything but a zero result ends the row here.
    QCOMPARE(VX_SetCardType1(1), uint16_t(0));
}

void TestKestroGCodeConverter::cleanup()
{
    // A failed test must not leave the process-wide writer held.
    VX_wCancelFile();
    m_dir.reset();
}

// Reports failure through ok instead of asserting, because a QVERIFY in a helper would only leave
// the helper and let the calling test run on. The decoded job is returned in either case, so
// callers check ok before they rely on it.
job::Job TestKestroGCodeConverter::convert(KestroGCodeConverter &converter, const QString &text,
                                           bool *ok)
{
    const QString file = path(QStringLiteral("job.u"));
    bool done = converter.writeStart(file);
    // Each step runs only if the ones before it succeeded, so the body is never written after a
    // refused header.
    done = done && converter.writeHeader(text);
    done = done && converter.writeBody(text);
    // writeEnd stands on the left of && so that it runs even when an earlier step failed. With the
    // operands swapped, a failure would skip it and the file would be read back before the job was
    // ended.
    done = converter.writeEnd() && done;
    if (ok)
        *ok = done;
    return job::decodeScrambled(readFile(file), vexmo::KeyByte1);
}

void TestKestroGCodeConverter::modelTable_data()
{
    QTest::addColumn<int>("firmType");
    QTest::addColumn<int>("machineType");
    QTest::addColumn<QSize>("workArea");
    QTest::addColumn<int>("origin");
    QTest::addColumn<bool>("airControl");

    // Both enum values in a row must lead to the same model. Dunmore is the only one with origin
    // 1, the case whose X the placement rows expect mirrored, and the only real board here without
    // air control.
    QTest::newRow("Dunmore") << 9 << 6 << QSize(950, 650) << 1 << false;
    QTest::newRow("OrrinA") << 10 << 7 << QSize(450, 350) << 0 << true;
    QTest::newRow("OrrinB") << 11 << 8 << QSize(650, 450) << 0 << true;
    QTest::newRow("OrrinC") << 12 << 9 << QSize(650, 450) << 0 << true;
    QTest::newRow("OrrinD") << 13 << 10 << QSize(1050, 650) << 0 << true;
    // Types without a board still give a converter, but with an empty work area, origin 0 and no
    // air control.
    QTest::newRow("no board") << 1 << 1 << QSize(0, 0) << 0 << false;
}

void TestKestroGCodeConverter::modelTable()
{
    QFETCH(int, firmType);
    QFETCH(int, machineType);
    QFETCH(QSize, workArea);
    QFETCH(int, origin);
    QFETCH(bool, airControl);

    // Runs the same checks on a converter made from the firm type and on one made from the machine
    // type, so the two lookups can't drift apart unnoticed.
    for (const KestroGCodeConverter &c :
         {KestroGCodeConverter::createFrom(FirmType(firmType)),
          KestroGCodeConverter::createFrom(MachineType(machineType))}) {
        QCOMPARE(c.workArea(), workArea);
        QCOMPARE(int(c.origin()), origin);
        QCOMPARE(c.airControl(), airControl);
        // Absolute placement is the starting state of each model; tests that need relative points
        // have to switch it on themselves.
        QVERIFY(c.isAbsolute());
    }
}

void TestKestroGCodeConverter::placement_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QPointF>("to");

    // Dunmore's work area is 950 mm wide and its X is measured from the other side, so 100 becomes
    // 950 - 100 = 850. Y is left alone.
    QTest::newRow("Dunmore mirrors X") << 0 << false << "G0X100Y25\n" << false << QPointF(850, 25);
    QTest::newRow("OrrinA keeps X") << 1 << false << "G0X100Y25\n" << false << QPointF(100, 25);
    // Relative points are measured from the corner of the job bounds: 15 - 10 = 5 and 25 - 20 = 5.
    // In the mirrored row below, X is measured from the far edge of the bounds instead, 40 - 15 =
    // 25, and the width of the work area plays no part.
    QTest::newRow("relative, origin left") << 1 << true << "G0X15Y25\n" << false << QPointF(5, 5);
    QTest::newRow("relative, mirrored") << 0 << true << "G0X15Y25\n" << false << QPointF(25, 5);
    // A command that names one axis takes the other from the current position, which the preceding
    // G0 line sets up. Only the last step is compared, so that line serves purely as preparation.
    QTest::newRow("cut along X keeps Y") << 1 << false << "G0X2Y3\nG1X5\n" << true << QPointF(5, 3);
    QTest::newRow("move along Y keeps X") << 1 << false << "G0X2Y3\nG0Y7\n"
                                          << false << QPointF(2, 7);
    QTest::newRow("G01 is a full cut") << 1 << false << "G01X1Y2\n" << true << QPointF(1, 2);
    QTest::newRow("G00 is a full move") << 1 << false << "G1X4Y4\nG00X1Y2\n"
                                        << false << QPointF(1, 2);
    QTest::newRow("fractions and signs") << 1 << false << "G1X.5Y+12.25\n"
                                         << true << QPointF(0.5, 12.25);
    QTest::newRow("an unknown command moves nothing") << 1 << false << "G0X3Y4\nM8\nG4P1\n"
                                                      << false << QPointF(3, 4);
}

void TestKestroGCodeConverter::placement()
{
    QFETCH(int, model);
    QFETCH(bool, relative);
    QFETCH(QString, lines);
    QFETCH(bool, cut);
    QFETCH(QPointF, to);

    KestroGCodeConverter c(model);
    c.enableRelativeCoodinate(relative);
    bool ok = false;
    const job::Job decoded = convert(c, layerJob(lines), &ok);
    QVERIFY(ok);
    QVERIFY(decoded.wellFormed());
    QVERIFY(!decoded.steps.empty());
    // The row describes the final step alone. For the row with unknown commands this also shows
    // that they added no step, since the last one is still the G0 before them.
    const job::Step &last = decoded.steps.back();
    QCOMPARE(last.cut, cut);
    QCOMPARE(last.to, um(to.x(), to.y()));
    QCOMPARE(last.layer, 0);
}

void TestKestroGCodeConverter::header_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<int>("refPointMode"); // the record's byte: 0x10 machine, 0x11 job origin
    QTest::addColumn<bool>("absoluteProcess");
    QTest::addColumn<QPointF>("topLeft");
    QTest::addColumn<QPointF>("bottomRight");
    QTest::addColumn<QPointF>("layerMin");
    QTest::addColumn<QPointF>("layerMax");

    // Bounds and layer bounds (10, 20, 30 × 40).
    QTest::newRow("OrrinA streamed") << 1 << false << 0x10 << true << QPointF(10, 20)
                                     << QPointF(40, 60) << QPointF(10, 20) << QPointF(40, 60);
    // The streamed job is mirrored against the work area: 950 - 10 = 940 and 950 - 40 = 910. The
    // "top left" X is therefore larger than the "bottom right" X, and the corners must not be
    // sorted.
    QTest::newRow("Dunmore streamed") << 0 << false << 0x10 << true << QPointF(940, 20)
                                      << QPointF(910, 60) << QPointF(940, 20) << QPointF(910, 60);
    QTest::newRow("OrrinA file") << 1 << true << 0x11 << false << QPointF(0, 0) << QPointF(30, 40)
                                 << QPointF(0, 0) << QPointF(30, 40);
    // In a relative job the overall corners run from 0,0 to the size of the bounds on either
    // model, but the layer's corners are still mirrored: X 10 becomes 40 - 10 = 30 and X 40
    // becomes 0.
    QTest::newRow("Dunmore file") << 0 << true << 0x11 << false << QPointF(0, 0) << QPointF(30, 40)
                                  << QPointF(30, 0) << QPointF(0, 40);
}

void TestKestroGCodeConverter::header()
{
    QFETCH(int, model);
    QFETCH(bool, relative);
    QFETCH(int, refPointMode);
    QFETCH(bool, absoluteProcess);
    QFETCH(QPointF, topLeft);
    QFETCH(QPointF, bottomRight);
    QFETCH(QPointF, layerMin);
    QFETCH(QPointF, layerMax);

    KestroGCodeConverter c(model);
    c.enableRelativeCoodinate(relative);
    bool ok = false;
    // The move goes to X 10, Y 20, the corner at which the layer bounds start, so the last check
    // of this test can compare it with the layer's minimum point.
    const job::Job decoded = convert(c, layerJob(QStringLiteral("G0X10Y20\n")), &ok);
    QVERIFY(ok);
    QVERIFY(decoded.wellFormed());
    QVERIFY(decoded.checksumMatches());
    // Comparing with an optional makes a record that is absent from the file fail the check,
    // instead of passing as some default value.
    QCOMPARE(decoded.refPointMode, std::optional<std::uint8_t>(refPointMode));
    QCOMPARE(decoded.absoluteProcess, absoluteProcess);
    QVERIFY(decoded.processStarted);
    QCOMPARE(decoded.topLeft, std::optional<job::Point>(um(topLeft.x(), topLeft.y())));
    QCOMPARE(decoded.bottomRight, std::optional<job::Point>(um(bottomRight.x(), bottomRight.y())));
    QCOMPARE(decoded.feedRepeatCount, std::optional<std::int32_t>(0));
    // This is the index of the last layer, not a count: one layer gives 0, and the three layers in
    // layerListsAndBlocks give 2.
    QCOMPARE(decoded.highestLayer, std::optional<int>(0));
    const job::Layer &layer = decoded.layers.at(0);
    QCOMPARE(layer.minPoint, std::optional<job::Point>(um(layerMin.x(), layerMin.y())));
    QCOMPARE(layer.maxPoint, std::optional<job::Point>(um(layerMax.x(), layerMax.y())));
    // The layer's first move lands on the layer's own corner, whichever way X runs.
    QCOMPARE(decoded.steps.front().to, *layer.minPoint);
}

void TestKestroGCodeConverter::layerParameters_data()
{
    QTest::addColumn<QString>("param");
    QTest::addColumn<int>("speed"); // µm/s
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");

    // S is in mm per minute: 6000 / 60 = 100 mm/s, or 100000 µm/s. The minimum power is half of P.
    QTest::newRow("half power as minimum") << "P:50 S:6000 B:Low" << 100000 << 25.0 << 50.0;
    QTest::newRow("odd power keeps its half") << "P:51 S:6000 B:Low" << 100000 << 25.5 << 51.0;
    // 1000 / 60 is 16.666… mm/s, and the rest below a micrometre is cut off rather than rounded,
    // giving 16666.
    QTest::newRow("speed in fractions of mm/s") << "P:50 S:1000 B:High" << 16666 << 25.0 << 50.0;
    // Both powers are held between 1 and 99 percent. Half of 1 is 0.5, which is raised to 1, so
    // minimum and maximum meet.
    QTest::newRow("lowest power") << "P:1 S:600 B:High" << 10000 << 1.0 << 1.0;
    QTest::newRow("zero power") << "P:0 S:600 B:High" << 10000 << 1.0 << 1.0;
    QTest::newRow("power 2") << "P:2 S:600 B:High" << 10000 << 1.0 << 2.0;
    QTest::newRow("power 3") << "P:3 S:600 B:High" << 10000 << 1.5 << 3.0;
    // The power is halved before it is limited: 150 gives 75 and 99. Limiting first would give a
    // minimum of 49.5. In the next row half of 250 is 125, so both values end at 99.
    QTest::newRow("power above 99") << "P:150 S:600 B:High" << 10000 << 75.0 << 99.0;
    QTest::newRow("power far above") << "P:250 S:600 B:High" << 10000 << 99.0 << 99.0;
}

void TestKestroGCodeConverter::layerParameters()
{
    QFETCH(QString, param);
    QFETCH(int, speed);
    QFETCH(double, minimum);
    QFETCH(double, maximum);

    // Turns a percentage into the device's level, with 16383 as full power and the fraction
    // dropped: 50 percent is 8191.5 and becomes 8191. The order of the multiplications matters,
    // since a different rounding could tip a value over the truncation.
    const auto level = [](double percent) {
        return int(std::trunc(percent * 0.01 * 16383.0));
    };
    KestroGCodeConverter c(KestroGCodeConverter::ModelOrrinA);
    bool ok = false;
    const job::Job decoded = convert(c, layerJob(QStringLiteral("G1X20Y30\n"), param), &ok);
    QVERIFY(ok);
    QVERIFY(decoded.wellFormed());
    const job::Layer &layer = decoded.layers.at(0);
    QCOMPARE(layer.speed, std::optional<std::int32_t>(speed));
    // The text gives a single power, yet the job has to carry the same pair for both lasers.
    for (int laser : {0, 1}) {
        QCOMPARE(layer.minPower[laser], std::optional<std::uint16_t>(level(minimum)));
        QCOMPARE(layer.maxPower[laser], std::optional<std::uint16_t>(level(maximum)));
    }
    // The body's immediate powers of the layer are the same pair.
    const job::Step &cut = decoded.steps.back();
    QVERIFY(cut.cut);
    QCOMPARE(cut.minPower, level(minimum));
    QCOMPARE(cut.maxPower, level(maximum));
    QCOMPARE(cut.speed, std::int64_t(speed));
}

void TestKestroGCodeConverter::blower_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("air");
    QTest::addColumn<bool>("on");

    QTest::newRow("OrrinA Low") << 1 << "Low" << false;
    QTest::newRow("OrrinA High") << 1 << "High" << true;
    // Only the exact word Low turns the blower off; a trailing space or a small l leaves it on.
    // The next-to-last row expects the same of another model with air control, while Dunmore has
    // none and keeps the blower on even for Low.
    QTest::newRow("OrrinA Low and a space") << 1 << "Low " << true;
    QTest::newRow("OrrinA low") << 1 << "low" << true;
    QTest::newRow("OrrinD Low") << 3 << "Low" << false;
    QTest::newRow("Dunmore Low") << 0 << "Low" << true;
}

void TestKestroGCodeConverter::blower()
{
    QFETCH(int, model);
    QFETCH(QString, air);
    QFETCH(bool, on);

    KestroGCodeConverter c(model);
    bool ok = false;
    const job::Job decoded = convert(
            c, layerJob(QStringLiteral("G1X20Y30\n"), QStringLiteral("P:40 S:600 B:") + air), &ok);
    QVERIFY(ok);
    // Looks for the expected switch record and then for the absence of its opposite, because a job
    // that held both would pass the first check alone.
    QVERIFY(hasRecord(decoded, Bytes{0xCA, 0x01, std::uint8_t(on ? 0x13 : 0x12)}));
    QVERIFY(!hasRecord(decoded, Bytes{0xCA, 0x01, std::uint8_t(on ? 0x12 : 0x13)}));
}

void TestKestroGCodeConverter::layerListsAndBlocks()
{
    // Two layers: each one array block of its own, with its list colour and work mode.
    const QString text = QStringLiteral("# Kestro GCode Gen1.0\n"
                                        "%[Bounds] X:0 Y:0 W:50 H:50\n"
                                        "%[LayerStart:0]\n"
                                        "%[LayerBounds:0] X:0 Y:0 W:20 H:20\n"
                                        "%[LayerType:0] VectorFillVertical\n"
                                        "%[LayerParam:0] P:20 S:1200 B:High\n"
                                        "%[LayerColor:0] #ff0000\n"
                                        "G0X1Y1\nG1X10Y1\n"
                                        "%[LayerEnd:0]\n"
                                        "%[LayerStart:1]\n"
                                        "%[LayerBounds:1] X:20 Y:20 W:30 H:30\n"
                                        "%[LayerType:1] Raster\n"
                                        "%[LayerParam:1] P:80 S:3000 B:Low\n"
                                        "%[LayerColor:1]  blue \n"
                                        "G0X20Y25\nG1X30Y25\n"
                                        "%[LayerEnd:1]\n"
                                        "%[LayerStart:2]\n"
                                        "%[LayerType:2] raster\n"
                                        "%[LayerParam:2] P:10 S:600 B:High\n"
                                        "%[LayerColor:2] #00ff00\n"
                                        "%[LayerEnd:2]");
    // The third layer has no bounds line and no moves, and the text ends without a newline. It
    // must still appear in the layer list.
    KestroGCodeConverter c(KestroGCodeConverter::ModelOrrinA);
    bool ok = false;
    const job::Job decoded = convert(c, text, &ok);
    QVERIFY(ok);
    QVERIFY(decoded.wellFormed());
    QCOMPARE(decoded.highestLayer, std::optional<int>(2));
    // Colours are stored with red in the lowest byte, then green, then blue, so #ff0000 is 255 and
    // blue is 255 * 65536. The second layer also shows that a colour name with spaces around it is
    // accepted.
    QCOMPARE(decoded.layers.at(0).colour, std::optional<std::int32_t>(255));
    QCOMPARE(decoded.layers.at(1).colour, std::optional<std::int32_t>(255 * 65536));
    QCOMPARE(decoded.layers.at(2).colour, std::optional<std::int32_t>(255 * 256));
    QCOMPARE(decoded.layers.at(0).workMode, std::optional<std::uint8_t>(3));
    QCOMPARE(decoded.layers.at(1).workMode, std::optional<std::uint8_t>(1));
    QCOMPARE(decoded.layers.at(2).workMode, std::optional<std::uint8_t>(0)); // case matters

    // Only the two layers with moves get an array block, although three layers are listed.
    QCOMPARE(decoded.arrays.size(), std::size_t(2));
    for (const auto &block : decoded.arrays)
        QVERIFY(block.closed);
    QCOMPARE(decoded.steps.size(), std::size_t(4));
    QCOMPARE(decoded.steps[1].layer, 0);
    QCOMPARE(decoded.steps[1].array, 0);
    QCOMPARE(decoded.steps[3].layer, 1);
    QCOMPARE(decoded.steps[3].array, 1);
    // The cuts run from X 1 to 10 and from X 20 to 30, so 9 + 10 = 19 mm. Moves don't count. The
    // end record holds the same length in whole millimetres.
    QCOMPARE(decoded.cutLength(), std::int64_t(19000));
    QCOMPARE(decoded.endCutLengthMm, std::optional<std::int32_t>(19));
}

void TestKestroGCodeConverter::raster_data()
{
    QTest::addColumn<QString>("lines");
    // Cuts as x from / x to pairs, all on y = 5; then the X where the head ends.
    QTest::addColumn<QList<QPointF>>("cuts");
    QTest::addColumn<double>("endX");

    // The eight bits are spread over the way from X 2 to X 10, one millimetre each. The first,
    // fifth and seventh bits are set, giving cuts 2 to 3, 6 to 7 and 8 to 9; the head then moves
    // on to 10 with the laser off.
    QTest::newRow("1000 1010 forwards") << "G0X2Y5\nG7B8D{ig==}X10\n"
                                        << QList<QPointF>{{2, 3}, {6, 7}, {8, 9}} << 10.0;
    // The same bits are laid out from the start of the line, so with X falling from 10 the first
    // set bit cuts 10 to 9. The data isn't reversed for the way back.
    QTest::newRow("1000 1010 backwards") << "G0X10Y5\nG7B8D{ig==}X2\n"
                                         << QList<QPointF>{{10, 9}, {6, 5}, {4, 3}} << 2.0;
    // Four bits over 8 mm make pixels 2 mm wide. Neighbouring set bits are joined, so the last two
    // give one cut from 4 to 8, and no closing move follows.
    QTest::newRow("ending on a 1 cuts to the end") << "G0X0Y5\nG7B4D{MA==}X8\n"
                                                   << QList<QPointF>{{4, 8}} << 8.0;
    // The line asks for 12 pixels of 1 mm but the cut stops at 8; the remaining four count as
    // unlit and the head crosses them in a move.
    QTest::newRow("bits beyond the data are 0") << "G0X0Y5\nG7B12D{/w==}X12\n"
                                                << QList<QPointF>{{0, 8}} << 12.0;
    // The one lit pixel is far below a micrometre wide, so its cut is dropped.
    QTest::newRow("a huge count with little data") << "G0X0Y5\nG7B2000000000D{gA==}X20\n"
                                                   << QList<QPointF>{} << 20.0;
    QTest::newRow("no bits moves to the end") << "G0X0Y5\nG7B0D{AA==}X7\n"
                                              << QList<QPointF>{} << 7.0;
    // The data decodes to 0001 1011 at a pitch of 1.125.
    QTest::newRow("data spelling a move is no move")
            << "G0X0Y5\nG7B8D{G0X1Y2}X9\n"
            << QList<QPointF>{{3.375, 5.625}, {6.75, 9}} << 9.0;
}

void TestKestroGCodeConverter::raster()
{
    QFETCH(QString, lines);
    QFETCH(QList<QPointF>, cuts);
    QFETCH(double, endX);

    KestroGCodeConverter c(KestroGCodeConverter::ModelOrrinA);
    bool ok = false;
    const job::Job decoded = convert(
            c, layerJob(lines, QStringLiteral("P:50 S:6000 B:High"), QStringLiteral("Raster")),
            &ok);
    QVERIFY(ok);
    QVERIFY(decoded.wellFormed());
    const std::vector<job::Step> found = decoded.cuts();
    // The number of cuts is compared first, which also keeps the loop below from indexing past the
    // end of found.
    QCOMPARE(found.size(), std::size_t(cuts.size()));
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        QCOMPARE(found[i].from, um(cuts[i].x(), 5));
        QCOMPARE(found[i].to, um(cuts[i].y(), 5));
    }
    QCOMPARE(decoded.steps.back().to, um(endX, 5));
    // The last step may be a cut only when the last expected cut reaches the end of the line.
    // Otherwise a move has to bring the head there.
    QVERIFY(!decoded.steps.back().cut || (!cuts.isEmpty() && cuts.last().y() == endX));
    QCOMPARE(c.currentX(), endX);
    QCOMPARE(c.currentY(), 5.0);
}

void TestKestroGCodeConverter::failures()
{
    // A header without any layer parameters fails, after its start records.
    {
        KestroGCodeConverter c(KestroGCodeConverter::ModelOrrinA);
        QVERIFY(c.writeStart(path(QStringLiteral("none.u"))));
        // The result is false, yet writeEnd still succeeds below and the file can be decoded. Its
        // start is present while no layer was recorded.
        QVERIFY(!c.writeHeader(QStringLiteral("# Kestro\n%[Bounds] X:0 Y:0 W:5 H:5\nG0X1Y1")));
        QVERIFY(c.writeEnd());
        const job::Job decoded
                = job::decodeScrambled(readFile(path(QStringLiteral("none.u"))), vexmo::KeyByte1);
        QVERIFY(decoded.processStarted);
        QVERIFY(!decoded.highestLayer);
    }
    // The machines' immediate stop anywhere refuses the whole text, with nothing written.
    {
        KestroGCodeConverter c(KestroGCodeConverter::ModelOrrinA);
        const QString file = path(QStringLiteral("stop.u"));
        QVERIFY(!c.convertGcodeToUFile(layerJob(QStringLiteral("G0X1Y1 !\n")), file));
        QVERIFY(!QFile::exists(file));
        // The same converter and path are used again, showing that the refusal left no job open
        // that would block the next one.
        QVERIFY(c.convertGcodeToUFile(layerJob(QStringLiteral("G0X1Y1\n")), file));
        QVERIFY(job::decodeScrambled(readFile(file), vexmo::KeyByte1).wellFormed());
    }
    // Records refused by the writer (no job started) end the passes with false, and the position
    // stays where the last accepted move left it.
    {
        KestroGCodeConverter c(KestroGCodeConverter::ModelOrrinA);
        // writeStart is left out on purpose, so the writer has no job to put the records into.
        QVERIFY(!c.writeHeader(layerJob(QStringLiteral("G0X1Y1\n"))));
        QVERIFY(!c.writeBody(QStringLiteral("G0X1Y1\n")));
        QCOMPARE(c.currentX(), 0.0);
        QCOMPARE(c.currentY(), 0.0);
    }
}

void TestKestroGCodeConverter::boundsCarryOver()
{
    // A streamed connection keeps one converter: a job without a bounds line places relative
    // points against the previous job's bounds, and the head position carries over too.
    KestroGCodeConverter c(KestroGCodeConverter::ModelOrrinA);
    c.enableRelativeCoodinate(true);
    convert(c, layerJob(QStringLiteral("G0X12Y22\n")));
    // The position is kept in the coordinates of the text, so it reads 12 even though the relative
    // point in the file is 12 - 10 = 2.
    QCOMPARE(c.currentX(), 12.0);
    QString second = layerJob(QStringLiteral("G1X15Y25\n"));
    // Removes only the job's bounds; the layer's own bounds line stays. The check below then needs
    // the remembered corner 10, 20 to get from 15, 25 to 5, 5.
    second.remove(QStringLiteral("%[Bounds] X:10 Y:20 W:30 H:40\n"));
    bool ok = false;
    const job::Job decoded = convert(c, second, &ok);
    QVERIFY(ok);
    QCOMPARE(decoded.steps.back().to, um(5, 5));
}

// Supplies a main with an application object but no GUI, so the tests run without a display. The
// moc file is included after it because the Q_OBJECT class is defined in this source file rather
// than in a header.
QTEST_GUILESS_MAIN(TestKestroGCodeConverter)
#include "tst_kestrogcodeconverter.moc"
