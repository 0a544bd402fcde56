/*
 * Builds a job from moves, cuts, axis moves and array blocks, scrambles it and hands it in pieces
 * to a file or the board connection. Public calls first convert millimetres to micrometres, then
 * take the single shared Writer through an Access guard, which decides whether the calling thread
 * may use it. Records pass through Writer::write into a common buffer that is flushed when the
 * next record would not fit and when the job ends. Start must come first for a file job, and End
 * adds the closing records. Position, cut lengths and flags live in the Writer and carry over from
 * call to call.
 */
#include "jobwriter.h"

#include "boardconnection.h"
#include "commmanager.h"
#include "protocol.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace vexmo::job {

namespace {

constexpr std::uint8_t EndByte = 0xD7;
// Steps of relative records are 14-bit numbers; the board takes longer ones absolute.
constexpr std::int64_t RelativeLimit = 8191;
constexpr std::uint16_t JobEndRegister = 800;

// The state of the one job, whose methods expect the caller to hold the mutex. In stream mode fd
// stays at -1, and fill never exceeds the buffer, because room is made before a record is
// appended.
struct Writer
{
    std::mutex mutex;
    // Read without the lock by callers deciding whether to wait for it.
    std::atomic<std::thread::id> owner{};

    bool fileMode = false;
    int fd = -1;
    bool active = false;     // started, not ended, stopped or cancelled
    bool streamSent = false; // a stream job has given the board a record
    bool stopped = false;    // a write failed; nothing more goes out until the next start

    std::array<std::uint8_t, FileBufferSize> buffer{};
    std::size_t fill = 0;
    std::uint32_t sum = 0;

    std::int32_t lastX = 0;
    std::int32_t lastY = 0;
    bool nextMoveAbsolute = true;
    // Cut lengths are in micrometres: pendingCut gathers cuts since the last array end, and
    // totalCut holds what was already settled, repeats included.
    double pendingCut = 0.0;
    double totalCut = 0.0;
    double arrayFactor = 1.0;

    std::array<std::uint8_t, 256> table{};
    std::uint8_t tableKey = 0;
    bool tableReady = false;

    // A file job counts from its start because its file has already been truncated, a stream job
    // only from its first accepted record. Access asks this before it lets a start replace another
    // thread's job.
    bool holding() const { return active && (fileMode || streamSent); }

    void resetJobState()
    {
        fill = 0;
        sum = 0;
        lastX = 0;
        lastY = 0;
        nextMoveAbsolute = true;
        pendingCut = 0.0;
        totalCut = 0.0;
        arrayFactor = 1.0;
        streamSent = false;
        stopped = false;
    }

    void refreshTable()
    {
        // The key is compared before each append, so a key that changes in the middle of a job
        // affects the next record, while bytes already in the buffer keep their old scrambling.
        const std::uint8_t key = CurrentKeyByte();
        if (tableReady && key == tableKey)
            return;
        for (int b = 0; b < 256; ++b)
            table[b] = ScrambleByteWithKey(static_cast<std::uint8_t>(b), key);
        tableKey = key;
        tableReady = true;
    }

    void closeFile()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    void stop()
    {
        // Clearing active frees the writer for other threads, while stopped makes further records
        // of this job fail until resetJobState runs in the next start.
        stopped = true;
        active = false;
        closeFile();
    }

