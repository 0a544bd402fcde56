// The black-and-white trace of the import editor on line art of 2 to 3 megapixels, side by side
// with Debian's potrace in the same rounds: icons, a logo, a diagram with text and a drawing of
// thin lines, painted here with anti-aliased edges as a scan or an export brings them.
//
// Per picture and round: the trace call, the import editor's whole contour step (trace and
// union of the outlines) and potrace's whole process (start, reading the bitmap, writing SVG).
// Counters: the three times of the last round and their ratios (wall and processor time), the nodes
// (segment ends) and the share of curves among the segments of the trace, of the import's outline
// and of potrace's SVG, and the trace's peak memory above its start in copies of the picture at 32
// bits a pixel.
#include <imageedit/imageeditdialog.h>
#include <trace/imagetracer.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "peakmemory.h"

#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cmath>
#include <ctime>

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that potrace
// inherits the environment of the benchmark.
extern char **environ;

namespace {

constexpr double Pi = 3.14159265358979323846;

QImage canvas(int width, int height)
{
    // A new QImage holds undefined pixels, so the fill has to come before any painting.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// Render hints belong to a painter and not to the image, so each picture calls this on its own
// painter before drawing. The smoothed edges give grey pixels, which the tracer then has to assign
// to black or white.
void prepare(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
}

// Corners alternate between the outer radius (even i) and the inner one (odd i), 180 / points
// degrees apart. The quarter turn subtracted puts the first corner straight above the centre, as y
// grows downwards. With five points, corner 1 lies at 36 - 90 = -54 degrees on the inner radius.
QPainterPath star(QPointF centre, double outer, double inner, int points)
{
    QPainterPath path;
    for (int i = 0; i < 2 * points; ++i) {
        const double radius = i % 2 == 0 ? outer : inner;
        const double angle = Pi * i / points - Pi / 2;
        const QPointF p = centre + QPointF(std::cos(angle), std::sin(angle)) * radius;
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// Each tooth takes four corners: i / 2 is even for the first two, which lie on the full radius,
// and odd for the next two, which lie at 0.82 of it. With radius 80 the corners 0 and 1 are at 80,
// and 2 and 3 at 65.6.
QPainterPath gear(QPointF centre, double radius, int teeth)
{
    QPainterPath path;
    for (int i = 0; i < 4 * teeth; ++i) {
        const double r = (i / 2) % 2 == 0 ? radius : radius * 0.82;
        const double angle = 2 * Pi * i / (4 * teeth);
        const QPointF p = centre + QPointF(std::cos(angle), std::sin(angle)) * r;
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    // A painter path fills by the odd-even rule unless told otherwise, so this inner circle
    // becomes a hole in the filled gear.
    path.addEllipse(centre, radius * 0.35, radius * 0.35);
    return path;
}

// Two mirrored curves: from the lower tip up the left side to the notch, then down the right side
// back to the tip. For size 80 the tip lies 28 pixels below the centre and the notch 28 above it.
// The second curve ends at the start point, so no closing line is needed.
QPainterPath heart(QPointF centre, double size)
{
    QPainterPath path(centre + QPointF(0, size * 0.35));
    path.cubicTo(centre + QPointF(-size, -size * 0.3), centre + QPointF(-size * 0.4, -size),
                 centre + QPointF(0, -size * 0.35));
    path.cubicTo(centre + QPointF(size * 0.4, -size), centre + QPointF(size, -size * 0.3),
                 centre + QPointF(0, size * 0.35));
    return path;
}

// A sheet of 8 x 7 icons of 200 pixels: filled and outlined shapes, holes, a letter each.
QImage icons()
{
    QImage image = canvas(1600, 1400);
    QPainter painter(&image);
    prepare(painter);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(54);
    font.setBold(true);
    painter.setFont(font);
    for (int row = 0; row < 7; ++row) {
        for (int column = 0; column < 8; ++column) {
            const QPointF c(100 + column * 200, 100 + row * 200);
            // As 8 % 7 is 1, this equals (row + column) % 7: the kinds shift by one from row to
            // row, and the eighth column repeats the kind of the first. Row 1, column 2 gives 10 %
            // 7 = 3.
            const int kind = (row * 8 + column) % 7;
            // Pen and brush are set again for each icon because the filled kinds leave a black
            // brush behind, which would fill the outlined kinds after them.
            painter.setPen(QPen(Qt::black, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            switch (kind) {
            case 0:
                painter.setBrush(Qt::black);
                painter.drawPath(gear(c, 80, 10));
                break;
            case 1:
                painter.drawRoundedRect(QRectF(c - QPointF(75, 75), QSizeF(150, 150)), 28, 28);
                // This kind occurs where row + column is 1 or 8, so the letters painted are B and
                // I.
                painter.drawText(QRectF(c - QPointF(75, 75), QSizeF(150, 150)), Qt::AlignCenter,
                                 QString(QChar('A' + row + column)));
                break;
            case 2:
                painter.setBrush(Qt::black);
                painter.drawPath(star(c, 85, 38, 5));
                break;
            case 3:
                painter.drawEllipse(c, 78, 78);
                painter.setBrush(Qt::black);
                painter.drawEllipse(c, 40, 40);
                break;
            case 4:
                painter.setBrush(Qt::black);
                painter.drawPath(heart(c, 80));
                break;
            case 5: {
                QPainterPath house(c + QPointF(-70, -10));
                house.lineTo(c + QPointF(0, -80));
                house.lineTo(c + QPointF(70, -10));
                house.lineTo(c + QPointF(70, 75));
                house.lineTo(c + QPointF(-70, 75));
                house.closeSubpath();
                house.addRect(QRectF(c + QPointF(-20, 20), QSizeF(40, 55)));
                painter.drawPath(house);
                break;
            }
            default:
                // Arc angles count in sixteenths of a degree: the arc starts at 30 degrees and
                // spans 300, which leaves a gap of 60 degrees on the right.
                painter.drawArc(QRectF(c - QPointF(70, 70), QSizeF(140, 140)), 30 * 16, 300 * 16);
                painter.drawLine(c, c + QPointF(60, -35));
                break;
            }
        }
    }
    return image;
}

// A logo: a ring, a swash and the name in large bold letters with a line of smaller text.
QImage logo()
{
    QImage image = canvas(2000, 1200);
    QPainter painter(&image);
    prepare(painter);
    painter.setPen(QPen(Qt::black, 36));
    painter.drawEllipse(QPointF(330, 600), 230, 230);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPath(star(QPointF(330, 600), 150, 60, 7));
    QPainterPath swash(QPointF(640, 900));
    // The first curve runs to the right end and the second returns to the start, so the thin area
    // between them is filled as a closed shape.
    swash.cubicTo(QPointF(900, 1100), QPointF(1500, 700), QPointF(1900, 960));
    swash.cubicTo(QPointF(1500, 800), QPointF(900, 1160), QPointF(640, 900));
    painter.drawPath(swash);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(260);
    font.setBold(true);
    painter.setFont(font);
    // Text is drawn with the pen, which was switched off for the filled shapes above; without this
    // line the name would not appear.
    painter.setPen(Qt::black);
    painter.drawText(QRectF(620, 340, 1360, 360), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Halvanest"));
    font.setPixelSize(70);
    font.setBold(false);
    // The painter keeps its own copy of the font, so a changed size takes effect only once the
    // font is set again.
    painter.setFont(font);
    painter.drawText(QRectF(640, 700, 1300, 120), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("laser works & signs"));
    return image;
}

// A block diagram: boxes with captions, arrows between them and a legend of small text.
QImage diagram()
{
    QImage image = canvas(1800, 1400);
    QPainter painter(&image);
    prepare(painter);
    QRandomGenerator random(7);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(22);
    painter.setFont(font);
    const QStringList words
            = {QStringLiteral("Input"),   QStringLiteral("Parser"), QStringLiteral("Tracer"),
               QStringLiteral("Job 12"),  QStringLiteral("Output"), QStringLiteral("Settings"),
               QStringLiteral("Machine"), QStringLiteral("Preview")};
    QList<QRectF> boxes;
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 5; ++column) {
            // The last box ends at 1440 + 230 = 1670 across and 1170 + 110 = 1280 down, inside the
            // 1800 x 1400 canvas. Boxes are stored row by row, so box i stands in row i / 5 and
            // column i % 5, which the arrows below rely on.
            const QRectF box(80 + column * 340, 70 + row * 220, 230, 110);
            boxes.append(box);
            painter.setPen(QPen(Qt::black, 3));
            painter.setBrush(Qt::NoBrush);
            if ((row + column) % 3 == 0)
                painter.drawRoundedRect(box, 18, 18);
            else
                painter.drawRect(box);
            // The caption takes the band from 8 to 60 pixels below the top of the box and the step
            // text the band from 60 to 102, so the two do not overlap.
            painter.drawText(box.adjusted(8, 8, -8, -50), Qt::AlignCenter,
                             words.at((row * 5 + column) % words.size()));
            font.setPixelSize(15);
            painter.setFont(font);
            painter.drawText(box.adjusted(8, 60, -8, -8), Qt::AlignCenter,
                             QStringLiteral("step %1.%2 (%3 ms)")
                                     .arg(row)
                                     .arg(column)
                                     .arg(random.bounded(900)));
            font.setPixelSize(22);
            painter.setFont(font);
        }
    }
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::black);
    // Links each box to the next, 29 arrows for 30 boxes. Within a row an arrow runs from the
    // right side to the left side of its neighbour, as from (310, 125) to (420, 125) for box 0.
    // The fifth box of a row leads to the top of the first box in the next row: box 4 goes from
    // (1670, 125) to (100, 290).
    for (qsizetype i = 0; i + 1 < boxes.size(); ++i) {
        const QRectF &a = boxes.at(i);
        const QRectF &b = boxes.at(i % 5 == 4 ? i + 1 : i + 1);
        const QPointF from(a.right(), a.center().y());
        const QPointF to
                = i % 5 == 4 ? QPointF(b.left() + 20, b.top()) : QPointF(b.left(), b.center().y());
        // The line stops 12 pixels before the target and the head is 14 long, so they overlap by 2
        // pixels and trace as one connected shape.
        painter.drawLine(from, to - QPointF(12, 0));
        QPolygonF head;
        head << to << to + QPointF(-14, -7) << to + QPointF(-14, 7);
        painter.drawPolygon(head);
    }
    return image;
}

// A pen drawing: hatching, spirals, curves and circles in lines of one to three pixels.
QImage thinLines()
{
    QImage image = canvas(1700, 1500);
    QPainter painter(&image);
    prepare(painter);
    QRandomGenerator random(3);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 60; ++i) {
        painter.setPen(QPen(Qt::black, 1 + random.bounded(3)));
        // Points may fall close to the border, so some curves and circles are cut off by the edge
        // of the picture.
        const QPointF a(random.bounded(1700), random.bounded(1500));
        QPainterPath curve(a);
        curve.cubicTo(QPointF(random.bounded(1700), random.bounded(1500)),
                      QPointF(random.bounded(1700), random.bounded(1500)),
                      QPointF(random.bounded(1700), random.bounded(1500)));
        painter.drawPath(curve);
    }
    for (int i = 0; i < 30; ++i) {
        painter.setPen(QPen(Qt::black, 1.5));
        const QPointF c(random.bounded(1700), random.bounded(1500));
        painter.drawEllipse(c, 20 + random.bounded(150), 20 + random.bounded(150));
    }
    painter.setPen(QPen(Qt::black, 2));
    QPainterPath spiral(QPointF(850, 750));
    // Each step turns by 0.02 radians and moves 0.2 pixels outwards. A full turn takes about 314
    // steps, so neighbouring windings lie about 63 pixels apart, and the last point is about 400
    // pixels from the centre, well inside the picture.
    for (int i = 1; i < 2000; ++i) {
        const double angle = i * 0.02;
        spiral.lineTo(QPointF(850, 750) + QPointF(std::cos(angle), std::sin(angle)) * (i * 0.2));
    }
    painter.drawPath(spiral);
    painter.setPen(QPen(Qt::black, 1));
    for (int i = 0; i < 80; ++i)
        painter.drawLine(QPointF(100 + i * 6, 1100), QPointF(200 + i * 6, 1400));
    return image;
}

// Nodes counts line and curve segments together, and curveShare is the part of them that are
// curves, from 0 to 1. Both stay 0 for an empty path or an unreadable SVG file.
struct Shape
{
    qint64 nodes = 0;
    double curveShare = 0;
};

// A cubic curve is stored as one CurveToElement followed by two data elements. Only the first is
// counted, so a curve counts once, and the elements that open a subpath add nothing.
Shape shapeOf(const QPainterPath &path)
{
    qint64 lines = 0;
    qint64 curves = 0;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::ElementType type = path.elementAt(i).type;
        if (type == QPainterPath::LineToElement)
            ++lines;
        else if (type == QPainterPath::CurveToElement)
            ++curves;
    }
    return {lines + curves, lines + curves > 0 ? double(curves) / double(lines + curves) : 0};
}

// potrace writes relative path data: c takes six numbers a segment, l two, m opens a subpath
// and further pairs after it are lines.
Shape shapeOfPotraceSvg(const QString &fileName)
{
    // An SVG that cannot be opened gives an empty shape, which the caller's node ratios turn into
    // 0 instead of dividing by it.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromLatin1(file.readAll());
    qint64 lines = 0;
    qint64 curves = 0;
    static const QRegularExpression data(QStringLiteral(" d=\"([^\"]*)\""));
    // A minus sign starts a new number even without a space before it, so "3-4" gives the two
    // tokens 3 and -4.
    static const QRegularExpression token(QStringLiteral("[A-Za-z]|-?[0-9.]+"));
    for (auto match = data.globalMatch(text); match.hasNext();) {
        QChar command;
        int numbers = 0;
        // Converts the numbers gathered since the last command letter into segments, ignoring the
        // letter's case. For "m10 20 3 4 l5 6 7 8" followed by a c with twelve numbers, it adds 1
        // line, 2 lines and 2 curves, so 5 nodes with a curve share of 0.4. Commands such as z add
        // nothing, and neither does the null command before the first letter.
        auto finish = [&] {
            const QChar c = command.toLower();
            if (c == u'c')
                curves += numbers / 6;
            else if (c == u'l')
                lines += numbers / 2;
            else if (c == u'm')
                lines += std::max(0, numbers / 2 - 1);
            numbers = 0;
        };
        const QString d = match.next().captured(1);
        for (auto t = token.globalMatch(d); t.hasNext();) {
            const QString part = t.next().captured(0);
            if (part.at(0).isLetter()) {
                finish();
                command = part.at(0);
            } else {
                ++numbers;
            }
        }
        // The last command has no letter after it to trigger the count, so its numbers are added
        // here.
        finish();
    }
    return {lines + curves, lines + curves > 0 ? double(curves) / double(lines + curves) : 0};
}

// Peak resident memory from here on. The heap first gives back what it holds free, or the
// trace would reuse the pages of the round before and never raise the mark.
void resetPeak()
{
    malloc_trim(0);
    peakmemory::resetPeak();
}

// Processor time of the calling thread alone: waiting is left out, and so is work done by other
// threads. Only the difference of two readings has a meaning.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Run
{
    // The default marks failure, so returning an empty Run is enough for the caller's test on a
    // negative time.
    double wallMs = -1; // negative when it failed
    double cpuMs = 0;
};

// Runs potrace once and waits for it. The wall time covers starting the process up to its end, and
// a process that cannot start, is killed by a signal or exits with another code than 0 gives a
// failed Run.
Run runPotrace(const QByteArray &program, const QByteArray &input, const QByteArray &output)
{
    // The list has to end with a null pointer. Its entries point into the byte arrays of the
    // caller, which outlive the call.
    char *argv[] = {const_cast<char *>(program.constData()),
                    const_cast<char *>("-s"),
                    const_cast<char *>("-o"),
                    const_cast<char *>(output.constData()),
                    const_cast<char *>(input.constData()),
                    nullptr};
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
        return {};
    int status = 0;
    rusage usage{};
    // wait4 returns the usage of this one child, where getrusage would add up the children of all
    // rounds. It also collects the ended process, so no zombie stays behind.
    wait4(pid, &status, 0, &usage);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    auto msOf = [](const timeval &t) {
        return t.tv_sec * 1e3 + t.tv_usec / 1e3;
    };
    return {ms, msOf(usage.ru_utime) + msOf(usage.ru_stime)};
}

// Paints the picture once, writes it as a bitmap for potrace and then, in each round, runs the
// trace, the import's contour step and potrace one after the other, so that a change in the
// machine's load tends to touch all three. Preparation lies outside the loop and is not timed. A
// missing program, an unwritable bitmap or a failed run skips the benchmark and leaves before any
// counter is set.
void tracePicture(benchmark::State &state, QImage (*paint)())
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("potrace"));
    if (program.isEmpty()) {
        state.SkipWithError("potrace is not installed");
        return;
    }
    // The import editor hands the tracer its 8-bit grey picture.
    const QImage image = paint().convertToFormat(QImage::Format_Grayscale8);
    QTemporaryDir dir;
    const QString bitmap = dir.filePath(QStringLiteral("picture.pbm"));
    const QString svg = dir.filePath(QStringLiteral("picture.svg"));
    // The tracer's own threshold: grey 127 and darker is black.
    QImage mono(image.size(), QImage::Format_Mono);
    // Index 0 is white and 1 is black, and setPixel on a one-bit image takes such an index, not a
    // colour. The loop sets every pixel, so the image needs no fill.
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            mono.setPixel(x, y, line[x] <= 127 ? 1 : 0);
    }
    if (!mono.save(bitmap, "PBM")) {
        state.SkipWithError("cannot write the bitmap");
        return;
    }
    const QByteArray programPath = program.toLocal8Bit();
    const QByteArray input = bitmap.toLocal8Bit();
    const QByteArray output = svg.toLocal8Bit();

