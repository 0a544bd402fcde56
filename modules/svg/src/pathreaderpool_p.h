#pragma once

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Svg {

// The threads that read path data for imports, one set for the whole process. Starting threads
// for each import cost more than they saved on drawings of a megabyte or two, and a new thread
// also starts with an empty heap of its own that the first outlines it reads fault in page by
// page; kept threads keep their heaps. Idle workers sleep on a condition variable. Imports on
// several threads at once share the workers; each import's tasks carry it as their owner, so
// that it can take back what is left of them when it ends.
class PathReaderPool
{
public:
    // The process's pool, started on the first call; `warmHeaps` (effective on that call only)
    // has each worker fault in a heap of its own before it takes tasks.
    static PathReaderPool &instance(bool warmHeaps = false);

    PathReaderPool(const PathReaderPool &) = delete;
    PathReaderPool &operator=(const PathReaderPool &) = delete;
    // Workers finish the task they are on; tasks not begun are dropped.
    ~PathReaderPool();

    // Set once the pool is being destroyed: long tasks check it to end early.
    const std::atomic<bool> &stopping() const { return m_stopping; }
    // Zero where the machine has a single core or no thread could be started.
    qsizetype workers() const { return qsizetype(m_workers.size()); }

    // Queues a task; it runs on some worker, in no particular order with the owner's others.
    void post(const void *owner, std::function<void()> task);
    // Drops the owner's tasks that no worker has begun and waits for those that have.
    void withdraw(const void *owner);

private:
    explicit PathReaderPool(bool warmHeaps);
    void work(std::size_t index, bool warmHeap);

    struct Task
    {
        const void *owner = nullptr;
        std::function<void()> run;
    };

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_finished;
    std::deque<Task> m_queue;
    // The owner of the task each worker is on, null when it waits.
    std::vector<const void *> m_running;
    std::atomic<bool> m_stopping = false;
    std::vector<std::thread> m_workers;
};

// Heap taken in blocks on the thread that constructs this, to be faulted in, on any thread, and
// given back, so that its pages stay mapped (see keepFreedHeap) for the allocations to come on
// the first thread: the C library serves each thread from a heap of its own.
class HeapBlocks
{
public:
    explicit HeapBlocks(std::size_t bytes);
    // Frees what faultIn() has not.
    ~HeapBlocks();
    HeapBlocks(const HeapBlocks &) = delete;
    HeapBlocks &operator=(const HeapBlocks &) = delete;

    // Writes to every page and frees the blocks; faults in no more once `stop` is set.
    void faultIn(const std::atomic<bool> &stop);

private:
    std::vector<char *> m_blocks;
};

} // namespace Svg
