/*
 * Checks that WorkingMemory hands out aligned, separate blocks and reuses its memory after reset,
 * rewind and deallocate. The tests share two helpers: take allocates a list of requests and stamps
 * each block with its index, and holdsItsBytes later reads the stamps back. Reuse is proved by
 * comparing block addresses and capacity() before and after memory is given back. The stamps hold
 * only while the blocks are still handed out, since a later take may write over memory that was
 * released.
 */
#include "workingmemory_p.h"

#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Arguments of one allocate call. The size may be zero; the alignments used here are powers of
// two.
struct Request
{
    std::size_t bytes;
    std::size_t alignment;
};
using Requests = std::vector<Request>;

// Half-open address range, empty when begin equals end. Integers allow the modulo and ordering
// checks across separate chunks, where comparing unrelated pointers has no specified order.
struct Block
{
    std::uintptr_t begin;
    std::uintptr_t end;
};

// Takes every request, fills each block with its own byte and checks them all afterwards:
// blocks that overlap show as a wrong byte.
std::vector<Block> take(WorkingMemory &memory, const Requests &requests)
{
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        void *pointer = memory.allocate(requests[i].bytes, requests[i].alignment);
        const auto begin = reinterpret_cast<std::uintptr_t>(pointer);
        // The stamp is the low byte of the index, so it repeats every 256 blocks: block 256
        // carries 0 again.
        std::memset(pointer, int(i & 0xff), requests[i].bytes);
        blocks.push_back({begin, begin + requests[i].bytes});
    }
    return blocks;
}

// Expects the blocks in the order take returned them, because the index gives the stamp. Empty
// blocks pass without being read.
bool holdsItsBytes(const std::vector<Block> &blocks)
{
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(blocks[i].begin);
        for (std::uintptr_t at = 0; at < blocks[i].end - blocks[i].begin; ++at) {
            if (bytes[at] != (i & 0xff))
                return false;
        }
    }
    return true;
}

} // namespace

// Lets the test table carry the vector through Qt's meta-type system, as addColumn and QFETCH
// need. The macro has to stand outside the namespace.
Q_DECLARE_METATYPE(Requests)

class tst_WorkingMemory : public QObject
{
    Q_OBJECT

private slots:
    void blocksAreAlignedAndApart_data();
    void blocksAreAlignedAndApart();
    void resetReusesTheChunks();
    void resetLetsGoBeyondWhatIsKept();
    void rewindHandsOutTheSameMemoryAgain();
    void lastBlockIsTakenBack();
};

void tst_WorkingMemory::blocksAreAlignedAndApart_data()
{
    QTest::addColumn<Requests>("requests");
    // Small sizes before larger alignments force padding: after one byte at offset 0, an 8-aligned
    // block has to start at offset 8.
    QTest::newRow("small-mixed-alignments")
            << Requests{{1, 1}, {3, 8}, {17, 16}, {5, 64}, {8, 8}, {1, 4096}, {24, 8}};
    QTest::newRow("empty-blocks") << Requests{{0, 8}, {0, 1}, {16, 16}, {0, 8}};
    // The small block after the 9 MiB one checks that ordinary requests still work once an
    // oversized one was served.
    QTest::newRow("larger-than-a-chunk")
            << Requests{{100, 8}, {std::size_t(9) << 20, 64}, {100, 8}, {std::size_t(5) << 20, 8}};
    // The single byte must not land beyond the end of memory that the 4 MiB blocks have used up.
    QTest::newRow("filling-chunks-exactly")
            << Requests{{std::size_t(4) << 20, 8}, {std::size_t(4) << 20, 8}, {1, 8}};
    Requests many;
    // Scatters the sizes repeatably between 1 and 20000 and cycles the alignment from 1 to 64. For
    // i = 3 this gives 23757 % 20000 + 1 = 3758 bytes aligned to 8.
    for (std::size_t i = 0; i < 3000; ++i)
        many.push_back({(i * 7919) % 20000 + 1, std::size_t(1) << (i % 7)});
    QTest::newRow("many-growing-over-several-chunks") << many;
}