    double traceMs = 0;
    double traceCpuMs = 0;
    double importMs = 0;
    Run potrace;
    double peakPictures = 0;
    Shape traced;
    Shape imported;
    // Counts four bytes a pixel although the image holds one: 1600 x 1400 pixels give about 8.5
    // MB.
    const double pictureMb = image.width() * double(image.height()) * 4 / (1024.0 * 1024.0);
    for (auto _ : state) {
        resetPeak();
        const double baseline = peakmemory::currentMegabytes();
        QElapsedTimer timer;
        const double cpuStart = threadCpuMs();
        timer.start();
        const QPainterPath path = ImageTracerCpp::imageToBinarizedPainterPath(image);
        traceMs = timer.nsecsElapsed() / 1e6;
        traceCpuMs = threadCpuMs() - cpuStart;
        // Read before the import step, so that only the trace counts towards the peak. Unlike the
        // times, which keep the last round, this keeps the highest of the rounds.
        peakPictures = std::max(peakPictures, (peakmemory::peakMegabytes() - baseline) / pictureMb);
        traced = shapeOf(path);

        timer.restart();
        const QPainterPath outline = ImageEditDialog::computeContourPath(image);
        importMs = timer.nsecsElapsed() / 1e6;
        imported = shapeOf(outline);

        potrace = runPotrace(programPath, input, output);
        if (potrace.wallMs < 0) {
            state.SkipWithError("potrace failed");
            return;
        }
        // With manual timing this value alone becomes the reported time; the import step and
        // potrace appear only in the counters.
        state.SetIterationTime(traceMs / 1000.0);
    }
    // Each run writes to the same file, so this reads the SVG of the last round. Parsing it after
    // the loop keeps it out of the rounds.
    const Shape reference = shapeOfPotraceSvg(svg);
    state.counters["megapixels"] = image.width() * double(image.height()) / 1e6;
    state.counters["trace_ms"] = traceMs;
    state.counters["import_ms"] = importMs;
    state.counters["potrace_ms"] = potrace.wallMs;
    // A value below 1 means that the trace took less time than potrace's process, whose start and
    // file access are included.
    state.counters["trace_vs_potrace"] = traceMs / potrace.wallMs;
    state.counters["import_vs_potrace"] = importMs / potrace.wallMs;
    // Processor time alone, which the load of the machine disturbs less.
    state.counters["trace_cpu_ms"] = traceCpuMs;
    state.counters["potrace_cpu_ms"] = potrace.cpuMs;
    state.counters["trace_vs_potrace_cpu"] = traceCpuMs / potrace.cpuMs;
    state.counters["nodes"] = double(traced.nodes);
    state.counters["curve_share"] = traced.curveShare;
    state.counters["import_nodes"] = double(imported.nodes);
    state.counters["import_curve_share"] = imported.curveShare;
    state.counters["potrace_nodes"] = double(reference.nodes);
    state.counters["potrace_curve_share"] = reference.curveShare;
    // Zero stands for no reference nodes and is not a real ratio.
    state.counters["nodes_vs_potrace"]
            = reference.nodes > 0 ? double(traced.nodes) / double(reference.nodes) : 0;
    state.counters["import_nodes_vs_potrace"]
            = reference.nodes > 0 ? double(imported.nodes) / double(reference.nodes) : 0;
    state.counters["peak_in_pictures"] = peakPictures;
}

void BM_TraceIcons(benchmark::State &state)
{
    tracePicture(state, icons);
}
void BM_TraceLogo(benchmark::State &state)
{
    tracePicture(state, logo);
}
void BM_TraceDiagram(benchmark::State &state)
{
    tracePicture(state, diagram);
}
void BM_TraceThinLines(benchmark::State &state)
{
    tracePicture(state, thinLines);
}

} // namespace

// Manual time matches the SetIterationTime call in tracePicture. The fixed three rounds also limit
// the untimed work, which the library would not see when choosing a count by itself.
BENCHMARK(BM_TraceIcons)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_TraceLogo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_TraceDiagram)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_TraceThinLines)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char **argv)
{
    // Painting the pictures needs fonts, and the import editor's step lives in a widgets
    // library.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Has to exist before the benchmarks run, since their pictures are painted inside them and not
    // at program start.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
