#include "largememory_p.h"

#include <algorithm>
#include <cstdlib>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace LargeMemory {

namespace {

constexpr size_t HugePage = size_t(2) << 20;
// Smaller buffers come from the heap as usual: a huge page would mostly lie unused.
constexpr size_t LargeBytes = 4 * HugePage;

// Memory for bytes, on huge pages when it is large; free it with std::free.
void *allocate(size_t bytes)
{
#ifdef MADV_HUGEPAGE
    if (bytes >= LargeBytes) {
        const size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
        void *data = nullptr;
        if (posix_memalign(&data, HugePage, rounded) != 0)
            return nullptr;
        // Only advice: without huge pages the memory is mapped in page by page as usual.
        madvise(data, rounded, MADV_HUGEPAGE);
        return data;
    }
#endif
    return std::malloc(std::max<size_t>(bytes, 1));
}

class HugePageAllocator final : public cv::MatAllocator
{
public:
    cv::UMatData *allocate(int dims, const int *sizes, int type, void *data, size_t *step,
                           cv::AccessFlag, cv::UMatUsageFlags) const override
    {
        size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            if (step) {
                if (data && step[i] != cv::Mat::AUTO_STEP)
                    total = std::max(total, step[i]);
                else
                    step[i] = total;
            }
            total *= size_t(sizes[i]);
        }
        uchar *memory = data ? static_cast<uchar *>(data)
                             : static_cast<uchar *>(LargeMemory::allocate(total));
        if (!memory)
            CV_Error(cv::Error::StsNoMem, "no memory for a picture-sized buffer");
        auto *u = new cv::UMatData(this);
        u->data = u->origdata = memory;
        u->size = total;
        if (data)
            u->flags |= cv::UMatData::USER_ALLOCATED;
        return u;
    }

    bool allocate(cv::UMatData *u, cv::AccessFlag, cv::UMatUsageFlags) const override
    {
        return u != nullptr;
    }

    void deallocate(cv::UMatData *u) const override
    {
        if (!u)
            return;
        if (!(u->flags & cv::UMatData::USER_ALLOCATED))
            std::free(u->origdata);
        delete u;
    }
};

} // namespace

QImage newPicture(const QSize &size, QImage::Format format)
{
    const qsizetype bytesPerLine
            = (qsizetype(size.width()) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32
              * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(std::max(size.height(), 0));
    if (size.width() <= 0 || bytes < LargeBytes)
        return QImage(size, format);
    void *data = allocate(bytes);
    if (!data)
        return {};
    QImage image(
            static_cast<uchar *>(data), size.width(), size.height(), bytesPerLine, format,
            [](void *memory) { std::free(memory); }, data);
    if (image.isNull())
        std::free(data);
    return image;
}

cv::MatAllocator *matAllocator()
{
    // Never destroyed: a matrix may outlive any other static object.
    static HugePageAllocator *const allocator = new HugePageAllocator;
    return allocator;
}

} // namespace LargeMemory
