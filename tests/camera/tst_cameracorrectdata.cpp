/*
 * Checks that a camera calibration record is saved and loaded as JSON without loss, and that a
 * refused load or save leaves the record or the file as it was. The tests build records in memory,
 * write them or hand-made text into a temporary folder, load them back and compare values, status
 * codes or the bytes of two files. Helpers supply a record away from its defaults, point grids,
 * crop entries and text of an exact size. The global allocation operators are replaced so that one
 * test can make large allocations fail; their threshold is shared by the whole program and must
 * return to zero after use.
 */
#include <camera/cameracorrectdata.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

// Allocations of this many bytes or more fail while it is not zero, as they do when the
// process runs out of address space. Replaced here, for the whole test program, so that the
// reader meets a failed allocation where it really allocates.
static std::atomic<std::size_t> failAllocationsFrom{0};

// Common path of the replaced new operators: returns null on failure and leaves it to the caller
// whether that becomes an exception. Sizes below the bound still succeed, so with a bound of
// 102400 a 900-byte string is allocated while a 204800-byte buffer is not. Code that calls malloc
// directly does not pass through here.
static void *allocate(std::size_t size)
{
    // Relaxed order is enough, since the bound is a lone number and no other data is published
    // through it.
    const std::size_t bound = failAllocationsFrom.load(std::memory_order_relaxed);
    if (bound != 0 && size >= bound)
        return nullptr;
    // A new expression of zero bytes must still yield a non-null pointer, while malloc(0) may
    // return null, which would be taken here for a failure.
    return std::malloc(size == 0 ? 1 : size);
}

// The throwing form must not return null, so a refused or failed allocation becomes
// std::bad_alloc.
void *operator new(std::size_t size)
{
    if (void *p = allocate(size))
        return p;
    throw std::bad_alloc();
}
// Forwards to the throwing scalar form, so arrays obey the same bound and also end in
// std::bad_alloc.
void *operator new[](std::size_t size)
{
    return operator new(size);
}
// The nothrow forms pass the null on, as their callers test the pointer instead of catching an
// exception.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return allocate(size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return allocate(size);
}
// Memory from the replaced new comes from malloc, so each delete form has to be replaced as well
// and end in free; mixing it with the library's own delete would be undefined.
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
// Compilers may call the sized forms when the size is known at the delete. The size is not needed
// by free and is ignored.
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}
// The language calls this form when a constructor throws inside a nothrow new expression.
void operator delete(void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}

