#pragma once

#include <QImage>

#include <opencv2/core.hpp>

// Memory for picture-sized working buffers. On a virtual machine, mapping in a fresh 4 KB page
// costs more than most steps spend on its pixels; a large buffer therefore lies on huge pages
// where the system has them, and is mapped in a few large steps.
namespace LargeMemory {

// A new picture of that size and format, on huge pages when it is large.
QImage newPicture(const QSize &size, QImage::Format format);

// The allocator to give a cv::Mat that is kept and written again and again (its memory stays
// its own across create() calls of the same size).
cv::MatAllocator *matAllocator();

} // namespace LargeMemory