    bool writeFile()
    {
        std::size_t at = 0;
        while (at < fill) {
            // write may take only part of the data, so the loop goes on from the first byte not
            // taken. An interrupted call is repeated; a result of zero counts as failure, which
            // also keeps the loop from spinning.
            const ssize_t n = ::write(fd, buffer.data() + at, fill - at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            at += static_cast<std::size_t>(n);
        }
        fill = 0;
        return true;
    }

    // Sends the buffer; what the connection took leaves the buffer, so nothing already sent is
    // ever sent again.
    bool sendBuffer()
    {
        const auto length = static_cast<std::uint32_t>(fill);
        const std::uint32_t sent = std::min(
                CommManager::instance().WriteToConnection(buffer.data(), length), length);
        if (sent == length) {
            fill = 0;
            return true;
        }
        std::memmove(buffer.data(), buffer.data() + sent, fill - sent);
        fill -= sent;
        return false;
    }

    // Copies a record into the buffer without a bounds check: the callers must have flushed if it
    // did not fit. The sum is taken over the plain bytes, before the table scrambles them.
    void append(const std::uint8_t *record, std::size_t length, bool addToSum)
    {
        refreshTable();
        std::uint8_t *out = buffer.data() + fill;
        std::uint32_t s = 0;
        for (std::size_t i = 0; i < length; ++i) {
            s += record[i];
            out[i] = table[record[i]];
        }
        if (addToSum)
            sum += s;
        fill += length;
    }

    std::uint16_t toFile(const std::uint8_t *record, std::size_t length, bool final)
    {
        if (fd < 0 || stopped)
            return 1;
        // Flushing before the append keeps records whole: with 9995 bytes held, an 11-byte record
        // would reach 10006, so the 9995 go out first and the record starts an empty buffer.
        if (fill + length > FileBufferSize && !writeFile()) {
            stop();
            return 1;
        }
        append(record, length, true);
        if (final && fill > 0 && !writeFile()) {
            stop();
            return 1;
        }
        return 0;
    }

    std::uint16_t toStream(const std::uint8_t *record, std::size_t length, bool final)
    {
        if (stopped)
            return 1;
        if (fill + length > StreamBufferSize && !sendBuffer()) {
            stop();
            return 1;
        }
        append(record, length, false);
        if (final && fill > 0 && !sendBuffer()) {
            stop();
            return 1;
        }
        // Set as soon as the record is accepted, even if it still waits in the buffer, so from
        // then on a start from another thread is refused.
        if (active)
            streamSent = true;
        return 0;
    }

    std::uint16_t write(const std::uint8_t *record, std::size_t length, bool final = false)
    {
        // The smaller stream limit applies to both modes, so an accepted record fits an emptied
        // buffer whichever sink is in use.
        if (length == 0 || length > StreamBufferSize)
            return 1;
        return fileMode ? toFile(record, length, final) : toStream(record, length, final);
    }

    // The job-end register record with the cut length of the whole job in whole millimetres.
    std::uint16_t flushPendingJobState()
    {
        // Totals change only after the record is accepted. With 2500 settled and 700 pending
        // micrometres, 3200 becomes 3.2 and is truncated to 3 mm; the cap keeps the cast within 32
        // bits.
        const double total = totalCut + pendingCut;
        const double mm = std::min(std::trunc(total * 0.001), 2147483647.0);
        // Register 800 is split into two 7-bit bytes, 6 and 32 (6 × 128 + 32), and the length then
        // follows twice.
        std::uint8_t record[14]
                = {0xDA, 0x01, static_cast<std::uint8_t>((JobEndRegister >> 7) & 0x7F),
                   static_cast<std::uint8_t>(JobEndRegister & 0x7F)};
        std::uint8_t groups[5];
        EncodeValue7Bit(static_cast<std::int32_t>(mm), groups);
        for (int i = 0; i < 5; ++i) {
            record[4 + i] = groups[4 - i];
            record[9 + i] = groups[4 - i];
        }
        if (write(record, sizeof record) != 0)
            return 1;
        totalCut = total;
        pendingCut = 0.0;
        return 0;
    }
};

Writer &writer()
{
    static Writer w;
    return w;
}

// The writer, locked for the calling thread, or nothing when another thread's job has it. A
// caller never waits on another thread's write: a writer that is busy elsewhere is busy. Only a
// start may take over a job of another thread, and only one that has written nothing yet.
class Access
{
public:
    enum Purpose { Use, Start };

    explicit Access(Purpose purpose = Use)
        : m_writer(writer())
        , m_lock(m_writer.mutex, std::try_to_lock)
    {
        const auto self = std::this_thread::get_id();
        if (!m_lock) {
            // A failed try_lock need not mean the job is lost, as another thread may be inside
            // only to learn that the writer is busy. The thread that started last therefore waits,
            // and ownership is checked again below because a start may have taken over meanwhile.
            if (m_writer.owner.load() != self)
                return;
            m_lock.lock();
        }
        const bool othersJob = m_writer.active && m_writer.owner.load() != self;
        if (othersJob && (purpose == Use || m_writer.holding()))
            m_lock.unlock();
    }

