#include "contentmemory.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <limits>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isCommand(char c)
{
    return c != '\0' && std::strchr("MmLlHhVvCcSsQqTtAaZz", c) != nullptr;
}

// The elements a QPainterPath makes of path data or a point list: a curve is three, an arc up
// to four curves, every other command or pair of coordinates one. moves: the subpaths path
// data starts.
qint64 elementsOf(QByteArrayView data, bool points, qint64 *moves = nullptr)
{
    qint64 numbers = 0;
    qint64 commands = 0;
    qint64 arcs = 0;
    bool inNumber = false;
    char previous = ' ';
    for (const char c : data) {
        if (isDigit(c) || c == '.') {
            numbers += !inNumber;
            inNumber = true;
        } else if ((c == '-' || c == '+') && (previous == 'e' || previous == 'E')) {
            // The sign of an exponent: still the same number.
        } else if (c == 'e' || c == 'E') {
            // An exponent only within a number; no command is called so.
        } else {
            inNumber = false;
            if (!points && isCommand(c)) {
                ++commands;
                arcs += c == 'A' || c == 'a';
                if (moves && (c == 'M' || c == 'm'))
                    ++*moves;
            }
        }
        previous = c;
    }
    if (points)
        return numbers / 2;
    // An arc's seven numbers make up to twelve elements.
    return std::max(commands, numbers / 2) + arcs * 12;
}

// The decoded bytes of a Base64 picture, from its header; its encoded bytes when the header
// tells no size.
qint64 pictureBytesOf(QByteArrayView base64)
{
    // Headers sit in the first few kilobytes of every raster format the program reads.
    constexpr qsizetype HeaderText = 64 * 1024;
    const QByteArray head = QByteArray::fromBase64(
            base64.first(std::min(base64.size(), HeaderText)).toByteArray());
    QBuffer buffer;
    buffer.setData(head);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0 && size.height() > 0)
        return qint64(size.width()) * size.height() * 4;
    return base64.size() * 3 / 4;
}

std::atomic<qint64> testingAvailable{-1};

} // namespace

ContentMemory ContentMemory::of(QByteArrayView text)
{
    ContentMemory content;
    content.fileBytes = text.size();
    const char *const begin = text.data();
    const qsizetype size = text.size();
    qsizetype i = 0;
    const auto startsWith = [&](qsizetype at, const char *word) {
        const auto length = qsizetype(std::strlen(word));
        return at + length <= size && std::memcmp(begin + at, word, size_t(length)) == 0;
    };
    // The end of the attribute value starting after the quote at `at`.
    const auto valueEnd = [&](qsizetype at) {
        const char quote = begin[at];
        const void *end = std::memchr(begin + at + 1, quote, size_t(size - at - 1));
        return end ? qsizetype(static_cast<const char *>(end) - begin) : size;
    };
    bool inText = false;
    while (i < size) {
        const char c = begin[i];
        if (c == '<') {
            if (startsWith(i, "</text")) {
                inText = false;
            } else if (startsWith(i, "<text")) {
                inText = true;
            } else if (startsWith(i, "<path") || startsWith(i, "<polygon")
                       || startsWith(i, "<polyline") || startsWith(i, "<rect")
                       || startsWith(i, "<circle") || startsWith(i, "<ellipse")
                       || startsWith(i, "<line")) {
                ++content.shapes;
            }
            // Through the tag, reading the attributes that hold what costs.
            ++i;
            while (i < size && begin[i] != '>') {
                const char a = begin[i];
                if ((a == '"' || a == '\'')) {
                    const qsizetype end = valueEnd(i);
                    const QByteArrayView value(begin + i + 1, end - i - 1);
                    // The attribute's name, before the '=' and any blanks.
                    qsizetype nameEnd = i;
                    while (nameEnd > 0
                           && (begin[nameEnd - 1] == '='
                               || std::isspace(uchar(begin[nameEnd - 1]))))
                        --nameEnd;
                    qsizetype nameStart = nameEnd;
                    while (nameStart > 0
                           && (std::isalnum(uchar(begin[nameStart - 1]))
                               || begin[nameStart - 1] == '-' || begin[nameStart - 1] == ':'))
                        --nameStart;
                    const QByteArrayView name(begin + nameStart, nameEnd - nameStart);
                    const auto named = [&](const char *wanted) {
                        return name == wanted;
                    };
                    if (named("d")) {
                        content.pathElements += elementsOf(value, false, &content.subpaths);
                    } else if (named("points")) {
                        content.pathElements += elementsOf(value, true);
                    } else if (value.startsWith("data:image/")) {
                        const qsizetype comma = value.indexOf(',');
                        if (comma > 0)
                            content.pictureBytes += pictureBytesOf(value.sliced(comma + 1));
                    }
                    i = end + 1;
                    continue;
                }
                ++i;
            }
            ++i;
            continue;
        }
        // Characters of a text that draw something: not blanks, not the rest of a character
        // of several bytes.
        if (inText && !std::isspace(uchar(c)) && (uchar(c) & 0xC0) != 0x80)
            ++content.drawnGlyphs;
        ++i;
    }
    return content;
}

qint64 ContentMemory::bytes() const
{
    return pathElements * BytesPerPathElement + subpaths * BytesPerSubpath + shapes * BytesPerShape
           + pictureBytes * BytesPerPictureByte + drawnGlyphs * BytesPerGlyph
           + fileBytes * BytesPerFileByte;
}

QString ContentMemory::refusal(const QString &path, qint64 needed, qint64 available)
{
    constexpr qint64 MB = 1000 * 1000;
    return QCoreApplication::translate("ContentMemory",
                                       "%1 was not opened: what it holds needs about %2 MB of "
                                       "memory, and this computer has %3 MB available. Close "
                                       "other programs and try again, or open it on a computer "
                                       "with more memory.")
            .arg(path)
            .arg((needed + MB - 1) / MB)
            .arg(available / MB);
}

namespace SystemMemory {

qint64 availableBytes()
{
    const qint64 testing = testingAvailable.load();
    if (testing >= 0)
        return testing;
#if defined(Q_OS_LINUX)
    QFile info(QStringLiteral("/proc/meminfo"));
    if (!info.open(QIODevice::ReadOnly))
        return -1;
    // Not a sequential read to its end: the file has no size, so read line by line.
    while (!info.atEnd()) {
        const QByteArray line = info.readLine(256);
        if (!line.startsWith("MemAvailable:"))
            continue;
        bool ok = false;
        const qint64 kib = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok && kib >= 0 && kib < std::numeric_limits<qint64>::max() / 1024 ? kib * 1024 : -1;
    }
    return -1;
#elif defined(Q_OS_WIN)
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return -1;
    return status.ullAvailPhys > quint64(std::numeric_limits<qint64>::max())
                   ? std::numeric_limits<qint64>::max()
                   : qint64(status.ullAvailPhys);
#else
    return -1;
#endif
}

void setAvailableBytesForTesting(qint64 bytes)
{
    testingAvailable.store(bytes < 0 ? -1 : bytes);
}

} // namespace SystemMemory
