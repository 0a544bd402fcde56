#pragma once

#include <QImage>

// A new, uninitialised image of the given size and format. Pictures of several hundred
// megabytes are placed on huge pages where the system offers them, which saves one page
// fault per 4 KiB on the first write of every row. Returns a null image when memory is short.
QImage allocateLargeImage(QSize size, QImage::Format format);
