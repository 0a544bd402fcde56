#include "rasterpicture.h"

#include "regularfile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

// Enough of a picture's start to know its format.
constexpr qint64 HeadBytes = 16;

// Formats whose readers decode only the bytes they are given.
bool isRasterFormat(const QByteArray &format)
{
    static const QByteArrayList formats = {"png",  "jpeg", "jpg", "bmp", "gif", "tif",
                                           "tiff", "webp", "ico", "pbm", "pgm", "ppm"};
    return formats.contains(format);
}

// Whether bytes, past any blanks and byte-order mark, begin a markup document or a gzip stream:
// an SVG drawing, compressed or not, or something else that is no picture the program reads.
bool looksLikeADrawing(QByteArrayView head)
{
    if (head.startsWith(QByteArrayView("\x1f\x8b", 2)))
        return true;
    if (head.startsWith("\xEF\xBB\xBF"))
        head = head.sliced(3);
    while (!head.isEmpty() && std::isspace(uchar(head.front())))
        head = head.sliced(1);
    return head.startsWith('<');
}

// A reader of the one format given, which neither asks the other readers whether the bytes are
// theirs nor lets a file's suffix choose.
void nameTheFormat(QImageReader &reader)
{
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
}

// The size of the picture a reader will decode, and the bits a pixel of it takes, as its
// header gives them; an invalid size when the header gives none.
struct Header
{
    QSize size;
    qint64 bitsPerPixel = 32;
};

// Sides beyond this are counted as this: such a picture is beyond every limit anyway, and the
// products stay within 64 bits.
constexpr qint64 LargestCountedSide = qint64(1) << 24;

qint64 countedSide(qint64 side)
{
    return std::min(side, LargestCountedSide);
}

// An icon's directory names at most 256 x 256 pixels for its first image, the one the reader
// decodes, but the entry may hold a PNG picture, which the icon reader decodes whole whatever
// its size: that picture's own header says what will be decoded. False when the entry's PNG
// header cannot be read (nor could the reader decode it); an entry that holds a bitmap, which
// the reader decodes within the directory's size, leaves the header as it is.
bool readIconHeader(QIODevice *device, Header &header)
{
    const QByteArray directory = device->read(6 + 16);
    if (directory.size() < 6 + 16)
        return false;
    const quint32 offset = qFromLittleEndian<quint32>(directory.constData() + 18);
    if (!device->seek(offset))
        return false;
    const QByteArray head = device->read(8 + 8 + 13);
    if (!head.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)))
        return true;
    if (head.size() < 8 + 8 + 13 || head.sliced(12, 4) != "IHDR")
        return false;
    const qint64 width = qFromBigEndian<quint32>(head.constData() + 16);
    const qint64 height = qFromBigEndian<quint32>(head.constData() + 20);
    if (width <= 0 || height <= 0)
        return false;
    header.size = QSize(int(countedSide(width)), int(countedSide(height)));
    // Sixteen bits a sample widen a colour picture to 64 bits a pixel.
    const int bitDepth = uchar(head.at(24));
    const int colourType = uchar(head.at(25));
    header.bitsPerPixel = bitDepth < 16 ? 32 : colourType == 0 ? 16 : 64;
    return true;
}

// The image reader tells a GIF's first frame's size when asked, but decodes it into a picture of
// the logical screen's size, a side the screen leaves at nothing taking the frame's: a screen of
// 24,576 x 0 pixels around a frame of 1,000 x 1,000 decodes to 24,576 x 1,000 (a side left at
// nothing is counted to the frame's far edge, which holds wherever the frame lies).
// False, the header left as it was, when the bytes end before the first frame's descriptor.
bool readGifHeader(QIODevice *device, Header &header)
{
    const QByteArray screen = device->read(13);
    if (screen.size() < 13)
        return false;
    qint64 width = qFromLittleEndian<quint16>(screen.constData() + 6);
    qint64 height = qFromLittleEndian<quint16>(screen.constData() + 8);
    const uchar flags = uchar(screen.at(10));
    if ((flags & 0x80) && !device->seek(device->pos() + 3 * (qint64(2) << (flags & 7))))
        return false;
    for (;;) {
        char introducer = 0;
        if (!device->getChar(&introducer))
            return false;
        if (introducer == ',') {
            const QByteArray frame = device->read(8);
            if (frame.size() < 8)
                return false;
            if (width == 0)
                width = qint64(qFromLittleEndian<quint16>(frame.constData()))
                        + qFromLittleEndian<quint16>(frame.constData() + 4);
            if (height == 0)
                height = qint64(qFromLittleEndian<quint16>(frame.constData() + 2))
                         + qFromLittleEndian<quint16>(frame.constData() + 6);
            header.size = QSize(int(width), int(height));
            header.bitsPerPixel = 32;
            return true;
        }
        if (introducer != '!')
            return false;
        // An extension: its label, then blocks of data, each led by its length, up to an empty one.
        char label = 0;
        if (!device->getChar(&label))
            return false;
        for (char length = 0;;) {
            if (!device->getChar(&length))
                return false;
            if (length == 0)
                break;
            if (!device->seek(device->pos() + uchar(length)))
                return false;
        }
    }
}