namespace {

// Encodes the path in the local 8-bit encoding; writeText and readText decode it the same way, so
// the std::string given to the record and the QFile here name one file.
std::string pathIn(const QTemporaryDir &dir, const QString &name)
{
    return dir.filePath(name).toLocal8Bit().toStdString();
}

// Writes the bytes as they are: without the Text flag no line ends are translated, which the rows
// with carriage returns depend on. QVERIFY returns from this helper alone; a failure is recorded,
// but the calling test runs on.
void writeText(const std::string &path, const QByteArray &text)
{
    QFile file(QString::fromLocal8Bit(path.c_str()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A file that cannot be opened reads as empty text, so callers check that the save succeeded
// before they compare contents.
QByteArray readText(const std::string &path)
{
    QFile file(QString::fromLocal8Bit(path.c_str()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes a grid in which each point differs, so a swapped row and column or a lost offset shows.
// The column drives x and the row drives y: with offset 0.375, row 1, column 2 holds (21.375,
// 6.875). With offset 0 the first point is (0, 0), which the copy test relies on.
cv::Mat pointGrid(int rows, int cols, double offset)
{
    cv::Mat grid(rows, cols, CV_64FC2);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            grid.at<cv::Vec2d>(r, c) = cv::Vec2d(c * 10.5 + offset, r * 7.25 - offset);
    return grid;
}

// Exact comparison with no tolerance, because saved numbers must come back bit for bit in value.
// Two empty matrices count as equal whatever their types.
bool sameMatrix(const cv::Mat &a, const cv::Mat &b)
{
    if (a.empty() || b.empty())
        return a.empty() && b.empty();
    // Size and type are compared first because cv::norm throws on matrices that differ in either.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

// Builds a correction whose corners are given as top-left, top-right, bottom-right, bottom-left.
// The shift moves x of the first three actual corners and leaves the fourth: a shift of 2 turns
// (300, 2.5) into (302, 2.5), while (0.5, 199) stays. With shift 0 both quads are equal.
CameraCropData cropEntry(const std::string &title, double height, double shift)
{
    CameraCropData crop;
    crop.title = title;
    crop.height = height;
    crop.expect.setPoints({1, 2}, {300, 2.5}, {301, 200}, {0.5, 199});
    crop.actual.setPoints({1 + shift, 2}, {300 + shift, 2.5}, {301 + shift, 200}, {0.5, 199});
    return crop;
}

// A record with every stored member away from its default.
CameraCorrectData fullRecord()
{
    // The defaults are automatic exposure on and an exposure of -2, so both values here differ
    // from what a reader would fill in by itself.
    CameraCorrectData data;
    data.cameraPropertyData().isAutoExposure = false;
    data.cameraPropertyData().exposure = -7;
    UndistortData &undistort = data.undistortData();
    undistort.setGrid({4, 3, 30, 40});
    undistort.imageSize = cv::Size(640, 480);
    undistort.setGridPoints({10.25, 20}, {600, 22}, {610, 470.5}, {12, 460});
    // Measured grids have two rows and two columns more than the printed crossings: 3 rows and 4
    // columns give 5 by 6 points. Another shape would be refused on load.
    undistort.expectGrid = pointGrid(5, 6, 0.0);
    undistort.actualGrid = pointGrid(5, 6, 0.375);
    // The titles start or end with characters that mean something in the file, such as a brace or
    // quotes, and one is empty; each must come back unchanged.
    data.cropDataList().push_back(cropEntry("{left", 3.5, 2.0));
    data.cropDataList().push_back(cropEntry("'quoted'", -1.25, 0.0));
    data.cropDataList().push_back(cropEntry("\"twice\"", 0.0, 1.0));
    data.cropDataList().push_back(cropEntry("", 12.0, -1.0));
    // The reader would take it for encoded data.
    data.cropDataList().push_back(cropEntry("$base64$AAAA", 0.5, 0.0));
    // Deliberately beyond the five entries: it is stored as 9 and becomes 4 when it is read
    // through cropDataActiveIndex.
    data.setCropDataActiveIndex(9);
    return data;
}

} // namespace

// Qt Test runs the private slots in the order of declaration, and calls a slot once per row when a
// slot of the same name ending in _data exists. Tests that touch the disk make their own temporary
// folder, so they do not depend on each other's files.
class tst_CameraCorrectData : public QObject
{
    Q_OBJECT
private slots:
    void roundTripKeepsEveryMember();
    void partialFileTakesDefaults_data();
    void partialFileTakesDefaults();
    void activeIndexIsBroughtIntoRange_data();
    void activeIndexIsBroughtIntoRange();
    void loadReplacesTheCropList();
    void badFileIsRejected_data();
    void badFileIsRejected();
    void nestingWithinTheLimitLoads_data();
    void nestingWithinTheLimitLoads();
    void unreadableAndUnwritablePaths();
    void copiesDoNotShareMatrices();
    void loadDropsDerivedMaps();
    void readersOfAbsentNodesGiveTheDefault();
    void anchorQuadKeepsItsCornersInOrder();
    void fileSizeIsBounded_data();
    void fileSizeIsBounded();
    void saveNeverWritesBeyondTheBound();
    void failedAllocationIsNoDamage();
    void titleBoundIsOneForWriterAndReader_data();
    void titleBoundIsOneForWriterAndReader();
    void writerRefusesWhatTheReaderRefuses();
    void titleHoldingNulIsNeverSavedCut_data();
    void titleHoldingNulIsNeverSavedCut();
    void fileOfTheLongestTitlesOpens();
    void cropCountKeepsTheFileWithinItsBound();
    void cropsNearTheFileBound();
};

void tst_CameraCorrectData::roundTripKeepsEveryMember()
{
    // Saves, loads and saves again, then compares the loaded record member by member with the one
    // it came from. The byte comparison alone would miss a member that the writer leaves out,
    // since it would be absent from both files.
    QTemporaryDir dir;
    const std::string first = pathIn(dir, "cameraParameter.json");
    const std::string second = pathIn(dir, "again.json");
    CameraCorrectData original = fullRecord();
    QVERIFY(original.save(first));

    CameraCorrectData loaded;
    QVERIFY(loaded.load(first));
    // Written back before anything reads the active index, the file is the same byte for byte:
    // the out-of-range index is stored unchanged.
    QVERIFY(loaded.save(second));
    QCOMPARE(readText(second), readText(first));

    QCOMPARE(loaded.cameraPropertyData().isAutoExposure, false);
    QCOMPARE(loaded.cameraPropertyData().exposure, -7);
    const UndistortData &u = loaded.undistortData();
    QVERIFY(u.grid == (UndistortData::Grid{4, 3, 30, 40}));
    QCOMPARE(u.imageSize, cv::Size(640, 480));
    QVERIFY(sameMatrix(u.gridQuad, original.undistortData().gridQuad));
    QVERIFY(sameMatrix(u.expectGrid, original.undistortData().expectGrid));
    QVERIFY(sameMatrix(u.actualGrid, original.undistortData().actualGrid));
    QCOMPARE(loaded.cropDataList().size(), original.cropDataList().size());
    for (size_t i = 0; i < original.cropDataList().size(); ++i) {
        const CameraCropData &a = loaded.cropDataList()[i];
        const CameraCropData &b = original.cropDataList()[i];
        QCOMPARE(QString::fromStdString(a.title), QString::fromStdString(b.title));
        QCOMPARE(a.height, b.height);
        QVERIFY(sameMatrix(a.expect, b.expect));
        QVERIFY(sameMatrix(a.actual, b.actual));
    }
    // Reading the index brings 9 down to 4, the last of five entries. This has to stay after the
    // second save, which must still find the stored 9.
    QCOMPARE(loaded.cropDataActiveIndex(), 4);

    // Fixes the order of the keys in the file by the position of each key's first appearance.
    const QByteArray text = readText(first);
    const QList<QByteArray> keys = {"\"ver\"",
                                    "\"camera_property\"",
                                    "\"image_size\"",
                                    "\"crop_data_list\"",
                                    "\"crop_data_active_index\"",
                                    "\"grid_quad\"",
                                    "\"grid_data\"",
                                    "\"expect_grid\"",
                                    "\"actual_grid\""};
    // Starting at -1 lets the first key stand anywhere, and a missing key fails too: indexOf gives
    // -1, which is never greater than the previous position.
    qsizetype previous = -1;
    for (const QByteArray &key : keys) {
        const qsizetype at = text.indexOf(key);
        QVERIFY2(at > previous, key.constData());
        previous = at;
    }
}

void tst_CameraCorrectData::partialFileTakesDefaults_data()
{
    // The rows separate two cases: a node that is absent gives the member's default, while a node
    // that is present but lacks a member gives 0 for that member.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("autoExposure");
    QTest::addColumn<int>("exposure");
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QList<int>>("grid");

    QTest::newRow("only the version") << QByteArray(R"({"ver": 1.1})") << true << -2 << QSize(0, 0)
                                      << QList<int>{25, 17, 150, 100};
    // Exposure becomes 0 here and not the default -2, because the camera_property node exists and
    // merely lacks that member.
    QTest::newRow("property without exposure")
            << QByteArray(R"({"camera_property": {"isAutoExposure": 0}})") << false << 0
            << QSize(0, 0) << QList<int>{25, 17, 150, 100};
    // The same rule for the grid: with col alone present, row, margin and scale are 0 instead of
    // 17, 150 and 100.
    QTest::newRow("grid with only col") << QByteArray(R"({"grid_data": {"col": 9}})") << true << -2
                                        << QSize(0, 0) << QList<int>{9, 0, 0, 0};
    // A list of the wrong length is treated as if it were absent and does not fail the load,
    // unlike a size out of range, which is rejected in badFileIsRejected.
    QTest::newRow("image size of three numbers")
            << QByteArray(R"({"image_size": [640, 480, 3]})") << true << -2 << QSize(0, 0)
            << QList<int>{25, 17, 150, 100};
    QTest::newRow("image size of two numbers")
            << QByteArray(R"({"image_size": [640, 480]})") << true << -2 << QSize(640, 480)
            << QList<int>{25, 17, 150, 100};
}

void tst_CameraCorrectData::partialFileTakesDefaults()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, autoExposure);
    QFETCH(int, exposure);
    QFETCH(QSize, imageSize);
    QFETCH(QList<int>, grid);

    QTemporaryDir dir;
    const std::string path = pathIn(dir, "partial.json");
    writeText(path, json);
    // Loading over a full record shows that absent members are reset to defaults and not left at
    // their old values.
    CameraCorrectData data = fullRecord();
    QVERIFY(data.load(path));
    QCOMPARE(data.cameraPropertyData().isAutoExposure, autoExposure);
    QCOMPARE(data.cameraPropertyData().exposure, exposure);
    const UndistortData &u = data.undistortData();
    QCOMPARE(QSize(u.imageSize.width, u.imageSize.height), imageSize);
    QCOMPARE((QList<int>{u.grid.col, u.grid.row, u.grid.margin, u.grid.scale}), grid);
    QVERIFY(u.gridQuad.empty());
    // An empty quad must still carry its element type of two doubles.
    QCOMPARE(u.gridQuad.type(), CV_64FC2);
    QVERIFY(u.expectGrid.empty());
    QVERIFY(u.actualGrid.empty());
    QVERIFY(data.cropDataList().empty());
    // The loaded list is empty, so an entry is added before the index is read: with one entry, the
    // only index in range is 0.
    data.cropDataList().push_back(cropEntry("x", 0.0, 0.0));
    QCOMPARE(data.cropDataActiveIndex(), 0);
}

void tst_CameraCorrectData::activeIndexIsBroughtIntoRange_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("activeTitle");
    QTest::addColumn<int>("indexAfter");

    // The expected values follow one rule: a negative index becomes 0, and one at or past the end
    // becomes the size minus 1. With two entries 5 gives 1 and -3 gives 0; with none, 4 gives -1
    // while -2 gives 0.
    QTest::newRow("beyond the end") << 2 << 5 << "b" << 1;
    QTest::newRow("negative") << 2 << -3 << "a" << 0;
    QTest::newRow("in range") << 2 << 1 << "b" << 1;
    QTest::newRow("empty list") << 0 << 4 << "" << -1;
    QTest::newRow("empty list, negative") << 0 << -2 << "" << 0;
}

void tst_CameraCorrectData::activeIndexIsBroughtIntoRange()
{
    QFETCH(int, entries);
    QFETCH(int, stored);
    QFETCH(QString, activeTitle);
    QFETCH(int, indexAfter);

    CameraCorrectData data;
    // Entries are titled "a", "b" and so on, so the title of the active one tells which position
    // was picked.
    for (int i = 0; i < entries; ++i)
        data.cropDataList().push_back(cropEntry(std::string(1, char('a' + i)), i, 0.0));
    data.setCropDataActiveIndex(stored);
    const CameraCropData active = data.activeCropData();
    QCOMPARE(QString::fromStdString(active.title), activeTitle);
    // With no entries, an active correction is still returned: it has no title, height 0 and empty
    // quads, so callers need no check of the list first.
    if (entries == 0) {
        QCOMPARE(active.height, 0.0);
        QVERIFY(active.expect.empty());
        QVERIFY(active.actual.empty());
    }
    QCOMPARE(data.cropDataActiveIndex(), indexAfter);
}

void tst_CameraCorrectData::loadReplacesTheCropList()
{
    QTemporaryDir dir;
    const std::string path = pathIn(dir, "two.json");
    CameraCorrectData two;
    // The file holds fewer entries than the record it is loaded into; if load appended or
    // overwrote in place, the size would be 7 or 5 and not 2.
    two.cropDataList() = {cropEntry("one", 1, 0), cropEntry("two", 2, 0)};
    QVERIFY(two.save(path));

    CameraCorrectData five;
    for (int i = 0; i < 5; ++i)
        five.cropDataList().push_back(cropEntry("old", i, 0));
    QVERIFY(five.load(path));
    QCOMPARE(five.cropDataList().size(), size_t(2));
    QCOMPARE(QString::fromStdString(five.cropDataList()[1].title), QStringLiteral("two"));
}

void tst_CameraCorrectData::badFileIsRejected_data()
{
    QTest::addColumn<QByteArray>("json");

    // A valid quad for the last row, where it precedes a bad node: the good part that was read
    // first must not reach the record either.
    const QByteArray quad = R"({"type_id": "opencv-matrix", "rows": 2, "cols": 2, "dt": "2d",
                                "data": [0, 0, 1, 0, 1, 1, 0, 1]})";
    QTest::newRow("not JSON") << QByteArray("{\"ver\": ");
    QTest::newRow("not a map") << QByteArray("[1, 2]");
    QTest::newRow("huge grid count") << QByteArray(R"({"grid_data": {"col": 2000000, "row": 17,
                                                       "margin": 150, "scale": 100}})");
    QTest::newRow("negative scale") << QByteArray(R"({"grid_data": {"col": 25, "row": 17,
                                                      "margin": 150, "scale": -100}})");
    // Each number is moderate by itself, but the last crossing would lie at 199 * 150 = 29850
    // pixels both ways, so the limit has to be on the resulting crop image as well.
    QTest::newRow("crop image too large")
            << QByteArray(R"({"grid_data": {"col": 200, "row": 200, "margin": 0, "scale": 150}})");
    QTest::newRow("huge image size") << QByteArray(R"({"image_size": [200000, 3000]})");
    QTest::newRow("negative image size") << QByteArray(R"({"image_size": [-640, 480]})");
    // Holds four points like a proper quad, but as 1 by 4 instead of 2 by 2.
    QTest::newRow("quad of wrong shape")
            << QByteArray(R"({"grid_quad": {"type_id": "opencv-matrix", "rows": 1, "cols": 4,
                          "dt": "2d", "data": [0, 0, 1, 0, 1, 1, 0, 1]}})");
    QTest::newRow("quad of wrong type")
            << QByteArray(R"({"grid_quad": {"type_id": "opencv-matrix", "rows": 2, "cols": 2,
                          "dt": "u", "data": [0, 0, 1, 0]}})");
    // The shape fits the geometry, as 1 row and 2 columns need 3 by 4 points. What is wrong is the
    // data: 12 points need 24 numbers and 2 are given.
    QTest::newRow("matrix declaring more than it holds")
            << QByteArray(R"({"grid_data": {"col": 2, "row": 1, "margin": 10, "scale": 10},
                          "expect_grid": {"type_id": "opencv-matrix", "rows": 3, "cols": 4,
                          "dt": "2d", "data": [0, 0]}})");
    // The declared size would need 100000 * 100000 points of 16 bytes, 160 GB, for a file that
    // holds two numbers.
    QTest::newRow("matrix declaring a huge size")
            << QByteArray(R"({"expect_grid": {"type_id": "opencv-matrix", "rows": 100000,
                          "cols": 100000, "dt": "2d", "data": [0, 0]}})");
    // A geometry of 25 by 17 crossings needs 19 rows of 27 points, so a sound 2 by 2 matrix does
    // not belong to it.
    QTest::newRow("grid of another shape than the geometry")
            << QByteArray(R"({"grid_data": {"col": 25, "row": 17, "margin": 150, "scale": 100},
                          "actual_grid": {"type_id": "opencv-matrix", "rows": 2, "cols": 2,
                          "dt": "2d", "data": [0, 0, 1, 0, 1, 1, 0, 1]}})");
    QTest::newRow("crop list not a list") << QByteArray(R"({"crop_data_list": 4})");
    QTest::newRow("crop entry not a map") << QByteArray(R"({"crop_data_list": [3]})");
    QTest::newRow("title not text")
            << QByteArray(R"({"crop_data_list": [{"title": 5, "height": 0}]})");
    QTest::newRow("height not a number")
            << QByteArray(R"({"crop_data_list": [{"title": "a", "height": "high"}]})");
    QTest::newRow("crop quad of wrong shape") << QByteArray(
            R"({"crop_data_list": [{"title": "a", "expect": {"type_id": "opencv-matrix",
                          "rows": 1, "cols": 1, "dt": "2d", "data": [0, 0]}}]})");
    QTest::newRow("exposure not a number")
            << QByteArray(R"({"camera_property": {"isAutoExposure": 1, "exposure": "dark"}})");
    QTest::newRow("index not a number") << QByteArray(R"({"crop_data_active_index": [1]})");
    QTest::newRow("bad entry after a good quad")
            << QByteArray(R"({"grid_quad": )" + quad + R"(, "grid_data": 7})");

    // The library's reader takes one call per level: these overflowed the stack.
    const auto nested
            = [](const QByteArray &open, const QByteArray &close, int levels) -> QByteArray {
        return open.repeated(levels) + close.repeated(levels);
    };
    QTest::newRow("100,000 nested arrays") << "{\"ver\": " + nested("[", "]", 100000) + "}";
    QTest::newRow("60,000 nested objects") << nested("{\"a\":", "}", 60000);
    // The quote stands inside a comment. If the depth count took it for the start of a string, it
    // would skip the brackets that follow.
    QTest::newRow("nested arrays after a quote in a comment")
            << "{\"ver\": 1.1, /* \" */ \"x\": " + nested("[", "]", 100000) + "}";
    // If the escaped quote were taken for the end of the string, the quotes after it would pair up
    // wrongly and the arrays would seem to lie inside a string.
    QTest::newRow("nested arrays after an escaped quote")
            << "{\"a\": \"\\\"\", \"x\": " + nested("[", "]", 100000) + "}";
    // The record's own brace counts as a level, so 64 arrays inside it make 65. The matching row
    // with 63 arrays, 64 levels in all, must load.
    QTest::newRow("one level beyond the limit")
            << "{\"ver\": 1.1, \"x\": " + nested("[", "]", 64) + "}";
    // The reader ends a key at the first quote; it knows no escapes there.
    QTest::newRow("nested arrays after a backslash in a key")
            << "{\"a\\\": " + nested("[", "]", 100000) + "}";
    // A carriage return makes the reader drop the rest of its line, comment opening and all.
    QTest::newRow("nested arrays after a carriage return and a comment's start")
            << "{\"a\":\r/*\n" + nested("[", "]", 100000) + "}";
    QTest::newRow("nested arrays after a line comment ending in a carriage return")
            << "{//\r/*\n\"a\": " + nested("[", "]", 100000) + "}";
    // The library reads these as XML and YAML, whatever format is asked for.
    QTest::newRow("nested XML elements") << "<?xml version=\"1.0\"?>\n<opencv_storage>\n"
                                                    + nested("<a>", "</a>", 30000)
                                                    + "\n</opencv_storage>\n";
    // In YAML a quote in the middle of plain text is an ordinary character, so it starts no string
    // and the brackets after it are real levels.
    QTest::newRow("nested YAML after a quote in plain text")
            << "%YAML:1.0\n---\nx: { a: b\", y: " + nested("[", "]", 100000) + " }\n";
    // Encoded data is refused even under a key the record does not use. A title that merely looks
    // like it, as in fullRecord, is still saved and read back.
    QTest::newRow("encoded data") << QByteArray(R"({"ver": 1.1, "x": "$base64$AAAA"})");
}

