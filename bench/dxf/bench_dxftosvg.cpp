/*
 * Measures the conversion of a large generated DXF drawing to SVG, in time and in memory. The
 * drawing is assembled from small text helpers and written once to a temporary file that every
 * conversion reads. One conversion runs ahead of the timed loop to find the rise in resident
 * memory; the loop then gives the time, and the counters relate both sizes and the peak to each
 * other.
 */
#include <dxf/dxfparser.h>

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "peakmemory.h"

#include <malloc.h>

namespace {

QByteArray entity(const char *name, const QByteArray &layer, const QByteArray &body)
{
    // The body has to end with a newline, since the next entity's group code follows it directly.
    return QByteArray("  0\n") + name + "\n  8\n" + layer + '\n' + body;
}

QByteArray number(double value)
{
    return QByteArray::number(value, 'f', 3);
}

QByteArray point(int code, double x, double y)
{
    // Writes the x, y and z groups, whose codes lie ten apart: code 11 gives 11, 21 and 31, with z
    // fixed at 0.
    return ' ' + QByteArray::number(code) + '\n' + number(x) + "\n " + QByteArray::number(code + 10)
           + '\n' + number(y) + "\n " + QByteArray::number(code + 20) + "\n0.0\n";
}

QByteArray line(double x, double y, double dx, double dy)
{
    return entity("LINE", "Cut", point(10, x, y) + point(11, x + dx, y + dy));
}

QByteArray arc(double x, double y, double r, double from, double to)
{
    return entity("ARC", "Engrave",
                  point(10, x, y) + " 40\n" + number(r) + "\n 50\n" + number(from) + "\n 51\n"
                          + number(to) + '\n');
}

// A part outline as CAD programs export it: lines, arcs, a bulged outline and a nested bolt.
QByteArray partBlock(int index)
{
    QByteArray body = "  0\nBLOCK\n  8\n0\n  2\nPART" + QByteArray::number(index)
                      + "\n 70\n     0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n";
    // A bulge (42) bends the edge that starts at the vertex before it: 0.25 the bottom edge, -0.5
    // the top one in the opposite sense. Flag 70 set to 1 closes the outline.
    body += entity(
            "LWPOLYLINE", "Cut",
            " 90\n        4\n 70\n     1\n 10\n0.0\n 20\n0.0\n 42\n0.25\n 10\n40.0\n 20\n0.0\n"
            " 10\n40.0\n 20\n20.0\n 42\n-0.5\n 10\n0.0\n 20\n20.0\n");
    for (int i = 0; i < 4; ++i)
        body += line(2 + i * 9, 2, 5, 16);
    body += arc(20, 10, 6, 0, 270);
    // Each bolt adds a circle and a line, so a part draws 1 outline, 4 lines, 1 arc and 2 x 2 bolt
    // entities, ten in all.
    body += entity("INSERT", "0", "  2\nBOLT\n 10\n5.0\n 20\n5.0\n 30\n0.0\n");
    body += entity("INSERT", "0", "  2\nBOLT\n 10\n35.0\n 20\n15.0\n 30\n0.0\n 50\n45.0\n");
    return body + "  0\nENDBLK\n  8\n0\n";
}

// 50,000 lines and arcs and 2,000 inserts of 20 parts, each part drawing ten entities.
QByteArray largeDrawing()
{
    QByteArray dxf = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n"
                     "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n 70\n     2\n"
                     "  0\nLAYER\n  2\nCut\n 70\n     0\n 62\n     1\n  6\nCONTINUOUS\n"
                     "  0\nLAYER\n  2\nEngrave\n 70\n     0\n 62\n     5\n  6\nCONTINUOUS\n"
                     "  0\nENDTAB\n  0\nENDSEC\n  0\nSECTION\n  2\nBLOCKS\n";
    dxf += "  0\nBLOCK\n  8\n0\n  2\nBOLT\n 70\n     0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n"
           + entity("CIRCLE", "Cut", point(10, 0, 0) + " 40\n1.5\n") + line(-2, 0, 4, 0)
           + "  0\nENDBLK\n  8\n0\n";
    for (int i = 0; i < 20; ++i)
        dxf += partBlock(i);
    dxf += "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    for (int i = 0; i < 25000; ++i) {
        // A grid of 250 columns and 100 rows: i = 251 lands at x = 1.2, y = 2.3.
        const double x = (i % 250) * 1.2;
        const double y = (i / 250) * 2.3;
        dxf += line(x, y, 0.9, 1.7);
        // The end angle may be smaller than the start, as at i = 55 with 55 and 25 degrees, so
        // such arcs pass through 0.
        dxf += arc(x + 0.5, y + 0.5, 0.4 + (i % 7) * 0.05, (i % 360), (i * 7) % 360);
    }
    for (int i = 0; i < 2000; ++i) {
        dxf += entity("INSERT", "Cut",
                      "  2\nPART" + QByteArray::number(i % 20) + '\n'
                              + point(10, (i % 50) * 45.0, (i / 50) * 25.0)
                              + " 41\n0.5\n 42\n0.5\n 50\n" + number((i % 12) * 30) + '\n');
    }
    return dxf + "  0\nENDSEC\n  0\nEOF\n";
}

struct Sample
{
    // Removes the folder and the drawing when destroyed, so it must live as long as the path is
    // used.
    QTemporaryDir dir;
    QString path;
    qint64 size = 0;

    Sample()
    {
        path = dir.filePath(QStringLiteral("large.dxf"));
        // Being local, the file is flushed and closed when the constructor ends, before a
        // conversion opens it.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            size = file.write(largeDrawing());
    }
};

const Sample &sample()
{
    static const Sample s;
    return s;
}

// The rise of the resident set's peak during one conversion: the peak is reset through
// /proc/self/clear_refs first.
double peakMegabytesOfOneConversion()
{
    // Hands free heap pages back to the system; a conversion reusing them would show too small a
    // rise.
    malloc_trim(0);
    if (!peakmemory::resetPeak())
        return -1;
    const double before = peakmemory::currentMegabytes();
    {
        DxfParser parser;
        QByteArray svg;
        parser.dxfToSvg(sample().path, svg);
        benchmark::DoNotOptimize(svg.data());
    }
    // The peak is a high-water mark, so it still counts the parser and text already freed above.
    const double peak = peakmemory::peakMegabytes();
    return before <= 0 || peak <= 0 ? -1 : peak - before;
}

void BM_LargeDrawingToSvg(benchmark::State &state)
{
    // Creates the drawing before the peak is measured, which keeps its construction out of both
    // results.
    const Sample &s = sample();
    const double peak = peakMegabytesOfOneConversion();
    qsizetype svgSize = 0;
    for (auto _ : state) {
        DxfParser parser;
        QByteArray svg;
        parser.dxfToSvg(s.path, svg);
        svgSize = svg.size();
        benchmark::DoNotOptimize(svg.data());
    }
    const double fileMegabytes = s.size / 1048576.0;
    state.counters["file_MB"] = fileMegabytes;
    state.counters["svg_MB"] = svgSize / 1048576.0;
    state.counters["peak_MB"] = peak;
    state.counters["peak_per_file"] = peak / fileMegabytes;
}

} // namespace

// With a fixed count the library need not call the function repeatedly to find one, repeating the
// memory measurement each time.
BENCHMARK(BM_LargeDrawingToSvg)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