// False when the picture's header, read before the reader decodes it, cannot be.
bool readHeader(QIODevice *device, const QByteArray &format, Header &header)
{
    {
        QImageReader reader(device, format);
        nameTheFormat(reader);
        header.size = reader.size();
        // Asked only of a picture that gives its size: damaged ones can name no format there.
        const QImage::Format pixels
                = header.size.isValid() ? reader.imageFormat() : QImage::Format_Invalid;
        header.bitsPerPixel = pixels <= QImage::Format_Invalid || pixels >= QImage::NImageFormats
                                      ? 32
                                      : QImage::toPixelFormat(pixels).bitsPerPixel();
    }
    device->reset();
    bool readable = true;
    if (format == "ico") {
        readable = readIconHeader(device, header);
        device->reset();
    } else if (format == "gif" && header.size.isValid()) {
        // Where the descriptors cannot be walked the reader's own size stands.
        readGifHeader(device, header);
        device->reset();
    }
    return readable;
}

bool exceedsAllocationLimit(const Header &header)
{
    const int limitMiB = QImageReader::allocationLimit();
    if (!header.size.isValid() || limitMiB <= 0)
        return false;
    const qint64 bytes
            = qint64(header.size.width()) * header.size.height() * header.bitsPerPixel / 8;
    return bytes > qint64(limitMiB) * 1024 * 1024;
}

// The size a BMP header states, or an invalid size for bytes that are no BMP header. Qt's
// reader refuses a BMP of more than 16,384 pixels a side without giving its size, so a
// picture too large for it would otherwise be told as unreadable.
QSize bmpHeaderSize(QIODevice *device)
{
    const QByteArray header = device->peek(26);
    if (header.size() < 26 || !header.startsWith("BM"))
        return {};
    const auto number = [&header](int at) {
        quint32 value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | quint8(header.at(at + i));
        return qint32(value);
    };
    // Only the headers of 40 bytes and more state 32-bit sides; a negative height runs top down.
    if (number(14) < 40)
        return {};
    const qint64 width = number(18);
    const qint64 height = std::abs(qint64(number(22)));
    if (width <= 0 || height <= 0)
        return {};
    return QSize(int(std::min<qint64>(width, std::numeric_limits<int>::max())),
                 int(std::min<qint64>(height, std::numeric_limits<int>::max())));
}

// What a picture costs the file's budget: the 32-bit form every picture takes as artwork, or
// bytesPerPixel when its decoded form is larger.
qint64 budgetBytes(QSize size, qint64 bytesPerPixel)
{
    return qint64(size.width()) * size.height() * std::max<qint64>(4, bytesPerPixel);
}

qint64 mebibytes(qint64 bytes)
{
    return bytes / (1024 * 1024);
}

// What the reader allocates for the picture its header describes.
qint64 decodedBytes(const Header &header)
{
    return qint64(header.size.width()) * header.size.height() * header.bitsPerPixel / 8;
}

// Whether bytes could be allocated at this moment. Only reserved, never touched: a machine that
// hands out address space freely is not made to find the memory.
bool fitsInMemoryNow(qint64 bytes)
{
    if (bytes <= 0)
        return true;
    if (quint64(bytes) > std::numeric_limits<size_t>::max())
        return false;
    void *room = std::malloc(size_t(bytes));
    std::free(room);
    return room != nullptr;
}

} // namespace

QString RasterPicture::refusal() const
{
    switch (outcome) {
    case Outcome::Decoded:
        return {};
    case Outcome::NotRaster:
        return tr("The picture is not in a raster format (PNG, JPEG, BMP, GIF, TIFF or WebP).");
    case Outcome::TooLarge:
        if (limitSide > 0)
            return tr("The picture is too large: %1 x %2 pixels, where a picture of its format "
                      "may have at most %3 pixels a side.")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(limitSide);
        return tr("The picture is too large: it needs more than %1 MB of memory.").arg(limitMiB);
    case Outcome::OverBudget:
        return tr("The pictures before it already take the %1 MB of memory that the pictures "
                  "of one file may take together.")
                .arg(limitMiB);
    case Outcome::Unreadable:
        break;
    }
    return tr("The picture cannot be read.");
}