void tst_CameraCorrectData::badFileIsRejected()
{
    QFETCH(QByteArray, json);
    QTemporaryDir dir;
    const std::string bad = pathIn(dir, "bad.json");
    const std::string before = pathIn(dir, "before.json");
    const std::string after = pathIn(dir, "after.json");
    writeText(bad, json);

    // The record is saved before and after the refused load. Equal bytes show that none of the
    // stored members changed, without comparing them one by one.
    CameraCorrectData data = fullRecord();
    QVERIFY(data.save(before));
    QVERIFY(!data.load(bad));
    QVERIFY(data.save(after));
    QCOMPARE(readText(after), readText(before));
}

void tst_CameraCorrectData::nestingWithinTheLimitLoads_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("title");

    // Starts with a comma and ends with the record's closing brace, so the text put before it must
    // be an open object that already has a member.
    const QByteArray entry = R"(, "crop_data_list": [{"title": "%1", "height": 1.5}]})";
    const auto withTitle = [&entry](const QByteArray &title) -> QByteArray {
        // replace changes its object in place, so it works on a copy and the template stays usable
        // for the next row.
        return QByteArray(entry).replace("%1", title);
    };
    // 63 arrays plus the record's own brace are 64 levels, the deepest that is accepted.
    QTest::newRow("63 levels under the record")
            << "{\"x\": " + QByteArray("[").repeated(63) + QByteArray("]").repeated(63)
                       + withTitle("plain")
            << QStringLiteral("plain");
    // 400 opening brackets, far more than the limit, but inside a string, where they count for
    // nothing.
    QTest::newRow("brackets in a title")
            << "{\"ver\": 1.1" + withTitle(QByteArray("[{").repeated(200))
            << QStringLiteral("[{").repeated(200);
    QTest::newRow("brackets after an escaped quote in a title")
            << "{\"ver\": 1.1" + withTitle("\\\"" + QByteArray("[").repeated(100))
            << QStringLiteral("\"") + QStringLiteral("[").repeated(100);
    // The byte order mark before the first brace and the carriage return before each line feed
    // must not upset the reader, nor may the brackets in the line comment be counted.
    QTest::newRow("Windows line ends and a byte order mark")
            << "\xEF\xBB\xBF{\r\n\"ver\": 1.1, // [[\r\n\"x\": [[]]"
                       + withTitle("crlf").replace("\n", "\r\n")
            << QStringLiteral("crlf");
    // The reader drops the rest of a line after a carriage return, so the 100 brackets there are
    // no levels; reading goes on after the line feed.
    QTest::newRow("brackets after a carriage return")
            << "{\"ver\": 1.1,\r " + QByteArray("[").repeated(100) + "\n\"x\": 1" + withTitle("cr")
            << QStringLiteral("cr");
    // After C++ unescaping, the file holds an escaped backslash, an escaped single quote, the
    // escape for a tab and then a real tab. The title therefore reads as a backslash, a quote, two
    // tabs and four brackets.
    QTest::newRow("brackets and escapes in titles")
            << "{\"ver\": 1.1" + withTitle("\\\\\\'\\t\t[[[[") << QStringLiteral("\\'\t\t[[[[");
    // Text after the record's closing brace is not part of the record and neither adds levels nor
    // fails the load.
    QTest::newRow("brackets after the record")
            << "{\"ver\": 1.1" + withTitle("after") + QByteArray("[").repeated(100)
            << QStringLiteral("after");
    QTest::newRow("brackets in comments")
            << "{\"ver\": 1.1, // " + QByteArray("[").repeated(100) + "\n /* "
                       + QByteArray("{").repeated(100) + " */" + withTitle("commented")
            << QStringLiteral("commented");
}

