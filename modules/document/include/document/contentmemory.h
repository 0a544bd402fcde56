#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// What the program needs in memory to hold what a file holds, told from the file's text before
// anything is built: on Linux a large allocation seldom fails, the system ends the program
// instead, so the guards on each allocation never run on a desktop. The counts are read in one
// pass over the text; the costs per element, picture byte and glyph are those the program was
// measured to take with the file open in its window (artwork, canvas, thumbnails and the
// running-time estimate), so a file is refused only where it would not fit.
struct ContentMemory
{
    // Path elements (a move, a line, a third of a curve) of all path data and point lists.
    qint64 pathElements = 0;
    // Subpaths of path data (each move), on top of their elements: the cut order of a job
    // sorts every contour, however few its points.
    qint64 subpaths = 0;
    // Shapes: each path, polygon, rectangle and the like, whatever its elements.
    qint64 shapes = 0;
    // Decoded bytes of the embedded pictures, from their headers.
    qint64 pictureBytes = 0;
    // Characters of text items that draw something.
    qint64 drawnGlyphs = 0;
    // The file's own bytes, held while it is read.
    qint64 fileBytes = 0;

    // Measured with the program open (Release, a quiet machine), rounded down; a subpath
    // with margin, from files of one-segment subpaths. The benches that open heavy files show
    // what these give for each (check_MB) beside what the open took.
    static constexpr qint64 BytesPerPathElement = 360;
    static constexpr qint64 BytesPerSubpath = 300;
    static constexpr qint64 BytesPerShape = 1500;
    static constexpr qint64 BytesPerPictureByte = 10;
    static constexpr qint64 BytesPerGlyph = 64 * 1024;
    static constexpr qint64 BytesPerFileByte = 4;

    static ContentMemory of(QByteArrayView text);
    // The bytes the content needs in all.
    qint64 bytes() const;

    // A sentence for the user on why the file at path was not opened, with what it needs and
    // what the machine had available.
    static QString refusal(const QString &path, qint64 needed, qint64 available);
};

// The memory the machine can give the program now without taking it from others: MemAvailable
// on Linux, the available physical memory on Windows; -1 where that is not known, and then
// nothing is refused for memory.
namespace SystemMemory {
qint64 availableBytes();
// For tests: availableBytes() gives bytes from now on (-1 gives the machine's figure again).
void setAvailableBytesForTesting(qint64 bytes);
} // namespace SystemMemory