void RasterPicture::applyAllocationLimit()
{
    QImageReader::setAllocationLimit(AllocationLimitMiB);
}

RasterPicture RasterPicture::fromData(const QByteArray &bytes, const QByteArray &formatHint,
                                      PictureBudget *budget)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return decode(&buffer, formatHint, budget);
}

RasterPicture RasterPicture::fromDataUrl(QStringView url, PictureBudget *budget)
{
    if (!url.startsWith(u"data:"))
        return {};
    const qsizetype comma = url.indexOf(u',');
    if (comma < 0)
        return {};
    const QStringView header = url.sliced(5, comma - 5);
    const QStringView payload = url.sliced(comma + 1);
    // One part of Base64 data; a second comma is no data URL.
    if (!header.endsWith(u";base64") || payload.contains(u','))
        return {};
    const QStringView mediaType = header.first(header.indexOf(u';'));
    if (!mediaType.startsWith(u"image/"))
        return {};
    // The content alone says what the picture is: a media type of no raster format only has a
    // picture that is not admitted called so.
    QByteArray format = formatOfMediaType(mediaType);
    if (format.isEmpty())
        format = mediaType.sliced(6).toLatin1();
    return fromData(QByteArray::fromBase64(payload.toLatin1()), format, budget);
}

RasterPicture RasterPicture::fromFile(const QString &path, PictureBudget *budget)
{
    const std::optional<QByteArray> bytes = RegularFile::read(path, nullptr);
    if (!bytes)
        return {};
    return fromFileBytes(*bytes, path, budget);
}

RasterPicture RasterPicture::fromFileBytes(const QByteArray &bytes, const QString &path,
                                           PictureBudget *budget)
{
    return fromData(bytes, QFileInfo(path).suffix().toLower().toLatin1(), budget);
}

QByteArray RasterPicture::formatOfContent(QByteArrayView bytes)
{
    const auto starts = [bytes](const char *lead, qsizetype length) {
        return bytes.startsWith(QByteArrayView(lead, length));
    };
    if (starts("\x89PNG\r\n\x1a\n", 8))
        return "png";
    if (starts("\xFF\xD8\xFF", 3))
        return "jpeg";
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return "gif";
    if (starts("BM", 2))
        return "bmp";
    if (starts("II*\0", 4) || starts("MM\0*", 4))
        return "tiff";
    if (starts("RIFF", 4) && bytes.size() >= 12 && bytes.sliced(8, 4) == "WEBP")
        return "webp";
    if (starts("\0\0\1\0", 4))
        return "ico";
    // The portable formats: P and a digit, then the blank before the width.
    if (bytes.size() >= 3 && bytes.at(0) == 'P' && std::isspace(uchar(bytes.at(2)))) {
        switch (bytes.at(1)) {
        case '1':
        case '4':
            return "pbm";
        case '2':
        case '5':
            return "pgm";
        case '3':
        case '6':
            return "ppm";
        default:
            break;
        }
    }
    return {};
}

QSize RasterPicture::headerSize(QByteArrayView bytes)
{
    const QByteArray format = formatOfContent(bytes);
    if (format.isEmpty())
        return {};
    const QByteArray data = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    // Qt's reader tells no size for a BMP beyond its sides; the header does.
    QSize size = bmpHeaderSize(&buffer);
    if (!size.isValid()) {
        Header header;
        if (!readHeader(&buffer, format, header) || header.size.width() <= 0
            || header.size.height() <= 0)
            return {};
        size = header.size;
    }
    return QSize(int(countedSide(size.width())), int(countedSide(size.height())));
}

qint64 RasterPicture::decodedPixels(QByteArrayView bytes)
{
    const QByteArray format = formatOfContent(bytes);
    if (format.isEmpty())
        return 0;
    const QByteArray data = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    const QSize bmp = bmpHeaderSize(&buffer);
    if (bmp.isValid() && std::max(bmp.width(), bmp.height()) > MaxBmpSide)
        return 0;
    Header header;
    if (!readHeader(&buffer, format, header))
        return 0;
    const qint64 limitBytes = qint64(std::max(QImageReader::allocationLimit(), 0)) * 1024 * 1024;
    if (!header.size.isValid() || header.size.isEmpty())
        return limitBytes > 0 ? limitBytes / 4 : 0;
    if (exceedsAllocationLimit(header))
        return 0;
    return qint64(header.size.width()) * header.size.height();
}