// Text that only looks deep stays readable: strings and comments hold no levels.
void tst_CameraCorrectData::nestingWithinTheLimitLoads()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, title);
    QTemporaryDir dir;
    const std::string path = pathIn(dir, "cameraParameter.json");
    writeText(path, json);
    CameraCorrectData data;
    QVERIFY(data.load(path));
    QCOMPARE(data.cropDataList().size(), size_t(1));
    QCOMPARE(QString::fromStdString(data.cropDataList()[0].title), title);
}

void tst_CameraCorrectData::unreadableAndUnwritablePaths()
{
    QTemporaryDir dir;
    CameraCorrectData data = fullRecord();
    // A missing file makes load return false, and the exposure of the record stays at -7.
    QVERIFY(!data.load(pathIn(dir, "missing.json")));
    QCOMPARE(data.cameraPropertyData().exposure, -7);
    QVERIFY(!data.save(pathIn(dir, "no/such/folder/cameraParameter.json")));
    // Saving does not create the missing folders on the way to the file.
    QVERIFY(!QFile::exists(dir.filePath("no")));

    // A save the writer gives up half way (a title longer than it takes) keeps the old file.
    const std::string path = pathIn(dir, "cameraParameter.json");
    // Puts a good file in place first, so that the refused save below has something to keep.
    QVERIFY(data.save(path));
    const QByteArray before = readText(path);
    data.cropDataList().push_back(cropEntry(std::string(5000, 'x'), 1.0, 0.0));
    QVERIFY(!data.save(path));
    QCOMPARE(readText(path), before);
}

