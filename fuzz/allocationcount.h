#pragma once

// The heap a piece of work takes at its most, counted where memory is taken: every allocation of
// every thread while the count runs, through the sanitizer's hooks where one is built in, through
// the C library's own allocator otherwise. Included by one file of a program: it replaces the
// program's allocator.
#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define HC_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HC_ALLOCATION_HOOKS 1
#endif
#endif

namespace AllocationCount {

inline std::atomic<bool> counting{false};
inline std::atomic<std::int64_t> held{0};
inline std::atomic<std::int64_t> peak{0};

inline void taken(std::size_t bytes)
{
    if (!counting.load(std::memory_order_relaxed))
        return;
    const std::int64_t now = held.fetch_add(std::int64_t(bytes)) + std::int64_t(bytes);
    std::int64_t top = peak.load();
    while (now > top && !peak.compare_exchange_weak(top, now)) {
    }
}

inline void given(std::size_t bytes)
{
    if (counting.load(std::memory_order_relaxed))
        held.fetch_sub(std::int64_t(bytes));
}

// The most the work took beyond what was held when it started (what it freed of that before
// counts against it, never below nothing).
template<class Work>
std::int64_t peakOf(Work work)
{
    held = 0;
    peak = 0;
    counting = true;
    work();
    counting = false;
    return peak.load();
}

} // namespace AllocationCount

#ifdef HC_ALLOCATION_HOOKS
// The sanitizer runtime's own (GCC ships no header that declares them).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *,
                                                                 std::size_t),
                                              void (*freeHook)(const volatile void *));
std::size_t __sanitizer_get_allocated_size(const volatile void *pointer);
}

namespace AllocationCount {
inline void mallocHook(const volatile void *, std::size_t size)
{
    taken(size);
}
inline void freeHook(const volatile void *pointer)
{
    if (counting.load(std::memory_order_relaxed))
        given(__sanitizer_get_allocated_size(pointer));
}
inline const int installed = __sanitizer_install_malloc_and_free_hooks(&mallocHook, &freeHook);
} // namespace AllocationCount
#else
#include <malloc.h>

#include <cerrno>
#include <cstring>

extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
void __libc_free(void *);

void *malloc(std::size_t size)
{
    void *p = __libc_malloc(size);
    if (p)
        AllocationCount::taken(malloc_usable_size(p));
    return p;
}
void *calloc(std::size_t count, std::size_t size)
{
    void *p = __libc_calloc(count, size);
    if (p)
        AllocationCount::taken(malloc_usable_size(p));
    return p;
}
void *realloc(void *old, std::size_t size)
{
    const std::size_t before = old ? malloc_usable_size(old) : 0;
    void *p = __libc_realloc(old, size);
    if (p || size == 0) {
        AllocationCount::given(before);
        if (p)
            AllocationCount::taken(malloc_usable_size(p));
    }
    return p;
}
void free(void *p)
{
    if (p)
        AllocationCount::given(malloc_usable_size(p));
    __libc_free(p);
}
void *memalign(std::size_t alignment, std::size_t size)
{
    void *p = __libc_memalign(alignment, size);
    if (p)
        AllocationCount::taken(malloc_usable_size(p));
    return p;
}
void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    return memalign(alignment, size);
}
int posix_memalign(void **out, std::size_t alignment, std::size_t size)
{
    void *p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
}
#endif