    // Must be tested before the writer is touched; when false, the mutex is not held and the
    // public calls return JobWriterBusy.
    explicit operator bool() const { return m_lock.owns_lock(); }
    Writer *operator->() { return &m_writer; }
    Writer &operator*() { return m_writer; }

private:
    Writer &m_writer;
    std::unique_lock<std::mutex> m_lock;
};

void putValue(std::uint8_t *out, std::int32_t value)
{
    std::uint8_t groups[5];
    EncodeValue7Bit(value, groups);
    for (int i = 0; i < 5; ++i)
        out[i] = groups[4 - i];
}

// Writes the low 14 bits, high group first. 2000 gives 15 and 80, and -2 gives 0x7F and 0x7E, its
// two's complement form.
void putShort(std::uint8_t *out, std::int64_t value)
{
    out[0] = static_cast<std::uint8_t>((value >> 7) & 0x7F);
    out[1] = static_cast<std::uint8_t>(value & 0x7F);
}

bool fitsInt32(double value)
{
    return value >= -2147483648.0 && value <= 2147483647.0;
}

} // namespace

bool Position(double mm, std::int32_t *micro)
{
    if (!std::isfinite(mm))
        return false;
    // Adding half a micrometre away from zero before truncating rounds both signs alike: 2.0006 mm
    // gives 2001 and -2.0006 mm gives -2001.
    const double half = mm > 0 ? 0.5 : mm < 0 ? -0.5 : 0.0;
    const double value = std::trunc(mm * 1000.0 + half);
    if (!fitsInt32(value))
        return false;
    *micro = static_cast<std::int32_t>(value);
    return true;
}

bool Length(double mm, std::int32_t *micro)
{
    return ToMicro(mm, micro);
}

bool PowerLevel(double percent, std::uint16_t *level)
{
    if (!std::isfinite(percent))
        return false;
    // Full scale is 14 bits: 100 percent gives 16383, and 50 percent gives 8191.5, truncated to
    // 8191.
    const double value = std::trunc(percent * 0.01 * 16383.0);
    if (!fitsInt32(value))
        return false;
    *level = static_cast<std::uint16_t>(static_cast<std::int32_t>(value) & 0x3FFF);
    return true;
}

std::uint16_t Start(const char *path)
{
    Access w(Access::Start);
    if (!w)
        return JobWriterBusy;
    // A thread may start again without ending its job, so the previous descriptor is closed before
    // fd is overwritten.
    w->closeFile();
    w->resetJobState();
    w->owner.store(std::this_thread::get_id());
    w->fileMode = path != nullptr;
    if (path) {
        do {
            w->fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        } while (w->fd < 0 && errno == EINTR);
        // A failed open leaves the job inactive, so it blocks no other thread, while fd at -1
        // makes the records fail.
        w->active = w->fd >= 0;
    } else {
        w->active = true;
    }
    return 0;
}

std::uint16_t End()
{
    Access w;
    if (!w)
        return JobWriterBusy;
    if (w->stopped || (w->fileMode && w->fd < 0))
        return 1;
    if (w->flushPendingJobState() != 0)
        return 1;
    std::uint16_t result = 0;
    if (w->fileMode) {
        // The end byte is counted before it is written, because the checksum record precedes it.
        // The checksum record's own bytes are not part of the value.
        const std::uint32_t sum = w->sum + EndByte;
        std::uint8_t checksum[7] = {0xE5, 0x05};
        putValue(checksum + 2, static_cast<std::int32_t>(sum));
        if (w->write(checksum, sizeof checksum) != 0)
            return 1;
        w->sum = 0;
        const std::uint8_t end = EndByte;
        result = w->write(&end, 1, true);
        // The data may sit in the system until the close, which is the last word on it.
        if (w->fd >= 0 && ::close(w->fd) != 0 && errno != EINTR)
            result = 1;
        // The fd is already -1 if the end byte failed, since stop closed the file. An interrupted
        // close is not repeated, as Linux has released the descriptor by then.
        w->fd = -1;
    } else {
        const std::uint8_t end = EndByte;
        result = w->write(&end, 1, true);
    }
    w->active = false;
    return result;
}

std::uint16_t Cancel()
{
    Access w;
    if (!w)
        return JobWriterBusy;
    // What has already reached the file or the board stays there; only buffered records are
    // dropped.
    w->closeFile();
    w->fill = 0;
    w->active = false;
    return 0;
}

std::uint16_t WriteRecord(const std::uint8_t *record, std::size_t length)
{
    Access w;
    if (!w)
        return JobWriterBusy;
    return w->write(record, length);
}

namespace {

std::uint16_t moveOrCut(bool cut, double x, double y)
{
    std::int32_t px = 0;
    std::int32_t py = 0;
    if (!Position(x, &px) || !Position(y, &py))
        return 1;
    Access w;
    if (!w)
        return JobWriterBusy;
    // Checked here as well as in write, because a cut of zero length returns success below without
    // writing anything.
    if (w->fileMode ? w->fd < 0 || w->stopped : w->stopped)
        return 1;
    const std::int64_t dx = std::int64_t(px) - w->lastX;
    const std::int64_t dy = std::int64_t(py) - w->lastY;
    // Only moves obey nextMoveAbsolute; a cut goes absolute only when a step exceeds the limit.
    // From (10, 5) to (12, 5) mm, dx is 2000 and dy 0, so a cut becomes the three bytes 0xAA, 15,
    // 80.
    const bool absolute = (!cut && w->nextMoveAbsolute) || std::llabs(dx) > RelativeLimit
                          || std::llabs(dy) > RelativeLimit;
    std::uint8_t record[11];
    std::size_t length = 0;
    if (absolute) {
        record[0] = cut ? 0xA8 : 0x88;
        putValue(record + 1, px);
        putValue(record + 6, py);
        length = 11;
    } else if (cut && dx == 0 && dy == 0) {
        return 0;
    } else if (dx == 0 && dy != 0) {
        record[0] = cut ? 0xAB : 0x8B;
        putShort(record + 1, dy);
        length = 3;
    } else if (dy == 0 && dx != 0) {
        record[0] = cut ? 0xAA : 0x8A;
        putShort(record + 1, dx);
        length = 3;
    } else {
        record[0] = cut ? 0xA9 : 0x89;
        putShort(record + 1, dx);
        putShort(record + 3, dy);
        length = 5;
    }
    if (w->write(record, length) != 0)
        return 1;
    w->lastX = px;
    w->lastY = py;
    // The length is the sum of both axis distances: 3000 by 4000 micrometres adds 7000. A cut
    // leaves nextMoveAbsolute as it was.
    if (cut)
        w->pendingCut += static_cast<double>(std::llabs(dx) + std::llabs(dy));
    else
        w->nextMoveAbsolute = false;
    return 0;
}

} // namespace

std::uint16_t MoveTo(double x, double y)
{
    return moveOrCut(false, x, y);
}

std::uint16_t LineTo(double x, double y)
{
    return moveOrCut(true, x, y);
}

std::uint16_t AxisMove(std::uint16_t axis, double first, double second, std::uint16_t mode)
{
    if (axis < 1 || axis > 5 || mode > 3)
        return 1;
    std::int32_t a = 0;
    std::int32_t b = 0;
    if (!Position(first, &a) || (axis == 5 && !Position(second, &b)))
        return 1;
    // Index 0 is only a filler, since axes count from 1. Axis 3 in mode 1 gives 0xA0 and 0x08 +
    // 0x03 = 0x0B.
    static constexpr std::uint8_t axisOffset[6] = {0, 0x00, 0x01, 0x03, 0x04, 0x02};
    std::uint8_t record[12];
    record[0] = (mode == 0 || mode == 2) ? 0x80 : 0xA0;
    record[1] = static_cast<std::uint8_t>(((mode <= 1) ? 0x08 : 0x00) + axisOffset[axis]);
    putValue(record + 2, a);
    if (axis == 5) {
        putValue(record + 7, b);
        // WriteRecord takes its own Access and the mutex is not recursive, so no Access may be
        // alive here.
        return WriteRecord(record, 12);
    }
    return WriteRecord(record, 7);
}

std::uint16_t ArrayStart(std::uint8_t count)
{
    Access w;
    if (!w)
        return JobWriterBusy;
    const std::uint8_t record[2] = {0xEA, count};
    if (w->write(record, sizeof record) != 0)
        return 1;
    w->nextMoveAbsolute = true;
    return 0;
}

std::uint16_t ArrayRepeat(std::uint16_t columns, std::uint16_t rows, double columnPitch,
                          double rowPitch)
{
    std::int32_t column = 0;
    std::int32_t row = 0;
    if (!Length(columnPitch, &column) || !Length(rowPitch, &row))
        return 1;
    const std::uint16_t c = columns == 0 ? 1 : columns;
    const std::uint16_t r = rows == 0 ? 1 : rows;
    std::uint8_t record[16] = {0xE7, 0x08};
    putShort(record + 2, c);
    putShort(record + 4, r);
    putValue(record + 6, column);
    putValue(record + 11, row);
    Access w;
    if (!w)
        return JobWriterBusy;
    if (w->write(record, sizeof record) != 0)
        return 1;
    // Assigned, not multiplied, so a later repeat replaces an earlier one; 3 columns by 4 rows
    // give 12.
    w->arrayFactor = double(c) * double(r);
    return 0;
}

std::uint16_t ArrayEnd()
{
    Access w;
    if (!w)
        return JobWriterBusy;
    const std::uint8_t record = 0xEB;
    if (w->write(&record, 1) != 0)
        return 1;
    w->nextMoveAbsolute = true;
    // With a factor of 12, 1500 pending micrometres add 18000. Resetting pendingCut and the factor
    // keeps the job-end record from counting them again and later cuts from being multiplied.
    w->totalCut += w->arrayFactor * w->pendingCut;
    w->pendingCut = 0.0;
    w->arrayFactor = 1.0;
    return 0;
}

} // namespace vexmo::job