// A calibration file with crop entries of long titles, padded with spacing inside the object
// to exactly `bytes`.
QByteArray validFileOf(qint64 bytes)
{
    // Adds entries of 929 bytes while another one and 8 spare bytes still fit, then fills the rest
    // with spaces. For 204800 bytes that makes 220 entries, 204412 bytes of text, 387 spaces and
    // the closing brace. The size must exceed 969 bytes: with no entry added, the chop would
    // remove the list's opening bracket instead of a comma.
    QByteArray text = R"({"ver": 1.1, "crop_data_list": [)";
    const QByteArray entry = R"({"title": ")" + QByteArray(900, 'x') + R"(", "height": 1.5},)";
    while (text.size() + entry.size() + 8 < bytes)
        text += entry;
    // Removes the comma after the last entry before the list is closed.
    text.chop(1);
    text += "]";
    text += QByteArray(bytes - text.size() - 1, ' ');
    text += "}";
    return text;
}

void tst_CameraCorrectData::fileSizeIsBounded_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("loads");
    // The bound itself is still allowed; the next row is a single byte longer and must be refused.
    QTest::newRow("at-the-bound") << qint64(CameraCorrectData::MaxFileBytes) << true;
    QTest::newRow("one-byte-beyond") << qint64(CameraCorrectData::MaxFileBytes + 1) << false;
    QTest::newRow("four-times-the-bound") << qint64(4 * CameraCorrectData::MaxFileBytes) << false;
}

// A valid file far larger than any calibration (millions of keys took every start 16 s) is
// refused unread, and the record stays as it was.
void tst_CameraCorrectData::fileSizeIsBounded()
{
    QFETCH(qint64, bytes);
    QFETCH(bool, loads);
    QTemporaryDir dir;
    const std::string path = pathIn(dir, "cameraParameter.json");
    const QByteArray text = validFileOf(bytes);
    // Checks the fixture itself: a size wrong by one byte would make the rows at the bound
    // meaningless.
    QCOMPARE(qint64(text.size()), bytes);
    writeText(path, text);

    CameraCorrectData data = fullRecord();
    QCOMPARE(data.load(path), loads);
    QCOMPARE(data.lastLoadStatus(), loads ? CameraCorrectData::LoadStatus::Loaded
                                          : CameraCorrectData::LoadStatus::TooLarge);
    if (loads) {
        // A large count shows that the long list was really read, and not merely that load
        // returned true.
        QVERIFY(data.cropDataList().size() > 1000);
    } else {
        // Five entries and an exposure of -7 are what fullRecord set, so the refused file left no
        // trace.
        QCOMPARE(data.cropDataList().size(), size_t(5));
        QCOMPARE(data.cameraPropertyData().exposure, -7);
    }
}

// What the program writes it reads back: a calibration as the camera pages make it (the
// printed grid of 25 x 17 crossings, measured, and a hundred crop corrections) is far below
// the bound, and a record whose file would pass it is not written at all.
void tst_CameraCorrectData::saveNeverWritesBeyondTheBound()
{
    QTemporaryDir dir;
    const std::string path = pathIn(dir, "cameraParameter.json");
    CameraCorrectData data;
    UndistortData &undistort = data.undistortData();
    undistort.imageSize = cv::Size(3840, 2880);
    undistort.setGridPoints({10.25, 20}, {3600, 22}, {3610, 2770.5}, {12, 2760});
    // Uses the default geometry of 25 by 17, which gives grids of 19 rows and 27 columns. The
    // offsets have many decimals so that the numbers take more room in the file than round ones
    // would.
    undistort.expectGrid = pointGrid(undistort.grid.row + 2, undistort.grid.col + 2, 0.123456789);
    undistort.actualGrid = pointGrid(undistort.grid.row + 2, undistort.grid.col + 2, 0.987654321);
    for (int i = 0; i < 100; ++i)
        data.cropDataList().push_back(cropEntry(std::string(100, 'y'), i * 0.1, i * 0.01));
    QVERIFY(data.save(path));
    // Asking for less than a quarter of the bound keeps a wide margin for an ordinary calibration,
    // so a format that grows much longer is noticed here.
    QVERIFY(readText(path).size() < CameraCorrectData::MaxFileBytes / 4);
    CameraCorrectData back;
    QVERIFY(back.load(path));
    QCOMPARE(back.cropDataList().size(), size_t(100));

    const QByteArray before = readText(path);
    // Adds 1900 entries of 1000-byte titles, at least 1.9 million bytes. Each title is short
    // enough by itself; it is their sum that passes the file bound.
    while (data.cropDataList().size() < 2000)
        data.cropDataList().push_back(cropEntry(std::string(1000, 'z'), 0.0, 0.0));
    QVERIFY(!data.save(path));
    QCOMPARE(readText(path), before);
}

