/*
 * Turns jobs of three dialects into painter paths and checks what the paths draw. goldens() reads
 * stored jobs and lineForms() short handwritten ones; both compare four paths, burned or travelled
 * and stroke or scan, as the coordinate text that polylines() makes. rasterRunsDrawSameArea()
 * writes larger raster jobs with rasterJob() and compares pictures from render(). The remaining
 * tests cover the samples and heads of direction arrows, and saving as text or image with its
 * failures.
 */
#include <gcode/gcodepreview.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

// The first line decides the dialect, so the tests put a version comment there, except where an
// unknown dialect is wanted.
GCode jobOf(const QString &text)
{
    return GCode(text.split(QLatin1Char('\n')));
}

// Six significant digits hide what is left over from adding many steps of 0.1, so the expected
// text can simply say 10.4.
QString coordinate(double value)
{
    // Rounding noise and -0 read as 0.
    return QString::number(std::abs(value) < 1e-9 ? 0.0 : value, 'g', 6);
}

// The drawn polylines of a path, "x,y x,y | x,y x,y": every sub-path of at least two points.
// A lone move draws nothing and is left out; so is a line of no length, which the painter path
// itself drops.
QString polylines(const QPainterPath &path)
{
    QStringList result;
    QStringList current;
    // Ends the sub-path collected so far and keeps it only if it has a line to draw.
    const auto flush = [&] {
        if (current.size() >= 2)
            result.append(current.join(QLatin1Char(' ')));
        current.clear();
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.isMoveTo())
            flush();
        // Whatever is not a move counts as the end of a line. A path with curves would list its
        // control points here as if they were corners.
        current.append(coordinate(element.x) + QLatin1Char(',') + coordinate(element.y));
    }
    // No further move follows the last sub-path, so it has to be ended by hand.
    flush();
    return result.join(QStringLiteral(" | "));
}

