#include "workingmemory_p.h"

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#define HC_WORKING_MEMORY_MAPPED 1
#endif

// Under the address sanitizer, what is not handed out stays off limits, so that reading past
// an array of the sort is caught as it would be on the heap.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define HC_OFF_LIMITS(begin, bytes) ASAN_POISON_MEMORY_REGION(begin, bytes)
#define HC_IN_USE(begin, bytes) ASAN_UNPOISON_MEMORY_REGION(begin, bytes)
#else
#define HC_OFF_LIMITS(begin, bytes) ((void)(begin), (void)(bytes))
#define HC_IN_USE(begin, bytes) ((void)(begin), (void)(bytes))
#endif

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;
constexpr std::size_t FirstChunk = std::size_t(4) << 20;
// Blocks start at least this far apart, the grain in which the sanitizer marks memory.
constexpr std::size_t MinAlignment = 8;

std::size_t roundUp(std::size_t bytes, std::size_t step)
{
    return (bytes + step - 1) / step * step;
}

} // namespace

WorkingMemory::~WorkingMemory()
{
    for (const Chunk &chunk : m_chunks)
        release(chunk);
}

std::size_t WorkingMemory::capacity() const
{
    std::size_t total = 0;
    for (const Chunk &chunk : m_chunks)
        total += chunk.size;
    return total;
}

void WorkingMemory::reset(std::size_t keepBytes)
{
    rewind({});
    // The chunks grow, so the small first ones are kept and the large last ones let go.
    std::size_t kept = 0;
    std::size_t count = 0;
    while (count < m_chunks.size() && kept + m_chunks[count].size <= keepBytes)
        kept += m_chunks[count++].size;
    for (std::size_t i = count; i < m_chunks.size(); ++i)
        release(m_chunks[i]);
    m_chunks.resize(count);
    m_current = 0;
    m_used = 0;
}

void WorkingMemory::rewind(const Mark &mark)
{
    for (std::size_t i = mark.chunk; i <= m_current && i < m_chunks.size(); ++i) {
        const std::size_t from = i == mark.chunk ? mark.used : 0;
        const std::size_t to = i == m_current ? m_used : m_chunks[i].size;
        if (to > from)
            HC_OFF_LIMITS(m_chunks[i].base + from, to - from);
    }
    m_current = mark.chunk;
    m_used = mark.used;
}

void *WorkingMemory::do_allocate(std::size_t bytes, std::size_t alignment)
{
    bytes = std::max<std::size_t>(bytes, 1);
    alignment = std::max(alignment, MinAlignment);
    for (; m_current < m_chunks.size(); ++m_current, m_used = 0) {
        const Chunk &chunk = m_chunks[m_current];
        const std::size_t begin = roundUp(m_used, alignment);
        if (begin <= chunk.size && chunk.size - begin >= bytes) {
            m_used = begin + bytes;
            HC_IN_USE(chunk.base + begin, bytes);
            return chunk.base + begin;
        }
    }
    // Each chunk as large as all before it together, so that a sort of any size takes a few.
    const std::size_t held = capacity();
    const std::size_t size = roundUp(std::max({bytes + alignment, FirstChunk, held}), HugePage);
    m_chunks.push_back(obtain(size));
    m_current = m_chunks.size() - 1;
    const Chunk &chunk = m_chunks.back();
    const std::size_t begin = roundUp(std::size_t(0), alignment);
    m_used = begin + bytes;
    HC_IN_USE(chunk.base + begin, bytes);
    return chunk.base + begin;
}

void WorkingMemory::do_deallocate(void *pointer, std::size_t bytes, std::size_t)
{
    // The last block handed out is taken back at once, which is what a vector that is let go
    // right after it was filled, or one that grows by steps, leaves behind.
    if (m_current >= m_chunks.size())
        return;
    std::byte *const base = m_chunks[m_current].base;
    auto *const begin = static_cast<std::byte *>(pointer);
    if (begin >= base && begin + std::max<std::size_t>(bytes, 1) == base + m_used) {
        HC_OFF_LIMITS(begin, m_used - std::size_t(begin - base));
        m_used = std::size_t(begin - base);
    }
}

bool WorkingMemory::do_is_equal(const std::pmr::memory_resource &other) const noexcept
{
    return this == &other;
}

WorkingMemory::Chunk WorkingMemory::obtain(std::size_t bytes)
{
#if defined(HC_WORKING_MEMORY_MAPPED)
    // One huge page more than asked, so that a start on a huge page boundary can be cut out;
    // the rest goes straight back.
    void *mapped = mmap(nullptr, bytes + HugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped != MAP_FAILED) {
        auto *const raw = static_cast<std::byte *>(mapped);
        const auto address = reinterpret_cast<std::uintptr_t>(raw);
        std::byte *const base = raw + (roundUp(address, HugePage) - address);
        if (base > raw)
            munmap(raw, std::size_t(base - raw));
        const std::size_t tail = std::size_t((raw + bytes + HugePage) - (base + bytes));
        if (tail > 0)
            munmap(base + bytes, tail);
#if defined(MADV_HUGEPAGE)
        // Where huge pages are off or not offered, the chunk simply keeps small pages.
        madvise(base, bytes, MADV_HUGEPAGE);
#endif
        HC_OFF_LIMITS(base, bytes);
        return {base, bytes, true};
    }
#endif
    auto *const base = static_cast<std::byte *>(::operator new(bytes, std::align_val_t(HugePage)));
    HC_OFF_LIMITS(base, bytes);
    return {base, bytes, false};
}

void WorkingMemory::release(const Chunk &chunk)
{
    // Memory mapped at the same place later must not come with these marks.
    HC_IN_USE(chunk.base, chunk.size);
#if defined(HC_WORKING_MEMORY_MAPPED)
    if (chunk.mapped) {
        munmap(chunk.base, chunk.size);
        return;
    }
#endif
    ::operator delete(chunk.base, std::align_val_t(HugePage));
}