// A sound file read while memory runs out is not taken for a damaged one.
void tst_CameraCorrectData::failedAllocationIsNoDamage()
{
    QTemporaryDir dir;
    const std::string path = pathIn(dir, "cameraParameter.json");
    // The file is 200 KiB and the threshold set below is 100 KiB, so a buffer for the whole text
    // fails while the small strings of titles and messages are still allocated.
    const QByteArray text = validFileOf(200 * 1024);
    writeText(path, text);

    CameraCorrectData data = fullRecord();
    failAllocationsFrom = 100 * 1024;
    // The result is kept in a variable so that the threshold is back at zero before a check runs.
    // QVERIFY returns from the test on failure, and a threshold left on would break the tests that
    // follow.
    const bool loaded = data.load(path);
    failAllocationsFrom = 0;
    QVERIFY(!loaded);
    QCOMPARE(data.lastLoadStatus(), CameraCorrectData::LoadStatus::OutOfMemory);
    QCOMPARE(data.cropDataList().size(), size_t(5));

    // With the memory back, the same file loads.
    QVERIFY(data.load(path));
    QCOMPARE(data.lastLoadStatus(), CameraCorrectData::LoadStatus::Loaded);
}

void tst_CameraCorrectData::copiesDoNotShareMatrices()
{
    // Copying a cv::Mat normally shares its buffer. Each write below goes to a copy, and the
    // original must keep its value, so the records have to clone their matrices.
    CameraCorrectData original = fullRecord();
    CameraCorrectData copy = original;
    copy.undistortData().gridQuad.at<cv::Vec2d>(0, 0) = cv::Vec2d(-1, -1);
    copy.undistortData().actualGrid.at<cv::Vec2d>(1, 1) = cv::Vec2d(-1, -1);
    copy.cropDataList()[0].expect.at<cv::Vec2d>(1, 1) = cv::Vec2d(-1, -1);
    QCOMPARE(original.undistortData().gridQuad.at<cv::Vec2d>(0, 0), cv::Vec2d(10.25, 20));
    QVERIFY(original.undistortData().actualGrid.at<cv::Vec2d>(1, 1) != cv::Vec2d(-1, -1));
    QCOMPARE(original.cropDataList()[0].expect.at<cv::Vec2d>(1, 1), cv::Vec2d(301, 200));

    // Assignment is a separate path from copy construction and has to clone as well.
    UndistortData assigned;
    assigned = original.undistortData();
    assigned.expectGrid.at<cv::Vec2d>(0, 0) = cv::Vec2d(-5, -5);
    QCOMPARE(original.undistortData().expectGrid.at<cv::Vec2d>(0, 0), cv::Vec2d(0, 0));

    // The stored index 9 selects the last entry, which is why the check looks at back(). The
    // returned correction is a copy, and changing it must not reach the list.
    CameraCropData active = original.activeCropData();
    active.actual.at<cv::Vec2d>(0, 0) = cv::Vec2d(-9, -9);
    QVERIFY(original.cropDataList().back().actual.at<cv::Vec2d>(0, 0) != cv::Vec2d(-9, -9));
}

void tst_CameraCorrectData::loadDropsDerivedMaps()
{
    QTemporaryDir dir;
    const std::string path = pathIn(dir, "maps.json");
    CameraCorrectData data = fullRecord();
    QVERIFY(data.save(path));
    // The maps are set after the save, so load starts with filled ones. It must empty them, since
    // they belong to the calibration that is being replaced.
    data.undistortData().fullMapX = cv::Mat(4, 4, CV_32F, cv::Scalar(1));
    data.undistortData().fullMapY = cv::Mat(4, 4, CV_32F, cv::Scalar(1));
    QVERIFY(data.load(path));
    QVERIFY(data.undistortData().fullMapX.empty());
    QVERIFY(data.undistortData().fullMapY.empty());
}

void tst_CameraCorrectData::readersOfAbsentNodesGiveTheDefault()
{
    // Parses the text from memory, so the read functions of single nodes are tested without the
    // checks that load makes on a whole file.
    cv::FileStorage fs(R"({"grid": {"col": 3}, "crop": {"height": 2.5}, "odd": {"col": "x"}})",
                       cv::FileStorage::READ | cv::FileStorage::MEMORY
                               | cv::FileStorage::FORMAT_JSON);
    const UndistortData::Grid fallback{7, 8, 9, 10};
    UndistortData::Grid grid;
    // The stream operator has no fallback argument, so an absent node gives a default-constructed
    // grid; read with a fallback gives that fallback.
    fs["missing"] >> grid;
    QVERIFY(grid == UndistortData::Grid());
    read(fs["missing"], grid, fallback);
    QVERIFY(grid == fallback);
    read(fs["grid"], grid, fallback);
    // The fallback stands in for a whole node and does not fill gaps: the node is there with col
    // alone, so the rest is 0 and not 8, 9 and 10.
    QVERIFY(grid == (UndistortData::Grid{3, 0, 0, 0}));
    // A member of the wrong type discards the node as a whole. The grid holds {3, 0, 0, 0} at this
    // point, so the check shows that the fallback really replaced it.
    read(fs["odd"], grid, fallback);
    QVERIFY(grid == fallback);

    CameraCropData crop;
    fs["crop"] >> crop;
    QCOMPARE(crop.height, 2.5);
    QVERIFY(crop.title.empty());
    QVERIFY(crop.expect.empty());
    QCOMPARE(crop.expect.type(), CV_64FC2);
}

void tst_CameraCorrectData::anchorQuadKeepsItsCornersInOrder()
{
    AnchorQuad quad;
    QVERIFY(quad.empty());
    QCOMPARE(quad.type(), CV_64FC2);
    // Corners are passed clockwise from the top-left, but stored with the first index running
    // along x: the second point, top-right, goes to (1, 0) and the fourth, bottom-left, to (0, 1).
    // AnchorQuad::corner maps the clockwise number back, so corner 2 is (5, 6).
    quad.setPoints({1, 2}, {3, 4}, {5, 6}, {7, 8});
    QCOMPARE(quad.at<cv::Vec2d>(0, 0), cv::Vec2d(1, 2));
    QCOMPARE(quad.at<cv::Vec2d>(1, 0), cv::Vec2d(3, 4));
    QCOMPARE(quad.at<cv::Vec2d>(1, 1), cv::Vec2d(5, 6));
    QCOMPARE(quad.at<cv::Vec2d>(0, 1), cv::Vec2d(7, 8));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(AnchorQuad::corner(quad, i), cv::Point2d(1 + 2 * i, 2 + 2 * i));

    // A header sharing the buffer sees the new corners: the buffer is reused.
    const cv::Mat shared = quad;
    // The last corner differs from the other three, so the checks also show that each value lands
    // in its own cell.
    quad.setPoints({9, 9}, {9, 9}, {9, 9}, {0, 0});
    QCOMPARE(shared.at<cv::Vec2d>(1, 1), cv::Vec2d(9, 9));
    QCOMPARE(shared.at<cv::Vec2d>(0, 1), cv::Vec2d(0, 0));

    // A matrix of another shape is not a quad and reads as origin corners.
    QCOMPARE(AnchorQuad::corner(cv::Mat(1, 4, CV_64FC2, cv::Scalar(5, 5)), 2), cv::Point2d());
    // The shape is right, but the elements are floats; a quad must hold doubles.
    QVERIFY(!AnchorQuad::isQuad(cv::Mat(2, 2, CV_32FC2)));
}