QByteArray RasterPicture::formatOfMediaType(QStringView mediaType)
{
    const QString type = mediaType.trimmed().toString().toLower();
    if (type == u"image/jpg" || type == u"image/pjpeg")
        return "jpeg";
    if (type == u"image/x-ms-bmp" || type == u"image/x-bmp")
        return "bmp";
    if (type == u"image/x-icon" || type == u"image/vnd.microsoft.icon")
        return "ico";
    if (type.startsWith(u"image/x-portable-")) {
        const QString kind = type.sliced(17);
        return kind == u"bitmap"    ? "pbm"
               : kind == u"graymap" ? "pgm"
               : kind == u"pixmap"  ? "ppm"
                                    : "";
    }
    if (!type.startsWith(u"image/"))
        return {};
    const QByteArray format = type.sliced(6).toLatin1();
    return isRasterFormat(format) ? format : QByteArray();
}

RasterPicture RasterPicture::decode(QIODevice *device, const QByteArray &formatHint,
                                    PictureBudget *budget)
{
    RasterPicture picture;
    // Whether named by its suffix or found by its content, a BMP beyond these sides is refused by
    // Qt's reader before it tells a size.
    const QSize bmp = bmpHeaderSize(device);
    if (bmp.isValid() && std::max(bmp.width(), bmp.height()) > MaxBmpSide) {
        picture.outcome = Outcome::TooLarge;
        picture.size = bmp;
        picture.limitSide = MaxBmpSide;
        return picture;
    }
    // The content alone says what the picture is: a name from outside (a suffix, a media type)
    // can be wrong either way, and a reader left to choose may choose one that follows
    // references.
    const QByteArray head = device->peek(HeadBytes);
    const QByteArray format = formatOfContent(head);
    if (format.isEmpty()) {
        const bool namedOther = !formatHint.isEmpty() && !isRasterFormat(formatHint);
        picture.outcome
                = namedOther || looksLikeADrawing(head) ? Outcome::NotRaster : Outcome::Unreadable;
        return picture;
    }

    // The size of the picture that will be decoded, not only the one a container names.
    Header header;
    if (!readHeader(device, format, header))
        return picture;
    // Qt refuses such a picture with nothing but a log line; the user is told why instead.
    if (exceedsAllocationLimit(header)) {
        picture.outcome = Outcome::TooLarge;
        picture.limitMiB = QImageReader::allocationLimit();
        return picture;
    }
    // A picture that cannot fit is refused from its header, at no cost. A header without a
    // size leaves it to the decoded picture below, whose decoding the reader's limit bounds.
    if (budget && header.size.isValid()
        && !picture.spend(*budget, budgetBytes(header.size, header.bitsPerPixel / 8), false))
        return picture;
    QImageReader reader(device, format);
    nameTheFormat(reader);
    QImage image;
    bool read = false;
    bool outOfMemory = false;
    try {
        read = reader.read(&image);
    } catch (const std::bad_alloc &) {
        // Some readers allocate with new; what they had made is lost, the program goes on.
        outOfMemory = true;
    }
    if (!read) {
        // A failed allocation gives the same null picture as damage. What the header promised
        // is asked of the allocator again: memory that is not there now was what the reading
        // lacked, while a damaged picture whose size fits is damaged.
        if (header.size.isValid()) {
            const qint64 bytes = decodedBytes(header);
            if (outOfMemory || !fitsInMemoryNow(bytes))
                return tooLargeForMemory(bytes, budget);
        }
        return picture;
    }
    // The header may promise less than the decoded picture takes (another size, wider pixels).
    const qint64 decoded = budgetBytes(image.size(), qint64(image.depth() / 8));
    if (budget && !picture.spend(*budget, decoded, true))
        return picture;
    picture.image = image;
    picture.outcome = Outcome::Decoded;
    return picture;
}

RasterPicture RasterPicture::tooLargeForMemory(qint64 bytes, PictureBudget *budget)
{
    RasterPicture picture;
    picture.outcome = Outcome::TooLarge;
    picture.limitMiB = mebibytes(bytes);
    if (budget) {
        ++budget->m_refusedForMemory;
        budget->m_memoryNeedMiB = budget->m_refusedForMemory == 1
                                          ? picture.limitMiB
                                          : std::min(budget->m_memoryNeedMiB, picture.limitMiB);
    }
    return picture;
}

bool RasterPicture::spend(PictureBudget &budget, qint64 bytes, bool commit)
{
    if (bytes > budget.m_left) {
        outcome = bytes > budget.m_limit ? Outcome::TooLarge : Outcome::OverBudget;
        limitMiB = mebibytes(budget.m_limit);
        ++budget.m_refused;
        return false;
    }
    if (commit)
        budget.m_left -= bytes;
    return true;
}
