// The job writer's exports: each builds its record on the stack and hands it to the writer.

#include <vexmo/vexmo.h>

#include "jobwriter.h"
#include "protocol.h"

#include <algorithm>
#include <cmath>

// No exception may cross into the caller. Variadic, as record initialisers hold commas.
#define VX_GUARDED(...) \
    try { \
        __VA_ARGS__ \
    } catch (...) { \
        return 1; \
    }

// The exports return the writer's status unchanged, so the public constant and the internal one
// must have the same value.
static_assert(VX_JOB_WRITER_BUSY == vexmo::job::JobWriterBusy);

namespace {

using vexmo::job::WriteRecord;

// Fills exactly five bytes at out, with the groups from EncodeValue7Bit() in reverse: groups[4]
// goes first and groups[0] last.
void putValue(std::uint8_t *out, std::int32_t value)
{
    std::uint8_t groups[5];
    vexmo::EncodeValue7Bit(value, groups);
    for (int i = 0; i < 5; ++i)
        out[i] = groups[4 - i];
}

// Keeps the low 14 bits, upper seven first: 1000 is 7 × 128 + 104 and becomes 0x07, 0x68. Higher
// bits are dropped.
void putShort(std::uint8_t *out, std::int32_t value)
{
    out[0] = static_cast<std::uint8_t>((value >> 7) & 0x7F);
    out[1] = static_cast<std::uint8_t>(value & 0x7F);
}

// The record's length is the array's declared size, so each caller must declare exactly as many
// bytes as it fills.
template<std::size_t N>
std::uint16_t write(const std::uint8_t (&record)[N])
{
    return WriteRecord(record, N);
}

// Code, sub-code and two lengths in mm: the job corners, array corners and offsets.
std::uint16_t lengthPair(std::uint8_t sub, double x, double y)
{
    std::int32_t a = 0;
    std::int32_t b = 0;
    // Both values are converted before anything is written, so a bad y never leaves half a record
    // behind.
    if (!vexmo::job::Length(x, &a) || !vexmo::job::Length(y, &b))
        return 1;
    // Two code bytes and two five-byte values make 12; the values therefore start at 2 and 7.
    std::uint8_t record[12] = {0xE7, sub};
    putValue(record + 2, a);
    putValue(record + 7, b);
    return write(record);
}

// A layer corner: positions, rounded like the moves.
std::uint16_t layerPoint(std::uint8_t sub, std::uint8_t layer, double x, double y)
{
    std::int32_t a = 0;
    std::int32_t b = 0;
    if (!vexmo::job::Position(x, &a) || !vexmo::job::Position(y, &b))
        return 1;
    std::uint8_t record[13] = {0xE7, sub, layer};
    putValue(record + 3, a);
    putValue(record + 8, b);
    return write(record);
}

std::uint16_t speed(std::uint8_t sub, double mmPerSecond)
{
    std::int32_t micro = 0;
    // Speeds go through the same conversion as lengths, so a speed is refused exactly when a
    // length of that number would be.
    if (!vexmo::job::Length(mmPerSecond, &micro))
        return 1;
    std::uint8_t record[7] = {0xC9, sub};
    putValue(record + 2, micro);
    return write(record);
}

std::uint16_t value(std::uint8_t code, std::uint8_t sub, std::int32_t v)
{
    std::uint8_t record[7] = {code, sub};
    putValue(record + 2, v);
    return write(record);
}

// trunc(value × 1000), the value limited to [low, high] first when limited is set.
std::uint16_t thousandths(std::uint8_t sub, double v, bool limited)
{
    // std::clamp lets NaN through, and converting NaN to an integer is undefined, so it is refused
    // first, along with the infinities.
    if (!std::isfinite(v))
        return 1;
    if (limited)
        v = std::clamp(v, 0.0, 30000.0);
    // Truncates toward zero: 1.2345 gives 1234 and -1.2345 gives -1234.
    const double scaled = std::trunc(v * 1000.0);
    // Only an unlimited value can fall outside this range; the check must come before the cast,
    // which is undefined for such values.
    if (scaled < -2147483648.0 || scaled > 2147483647.0)
        return 1;
    return value(0xC6, sub, static_cast<std::int32_t>(scaled));
}

std::uint16_t powerRecord(std::uint8_t code, std::uint8_t sub, double percent)
{
    std::uint16_t level = 0;
    if (!vexmo::job::PowerLevel(percent, &level))
        return 1;
    // A sub of 0 means that the record has no sub-code and is three bytes long instead of four. A
    // real sub-code of 0 can therefore not be written through here.
    if (sub == 0) {
        std::uint8_t record[3] = {code};
        putShort(record + 1, level);
        return write(record);
    }
    std::uint8_t record[4] = {code, sub};
    putShort(record + 2, level);
    return write(record);
}

// Laser 1's record, then laser 2's when both is set; laser 2's status is the result.
std::uint16_t powerPair(std::uint8_t code1, std::uint8_t sub1, std::uint8_t code2,
                        std::uint8_t sub2, double power1, double power2, std::int32_t both)
{
    // Any failure of the first record is returned as 1 and the second is not tried. The second
    // power is checked only after the first record has been handed over, so a bad power2 returns
    // an error with laser 1's record already written.
    if (powerRecord(code1, sub1, power1) != 0)
        return 1;
    if (both == 0)
        return 0;
    return powerRecord(code2, sub2, power2);
}

std::uint16_t layerPower(std::uint8_t sub1, std::uint8_t sub2, std::uint8_t layer,
                         std::uint16_t laser, double percent)
{
    // Refused rather than limited: a laser number other than 1 or 2 writes nothing.
    if (laser != 1 && laser != 2)
        return 1;
    std::uint16_t level = 0;
    if (!vexmo::job::PowerLevel(percent, &level))
        return 1;
    std::uint8_t record[5] = {0xC6, laser == 1 ? sub1 : sub2, layer};
    putShort(record + 3, level);
    return write(record);
}

// Any non-zero argument sets its bit, the first argument being the lowest: (1, 0, 5, 0) gives 1 +
// 4 = 5.
std::uint8_t flags4(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d)
{
    return static_cast<std::uint8_t>((a ? 1 : 0) | (b ? 2 : 0) | (c ? 4 : 0) | (d ? 8 : 0));
}

// Limits the layer to what fits in seven bits, so 200 becomes 127 instead of being refused or
// wrapping round.
std::uint8_t layerByte(std::uint16_t layer)
{
    return static_cast<std::uint8_t>(std::min<std::uint16_t>(layer, 127));
}

} // namespace