namespace {

// Repeats a whole piece, since the std::string fill constructor takes a single char and cannot
// repeat a character of several UTF-8 bytes.
std::string repeated(const char *piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The correction with the most bytes a name may take, each of them escaped when written, and
// every number at its longest.
CameraCropData longestCrop()
{
    CameraCropData crop;
    // One byte short of the bound, because a title beginning and ending with quotes is stored
    // behind a mark that counts as a byte. Each of the 4094 quotes takes two bytes in the file,
    // 8188 together.
    crop.title = std::string(CameraCropData::MaxTitleBytes - 1, '"');
    // Sign, 17 digits, point and a three-digit negative exponent come to 24 characters. A large
    // positive exponent would not do for the corners, as a coordinate of 1e300 is refused by the
    // writer.
    crop.height = -1.2345678901234567e-300;
    const cv::Point2d corner(-9.8765432109876543e-300, -1.2345678901234567e-300);
    crop.expect.setPoints(corner, corner, corner, corner);
    crop.actual.setPoints(corner, corner, corner, corner);
    return crop;
}

// The grids as the grid page measures them: its largest printed grid, numbers at their
// longest.
void measureLargestGrid(CameraCorrectData &data)
{
    UndistortData &undistort = data.undistortData();
    undistort.setGrid({25, 17, 300, 150});
    undistort.imageSize = cv::Size(3840, 2880);
    undistort.setGridPoints({10.25, 20}, {3600, 22}, {3610, 2770.5}, {12, 2760});
    // 17 rows and 25 columns of crossings plus two each way. The offsets with 16 decimals make the
    // written numbers long.
    undistort.expectGrid = pointGrid(19, 27, 0.1234567890123456);
    undistort.actualGrid = pointGrid(19, 27, -0.9876543210987654);
}

} // namespace

void tst_CameraCorrectData::titleBoundIsOneForWriterAndReader_data()
{
    QTest::addColumn<std::string>("title");
    QTest::addColumn<bool>("kept");
    const int bound = int(CameraCropData::MaxTitleBytes);
    QTest::newRow("4000-bytes") << std::string(4000, 'n') << true;
    QTest::newRow("4001-bytes") << std::string(4001, 'n') << true;
    QTest::newRow("4002-bytes") << std::string(4002, 'n') << true;
    // The bound is 4095 bytes, as the neighbouring rows show: 4096 is refused and titles that come
    // to 4095 bytes are kept.
    QTest::newRow("at-the-bound") << std::string(bound, 'n') << true;
    QTest::newRow("4096-bytes") << std::string(4096, 'n') << false;
    QTest::newRow("4097-bytes") << std::string(4097, 'n') << false;
    QTest::newRow("32767-bytes") << std::string(32767, 'n') << false;
    // Each written as two bytes: the bound is on the name, not on what the file spends on it.
    QTest::newRow("escaped-at-the-bound") << std::string(bound, '\\') << true;
    // One byte too many in the name itself; the doubling by escapes has no part in the refusal.
    QTest::newRow("escaped-beyond") << std::string(bound + 1, '\\') << false;
    // Quotes at both ends are stored behind a mark, which counts.
    QTest::newRow("marked-at-the-bound") << std::string(bound - 1, '\'') << true;
    // 4095 quotes and the mark make 4096 bytes.
    QTest::newRow("marked-beyond") << std::string(bound, '\'') << false;
    // Counted in bytes of UTF-8, not in characters.
    QTest::newRow("two-byte-at-the-bound") << repeated("\u00e9", 2047) + "n" << true;
    // 2048 characters of two bytes are 4096 bytes; the row before has 2047 of them and one plain
    // letter, 4095.
    QTest::newRow("two-byte-beyond") << repeated("\u00e9", 2048) << false;
    // 1365 characters of three bytes are exactly 4095 bytes, and one character more makes 4098.
    QTest::newRow("three-byte-at-the-bound") << repeated("\u20ac", 1365) << true;
    QTest::newRow("three-byte-beyond") << repeated("\u20ac", 1366) << false;
    // 1023 characters of four bytes and three letters are 4095 bytes; 1024 characters are 4096.
    QTest::newRow("four-byte-at-the-bound") << repeated("\U0001F600", 1023) + "nnn" << true;
    QTest::newRow("four-byte-beyond") << repeated("\U0001F600", 1024) << false;
}

// A name is written only where it is read back whole, and the check that the name fields use
// gives the same answer as the writer; a refused save names its reason and keeps the file.
void tst_CameraCorrectData::titleBoundIsOneForWriterAndReader()
{
    QFETCH(std::string, title);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    const std::string path = pathIn(dir, "cameraParameter.json");
    CameraCorrectData data = fullRecord();
    QVERIFY(data.save(path));
    const QByteArray before = readText(path);

    // Three answers must agree for each title: titleFits on the name alone, check on the record
    // without writing, and save.
    QCOMPARE(CameraCropData::titleFits(title), kept);
    data.cropDataList().push_back(cropEntry(title, 2.5, 0.0));
    QCOMPARE(data.check() == CameraCorrectData::SaveStatus::Saved, kept);
    QCOMPARE(data.save(path), kept);
    if (!kept) {
        QCOMPARE(data.lastSaveStatus(), CameraCorrectData::SaveStatus::TitleTooLong);
        QCOMPARE(readText(path), before);
        return;
    }
    QCOMPARE(data.lastSaveStatus(), CameraCorrectData::SaveStatus::Saved);
    CameraCorrectData back;
    QVERIFY(back.load(path));
    QCOMPARE(back.cropDataList().size(), data.cropDataList().size());
    // Compared as std::string, so length and bytes must both match.
    QVERIFY(back.cropDataList().back().title == title);
}

void tst_CameraCorrectData::titleHoldingNulIsNeverSavedCut_data()
{
    QTest::addColumn<std::string>("title");
    using namespace std::string_literals;
    // The s suffix keeps the length of the literal. Built from a plain character pointer, the
    // string would already end at the NUL and the test would check nothing.
    QTest::newRow("inside") << "oak\0board"s;
    QTest::newRow("first") << "\0oak"s;
    QTest::newRow("last") << "oak\0"s;
    QTest::newRow("alone") << "\0"s;
}

// The file ends a text at U+0000: a name holding one is refused with its reason, never written
// cut, and the file there is kept.
void tst_CameraCorrectData::titleHoldingNulIsNeverSavedCut()
{
    QFETCH(std::string, title);
    QTemporaryDir dir;
    const std::string path = pathIn(dir, "cameraParameter.json");
    CameraCorrectData data = fullRecord();
    QVERIFY(data.save(path));
    const QByteArray before = readText(path);

    data.cropDataList().push_back(cropEntry(title, 2.5, 0.0));
    QCOMPARE(data.check(), CameraCorrectData::SaveStatus::TitleHoldsNul);
    // The text form of the record refuses too, by returning an empty string, so a caller that uses
    // toText without save gets no cut title.
    QVERIFY(data.toText().empty());
    QVERIFY(!data.save(path));
    QCOMPARE(data.lastSaveStatus(), CameraCorrectData::SaveStatus::TitleHoldsNul);
    QCOMPARE(readText(path), before);
}

// Whatever the reader would refuse is not written, and the file there is kept.
void tst_CameraCorrectData::writerRefusesWhatTheReaderRefuses()
{
    QTemporaryDir dir;
    const std::string path = pathIn(dir, "cameraParameter.json");
    CameraCorrectData data = fullRecord();
    QVERIFY(data.save(path));
    const QByteArray before = readText(path);
    // 1e300 is a finite double, so a check for infinity alone would let it through; the values are
    // held to a range.
    data.cropDataList()[1].actual.setPoints({0, 0}, {1e300, 0}, {1, 1}, {0, 1});
    QCOMPARE(data.check(), CameraCorrectData::SaveStatus::InvalidValues);
    QVERIFY(!data.save(path));
    QCOMPARE(data.lastSaveStatus(), CameraCorrectData::SaveStatus::InvalidValues);
    QCOMPARE(readText(path), before);
}

// A file with names of up to 4,095 bytes, as the writer of before made them, opens whole.
void tst_CameraCorrectData::fileOfTheLongestTitlesOpens()
{
    QTemporaryDir dir;
    const std::string path = pathIn(dir, "cameraParameter.json");
    const QByteArray name(4095, 'w');
    // The text is put together by hand and not by save, so the reader is tested apart from the
    // present writer.
    writeText(path,
              R"({"ver": 1.1, "crop_data_list": [{"title": "short", "height": 1.5}, {"title": ")"
                      + name + R"(", "height": 2.5}], "crop_data_active_index": 1})");
    CameraCorrectData data;
    QVERIFY(data.load(path));
    QCOMPARE(data.cropDataList().size(), size_t(2));
    QCOMPARE(QByteArray::fromStdString(data.activeCropData().title), name);
    // A record that was opened must also be savable again, so the longest title the reader takes
    // has to be within the writer's bound.
    QVERIFY(data.save(path));
}

