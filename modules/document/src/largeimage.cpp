/*
 * Allocates large images on Linux in memory aligned for huge pages, and falls back to QImage's own
 * allocation.
 */
#include "largeimage_p.h"

#include <cstdlib>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

QImage allocateLargeImage(QSize size, QImage::Format format)
{
#ifdef Q_OS_LINUX
    constexpr qsizetype HugePage = qsizetype(2) << 20;
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows are padded to 32 bits: 5 pixels of 24 bits take 16 bytes, not 15.
    const qsizetype bytesPerLine = ((qsizetype(size.width()) * depth + 31) / 32) * 4;
    const qsizetype bytes = bytesPerLine * size.height();
    if (size.width() > 0 && size.height() > 0 && depth % 8 == 0 && bytes >= 2 * HugePage
        && bytesPerLine <= std::numeric_limits<int>::max()) {
        // Rounded up because aligned_alloc wants a multiple of the alignment.
        const qsizetype rounded = (bytes + HugePage - 1) / HugePage * HugePage;
        if (void *data = std::aligned_alloc(HugePage, size_t(rounded))) {
            madvise(data, size_t(rounded), MADV_HUGEPAGE);
            QImage image(
                    static_cast<uchar *>(data), size.width(), size.height(), bytesPerLine, format,
                    [](void *p) { std::free(p); }, data);
            if (!image.isNull())
                return image;
            // A null image has not taken over the buffer.
            std::free(data);
        }
    }
#endif
    return QImage(size, format);
}
