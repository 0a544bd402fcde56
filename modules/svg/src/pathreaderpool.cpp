#include "pathreaderpool_p.h"

#include <QThread>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace Svg {

namespace {

// Readers beside the thread that imports: three keep ahead of the traversal of long-path
// artwork; more only cost memory and hand-over.
constexpr qsizetype MaxWorkers = 3;
// What a worker's heap holds at the peak of importing a few megabytes of artwork.
constexpr std::size_t WorkerHeapBytes = std::size_t(16) << 20;
// Below the size from which blocks are mapped one by one, above the sizes kept in per-thread
// caches, so that freeing them returns them to the heap they came from.
constexpr std::size_t HeapBlockBytes = std::size_t(1) << 20;
// Every page gets a write at this step whatever the page size.
constexpr std::size_t PageStep = 4096;

void touchPages(char *block, std::size_t bytes)
{
#if defined(MADV_POPULATE_WRITE)
    // One call maps the pages in without a fault for each, which is several times faster where
    // faults are dear (virtual machines); older kernels refuse it.
    const auto first = (reinterpret_cast<std::uintptr_t>(block) + PageStep - 1) & ~(PageStep - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(PageStep - 1);
    if (end > first)
        madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE);
#endif
    // Written from here all the same: under a hypervisor that shadows page tables, a page the
    // kernel mapped in is still dear on the first write from the program, which would otherwise
    // fall on the import. Volatile, so that the writes are not optimised away as unused.
    volatile char *pages = block;
    for (std::size_t offset = 0; offset < bytes; offset += PageStep)
        pages[offset] = 0;
}

} // namespace

HeapBlocks::HeapBlocks(std::size_t bytes)
{
    m_blocks.reserve(bytes / HeapBlockBytes);
    for (std::size_t taken = 0; taken < bytes; taken += HeapBlockBytes) {
        auto *block = static_cast<char *>(std::malloc(HeapBlockBytes));
        if (!block)
            break;
        m_blocks.push_back(block);
    }
}

HeapBlocks::~HeapBlocks()
{
    for (char *block : m_blocks)
        std::free(block);
}

void HeapBlocks::faultIn(const std::atomic<bool> &stop)
{
    for (char *block : m_blocks) {
        if (stop.load(std::memory_order_relaxed))
            break;
        touchPages(block, HeapBlockBytes);
    }
    for (char *block : m_blocks)
        std::free(block);
    m_blocks.clear();
}

PathReaderPool &PathReaderPool::instance(bool warmHeaps)
{
    static PathReaderPool pool(warmHeaps);
    return pool;
}

PathReaderPool::PathReaderPool(bool warmHeaps)
{
    const qsizetype wanted = std::min(qsizetype(QThread::idealThreadCount()) - 1, MaxWorkers);
    if (wanted < 1)
        return;
    m_running.assign(std::size_t(wanted), nullptr);
    for (qsizetype i = 0; i < wanted; ++i) {
        try {
            m_workers.emplace_back([this, i, warmHeaps] { work(std::size_t(i), warmHeaps); });
        } catch (const std::system_error &) {
            break; // Fewer hands, the same results.
        }
    }
}

PathReaderPool::~PathReaderPool()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping.store(true, std::memory_order_relaxed);
        m_queue.clear();
    }
    m_queued.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
}

void PathReaderPool::post(const void *owner, std::function<void()> task)
{
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back({owner, std::move(task)});
    }
    m_queued.notify_one();
}

void PathReaderPool::withdraw(const void *owner)
{
    std::unique_lock lock(m_mutex);
    // Destroyed outside the lock: a task's captures may free memory.
    std::deque<Task> dropped;
    std::deque<Task> kept;
    for (Task &task : m_queue)
        (task.owner == owner ? dropped : kept).push_back(std::move(task));
    m_queue.swap(kept);
    m_finished.wait(lock, [&] {
        return std::find(m_running.cbegin(), m_running.cend(), owner) == m_running.cend();
    });
    lock.unlock();
}

void PathReaderPool::work(std::size_t index, bool warmHeap)
{
    if (warmHeap)
        HeapBlocks(WorkerHeapBytes).faultIn(m_stopping);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] {
            return m_stopping.load(std::memory_order_relaxed) || !m_queue.empty();
        });
        if (m_stopping.load(std::memory_order_relaxed))
            return;
        Task task = std::move(m_queue.front());
        m_queue.pop_front();
        m_running[index] = task.owner;
        lock.unlock();
        task.run();
        task.run = nullptr;
        lock.lock();
        m_running[index] = nullptr;
        m_finished.notify_all();
    }
}

} // namespace Svg
