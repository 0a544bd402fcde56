#pragma once

#include <cstddef>
#include <memory_resource>
#include <vector>

// Memory for the large working arrays of one contour sort. A large drawing's sort reaches
// into hundreds of megabytes in no order the processor can foresee, and with pages of 4 KiB
// nearly every reach also misses the address cache; here the memory comes in chunks aligned
// to 2 MiB and advised for huge pages where the system has them, which cuts those misses by
// the hundreds. Handing out only moves a mark forward; nothing is given back until reset(),
// which can keep chunks for the next sort; the contour sort keeps the first.
// Not thread-safe: the one lock of the contour sort guards it.
class WorkingMemory final : public std::pmr::memory_resource
{
public:
    WorkingMemory() = default;
    ~WorkingMemory() override;
    WorkingMemory(const WorkingMemory &) = delete;
    WorkingMemory &operator=(const WorkingMemory &) = delete;

    // Everything handed out is free again. Chunks beyond keepBytes go back to the system.
    void reset(std::size_t keepBytes);

    // Bytes of the chunks held.
    std::size_t capacity() const;

    // Where handing out stands, to go back to once nothing handed out since is in use any
    // more: a step that runs many times then reuses the same memory.
    struct Mark
    {
        std::size_t chunk = 0;
        std::size_t used = 0;
    };
    Mark mark() const { return {m_current, m_used}; }
    void rewind(const Mark &mark);

private:
    struct Chunk
    {
        std::byte *base = nullptr;
        std::size_t size = 0;
        bool mapped = false; // from the system's page mapping rather than the heap
    };

    void *do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void *pointer, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override;

    static Chunk obtain(std::size_t bytes);
    static void release(const Chunk &chunk);

    std::vector<Chunk> m_chunks;
    std::size_t m_current = 0; // the chunk handed out from
    std::size_t m_used = 0;    // of the current chunk
};
