/*
 * Splits a plain job into records and replays them, collecting the moves and cuts together with
 * the settings in force at each. decode walks the bytes once: recordLength frames the next record,
 * the sum and the record list are updated, and a switch on the code changes either the running
 * state or the Job. The running state is the head position, the current layer, its speed and
 * powers, and the open array block; addStep copies it into each step. cutLength, cuts and the
 * checks then work on the finished Job.
 */
#include "jobdecoder.h"

#include <cstdlib>

namespace boardsim::job {

namespace {

std::int32_t value5(const std::uint8_t *p)
{
    return valueFromGroups(p);
}

std::uint16_t value2(const std::uint8_t *p)
{
    // Seven bits per byte, high group first: 0x06 0x20 gives 6 * 128 + 32 = 800. The masks drop
    // the top bit of each byte.
    return static_cast<std::uint16_t>((p[0] & 0x7F) << 7 | (p[1] & 0x7F));
}

// A relative step: 14-bit two's complement.
std::int64_t step2(const std::uint8_t *p)
{
    const int v = value2(p);
    // Bit 13 is the sign, so the range is -8192 to 8191. The bytes 0x7F 0x7F give 16383 - 16384 =
    // -1.
    return (v & 0x2000) ? v - 0x4000 : v;
}

// Gives the whole length, code and sub-byte included, or 0 for a pair that is no record. C6 31,
// for example, is code, sub-byte, layer and a two-byte level: 5.
std::size_t lengthBySub(std::uint8_t code, std::uint8_t sub)
{
    switch (code) {
    case 0xC6:
        switch (sub) {
        case 0x01:
        case 0x02:
        case 0x21:
        case 0x22:
        case 0x50:
        case 0x51:
            return 4;
        case 0x31:
        case 0x32:
        case 0x41:
        case 0x42:
            return 5;
        case 0x10:
        case 0x11:
        case 0x12:
        case 0x13:
        case 0x15:
        case 0x16:
            return 7;
        case 0x60:
            return 9;
        }
        return 0;
    case 0xC9:
        switch (sub) {
        case 0x02:
        case 0x03:
        case 0x05:
            return 7;
        case 0x04:
            return 8;
        }
        return 0;
    case 0xCA:
        switch (sub) {
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x10:
        case 0x22:
            return 3;
        case 0x41:
            return 4;
        case 0x06:
            return 8;
        }
        return 0;
    case 0xD8:
        return 2;
    case 0xDA:
        return sub == 0x01 ? 14 : sub == 0x00 ? 4 : 0;
    case 0xE5:
        return sub == 0x05 ? 7 : 0;
    case 0xE6:
        return sub == 0x01 ? 2 : 0;
    case 0xE7:
        switch (sub) {
        case 0x00:
            return 2;
        case 0x24:
            return 3;
        case 0x03:
        case 0x06:
        case 0x07:
        case 0x13:
        case 0x17:
        case 0x23:
            return 12;
        case 0x52:
        case 0x53:
            return 13;
        case 0x08:
            return 16;
        }
        return 0;
    case 0x80:
    case 0xA0:
        // Axis byte: the low three bits 2 stand for axis 5, which carries two positions.
        return (sub & 0x07) == 0x02 ? 12 : 7;
    }
    return 0;
}

} // namespace

// The result may exceed n, so a caller must compare it with the bytes it has. known stays true
// when 0 is returned: a record that is not there yet is not an unknown one.
std::size_t recordLength(const std::uint8_t *p, std::size_t n, bool *known)
{
    *known = true;
    if (n == 0)
        return 0;
    switch (p[0]) {
    case 0x88:
    case 0xA8:
        return 11;
    case 0x89:
    case 0xA9:
        return 5;
    case 0x8A:
    case 0x8B:
    case 0xAA:
    case 0xAB:
    case 0xC0:
    case 0xC1:
    case 0xC7:
    case 0xC8:
        return 3;
    case 0xD7:
    case 0xEB:
        return 1;
    case 0xEA:
        return 2;
    case 0x80:
    case 0xA0:
    case 0xC6:
    case 0xC9:
    case 0xCA:
    case 0xD8:
    case 0xDA:
    case 0xE5:
    case 0xE6:
    case 0xE7: {
        if (n < 2)
            return 0;
        const std::size_t length = lengthBySub(p[0], p[1]);
        // An unknown sub-byte must not pass on as 0, which callers take as a record still
        // incomplete; it becomes an unknown byte of length 1 instead.
        if (length == 0)
            break;
        return length;
    }
    default:
        break;
    }
    *known = false;
    return 1;
}

bool Job::wellFormed() const
{
    return ended && bytesAfterEnd == 0 && unknownAt.empty() && !truncated;
}

bool Job::checksumMatches() const
{
    // A job without a checksum record does not match, whatever its sum.
    return checksum && *checksum == plainSum;
}

// Adds the two axis distances, not the diagonal: a cut by (3000, 4000) counts 7000. In a block of
// 2 columns and 3 rows it counts 7000 * 6 = 42000. The block's final columns and rows are used,
// even for cuts that came before its repeat record.
std::int64_t Job::cutLength() const
{
    std::int64_t total = 0;
    for (const auto &step : steps) {
        if (!step.cut)
            continue;
        std::int64_t length
                = std::llabs(step.to.x - step.from.x) + std::llabs(step.to.y - step.from.y);
        if (step.array >= 0) {
            const auto &block = arrays[static_cast<std::size_t>(step.array)];
            length *= std::int64_t(block.columns) * block.rows;
        }
        total += length;
    }
    return total;
}

std::vector<Step> Job::cuts() const
{
    std::vector<Step> out;
    for (const auto &step : steps) {
        if (step.cut)
            out.push_back(step);
    }
    return out;
}

Job decode(const Bytes &plain)
{
    Job job;
    Point head;
    int layer = -1;
    std::int64_t speed = -1;
    int minPower = -1;
    int maxPower = -1;
    int openArray = -1;

    const auto addStep = [&](bool cut, Point to, bool absolute) {
        Step step;
        step.cut = cut;
        // Each step starts where the last one ended, so head must be read here and moved on only
        // after the step is stored.
        step.from = head;
        step.to = to;
        step.absolute = absolute;
        step.layer = layer;
        step.speed = speed;
        step.minPower = minPower;
        step.maxPower = maxPower;
        step.array = openArray;
        job.steps.push_back(step);
        head = to;
    };
    const auto chooseLayer = [&](int n) {
        layer = n;
        // The index operator creates an empty entry for a layer without a parameter list; its
        // speed and powers then count as -1. Choosing a layer also discards the immediate speeds
        // and powers set before.
        const Layer &parameters = job.layers[n];
        speed = parameters.speed ? *parameters.speed : -1;
        minPower = parameters.minPower[0] ? *parameters.minPower[0] : -1;
        maxPower = parameters.maxPower[0] ? *parameters.maxPower[0] : -1;
    };

    std::size_t at = 0;
    while (at < plain.size()) {
        // Tested before the next record is read, so a job whose end byte is its last byte leaves
        // the loop with bytesAfterEnd at 0.
        if (job.ended) {
            job.bytesAfterEnd = plain.size() - at;
            break;
        }
        bool known = true;
        const std::size_t n = recordLength(plain.data() + at, plain.size() - at, &known);
        if (!known) {
            job.unknownAt.push_back(at);
            // Unknown bytes count in the sum too; going on by one byte lets the framing find the
            // next record start.
            job.plainSum += plain[at];
            ++at;
            continue;
        }
        if (n == 0 || at + n > plain.size()) {
            job.truncated = true;
            break;
        }
        const std::uint8_t *r = plain.data() + at;
        job.records.push_back({at, Bytes(r, r + n)});
        // Reading r[1] is in bounds because a record starting with E5 is at least two bytes long.
        // The record is left out of the sum since it carries the sum itself.
        const bool isChecksum = r[0] == 0xE5 && r[1] == 0x05;
        if (!isChecksum) {
            for (std::size_t i = 0; i < n; ++i)
                job.plainSum += r[i];
        }
        // Must be done before the switch, because many of its cases continue the loop directly.
        at += n;

        switch (r[0]) {
        case 0x88:
        case 0xA8:
            addStep(r[0] == 0xA8, {value5(r + 1), value5(r + 6)}, true);
            continue;
        case 0x89:
        case 0xA9:
            addStep(r[0] == 0xA9, {head.x + step2(r + 1), head.y + step2(r + 3)}, false);
            continue;
        case 0x8A:
        case 0xAA:
            addStep(r[0] == 0xAA, {head.x + step2(r + 1), head.y}, false);
            continue;
        case 0x8B:
        case 0xAB:
            addStep(r[0] == 0xAB, {head.x, head.y + step2(r + 1)}, false);
            continue;
        case 0xD7:
            job.ended = true;
            continue;
        case 0xEA:
            // With 1 column and 1 row, a block that gets no repeat record counts its cuts once.
            // firstStep is the index of the next step to be added.
            job.arrays.push_back({r[1], 1, 1, 0, 0, job.steps.size(), job.steps.size(), false});
            openArray = static_cast<int>(job.arrays.size()) - 1;
            continue;
        case 0xEB:
            if (openArray >= 0) {
                job.arrays[static_cast<std::size_t>(openArray)].endStep = job.steps.size();
                job.arrays[static_cast<std::size_t>(openArray)].closed = true;
            }
            openArray = -1;
            continue;
        case 0xC0:
        case 0xC1:
        case 0xC7:
        case 0xC8:
            continue;
        }

        // The one-byte records have been dealt with above, so a second byte exists here.
        const std::uint8_t sub = r[1];
        switch (r[0] << 8 | sub) {
        case 0xD810:
        case 0xD811:
        case 0xD812:
            job.refPointMode = sub;
            break;
        case 0xD800:
            job.processStarted = true;
            break;
        case 0xE601:
            job.absoluteProcess = true;
            break;
        case 0xE706:
            job.feedRepeatCount = value5(r + 2);
            job.feedRepeatDistance = value5(r + 7);
            break;
        case 0xE703:
            job.topLeft = Point{value5(r + 2), value5(r + 7)};
            break;
        case 0xE707:
            job.bottomRight = Point{value5(r + 2), value5(r + 7)};
            break;
        case 0xE752:
            job.layers[r[2]].minPoint = Point{value5(r + 3), value5(r + 8)};
            break;
        case 0xE753:
            job.layers[r[2]].maxPoint = Point{value5(r + 3), value5(r + 8)};
            break;
        case 0xE708:
            if (openArray >= 0) {
                auto &block = job.arrays[static_cast<std::size_t>(openArray)];
                block.columns = value2(r + 2);
                block.rows = value2(r + 4);
                block.columnPitch = value5(r + 6);
                block.rowPitch = value5(r + 11);
            }
            break;
        case 0xC904:
            // Changes the list only. A layer already chosen keeps its running speed until it is
            // chosen again.
            job.layers[r[2]].speed = value5(r + 3);
            break;
        case 0xC903:
        case 0xC905:
            // Overrides the running speed until the next layer choice and leaves the layer's list
            // as it is.
            speed = value5(r + 2);
            break;
        case 0xC631:
        case 0xC641:
            job.layers[r[2]].minPower[sub == 0x31 ? 0 : 1] = value2(r + 3);
            break;
        case 0xC632:
        case 0xC642:
            job.layers[r[2]].maxPower[sub == 0x32 ? 0 : 1] = value2(r + 3);
            break;
        case 0xC601:
            minPower = value2(r + 2);
            break;
        case 0xC602:
            maxPower = value2(r + 2);
            break;
        case 0xC660:
            // The mask keeps the index within the four entries whatever the byte holds.
            job.layers[r[3]].frequency[r[2] & 3] = value5(r + 4);
            break;
        case 0xCA06:
            job.layers[r[2]].colour = value5(r + 3);
            break;
        case 0xCA41:
            job.layers[r[2]].workMode = r[3];
            break;
        case 0xCA22:
            job.highestLayer = r[2];
            break;
        case 0xCA02:
            chooseLayer(r[2]);
            break;
        case 0xDA01:
            if (value2(r + 2) == 800) {
                job.endCutLengthMm = value5(r + 4);
                job.endCopiesAgree = value5(r + 4) == value5(r + 9);
            }
            break;
        case 0xE505:
            // The cast brings the signed value to the type of plainSum, so sums from 2^31 up can
            // be compared as well.
            job.checksum = static_cast<std::uint32_t>(value5(r + 2));
            break;
        default:
            break;
        }
    }
    // A block still open when the bytes run out gets the steps so far, and closed stays false.
    if (openArray >= 0)
        job.arrays[static_cast<std::size_t>(openArray)].endStep = job.steps.size();
    return job;
}

Job decodeScrambled(const Bytes &wire, std::uint8_t key)
{
    return decode(unscrambled(wire, key));
}

} // namespace boardsim::job
