#pragma once

// A reader of the board's job format, written apart from the library's job writer so that tests
// can see what a board would make of a job: it frames the records, follows the head through
// absolute and relative moves and cuts, and keeps the layers' parameters, the speeds and powers
// in force at every step, the array blocks and the job's end records. It is the oracle for the
// geometry of a job, whoever wrote it (the library's job writer, the board driver's converter).
//
//   const boardsim::job::Job job = boardsim::job::decodeScrambled(fileBytes, key);
//   QVERIFY(job.wellFormed());
//   for (const auto &step : job.steps) ...   // moves and cuts in micrometres
//
// Nothing here throws: bytes that start no record are noted in unknownAt and skipped one by one;
// a record cut short at the end sets truncated.

#include "wire.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace boardsim::job {

// The end byte of every job.
inline constexpr std::uint8_t EndByte = 0xD7;

// Length of the plain record that starts at p: 0 while more bytes are needed to tell; known is
// cleared (and 1 returned) for a byte that starts no record.
std::size_t recordLength(const std::uint8_t *p, std::size_t n, bool *known);

// A point or a step in micrometres.
struct Point
{
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const Point &) const = default;
};

// What a layer's parameter list set (C9 04, C6 31/32/41/42, CA 06, CA 41, C6 60, E7 52/53).
struct Layer
{
    std::optional<std::int32_t> speed;        // µm/s
    std::optional<std::uint16_t> minPower[2]; // levels of 16383, laser 1 and 2
    std::optional<std::uint16_t> maxPower[2];
    std::optional<std::int32_t> colour;
    std::optional<std::uint8_t> workMode;
    std::optional<std::int32_t> frequency[4]; // by the record's laser index k
    std::optional<Point> minPoint;
    std::optional<Point> maxPoint;
};

// One move (laser off) or cut (laser on), with what was in force when the board came to it.
struct Step
{
    bool cut = false;
    Point from;
    Point to;
    bool absolute = false; // written in the 11-byte absolute form
    int layer = -1;        // -1 before any layer record
    // Speed in µm/s: the last axis or engraving speed record since the layer was chosen, else the
    // layer's list speed; -1 when none.
    std::int64_t speed = -1;
    // Laser 1's power levels in force: the last immediate power record since the layer was
    // chosen, else the layer's list; -1 when none.
    int minPower = -1;
    int maxPower = -1;
    int array = -1; // index into Job::arrays, -1 outside every array block
};

struct ArrayBlock
{
    int count = 0;             // the byte of the start record
    std::uint16_t columns = 1; // of the last repeat record in the block
    std::uint16_t rows = 1;
    std::int32_t columnPitch = 0; // µm
    std::int32_t rowPitch = 0;
    std::size_t firstStep = 0; // steps [firstStep, endStep) lie in the block
    std::size_t endStep = 0;
    bool closed = false; // its end record came
};

struct Record
{
    std::size_t offset = 0;
    Bytes bytes;
};

struct Job
{
    std::vector<Record> records;
    std::vector<Step> steps;
    std::map<int, Layer> layers;
    std::vector<ArrayBlock> arrays;

    std::optional<std::uint8_t> refPointMode; // the sub-byte of D8 10/11/12
    bool absoluteProcess = false;             // E6 01
    bool processStarted = false;              // D8 00
    std::optional<Point> topLeft;             // µm
    std::optional<Point> bottomRight;
    std::optional<std::int32_t> feedRepeatCount;
    std::optional<std::int32_t> feedRepeatDistance;
    std::optional<int> highestLayer;

    // The job-end register record (register 800): whole millimetres of cut, when both copies
    // agree.
    std::optional<std::int32_t> endCutLengthMm;
    bool endCopiesAgree = true;
    std::optional<std::uint32_t> checksum; // the value of the checksum record
    std::uint32_t plainSum = 0;            // every plain byte but the checksum record's, wrapping
    bool ended = false;                    // an end byte came (as a record)
    std::size_t bytesAfterEnd = 0;
    std::vector<std::size_t> unknownAt;
    bool truncated = false;

    // Framed whole, ended, nothing after the end, no unknown byte.
    bool wellFormed() const;
    // The checksum record matches the sum of the plain bytes.
    bool checksumMatches() const;
    // Cut length in µm, |dx| + |dy| of every cut, a block's cuts counted columns × rows times.
    std::int64_t cutLength() const;
    // Only the cuts, as segments.
    std::vector<Step> cuts() const;
};

Job decode(const Bytes &plain);
Job decodeScrambled(const Bytes &wire, std::uint8_t key);

} // namespace boardsim::job
