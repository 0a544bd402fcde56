#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringView>

class QIODevice;

// What the pictures of one file may take once decoded, all of them together. A file of a
// megabyte can hold a dozen pictures of 60 megapixels each, which compress to almost nothing
// when they are plain; each then costs the program its decoded size several times over (the
// artwork's darkness picture, the pixmap the canvas paints, the converted source). A file hands
// one budget to the decoding of each of its pictures, at whatever depth they sit; pictures
// that do not fit in what is left are refused from their header, before they are decoded.
// Not thread-safe: the pictures of one file are read one after the other.
class PictureBudget
{
public:
    // Counted in the 32-bit form every picture takes as artwork, or in its decoded form when
    // that is wider: about 25 megapixels, pictures over a work area of 600 x 400 mm at the
    // 0.1 mm a pixel they are placed at. The program holds each about twice over while it
    // opens (the decoded picture, the darkness picture, whose bytes the canvas's pixmap
    // shares): a file that fills the budget opens in about 135 MB and under a second of
    // processor time (bench/app).
    static constexpr qint64 DefaultBytes = qint64(96) * 1024 * 1024;

    explicit PictureBudget(qint64 bytes = DefaultBytes)
        : m_limit(bytes)
        , m_left(bytes)
    {}

    qint64 limit() const { return m_limit; }
    qint64 left() const { return m_left; }
    // The pictures refused because they did not fit.
    qsizetype refused() const { return m_refused; }
    // The pictures left out because the memory to decode them was not there, and the least
    // memory, in MiB, that any of them needs: each needs more.
    qsizetype refusedForMemory() const { return m_refusedForMemory; }
    qint64 memoryNeedMiB() const { return m_memoryNeedMiB; }

private:
    friend struct RasterPicture;

    qint64 m_limit;
    qint64 m_left;
    qsizetype m_refused = 0;
    qsizetype m_refusedForMemory = 0;
    qint64 m_memoryNeedMiB = 0;
};

// A picture read from a file, from inside a document, from the clipboard or from a camera: the
// one gate through which every picture from outside is sized and decoded. Only raster formats
// are admitted, known by their leading bytes, and the reader is always made for the format so
// found, never left to pick one: Qt's SVG image plugin would render an SVG picture and, with it,
// open any file that SVG names (a FIFO among them, where it waits for good), carrying what it
// reads into the document's pixels. A name the caller has (a data URL's media type, a file's
// suffix) only tells what to say of a picture that is not admitted.
struct RasterPicture
{
    Q_DECLARE_TR_FUNCTIONS(RasterPicture)

public:
    // TooLarge: the picture alone needs more than the image reader's limit, the whole budget
    // of a file or the memory there is; OverBudget: the pictures before it took so much of the
    // file's budget that it no longer fits.
    enum class Outcome { Decoded, NotRaster, TooLarge, OverBudget, Unreadable };

    // The allocation limit the program sets for every picture it decodes.
    static constexpr int AllocationLimitMiB = 256;

    QImage image;
    Outcome outcome = Outcome::Unreadable;
    // The limit, in MiB, that a TooLarge or OverBudget picture ran into; for a picture the
    // memory there is could not take, the memory it needs.
    qint64 limitMiB = 0;
    // For a picture too large for its format's reader whatever the memory: the most pixels a
    // side that reader takes, and the picture's size.
    int limitSide = 0;
    QSize size;

    // Qt's BMP reader takes no picture of more pixels a side.
    static constexpr int MaxBmpSide = 16384;

    bool isNull() const { return outcome != Outcome::Decoded; }
    // A sentence for the user on why the picture did not come in; empty when it did.
    QString refusal() const;

    // Sets Qt's image reader allocation limit to AllocationLimitMiB; once, at start.
    static void applyAllocationLimit();

    // Each decoding spends from budget, the budget of the file the picture belongs to; a
    // refused picture spends nothing. A picture without one (a raster file imported alone) is
    // bounded by the image reader's limit only.
    // formatHint is a Qt format name ("png"); an empty or unknown one leaves it to the content.
    static RasterPicture fromData(const QByteArray &bytes, const QByteArray &formatHint = {},
                                  PictureBudget *budget = nullptr);
    // "data:image/png;base64,...": anything but a Base64 raster picture is refused.
    static RasterPicture fromDataUrl(QStringView url, PictureBudget *budget = nullptr);
    // The suffix names the format. The file is read once, no further than the size it had
    // when opened.
    static RasterPicture fromFile(const QString &path, PictureBudget *budget = nullptr);
    // The same for the bytes of the file at path, already read.
    static RasterPicture fromFileBytes(const QByteArray &bytes, const QString &path,
                                       PictureBudget *budget = nullptr);
    // The Qt format name ("png", "jpeg", "gif", "bmp", "tiff", "webp", "ico", "pbm", "pgm",
    // "ppm") of the raster picture these bytes begin, by their leading bytes; empty for anything
    // else, an SVG drawing among it.
    static QByteArray formatOfContent(QByteArrayView bytes);
    // The size of the picture these bytes hold, read from its header (the first few kilobytes
    // do) without decoding a pixel, as the decoding would find it; invalid when they hold no
    // admitted picture or its header tells no size. Sides beyond 2^24 pixels, beyond every
    // limit, are told as 2^24, so that sizes multiplied stay within 64 bits.
    static QSize headerSize(QByteArrayView bytes);
    // The pixels the reader decodes of the picture these bytes hold, as its header tells them
    // before anything is decoded: 0 for bytes of no admitted picture and for a picture the
    // reader refuses from its header (beyond its allocation limit or its format's sides); for a
    // header that tells no size, as many as the allocation limit admits at four bytes a pixel.
    static qint64 decodedPixels(QByteArrayView bytes);
    // The Qt format name of a raster media type ("image/jpeg" gives "jpeg"), else empty.
    static QByteArray formatOfMediaType(QStringView mediaType);
    // A picture of bytes left out because the memory to take it is not there; counted in
    // budget when given.
    static RasterPicture tooLargeForMemory(qint64 bytes, PictureBudget *budget = nullptr);

private:
    static RasterPicture decode(QIODevice *device, const QByteArray &formatHint,
                                PictureBudget *budget);
    // Whether bytes fit in what is left of budget; commit takes them. A picture that does not
    // fit becomes TooLarge or OverBudget and counts as refused.
    bool spend(PictureBudget &budget, qint64 bytes, bool commit);
};
