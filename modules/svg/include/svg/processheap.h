#pragma once

#include <cstddef>

namespace Svg {

// An import builds and frees a great many small objects. By default the C library hands the
// free top of its heap back to the system after each import, and the next import then takes a
// page fault for every page it touches again, which costs more than the import's own work for
// drawings of a few megabytes. This keeps up to `bytes` of freed memory in the process instead.
// Process-wide: the program calls it once at start, before other threads run. Does nothing
// where the C library has no such setting.
void keepFreedHeap(std::size_t bytes = std::size_t(256) << 20);

// Hands the freed memory the C library keeps back to the system: what lies free within every
// thread's heap and the free top of the main one. For when much has been let go of for good,
// a closed document, and not for each import: the next one faults its pages in again. Does
// nothing where the C library keeps no such memory, or where a sanitizer's allocator stands in
// for it.
void giveBackFreedHeap();

// While one lives, the free top of every thread's heap goes back to the system as memory is
// freed into it, instead of up to what keepFreedHeap keeps. A trim never reaches the top of a
// heap other than the main thread's (the C library shrinks those only as a block of theirs is
// freed), and there the workers' memory ends: what they made for a document (its texts' shapes,
// its pictures) is freed into their heaps when the document goes. Held while a document goes,
// on the thread it goes on; giveBackFreedHeap then hands back what lies free below the tops.
class FreedHeapGoesBack
{
public:
    FreedHeapGoesBack();
    ~FreedHeapGoesBack();
    FreedHeapGoesBack(const FreedHeapGoesBack &) = delete;
    FreedHeapGoesBack &operator=(const FreedHeapGoesBack &) = delete;
};

// A large file builds hundreds of megabytes of small objects, and the kernel otherwise faults
// them in 4 KB at a time: on a project of 250,000 items that took a third of the opening.
// Where the kernel gives large pages to memory that asks for them (Linux, transparent huge
// pages set to "madvise"), this has the C library ask for them for its heap. The C library
// reads that setting only from the environment it starts with, so the process starts itself
// again from its own file, with the same arguments and process number, and this returns only
// where it does not: the setting is there already (any value of glibc.malloc.hugetlb in
// GLIBC_TUNABLES, which is also how a profiler run keeps one process), the kernel has no such
// pages, the program was started through the dynamic loader (its own file is then not what the
// kernel ran), or the restart failed, in which case the heap works as before. It leaves no
// descriptor open in the restarted process. The restarted process
// gives its environment back as the user set it, so programs it starts see none of this. Call
// it first thing in main, before any thread runs.
void askForLargePages(char **argv);

// The first import of a process would otherwise start the threads that read path data and
// fault in, page by page, the heap that it and those threads build on, which takes as long as
// the import's own work. This starts the threads now and has them fault in their heaps and a
// part of the calling thread's in the background; call it once at start, after keepFreedHeap,
// on the thread that imports. It returns at once, and an import may start at any time.
void prepareImports();

} // namespace Svg