extern "C" {

VX_API uint16_t VX_StrtWFile(const char *path)
{
    VX_GUARDED(return vexmo::job::Start(path);)
}

VX_API uint16_t VX_wSetFileEnd(void)
{
    VX_GUARDED(return vexmo::job::End();)
}

VX_API uint16_t VX_wCancelFile(void)
{
    VX_GUARDED(return vexmo::job::Cancel();)
}

VX_API uint16_t VX_wSetRefPointMode(uint8_t mode)
{
    // The numbers do not run in step: mode 1 gives 0x11, mode 2 gives 0x10, and every other mode
    // gives 0x12.
    const std::uint8_t m = mode == 1 ? 0x11 : mode == 2 ? 0x10 : 0x12;
    VX_GUARDED(const std::uint8_t record[2] = {0xD8, m}; return write(record);)
}

VX_API uint16_t VX_wSetAbsProcess(void)
{
    VX_GUARDED(const std::uint8_t record[2] = {0xE6, 0x01}; return write(record);)
}

VX_API uint16_t VX_wStrtProcess(void)
{
    VX_GUARDED(const std::uint8_t record[2] = {0xD8, 0x00}; return write(record);)
}

VX_API uint16_t VX_wSetFeedRepeat(int32_t count, double distance)
{
    // The distance is converted first, so a bad one writes nothing. The count goes in as given,
    // ahead of the distance.
    VX_GUARDED(std::int32_t micro = 0; if (!vexmo::job::Length(distance, &micro)) return 1;
               std::uint8_t record[12] = {0xE7, 0x06}; putValue(record + 2, count);
               putValue(record + 7, micro); return write(record);)
}

VX_API uint16_t VX_wSetProcessTopLeft(double x, double y)
{
    VX_GUARDED(return lengthPair(0x03, x, y);)
}

VX_API uint16_t VX_wSetProcessBottomRight(double x, double y)
{
    VX_GUARDED(return lengthPair(0x07, x, y);)
}

VX_API uint16_t VX_wPListVel(uint8_t layer, double speed)
{
    // Built here rather than by speed(), since the layer byte moves the value from offset 2 to
    // offset 3.
    VX_GUARDED(std::int32_t micro = 0; if (!vexmo::job::Length(speed, &micro)) return 1;
               std::uint8_t record[8] = {0xC9, 0x04, layer}; putValue(record + 3, micro);
               return write(record);)
}

VX_API uint16_t VX_wPListMinP(uint8_t layer, uint16_t laser, double power)
{
    // The first sub-code is for laser 1 and the second for laser 2.
    VX_GUARDED(return layerPower(0x31, 0x41, layer, laser, power);)
}

VX_API uint16_t VX_wPListMaxP(uint8_t layer, uint16_t laser, double power)
{
    VX_GUARDED(return layerPower(0x32, 0x42, layer, laser, power);)
}

VX_API uint16_t VX_wPListColor(uint8_t layer, int32_t colour)
{
    VX_GUARDED(std::uint8_t record[8] = {0xCA, 0x06, layer}; putValue(record + 3, colour);
               return write(record);)
}

VX_API uint16_t VX_wPListWorkMode(uint16_t layer, uint8_t mode)
{
    // The layer comes as 16 bits and is limited to 127; the mode is written as given.
    VX_GUARDED(const std::uint8_t record[4] = {0xCA, 0x41, layerByte(layer), mode};
               return write(record);)
}

VX_API uint16_t VX_wPListFreq(uint16_t layer, uint16_t laser, double frequency)
{
    // Truncates frequency × 1000 and keeps it within 1 to 1000000: 20 gives 20000, zero or less
    // gives 1, and 1000 or more gives 1000000. NaN is refused because clamping would not remove
    // it. Lasers 0 and 1 both give index 0, 2 gives 1, and 4 or higher gives 3, so no laser number
    // is an error here.
    VX_GUARDED(if (std::isnan(frequency)) return 1;
               const double v = std::clamp(std::trunc(std::clamp(frequency, -1e12, 1e12) * 1000.0),
                                           1.0, 1000000.0);
               const auto k = static_cast<std::uint8_t>(laser == 0 ? 0 : std::min(laser - 1, 3));
               std::uint8_t record[9] = {0xC6, 0x60, k, layerByte(layer)};
               putValue(record + 4, static_cast<std::int32_t>(v)); return write(record);)
}

VX_API uint16_t VX_wSetPListMinPoint(uint8_t layer, double x, double y)
{
    VX_GUARDED(return layerPoint(0x52, layer, x, y);)
}

VX_API uint16_t VX_wSetPListMaxPoint(uint8_t layer, double x, double y)
{
    VX_GUARDED(return layerPoint(0x53, layer, x, y);)
}

VX_API uint16_t VX_wPListMaxLayer(uint8_t highest)
{
    VX_GUARDED(const std::uint8_t record[3] = {0xCA, 0x22, highest}; return write(record);)
}

VX_API uint16_t VX_wSetWorkMode(uint8_t mode)
{
    // Modes outside 1 to 4 are written as 0. VX_wSetLayerDevice and VX_wSetLayerBlower use the
    // same code and sub-code with values from 0x10 to 0x13, so the last byte alone tells the three
    // apart.
    const std::uint8_t m = (mode >= 1 && mode <= 4) ? mode : 0;
    VX_GUARDED(const std::uint8_t record[3] = {0xCA, 0x01, m}; return write(record);)
}

VX_API uint16_t VX_wSetLayerNum(uint8_t layer)
{
    VX_GUARDED(const std::uint8_t record[3] = {0xCA, 0x02, layerByte(layer)}; return write(record);)
}

VX_API uint16_t VX_wSetLayerDevice(uint8_t device)
{
    // Device 1 gives 0x11; any other number gives 0x10 without an error.
    VX_GUARDED(const std::uint8_t record[3]
               = {0xCA, 0x01, device == 1 ? std::uint8_t(0x11) : std::uint8_t(0x10)};
               return write(record);)
}

VX_API uint16_t VX_wSetLayerBlower(int32_t on)
{
    VX_GUARDED(const std::uint8_t record[3]
               = {0xCA, 0x01, on ? std::uint8_t(0x13) : std::uint8_t(0x12)};
               return write(record);)
}

VX_API uint16_t VX_wEnLaserTube(int32_t tube1, int32_t tube2)
{
    // Bit 0 is tube 1 and bit 1 is tube 2, so both on gives 3 and both off gives 0.
    VX_GUARDED(const std::uint8_t record[3]
               = {0xCA, 0x03, static_cast<std::uint8_t>((tube1 ? 1 : 0) | (tube2 ? 2 : 0))};
               return write(record);)
}

VX_API uint16_t VX_wEnExIO(int32_t flag1, int32_t flag2, int32_t flag3, int32_t flag4)
{
    VX_GUARDED(const std::uint8_t record[3] = {0xCA, 0x10, flags4(flag1, flag2, flag3, flag4)};
               return write(record);)
}

VX_API uint16_t VX_wLaserOn(double value)
{
    // Limited to 0 to 30000 before scaling, so an out-of-range finite value is still written and
    // does not fail.
    VX_GUARDED(return thousandths(0x12, value, true);)
}

VX_API uint16_t VX_wLaserOff(double value)
{
    VX_GUARDED(return thousandths(0x13, value, true);)
}

VX_API uint16_t VX_wLaserOn2(double value)
{
    // Not limited, unlike VX_wLaserOn: negative values are written too, and one that does not fit
    // 32 bits after scaling fails.
    VX_GUARDED(return thousandths(0x15, value, false);)
}

VX_API uint16_t VX_wLaserOff2(double value)
{
    VX_GUARDED(return thousandths(0x16, value, false);)
}

VX_API uint16_t VX_wAddDelay(int32_t delay)
{
    // The delay is written as given, without the factor of 1000 that the laser on and off values
    // get.
    VX_GUARDED(return value(0xC6, 0x11, delay);)
}

VX_API uint16_t VX_wSetAxisVel(double speed)
{
    // The parameter hides the helper of the same name, so the call needs the leading colons.
    VX_GUARDED(return ::speed(0x03, speed);)
}

VX_API uint16_t VX_wSetForceEngVel(double speed)
{
    VX_GUARDED(return ::speed(0x05, speed);)
}

VX_API uint16_t VX_wSetLaserInterval(double interval)
{
    // Zero, negative and NaN intervals return success without writing a record. The cap of 40
    // keeps the scaled value at 40000000 or less, well inside 32 bits. An interval such as
    // 0.0000005 truncates to 0 and is written as 1.
    VX_GUARDED(if (!(interval > 0.0)) return 0;
               const auto v = static_cast<std::int32_t>(std::trunc(std::min(interval, 40.0) * 1e6));
               return value(0xC6, 0x10, v == 0 ? 1 : v);)
}

VX_API uint16_t VX_wSetThroughPower(uint16_t laser, double power)
{
    // Checked here because the choice below would otherwise treat every number but 1 as laser 2.
    VX_GUARDED(if (laser != 1 && laser != 2) return 1;
               return powerRecord(0xC6, laser == 1 ? 0x50 : 0x51, power);)
}

VX_API uint16_t VX_wSetBlockEnd(void)
{
    VX_GUARDED(const std::uint8_t record[2] = {0xE7, 0x00}; return write(record);)
}

VX_API uint16_t VX_ExwSetMinPower(double power1, double power2, int32_t both)
{
    VX_GUARDED(return powerPair(0xC6, 0x01, 0xC6, 0x21, power1, power2, both);)
}

VX_API uint16_t VX_ExwSetMaxPower(double power1, double power2, int32_t both)
{
    VX_GUARDED(return powerPair(0xC6, 0x02, 0xC6, 0x22, power1, power2, both);)
}

VX_API uint16_t VX_ExwSetImdPower(double power1, double power2, int32_t both)
{
    // The zeros select the records without a sub-code, so each laser is told apart by its code
    // byte alone.
    VX_GUARDED(return powerPair(0xC7, 0, 0xC0, 0, power1, power2, both);)
}

VX_API uint16_t VX_ExwSetEndPower(double power1, double power2, int32_t both)
{
    VX_GUARDED(return powerPair(0xC8, 0, 0xC1, 0, power1, power2, both);)
}

VX_API uint16_t VX_wArrayStrt(uint8_t count)
{
    VX_GUARDED(return vexmo::job::ArrayStart(count);)
}

VX_API uint16_t VX_wArrayMinPoint(double x, double y)
{
    VX_GUARDED(return lengthPair(0x13, x, y);)
}

VX_API uint16_t VX_wArrayMaxPoint(double x, double y)
{
    VX_GUARDED(return lengthPair(0x17, x, y);)
}

VX_API uint16_t VX_wArrayAdd(double dx, double dy)
{
    // The offsets use the length conversion of the corners, so one bad offset means that nothing
    // is written.
    VX_GUARDED(return lengthPair(0x23, dx, dy);)
}

VX_API uint16_t VX_wArrayMirror(int32_t flag1, int32_t flag2, int32_t flag3, int32_t flag4)
{
    VX_GUARDED(const std::uint8_t record[3] = {0xE7, 0x24, flags4(flag1, flag2, flag3, flag4)};
               return write(record);)
}

VX_API uint16_t VX_wArrayRepeat(uint16_t columns, uint16_t rows, double columnPitch,
                                double rowPitch)
{
    VX_GUARDED(return vexmo::job::ArrayRepeat(columns, rows, columnPitch, rowPitch);)
}

VX_API uint16_t VX_wArrayEnd(void)
{
    VX_GUARDED(return vexmo::job::ArrayEnd();)
}

VX_API uint16_t VX_wMoveTo(double x, double y)
{
    VX_GUARDED(return vexmo::job::MoveTo(x, y);)
}

VX_API uint16_t VX_wLineTo(double x, double y)
{
    VX_GUARDED(return vexmo::job::LineTo(x, y);)
}

VX_API uint16_t VX_wAxisMove(uint16_t axis, double first, double second, uint16_t mode)
{
    // No argument is checked or converted here; the caller gets AxisMove()'s own status, or 1 if
    // it throws.
    VX_GUARDED(return vexmo::job::AxisMove(axis, first, second, mode);)
}

} // extern "C"