// Gives an empty text when the file cannot be opened, which goldens() reports with the folder
// name. Trimming drops the final line break, which would otherwise become an empty last line of
// the job.
QString readGolden(const QString &name)
{
    QFile file(QStringLiteral(TEST_DATA_DIR "/%1/expected.gcode").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Dots of a raster row, fine grained so that a row has many runs of both kinds.
QList<bool> rowDots(int row, int width)
{
    QList<bool> dots;
    // Eleven of every 23 dots burn, shifted by 13 from row to row, and every ninth dot burns as
    // well. In row 0 dots 0 to 10 burn, 11 to 17 do not, 18 does and 19 to 22 do not. As 23 is no
    // multiple of 8, runs begin at changing places within a byte.
    for (int k = 0; k < width; ++k)
        dots.append((k + row * 13) % 23 < 11 || (k + row) % 9 == 0);
    return dots;
}

QByteArray packed(const QList<bool> &dots)
{
    // Rounded up to whole bytes, so 10 dots take (10 + 7) / 8 = 2. They start at zero because the
    // loop only sets bits; the unused bits at the end stay 0.
    QByteArray bytes((dots.size() + 7) / 8, '\0');
    for (int k = 0; k < dots.size(); ++k) {
        // The first dot goes into the highest bit of its byte: dot 0 is 0x80, dot 7 is 0x01, and
        // dot 8 is 0x80 of the next byte.
        if (dots.at(k))
            bytes[k / 8] = char(uchar(bytes[k / 8]) | (0x80 >> (k % 8)));
    }
    return bytes;
}

// A run is counted at its first dot, so 1111000011 has two runs of true and one of false.
int runsOf(const QList<bool> &dots, bool value)
{
    int runs = 0;
    for (int k = 0; k < dots.size(); ++k) {
        if (dots.at(k) == value && (k == 0 || dots.at(k - 1) != value))
            ++runs;
    }
    return runs;
}

// A raster job of the given dialect, rows alternating in direction as the writers make them,
// with the burned dots of each row kept for comparison.
struct RasterJob
{
    QString text;
    QList<QList<bool>> rows; // left to right, as burned
    // Job text and picture share these measures: dot k of row r reaches from left + k * pitch to
    // left + (k + 1) * pitch at y = top + r * pitch.
    double left = 10.0;
    double top = 20.0;
    double pitch = 0.1;
};

RasterJob rasterJob(GCode::Version version, int rowCount, int width)
{
    RasterJob job;
    QStringList lines;
    const auto number = [](double v, int decimals) {
        return QString::number(v, 'f', decimals);
    };
    // Where the head stands, carried from row to row in the Gen2 and Kestro forms. With 1300 dots
    // of 0.1 mm it goes from 10 to 140 in the first row and back to 10 in the second.
    double x = job.left;
    for (int row = 0; row < rowCount; ++row)
        job.rows.append(rowDots(row, width));

    if (version == GCode::Gen2) {
        lines << GCode::VersionCommentGen2 << "(Raster)"
              << "G1X10.00Y20.00 F5500 S0"
              << "G1F1200";
        for (int row = 0; row < rowCount; ++row) {
            const bool forward = row % 2 == 0;
            // A copy is reversed for backward rows, because dots are sent in the order the head
            // passes them while job.rows stays left to right for the comparison.
            QList<bool> dots = job.rows.at(row);
            if (!forward)
                std::reverse(dots.begin(), dots.end());
            const double y = job.top + row * job.pitch;
            // The head goes 5 mm outside the edge where the row starts and then returns to that
            // edge, both at power 0, so it is already moving when the dots begin.
            lines << QString("G1X%1Y%2S0").arg(number(forward ? x - 5 : x + 5, 4), number(y, 4))
                  << QString("G1X%1S0").arg(number(x, 4));
            // Chunks of 600 dots, 70 Base64 characters to a line, as the writer cuts them.
            for (int at = 0; at < dots.size(); at += 600) {
                const QList<bool> chunk = dots.mid(at, 600);
                const QString b64 = QString::fromLatin1(
                        packed(chunk).toBase64(QByteArray::OmitTrailingEquals));
                // A full chunk of 600 dots is 75 bytes or 100 characters, so it takes two lines,
                // of 70 and 30. Each line repeats the dot count of the whole chunk, and a reader
                // has to join the pieces before decoding.
                for (int piece = 0; piece < b64.size(); piece += 70)
                    lines << QString("G7B%1D{%2}").arg(chunk.size()).arg(b64.mid(piece, 70));
                // Advanced before it is written, since the X of a chunk is the place where the
                // chunk ends.
                x += (forward ? 1 : -1) * chunk.size() * job.pitch;
                // Only the last piece carries the target and the power, which also marks the chunk
                // as complete.
                lines.last() += QString("X%1S500").arg(number(x, 4));
            }
        }
    } else if (version == GCode::Kestro) {
        lines << GCode::VersionCommentKestro << "$H"
              << "%[LayerStart:0]"
              << "%[LayerType:0] Raster"
              << "G0X10.00Y20.00 F5500"
              << "G1F1200"
              << "S127";
        for (int row = 0; row < rowCount; ++row) {
            const bool forward = row % 2 == 0;
            QList<bool> dots = job.rows.at(row);
            if (!forward)
                std::reverse(dots.begin(), dots.end());
            // A Kestro row goes straight to its edge with no run-up in the text, and its dots
            // follow in a single line whatever the width.
            lines << QString("G0X%1Y%2").arg(number(x, 4), number(job.top + row * job.pitch, 4));
            x += (forward ? 1 : -1) * dots.size() * job.pitch;
            lines << QString("G7B%1D{%2}X%3")
                             .arg(dots.size())
                             .arg(QString::fromLatin1(
                                     packed(dots).toBase64(QByteArray::OmitTrailingEquals)))
                             .arg(number(x, 4));
        }
        lines << "%[LayerEnd:0]";
    } else {
        lines << GCode::VersionCommentGen1 << "(Raster)"
              << "S0"
              << "G8N0"
              << "S127"
              << "G1F1200"
              << "G0F5500" << QString("G8P%1").arg(number(job.pitch, 4)) << "G8X5.00Z0"
              << "G8N0"
              << "G0X10.00Y20.00";
        for (int row = 0; row < rowCount; ++row) {
            const bool forward = row % 2 == 0;
            QList<bool> dots = job.rows.at(row);
            if (!forward)
                std::reverse(dots.begin(), dots.end());
            QString text;
            for (bool dot : dots)
                text.append(dot ? u'1' : u'0');
            // Gen1 rows carry no absolute X. The dots are plain digits, and where a row ends
            // follows from their count and the pitch set by G8P.
            lines << (forward ? "G91X0.00" : "G91X-0.00");
            for (int at = 0; at < text.size(); at += 60)
                lines << "G8D" + text.mid(at, 60);
            // The direction is given by G8R0 or G8R1 after the digits, so a reader must hold the
            // digits until this line. The Y that follows already belongs to the next row, even
            // after the last one.
            lines << (forward ? "G8R0N0" : "G8R1N0")
                  << "G90Y" + number(job.top + (row + 1) * job.pitch, 2)
                  << (forward ? "G91X-0.00" : "G91X0.00") << "G90";
        }
    }
    job.text = lines.join('\n');
    return job;
}

// Renders the burned area at two pixels per dot, dot edges on pixel edges and every row a band
// of a pixel and a half, so that equal areas give equal pictures.
QImage render(const RasterJob &job, int width, const std::function<void(QPainter &)> &draw)
{
    // With a pitch of 0.1 mm this is 20 pixels per millimetre. The picture is 2 mm larger than the
    // dots each way, which leaves a margin of 1 mm on every side where stray burning would show.
    const double scale = 2.0 / job.pitch;
    QImage image(int((width * job.pitch + 2.0) * scale),
                 int((job.rows.size() * job.pitch + 2.0) * scale),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Smoothing would blend the pixels where two lines meet, and a run drawn in one piece would
    // then differ from the same run drawn dot by dot.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.scale(scale, scale);
    // Follows the scaling, so the shift is in millimetres of the job and places its top left
    // corner 1 mm inside the picture.
    painter.translate(-job.left + 1.0, -job.top + 1.0);
    // Flat caps end a line exactly at the edge of its last dot; square caps would lengthen each
    // run by half the pen width at both ends.
    painter.setPen(QPen(Qt::black, job.pitch * 0.75, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    draw(painter);
    return image;
}

} // namespace

class tst_GCodePreview : public QObject
{
    Q_OBJECT
private slots:
    void goldens_data();
    void goldens();
    void lineForms_data();
    void lineForms();
    void rasterRunsDrawSameArea_data();
    void rasterRunsDrawSameArea();
    void sampleAlongPath_data();
    void sampleAlongPath();
    void arrowHeads_data();
    void arrowHeads();
    void saveAsText();
    void saveAsImage();
};

void tst_GCodePreview::goldens_data()
{
    // The folder lies below the test data. The next four columns are the expected paths as written
    // by polylines(), where an empty text means that nothing is drawn, and the last is the number
    // of arrow samples on the burned strokes.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("strokeFeed");
    QTest::addColumn<QString>("strokeSeek");
    QTest::addColumn<QString>("scanFeed");
    QTest::addColumn<QString>("scanSeek");
    QTest::addColumn<int>("arrows");

    QTest::newRow("gen2-empty") << "gen2/empty"
                                << ""
                                << ""
                                << ""
                                << "" << 0;
    QTest::newRow("gen2-square-stroke") << "gen2/square-stroke"
                                        << "0,0 10,0 10,10 0,10 0,0"
                                        << ""
                                        << ""
                                        << "" << 1;
    QTest::newRow("gen2-square-stroke-quality") << "gen2/square-stroke-quality"
                                                << "0,0 10,0 10,10 0,10 0,0"
                                                << ""
                                                << ""
                                                << "" << 1;
    // The head starts at 0,0 and runs up from 5 mm outside the first bar, 2 - 5 = -3. The second
    // scan line goes the other way and enters from 8 + 5 = 13.
    QTest::newRow("gen2-hatch-reverse")
            << "gen2/hatch-reverse"
            << ""
            << ""
            << "2,5 4,5 | 6,5 8,5 | 8,5.1 6,5.1 | 4,5.1 2,5.1"
            << "0,0 -3,5 2,5 | 4,5 6,5 | 8,5 13,5.1 8,5.1 | 6,5.1 4,5.1 | 2,5.1 -3,5.1" << 0;
    // The row is 0.8 mm wide but burns only its first half; the blank dots up to 10.8 are drawn as
    // travel, so the head is in the right place for the next row.
    QTest::newRow("gen2-raster-two-rows")
            << "gen2/raster-two-rows"
            << ""
            << ""
            << "10,20.5 10.4,20.5 | 10.4,20.6 10,20.6"
            << "0,0 10,20.5 5,20.5 10,20.5 | 10.4,20.5 10.8,20.5 15.8,20.6 10.8,20.6 10.4,20.6"
            << 0;
    // The blank rows leave no trace: y goes from 20.5 straight to 20.8, and the next burned row
    // still runs backward.
    QTest::newRow("gen2-raster-blank-rows")
            << "gen2/raster-blank-rows"
            << ""
            << ""
            << "10,20.5 10.4,20.5 | 10.4,20.8 10,20.8"
            << "0,0 10,20.5 5,20.5 10,20.5 | 10.4,20.5 10.8,20.5 15.8,20.8 10.8,20.8 10.4,20.8"
            << 0;
    // The rows are taken from the bottom up, so y falls from 20.6 to 20.5 while the directions
    // alternate as usual.
    QTest::newRow("gen2-raster-bottom-to-top")
            << "gen2/raster-bottom-to-top"
            << ""
            << ""
            << "10,20.6 10.4,20.6 | 10.4,20.5 10,20.5"
            << "0,0 10,20.7 5,20.6 10,20.6 | 10.4,20.6 10.8,20.6 15.8,20.5 10.8,20.5 10.4,20.5"
            << 0;
    QTest::newRow("gen2-raster-600") << "gen2/raster-600"
                                     << ""
                                     << ""
                                     << "10,20.5 70,20.5"
                                     << "0,0 10,20.5 5,20.5 10,20.5" << 0;
    // The last dot forms a chunk of its own. It adds a corner at 70.1 but no gap, as no travel
    // lies between the chunks.
    QTest::newRow("gen2-raster-601") << "gen2/raster-601"
                                     << ""
                                     << ""
                                     << "10,20.5 70,20.5 70.1,20.5"
                                     << "0,0 10,20.5 5,20.5 10,20.5" << 0;

    QTest::newRow("gen1-square-stroke") << "gen1/square-stroke"
                                        << "0,0 10,0 10,10 0,10 0,0"
                                        << ""
                                        << ""
                                        << "" << 1;
    // The offset of 0.5 follows the direction: bars at 2 and 4 begin and end at 2.5 and 4.5 going
    // right, and bars at 8 and 6 at 7.5 and 5.5 going left.
    QTest::newRow("gen1-hatch-offset")
            << "gen1/hatch-offset"
            << ""
            << ""
            << "2.5,5 4.5,5 | 6.5,5 8.5,5 | 7.5,5.1 5.5,5.1 | 3.5,5.1 1.5,5.1"
            << "0,0 -3.5,5 2.5,5 | 4.5,5 6.5,5 | 8.5,5 13.5,5.1 7.5,5.1 | 5.5,5.1 3.5,5.1 | "
               "1.5,5.1 -3.5,5.1"
            << 0;
    // Before its dots a Gen1 row goes 5 mm in its own direction and back, and after them 5 mm
    // further. The forward row gives 10, 15, 10 and ends at 15.8; the backward row gives 5.8, 10.8
    // and ends at 5.
    QTest::newRow("gen1-raster-two-rows")
            << "gen1/raster-two-rows"
            << ""
            << ""
            << "10,20.5 10.4,20.5 | 10.4,20.6 10,20.6"
            << "0,0 10,20.5 15,20.5 10,20.5 | 10.4,20.5 10.8,20.5 15.8,20.5 5.8,20.6 10.8,20.6 "
               "10.4,20.6 | 10,20.6 5,20.6"
            << 0;
    // Nothing is drawn at y = 20.6, and the row at 20.7 runs forward again, unlike the second
    // burned row of the Gen2 job with blank rows.
    QTest::newRow("gen1-raster-gap")
            << "gen1/raster-gap"
            << ""
            << ""
            << "10,20.5 10.4,20.5 | 10,20.7 10.4,20.7"
            << "0,0 10,20.5 15,20.5 10,20.5 | 10.4,20.5 10.8,20.5 15.8,20.5 10,20.7 15,20.7 "
               "10,20.7 | 10.4,20.7 10.8,20.7 15.8,20.7"
            << 0;
    QTest::newRow("gen1-empty") << "gen1/empty"
                                << ""
                                << ""
                                << ""
                                << "" << 0;
    // 130 dots of 0.1 mm must join into one burn of 13 mm, from 10 to 23.
    QTest::newRow("gen1-raster-130") << "gen1/raster-130"
                                     << ""
                                     << ""
                                     << "10,20.5 23,20.5"
                                     << "0,0 10,20.5 15,20.5 10,20.5 | 23,20.5 28,20.5" << 0;
    QTest::newRow("gen1-raster-2000-capped")
            << "gen1/raster-2000-capped"
            << ""
            << ""
            // 1023 dots widened to a pitch of 0.1955 mm.
            << "10,20.5 209.997,20.5"
            << "0,0 10,20.5 15,20.5 10,20.5 | 209.997,20.5 214.997,20.5" << 0;
    QTest::newRow("gen1-raster-bottom-to-top")
            << "gen1/raster-bottom-to-top"
            << ""
            << ""
            << "10,20.7 10.2,20.7 | 10.4,20.5 10,20.5"
            << "0,0 10,20.7 15,20.7 10,20.7 | 10.2,20.7 10.8,20.7 15.8,20.7 5.8,20.5 10.8,20.5 "
               "10.4,20.5 | 10,20.5 5,20.5"
            << 0;
    // The first contour closes at 0,0, so the only travel is from there to 5,0. Two separate
    // strokes give two arrow samples.
    QTest::newRow("kestro-two-stroke-paths") << "kestro/two-stroke-paths"
                                             << "0,0 2,0 2,2 0,2 0,0 | 5,0 7,0 7,1 5,1 5,0"
                                             << "0,0 5,0"
                                             << ""
                                             << "" << 2;
    QTest::newRow("kestro-empty") << "kestro/empty"
                                  << ""
                                  << ""
                                  << ""
                                  << "" << 0;
    QTest::newRow("kestro-polyline") << "kestro/polyline"
                                     << "0,0 10,0 10,5"
                                     << ""
                                     << ""
                                     << "" << 1;
    // No run-up appears in this dialect: the head goes straight from 8,5 to 8,5.1 and starts the
    // next scan line there.
    QTest::newRow("kestro-hatch-reverse") << "kestro/hatch-reverse"
                                          << ""
                                          << ""
                                          << "2,5 4,5 | 6,5 8,5 | 8,5.1 6,5.1 | 4,5.1 2,5.1"
                                          << "0,0 2,5 | 4,5 6,5 | 8,5 8,5.1 | 6,5.1 4,5.1" << 0;
    QTest::newRow("kestro-raster-row-base64")
            << "kestro/raster-row-base64"
            << ""
            << ""
            << "10,20.5 10.4,20.5 | 10.8,20.5 11,20.5 | 11,20.7 10.8,20.7 | 10.4,20.7 10,20.7"
            << "0,0 10,20.5 | 10.4,20.5 10.8,20.5 | 11,20.5 11,20.7 | 10.8,20.7 10.4,20.7" << 0;
}

void tst_GCodePreview::goldens()
{
    QFETCH(QString, folder);
    QFETCH(QString, strokeFeed);
    QFETCH(QString, strokeSeek);
    QFETCH(QString, scanFeed);
    QFETCH(QString, scanSeek);
    QFETCH(int, arrows);

    const QString text = readGolden(folder);
    QVERIFY2(!text.isEmpty(), qPrintable(folder));
    const GCode job = jobOf(text);
    // A job of unknown dialect gives four empty paths, which the rows for empty jobs would accept,
    // so the dialect is checked first.
    QVERIFY(job.version() != GCode::Unknown);
    const GCodePreview::PreviewPaths paths = GCodePreview::toPainterPaths(job);
    QCOMPARE(polylines(paths.strokeFeed), strokeFeed);
    QCOMPARE(polylines(paths.strokeSeek), strokeSeek);
    QCOMPARE(polylines(paths.scanFeed), scanFeed);
    QCOMPARE(polylines(paths.scanSeek), scanSeek);
    // One sample for each burned stroke; scan and raster jobs have no burned strokes and expect 0.
    QCOMPARE(GCodePreview::sampleAlongPath(paths.strokeFeed, 20.0, 0.0).size(), arrows);
}

void tst_GCodePreview::lineForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("strokeFeed");
    QTest::addColumn<QString>("strokeSeek");
    QTest::addColumn<QString>("scanFeed");
    QTest::addColumn<QString>("scanSeek");

    const QString kestro = GCode::VersionCommentKestro + "\n$H\n";
    const QString gen2 = GCode::VersionCommentGen2 + "\n";
    const QString gen1 = GCode::VersionCommentGen1 + "\n";

    // The moves are well formed, but without a version comment nothing is drawn.
    QTest::newRow("unknown-dialect") << "G1X10Y0 S500\nG1X20Y0"
                                     << ""
                                     << ""
                                     << ""
                                     << "";

    // Controller board.
    QTest::newRow("kestro-one-stroke-layer")
            << kestro
                       + "%[Bounds] X:2.000 Y:3.000 W:8.000 H:5.000\n%[TotalLayerNumber] 1\n"
                         "%[LayerStart:0]\n%[LayerBounds:0] X:2.000 Y:3.000 W:8.000 H:5.000\n"
                         "%[LayerType:0] VectorStroke\n%[LayerParam:0] P:50 S:1200 B:High\n"
                         "%[LayerColor:0] #000000\nG0X2.00Y3.00 F5500\nG1X10.00Y3.00 F1200 S500\n"
                         "G1X10.00Y8.00\n%[LayerEnd:0]"
            << "2,3 10,3 10,8"
            << "0,0 2,3"
            << ""
            << "";
    // A G1 with both axes burns here only at a power above 0; this row and the next differ in
    // nothing but S.
    QTest::newRow("kestro-power-0-is-travel") << kestro + "G1X10.00Y0.00 F1200 S0"
                                              << ""
                                              << "0,0 10,0"
                                              << ""
                                              << "";
    QTest::newRow("kestro-power-500-burns") << kestro + "G1X10.00Y0.00 F1200 S500"
                                            << "0,0 10,0"
                                            << ""
                                            << ""
                                            << "";
    // A G1 with X alone is a scan line and burns even after S0, unlike the two-axis move above.
    QTest::newRow("kestro-x-only-burns-whatever-power")
            << kestro + "%[LayerType:0] VectorFillHorizontal\nG0X5.00Y2.00\nS0\nG1X12.50\nG0X14.00"
            << ""
            << ""
            << "5,2 12.5,2"
            << "0,0 5,2 | 12.5,2 14,2";
    QTest::newRow("kestro-y-only") << kestro + "G0X1.00Y1.00\nG1Y4.00\nG0Y6.00"
                                   << "1,1 1,4"
                                   << "0,0 1,1 | 1,4 1,6"
                                   << ""
                                   << "";
    // Eight dots over 8 mm are 1 mm each. The first four burn, up to x = 4, and the rest of the
    // row is travel.
    QTest::newRow("kestro-raster-half-on")
            << kestro + "%[LayerType:0] Raster\nG0X0.0000Y2.0000\nG7B8D{8A}X8.0000"
            << ""
            << ""
            << "0,2 4,2"
            << "0,0 0,2 | 4,2 8,2";
    QTest::newRow("kestro-raster-all-on")
            << kestro + "%[LayerType:0] Raster\nG0X0.0000Y2.0000\nG7B8D{/w}X8.0000"
            << ""
            << ""
            << "0,2 8,2"
            << "0,0 0,2";
    // The dots come in the order of travel: going left from 8, the first four are blank and the
    // burn runs from 4 to 0.
    QTest::newRow("kestro-raster-backward-off-first")
            << kestro + "%[LayerType:0] Raster\nG0X8.0000Y2.0000\nG7B8D{Dw}X0.0000"
            << ""
            << ""
            << "4,2 0,2"
            << "0,0 8,2 | 8,2 4,2";
    // A row whose data cannot be decoded still moves the head to its end, so the lines after it
    // would start from the right place.
    QTest::newRow("kestro-raster-undecodable-is-travel")
            << kestro + "%[LayerType:0] Raster\nG0X0.0000Y2.0000\nG7B8D{***}X8.0000"
            << ""
            << ""
            << ""
            << "0,0 0,2 8,2";
    // The layer type is looked for before the move on the same line is read, so the second G1
    // already lands in the scan path.
    QTest::newRow("kestro-layer-type-switches-before-patterns")
            << kestro + "G1X1.00Y0.00 S500\nG1X3.00Y0.00 ;VectorFillHorizontal"
            << "0,0 1,0"
            << ""
            << "1,0 3,0"
            << "";

    // Second generation.
    QTest::newRow("gen2-x-only-burns-with-power")
            << gen2 + "(VectorFill)\nG1X5.00Y2.00 S0\nG1X12.50 S500\nG1X14.00"
            << ""
            << ""
            << "5,2 12.5,2 14,2"
            << "0,0 5,2";
    // The reverse of the row above: after S0 the X-only moves are travel until a new power is
    // given.
    QTest::newRow("gen2-x-only-after-power-0-is-travel")
            << gen2 + "(VectorFill)\nG1X5.00Y2.00 S500\nG1X6.00 S0\nG1X12.50"
            << ""
            << ""
            << "0,0 5,2"
            << "5,2 6,2 12.5,2";
    // The S500 inside the comment must not switch the power on, so the last move remains travel.
    // It is stroke travel because the layer is a VectorStroke.
    QTest::newRow("gen2-comments-and-blank-lines")
            << gen2 + "(VectorStroke)\nG1X1.00Y1.00 F5500 S0\n; S500\n\nG1X2.00"
            << ""
            << "0,0 1,1 2,1"
            << ""
            << "";
    QTest::newRow("gen2-g0-is-travel-at-any-power") << gen2 + "G1X1.00Y0.00 S500\nG0X2.00Y0.00"
                                                    << "0,0 1,0"
                                                    << "1,0 2,0"
                                                    << ""
                                                    << "";
    // 16 dots are announced over 1.6 mm, 0.1 mm each, but the data holds only eight. Drawing stops
    // with the data at 0.8 instead of guessing the rest up to 1.6.
    QTest::newRow("gen2-raster-short-data-ends-early")
            << gen2 + "(Raster)\nG1X0.0000Y1.0000S0\nG7B16D{8A}X1.6000S500"
            << ""
            << ""
            << "0,1 0.4,1"
            << "0,0 0,1 | 0.4,1 0.8,1";

    // First generation.
    QTest::newRow("gen1-stroke")
            << gen1
                       + "(VectorStroke)\nS127\nG1F1200\nG0F5500\nG0X0.00Y0.00\nG1X10.00Y0.00\n"
                         "G1X10.00Y10.00\nM81\nG0F5500\nS0"
            << "0,0 10,0 10,10"
            << ""
            << ""
            << "";
    QTest::newRow("gen1-hatch")
            << gen1
                       + "(VectorFill)\nS127\nG1F1200\nG0F5500\nG0X-3.50Y5.00\nG0F1200\nG0X2.50\n"
                         "G1X4.50\nG0X6.50\nG1X8.50"
            << ""
            << ""
            << "2.5,5 4.5,5 | 6.5,5 8.5,5"
            << "0,0 -3.5,5 2.5,5 | 4.5,5 6.5,5";
    // Neighbouring literals are joined by the language, so the pieces ending in "-0." and starting
    // with "00" form the one line G91X-0.00.
    QTest::newRow("gen1-two-rows")
            << gen1
                       + "(Raster)\nS0\nG8N0\nS127\nG1F1200\nG0F5500\nG8P0.1000\nG8X5.00Z0\nG8N0\n"
                         "G0X10.00Y20.00\nG91X0.00\nG8D11110000\nG8R0N0\nG90Y20.10\nG91X-0."
                         "00\nG90\n"
                         "G91X-0.00\nG8D00001111\nG8R1N0\nG90Y20.20\nG91X0.00\nG90"
            << ""
            << ""
            << "10,20 10.4,20 | 10.4,20.1 10,20.1"
            << "0,0 10,20 15,20 10,20 | 10.4,20 10.8,20 15.8,20 5.8,20.1 10.8,20.1 10.4,20.1 | "
               "10,20.1 5,20.1";
    // A row that ends without any digits has no width but keeps its moves: 10 to 15, back to 10,
    // and out to 15 again.
    QTest::newRow("gen1-row-without-digits") << gen1 + "(Raster)\nG8P0.1000\nG0X10.00Y20.00\nG8R0N0"
                                             << ""
                                             << ""
                                             << ""
                                             << "0,0 10,20 15,20 10,20 15,20";
    // The offset moves the head to 10 + 1.5 = 11.5, with 16.5 reached on the way. Two dots of 0.5
    // mm burn up to 12.5, and 5 mm more lead out to 17.5.
    QTest::newRow("gen1-scan-offset-moves-the-row")
            << gen1 + "(Raster)\nG8P0.5000\nG0X10.00Y20.00\nG91X1.50\nG8D11\nG8R0N0"
            << ""
            << ""
            << "11.5,20 12.5,20"
            << "0,0 10,20 16.5,20 11.5,20 | 12.5,20 17.5,20";
}

// The dialect is not checked here, unlike in goldens(), because one row has none on purpose.
void tst_GCodePreview::lineForms()
{
    QFETCH(QString, text);
    QFETCH(QString, strokeFeed);
    QFETCH(QString, strokeSeek);
    QFETCH(QString, scanFeed);
    QFETCH(QString, scanSeek);

    const GCodePreview::PreviewPaths paths = GCodePreview::toPainterPaths(jobOf(text));
    QCOMPARE(polylines(paths.strokeFeed), strokeFeed);
    QCOMPARE(polylines(paths.strokeSeek), strokeSeek);
    QCOMPARE(polylines(paths.scanFeed), scanFeed);
    QCOMPARE(polylines(paths.scanSeek), scanSeek);
}

void tst_GCodePreview::rasterRunsDrawSameArea_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("width");
    QTest::newRow("gen1") << int(GCode::Gen1) << 1000;
    QTest::newRow("gen2") << int(GCode::Gen2) << 1300; // three chunks a row
    QTest::newRow("kestro") << int(GCode::Kestro) << 1300;
}

// A raster row is drawn one element per run of equal dots, yet covers exactly the dots to burn.
void tst_GCodePreview::rasterRunsDrawSameArea()
{
    QFETCH(int, version);
    QFETCH(int, width);
    const RasterJob job = rasterJob(GCode::Version(version), 30, width);
    const GCodePreview::PreviewPaths paths = GCodePreview::toPainterPaths(jobOf(job.text));

    // The burned area drawn dot by dot from the dots themselves.
    const QImage expected = render(job, width, [&](QPainter &painter) {
        for (int row = 0; row < job.rows.size(); ++row) {
            const double y = job.top + row * job.pitch;
            for (int k = 0; k < job.rows.at(row).size(); ++k) {
                if (job.rows.at(row).at(k)) {
                    painter.drawLine(QPointF(job.left + k * job.pitch, y),
                                     QPointF(job.left + (k + 1) * job.pitch, y));
                }
            }
        }
    });
    const QImage drawn
            = render(job, width, [&](QPainter &painter) { painter.drawPath(paths.scanFeed); });
    QCOMPARE(drawn, expected);

    int burnedRuns = 0;
    int travelRuns = 0;
    for (const QList<bool> &dots : job.rows) {
        burnedRuns += runsOf(dots, true);
        travelRuns += runsOf(dots, false);
    }
    // A burned run costs its line and the move that starts it; dot by dot would cost one
    // element per dot.
    QVERIFY2(paths.scanFeed.elementCount() <= 2 * burnedRuns + 4 * job.rows.size(),
             qPrintable(QString::number(paths.scanFeed.elementCount())));
    // Travel is allowed more spare elements per row than burning, for the run-up points and the
    // way to the next row.
    QVERIFY(paths.scanSeek.elementCount() <= 2 * travelRuns + 6 * job.rows.size());
    // A limit that does not depend on the run count: 30 rows of 1300 dots must stay below 19500
    // elements.
    QVERIFY(paths.scanFeed.elementCount() < width * job.rows.size() / 2);
}

void tst_GCodePreview::sampleAlongPath_data()
{
    QTest::addColumn<double>("spacing");
    QTest::addColumn<int>("samples");
    QTest::newRow("spacing-zero-gives-nothing") << 0.0 << 0;
    QTest::newRow("spacing-negative-gives-nothing") << -1.0 << 0;
    QTest::newRow("one-per-stroke") << 20.0 << 3;
    // The strokes are 10 and 20 mm long, yet a spacing of 0.5 gives no more samples than one of
    // 20: each stroke has one, at its start.
    QTest::newRow("spacing-does-not-repeat") << 0.5 << 3;
}

void tst_GCodePreview::sampleAlongPath()
{
    QFETCH(double, spacing);
    QFETCH(int, samples);
    // Three separate burned strokes and a lone move, as the feed path holds them.
    const GCodePreview::PreviewPaths paths = GCodePreview::toPainterPaths(
            jobOf(GCode::VersionCommentKestro
                  + "\nG0X0Y0\nG1X10Y0 S500\nG0X20Y0\nG1X20Y10\nG1X30Y10\nG0X40Y40\nG1X40Y30\n"
                    "G0X50Y50"));
    const QList<GCodePreview::Sample> result
            = GCodePreview::sampleAlongPath(paths.strokeFeed, spacing, 0.0);
    QCOMPARE(result.size(), samples);
    // The rows with a spacing of 0 or less give an empty list, which must not be indexed.
    if (samples == 3) {
        QCOMPARE(result.at(0).first, QPointF(0, 0));
        QCOMPARE(result.at(0).second, 0.0);
        QCOMPARE(result.at(1).first, QPointF(20, 0));
        // Angles are in radians from the first segment of the stroke, positive towards larger y.
        // This stroke goes from 20,0 to 20,10 first, so it gives pi/2 although it then turns
        // right; the third goes towards smaller y and gives -pi/2.
        QCOMPARE(result.at(1).second, std::numbers::pi / 2);
        QCOMPARE(result.at(2).first, QPointF(40, 40));
        QCOMPARE(result.at(2).second, -std::numbers::pi / 2);
    }
}

void tst_GCodePreview::arrowHeads_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<QString>("chevron");
    // The sample points towards larger y, so both ends lie 1.2 back at y = -1.2 and half the width
    // of 0.8 to either side, at 9.6 and 10.4.
    QTest::newRow("tip-at-sample") << 0.0 << "9.6,-1.2 10,0 10.4,-1.2";
    // The offset acts at right angles to the direction. For a direction of pi/2 it moves the whole
    // head towards smaller x, from 10 to 9.
    QTest::newRow("tip-moved-sideways") << 1.0 << "8.6,-1.2 9,0 9.4,-1.2";
    QTest::newRow("tiny-offset-ignored") << 0.0000005 << "9.6,-1.2 10,0 10.4,-1.2";
}

void tst_GCodePreview::arrowHeads()
{
    QFETCH(double, offset);
    QFETCH(QString, chevron);
    const QList<GCodePreview::Sample> samples{{QPointF(10, 0), std::numbers::pi / 2},
                                              {QPointF(0, 0), 0.0}};
    const QPainterPath arrows = GCodePreview::buildArrowHeads(samples, 1.2, 0.8, offset);
    // Each head is a sub-path of its own with three points: one end, the tip, the other end.
    const QStringList heads = polylines(arrows).split(" | ");
    QCOMPARE(heads.size(), 2);
    QCOMPARE(heads.at(0), chevron);
    // The second head is compared only without an offset, since its expected text is written for
    // that case.
    if (offset == 0.0)
        QCOMPARE(heads.at(1), QStringLiteral("-1.2,0.4 0,0 -1.2,-0.4"));
}

void tst_GCodePreview::saveAsText()
{
    QTemporaryDir dir;
    const GCode job = jobOf(readGolden("gen2/square-stroke"));
    const QString path = dir.filePath("job.gcode");
    QVERIFY(GCodePreview::saveAsText(job, path));
    QFile file(path);
    // Text mode turns the platform's line ends back into single line feeds, so the comparison with
    // data() holds on every system.
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QCOMPARE(QString::fromUtf8(file.readAll()), job.data());

    // Saving does not create a missing folder: it returns false and leaves nothing behind.
    QVERIFY(!GCodePreview::saveAsText(job, dir.filePath("missing/job.gcode")));
    QVERIFY(!QFile::exists(dir.filePath("missing/job.gcode")));
}

void tst_GCodePreview::saveAsImage()
{
    QTemporaryDir dir;
    const GCode job = jobOf(readGolden("gen2/square-stroke"));
    const QString path = dir.filePath("preview.png");
    // At 10 pixels per millimetre the square of 10 by 10 mm gives a picture of 100 by 100.
    QVERIFY(GCodePreview::saveAsImage(job, path, 10.0));
    // Read back from disk, so the written file is tested; if it could not be loaded, the image
    // would be null and fail the size check.
    const QImage image(path);
    QCOMPARE(image.size(), QSize(100, 100));
    // The burned square's bottom edge runs along the top of the picture, in red; the middle is
    // empty.
    QCOMPARE(image.pixelColor(50, 0), QColor(Qt::red));
    QCOMPARE(image.pixelColor(50, 50).alpha(), 0);

    // Three ways to fail: a job that draws nothing, a folder that does not exist, and a scale that
    // would need 10 mm * 1e9 = 1e10 pixels a side, more than an int can hold.
    QVERIFY(!GCodePreview::saveAsImage(jobOf("no dialect"), dir.filePath("none.png"), 10.0));
    QVERIFY(!GCodePreview::saveAsImage(job, dir.filePath("missing/preview.png"), 10.0));
    QVERIFY(!GCodePreview::saveAsImage(job, dir.filePath("huge.png"), 1e9));
}

// No GUI application is needed: painter paths and painting on a QImage work without one as long as
// no text is drawn.
QTEST_GUILESS_MAIN(tst_GCodePreview)
#include "tst_gcodepreview.moc"