void tst_WorkingMemory::blocksAreAlignedAndApart()
{
    QFETCH(Requests, requests);
    WorkingMemory memory;
    for (int round = 0; round < 2; ++round) {
        const std::vector<Block> blocks = take(memory, requests);
        for (std::size_t i = 0; i < blocks.size(); ++i)
            QCOMPARE(blocks[i].begin % requests[i].alignment, std::uintptr_t(0));
        QVERIFY(holdsItsBytes(blocks));
        // Once sorted by start, comparing neighbours is enough to rule out overlap. A sorted copy
        // is used so that the indexes in blocks still match the requests.
        std::vector<Block> sorted = blocks;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Block &a, const Block &b) { return a.begin < b.begin; });
        for (std::size_t i = 1; i < sorted.size(); ++i)
            QVERIFY(sorted[i - 1].end <= sorted[i].begin
                    || sorted[i - 1].begin == sorted[i - 1].end);
        // The second round runs on the chunks the first one left.
        memory.reset(std::size_t(1) << 30);
    }
}

void tst_WorkingMemory::resetReusesTheChunks()
{
    WorkingMemory memory;
    const Requests requests{{std::size_t(3) << 20, 8}, {std::size_t(6) << 20, 8}, {4096, 64}};
    const std::vector<Block> first = take(memory, requests);
    const std::size_t capacity = memory.capacity();
    QVERIFY(capacity >= (std::size_t(9) << 20));
    // The argument is the number of bytes that may be kept, so passing the whole capacity releases
    // nothing.
    memory.reset(capacity);
    // From here on only the addresses in first are meaningful; its memory is handed out and
    // stamped again.
    const std::vector<Block> second = take(memory, requests);
    // The same requests again land where they did: nothing new is mapped and faulted in.
    QCOMPARE(memory.capacity(), capacity);
    for (std::size_t i = 0; i < first.size(); ++i)
        QCOMPARE(second[i].begin, first[i].begin);
}

void tst_WorkingMemory::resetLetsGoBeyondWhatIsKept()
{
    WorkingMemory memory;
    // Asks for 23 MiB in total, so the limit of 8 MiB below forces a release.
    take(memory, {{std::size_t(3) << 20, 8}, {std::size_t(20) << 20, 8}});
    const std::size_t grown = memory.capacity();
    memory.reset(std::size_t(8) << 20);
    QVERIFY(memory.capacity() <= (std::size_t(8) << 20));
    QVERIFY(memory.capacity() < grown);
    memory.reset(0);
    QCOMPARE(memory.capacity(), std::size_t(0));
    // Still usable once everything went back.
    QVERIFY(holdsItsBytes(take(memory, {{64, 8}, {std::size_t(5) << 20, 16}})));
}

void tst_WorkingMemory::rewindHandsOutTheSameMemoryAgain()
{
    WorkingMemory memory;
    const std::vector<Block> kept = take(memory, {{1000, 8}});
    const WorkingMemory::Mark mark = memory.mark();
    const Requests step{{std::size_t(2) << 20, 16}, {std::size_t(7) << 20, 8}};
    const std::vector<Block> first = take(memory, step);
    // Read before the rewind, so any growth during the second step would show. Equal capacity
    // means the rewind kept the memory for reuse.
    const std::size_t capacity = memory.capacity();
    memory.rewind(mark);
    const std::vector<Block> second = take(memory, step);
    QCOMPARE(memory.capacity(), capacity);
    QCOMPARE(second[0].begin, first[0].begin);
    QCOMPARE(second[1].begin, first[1].begin);
    // What was handed out before the mark is left alone.
    QVERIFY(holdsItsBytes(kept));
}

void tst_WorkingMemory::lastBlockIsTakenBack()
{
    WorkingMemory memory;
    void *a = memory.allocate(100, 8);
    void *b = memory.allocate(200, 8);
    memory.deallocate(b, 200, 8);
    // The smaller request fits where b began. Had b stayed taken, the new block would have to lie
    // elsewhere.
    QCOMPARE(memory.allocate(50, 8), b);
    // A block that is not the last stays taken.
    memory.deallocate(a, 100, 8);
    // Ten bytes would fit into the 100 of a, so a reused block would show up as the same address.
    QVERIFY(memory.allocate(10, 8) != a);
}

QTEST_GUILESS_MAIN(tst_WorkingMemory)
#include "tst_workingmemory.moc"