// As many corrections as the page lets a user make, each with the longest name of the most
// bytes when written, fit the file beside the largest grids, and are read back.
void tst_CameraCorrectData::cropCountKeepsTheFileWithinItsBound()
{
    QTemporaryDir dir;
    const std::string path = pathIn(dir, "cameraParameter.json");
    CameraCorrectData data;
    measureLargestGrid(data);
    for (int i = 0; i < CameraCorrectData::MaxCropCount; ++i) {
        // Asked before each addition, as canAddCrop speaks about one more entry; the message gives
        // the number of entries at which it said no.
        QVERIFY2(data.canAddCrop(), qPrintable(QString::number(i)));
        data.cropDataList().push_back(longestCrop());
    }
    QVERIFY(!data.canAddCrop());
    QVERIFY(data.save(path));
    CameraCorrectData back;
    QVERIFY(back.load(path));
    QCOMPARE(back.cropDataList().size(), size_t(CameraCorrectData::MaxCropCount));
    QVERIFY(back.cropDataList().back().title == longestCrop().title);
}

// A record that came with more than the page makes (here grids far finer than it prints, read
// from a file of short numbers and written out longer) takes no correction that could pass the
// bound: corrections of the longest names are added while there is room for one more, and the
// record can still be saved when the room runs out.
void tst_CameraCorrectData::cropsNearTheFileBound()
{
    CameraCorrectData data;
    UndistortData &undistort = data.undistortData();
    undistort.setGrid({100, 60, 10, 10});
    // 62 by 102 points in two grids are 25296 numbers, which fill a good part of the file before
    // any correction is added.
    undistort.expectGrid = pointGrid(62, 102, 0.1234567890123456);
    undistort.actualGrid = pointGrid(62, 102, -0.9876543210987654);
    QCOMPARE(data.check(), CameraCorrectData::SaveStatus::Saved);
    // After each yes from canAddCrop, the record with the longest possible correction must still
    // pass check. The loop ends at MaxCropCount at the latest.
    while (data.canAddCrop()) {
        data.cropDataList().push_back(longestCrop());
        QCOMPARE(data.check(), CameraCorrectData::SaveStatus::Saved);
    }
    // These two checks make sure the loop stopped for lack of room: some corrections were added,
    // but fewer than the count limit allows.
    QVERIFY(!data.cropDataList().empty());
    QVERIFY(data.cropDataList().size() < size_t(CameraCorrectData::MaxCropCount));
    QTemporaryDir dir;
    const std::string path = pathIn(dir, "cameraParameter.json");
    QVERIFY(data.save(path));
    const QByteArray before = readText(path);

    // 250 long names pass the bound; the writer refuses them with its reason.
    data.undistortData() = UndistortData();
    // 4000 bytes are within the title bound, so the refusal cannot come from a single name: 250 of
    // them make a million bytes before anything else is written.
    data.cropDataList().assign(250, cropEntry(std::string(4000, 'v'), 1.0, 0.5));
    QCOMPARE(data.check(), CameraCorrectData::SaveStatus::TooLarge);
    QVERIFY(!data.save(path));
    QCOMPARE(data.lastSaveStatus(), CameraCorrectData::SaveStatus::TooLarge);
    QCOMPARE(readText(path), before);
}

// Runs the tests with a QCoreApplication, as nothing here needs a display.
QTEST_GUILESS_MAIN(tst_CameraCorrectData)
#include "tst_cameracorrectdata.moc"
