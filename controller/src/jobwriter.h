#pragma once

// The job writer: records of the board's job format, each byte scrambled as on the wire, into a
// job file (file mode) or straight to the open connection (stream mode).
//
// One writer serves the whole process, and two threads use it: the program streams jobs from its
// connection thread and exports job files from its GUI thread. A job belongs to the thread that
// started it for as long as it is open; while it is open, every call of the writer from another
// thread fails with JobWriterBusy and changes nothing. A job is open from its start until its end,
// until a write fails (which stops it), or until its thread cancels it; a stream job that has not
// sent a record yet holds nothing, so resetting the writer before a download leaves it free.
//
// A record is taken whole or not at all: the last position, the cut lengths and the flags change
// only with a record that was accepted by its sink, so a caller that goes on after a failure never
// shifts the relative moves that follow.

#include <cstddef>
#include <cstdint>

namespace vexmo::job {

inline constexpr std::uint16_t JobWriterBusy = 5;

// Scrambled bytes held before a write: a file takes them in pieces of at most FileBufferSize
// bytes, the connection in pieces of at most StreamBufferSize bytes, never splitting a record.
inline constexpr std::size_t FileBufferSize = 10000;
inline constexpr std::size_t StreamBufferSize = 999;

// Starts a job: a file job at path (created or truncated), or a stream job when path is null.
// 0 also when the file cannot be created (every record then fails with 1); JobWriterBusy while
// another thread's job is open.
std::uint16_t Start(const char *path);
// Ends the job: the job-end register record, in a file the checksum record, then the end byte.
std::uint16_t End();
// Drops the caller's open job without ending it; the writer is free afterwards.
std::uint16_t Cancel();

// One plain record to the current sink; 0 when it was accepted.
std::uint16_t WriteRecord(const std::uint8_t *record, std::size_t length);

// Moves and cuts in mm; the shortest form that reaches the point.
std::uint16_t MoveTo(double x, double y);
std::uint16_t LineTo(double x, double y);
// Axis 1 … 5, mode 0 … 3.
std::uint16_t AxisMove(std::uint16_t axis, double first, double second, std::uint16_t mode);

// Array blocks: the start and the end make the next move absolute; the end counts the block's
// cuts as many times as the last repeat asked.
std::uint16_t ArrayStart(std::uint8_t count);
std::uint16_t ArrayRepeat(std::uint16_t columns, std::uint16_t rows, double columnPitch,
                          double rowPitch);
std::uint16_t ArrayEnd();

// Value encodings of the job format; false for a value that is not finite or does not fit the
// board's 32-bit number.
bool Position(double mm, std::int32_t *micro);
bool Length(double mm, std::int32_t *micro);
bool PowerLevel(double percent, std::uint16_t *level);

} // namespace vexmo::job
