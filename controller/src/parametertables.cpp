/*
 * Keeps a process-wide table of numbered machine settings and transfers it between memory and the
 * board's registers. A definition for each number gives its default, its check on setting and its
 * scaling; Get and Set work on the table alone, uploads fill it from the board and downloads write
 * it back. Settings come in a vendor and a user set that share some packed registers, so a
 * download reads such a register, replaces its own bits and retains the other set's. Transfers
 * stop at the first failed access and undo nothing, so a failure can leave the table or the board
 * partly updated. The table has no lock, so calls must not overlap between threads.
 */
#include "parametertables.h"

#include "protocol.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vexmo::parameters {

namespace {

enum class Rule {
    Flag,     // exactly 0 or 1
    Range,    // within [low, high], stored truncated
    NonZero,  // any value, stored as 0 or 1
    Clamp,    // any value, stored clamped to [low, high]
    Any,      // any value
    ReadOnly, // filled by uploads only
};

enum class Storage {
    Double, // a register value times scale
    Int32,  // a register value or a flag or code
    Int8,   // a small code kept in one byte
};

struct Definition
{
    Rule rule = Rule::Any;
    Storage storage = Storage::Double;
    double scale = 1.0;      // register value × scale is the stored value
    double toRegister = 1.0; // stored value × toRegister, truncated, is the register value
    double low = 0.0;
    double high = 0.0;
    double byDefault = 0.0;
};

Definition flag(double byDefault)
{
    return {Rule::Flag, Storage::Int32, 1.0, 1.0, 0.0, 1.0, byDefault};
}
// Set compares with the limits before it truncates: for 0 to 2, a value of 1.9 is stored as 1
// while 2.5 is refused.
Definition range(double low, double high, double byDefault)
{
    return {Rule::Range, Storage::Int32, 1.0, 1.0, low, high, byDefault};
}
Definition nonZero()
{
    return {Rule::NonZero, Storage::Int32, 1.0, 1.0, 0.0, 1.0, 0.0};
}
// The lower limit is fixed at 0, so a negative value is stored as 0 rather than refused.
Definition clampInt(double high, double byDefault)
{
    return {Rule::Clamp, Storage::Int32, 1.0, 1.0, 0.0, high, byDefault};
}
Definition integer(double byDefault, Storage storage = Storage::Int32)
{
    return {Rule::Any, storage, 1.0, 1.0, 0.0, 0.0, byDefault};
}
// Millimetres (or their rates) in micrometres on the board.
Definition milli(double byDefault, Rule rule = Rule::Any)
{
    return {rule, Storage::Double, 0.001, 1000.0, 0.0, 0.0, byDefault};
}
// One unit is a million register steps, so 0.35 is written as 350000. This also limits the stored
// value to about 2147, beyond which Set refuses it.
Definition micro(double byDefault)
{
    return {Rule::Any, Storage::Double, 0.000001, 1000000.0, 0.0, 0.0, byDefault};
}
Definition tenth(double byDefault)
{
    return {Rule::Any, Storage::Double, 0.1, 10.0, 0.0, 0.0, byDefault};
}
Definition plain(double byDefault)
{
    return {Rule::Any, Storage::Double, 1.0, 1.0, 0.0, 0.0, byDefault};
}
// Kept by the library alone and never written to a register, so any finite value fits.
Definition libraryOnly(double byDefault)
{
    return {Rule::Any, Storage::Double, 1.0, 0.0, 0.0, 0.0, byDefault};
}

// Built once on first use and constant afterwards, so references into it stay valid. Both the
// defaults and the lookups come from here: a number missing here is refused by Get and Set and
// makes the at() calls of the transfers throw.
const std::map<std::uint32_t, Definition> &definitions()
{
    static const std::map<std::uint32_t, Definition> table = [] {
        std::map<std::uint32_t, Definition> t;
        for (std::uint32_t axis = 0; axis < 4; ++axis) {
            // Each axis has its own block of 256 numbers with the same 16 offsets in use; offset 3
            // of axis 2 is number 515.
            const std::uint32_t p = 256 * axis;
            t[p + 0] = flag(0);
            t[p + 1] = flag(0);
            t[p + 2] = flag(0);
            t[p + 3] = micro(0.35);
            t[p + 4] = milli(1000.0);
            t[p + 5] = milli(1000.0);
            t[p + 6] = milli(5.0);
            t[p + 7] = milli(8000.0);
            t[p + 8] = milli(5000.0);
            t[p + 9] = flag(0);
            t[p + 10] = flag(1);
            t[p + 11] = milli(0.0);
            t[p + 12] = flag(0);
            t[p + 13] = milli(5.0);
            t[p + 14] = milli(3000.0);
            t[p + 15] = integer(0);
        }
        t[1024] = flag(0);
        t[1025] = range(0, 2, 0);
        t[1026] = milli(0.0);
        t[1027] = flag(1);
        t[1028] = flag(0);
        t[1029] = integer(0);
        t[1030] = integer(0);
        t[1031] = integer(100);
        t[1032] = integer(100);
        t[1033] = milli(100.0);
        t[1034] = milli(100.0);
        t[1035] = integer(5000);
        t[1036] = integer(5000);
        t[1037] = tenth(0.5);
        t[1038] = tenth(0.5);
        for (std::uint32_t n = 1039; n <= 1042; ++n)
            t[n] = flag(0);
        t[1280] = range(0, 2, 0);
        t[1281] = range(0, 3, 0);
        t[1282] = range(0, 1, 0);
        t[1283] = plain(0.0);
        t[1284] = flag(0);
        t[1285] = flag(0);

        t[4096] = milli(200.0);
        t[4097] = milli(3000.0);
        t[4098] = milli(0.0);
        t[4099] = milli(20.0);
        t[4100] = milli(400.0);
        t[4101] = milli(3000.0);
        t[4102] = range(0, 2, 0);
        t[4103] = range(0, 1, 0);
        t[4104] = range(1, 200, 100);
        t[4105] = range(1, 200, 100);
        t[4106] = range(1, 200, 100);
        t[4352] = milli(10.0);
        t[4353] = milli(10.0);
        t[4354] = milli(10000.0);
        t[4355] = milli(3000.0);
        t[4356] = milli(100.0);
        t[4357] = flag(0);
        t[4358] = tenth(80.0);
        t[4359] = clampInt(100, 0);
        t[4360] = clampInt(200, 80);
        t[4608] = milli(0.0);
        t[4609] = integer(0);
        t[4610] = flag(0);
        t[4611] = milli(0.0);
        t[4612] = integer(0);
        t[4613] = libraryOnly(0.0);
        t[4864] = milli(20.0);
        t[4865] = flag(1);
        t[4866] = flag(1);
        t[4867] = flag(0);
        t[4868] = flag(0);
        t[5120] = range(0, 2, 0);
        t[5121] = milli(0.0);
        t[5376] = range(0, 1, 0);
        t[5377] = range(0, 2, 1);
        t[5378] = milli(5.0);
        t[5379] = milli(0.0);
        t[5380] = milli(0.0);
        // Set refuses these two, yet DownloadUser writes them. It sends back what the last
        // UploadUser read, or the default 0 if there was none.
        t[5381] = milli(0.0, Rule::ReadOnly);
        t[5382] = milli(0.0, Rule::ReadOnly);
        t[5383] = milli(0.0);
        t[5384] = milli(0.0);
        t[5385] = milli(0.0);
        t[5386] = nonZero();
        t[5387] = milli(20.0);
        t[5388] = nonZero();
        t[5389] = milli(1000.0);
        t[5390] = nonZero();
        t[5391] = integer(0, Storage::Int8);
        t[5392] = integer(0, Storage::Int8);
        t[5393] = nonZero();
        t[5394] = nonZero();
        return t;
    }();
    return table;
}

// The three vendor values without a number, transferred only with the vendor table.
struct VendorExtras
{
    int bit2Of04 = 0;
    int bit10Of100 = 0;
    double register1E = 50.0;
};

struct Tables
{
    std::map<std::uint32_t, double> values;
    VendorExtras extras;
};

// Created on first use with an entry for each defined number, which is why value() can use at()
// without a check. Uploads and Set only overwrite entries.
Tables &tables()
{
    static Tables t = [] {
        Tables fresh;
        for (const auto &[number, definition] : definitions())
            fresh.values[number] = definition.byDefault;
        return fresh;
    }();
    return t;
}

double value(std::uint32_t number)
{
    return tables().values.at(number);
}

// Reads a flag or code as an integer. Where it feeds flagBit, anything but zero sets the bit.
int code(std::uint32_t number)
{
    return static_cast<int>(value(number));
}

void store(std::uint32_t number, double v)
{
    tables().values[number] = v;
}

bool fitsInt32(double v)
{
    return v >= -2147483648.0 && v <= 2147483647.0;
}

// Register value of a stored value; values that would not fit were refused when they were set,
// so saturation only guards what an upload could never produce.
std::int32_t registerValue(double v, double toRegister)
{
    // Truncation goes toward zero. The negated comparison below also catches a value that is not a
    // number, which would fail both ordinary range tests and make the cast undefined.
    const double scaled = std::trunc(v * toRegister);
    if (!(scaled >= -2147483648.0))
        return INT32_MIN;
    if (scaled > 2147483647.0)
        return INT32_MAX;
    return static_cast<std::int32_t>(scaled);
}

std::uint32_t bit(int n)
{
    return 1U << n;
}

bool isSet(std::uint32_t word, int n)
{
    return (word >> n) & 1U;
}

std::uint32_t flagBit(bool on, int n)
{
    return on ? bit(n) : 0U;
}

// Gives the register as an unsigned word so that masks and shifts are well defined. On failure the
// caller's word keeps its previous content, so the result has to be checked before the word is
// used.
bool read(std::uint16_t address, std::uint32_t *word)
{
    std::int32_t v = 0;
    if (ReadRegister(address, &v) != 0)
        return false;
    *word = static_cast<std::uint32_t>(v);
    return true;
}

bool write(std::uint16_t address, std::uint32_t word)
{
    return WriteRegister(address, static_cast<std::int32_t>(word)) == 0;
}

// A numbered value kept in one whole register.
bool uploadScalar(std::uint16_t address, std::uint32_t number)
{
    std::uint32_t word = 0;
    if (!read(address, &word))
        return false;
    const Definition &d = definitions().at(number);
    // The cast back to a signed number restores negative values before scaling: 0xFFFFFC18 is
    // -1000, which at a scale of 0.001 is stored as -1.0. Uploaded values go straight into the
    // table without the checks of Set.
    store(number, static_cast<std::int32_t>(word) * d.scale);
    return true;
}

bool downloadScalar(std::uint16_t address, std::uint32_t number)
{
    const Definition &d = definitions().at(number);
    return write(address, static_cast<std::uint32_t>(registerValue(value(number), d.toRegister)));
}

struct Scalar
{
    std::uint16_t address;
    std::uint32_t number;
};

template<std::size_t N>
bool uploadScalars(const Scalar (&list)[N])
{
    // Stops at the first register that fails; values stored before it stay in the table.
    return std::all_of(std::begin(list), std::end(list),
                       [](const Scalar &s) { return uploadScalar(s.address, s.number); });
}

template<std::size_t N>
bool downloadScalars(const Scalar (&list)[N])
{
    return std::all_of(std::begin(list), std::end(list),
                       [](const Scalar &s) { return downloadScalar(s.address, s.number); });
}

std::uint16_t axisControl(std::uint32_t axis)
{
    // The four axes have their control registers at 0x20, 0x30, 0x40 and 0x50, and their scalars
    // follow at the next ten addresses.
    return static_cast<std::uint16_t>(0x20 + 0x10 * axis);
}

// The scalars of one axis: register offset from the axis control register, parameter offset.
constexpr Scalar AxisScalars[]
        = {{1, 3}, {3, 5}, {4, 6}, {5, 7}, {6, 4}, {7, 13}, {8, 14}, {9, 8}, {10, 11}};

// What a download keeps of the packed registers it reads back: only their known fields, and of
// the fields that encode one choice in two bits, only the bit that the upload would read.
std::uint32_t keptOfAxisControl(std::uint32_t word)
{
    return word & 0xFF00U;
}

std::uint32_t keptOf10(std::uint32_t word)
{
    // Keeps bits 0, 1 and 8 to 15. Bit 8 outranks bit 12, the same priority UploadUser uses for
    // 4102, so 0x1100 is reduced to 0x0100.
    word &= 0xFF03U;
    if (isSet(word, 8))
        word &= ~bit(12);
    return word;
}

std::uint32_t keptOf100(std::uint32_t word)
{
    // Bit 4 outranks bit 3 and bit 15 outranks bit 14, as in UploadUser for 5120 and 5377.
    // DownloadVendor relies on this when it carries the user set's bits over unchanged in meaning.
    word &= 0xEC1FU;
    if (isSet(word, 4))
        word &= ~bit(3);
    if (isSet(word, 15))
        word &= ~bit(14);
    return word;
}

// Packs the flags of one axis, whose first number is p, into the positions UploadVendor reads them
// from. Offset 15 accepts other integers too, but only the value 1 sets bit 11. The bits used here
// must match VendorAxisMask.
std::uint32_t vendorAxisBits(std::uint32_t p)
{
    return flagBit(code(p + 0), 9) | flagBit(code(p + 1), 10) | flagBit(code(p + 2), 8)
           | flagBit(code(p + 9), 13) | flagBit(code(p + 10), 15) | flagBit(code(p + 12), 12)
           | flagBit(code(p + 15) == 1, 11);
}

// Bit 14 is left out because it belongs to the user set, numbers 4865 to 4868.
constexpr std::uint32_t VendorAxisMask = 0xBF00U; // bits 8 … 15 but 14

} // namespace

std::uint16_t Get(std::uint32_t number, double *v)
{
    // Numbers above LastUserNumber are reported as unknown even when they are defined. A null v is
    // allowed and turns the call into a test of whether the number exists.
    const auto &d = definitions();
    if (d.find(number) == d.end() || number > LastUserNumber)
        return 3;
    if (v)
        *v = value(number);
    return 0;
}

// Checks in two steps: the rule decides which values are acceptable and may adjust them, then the
// storage kind decides whether the result fits. The table changes only after both, so a refused
// value leaves the old one in place. It does not touch the board; a download has to follow.
std::uint16_t Set(std::uint32_t number, double v)
{
    const auto found = definitions().find(number);
    if (found == definitions().end())
        return 3;
    const Definition &d = found->second;
    // Nothing that is not a number may reach the board's registers.
    if (!std::isfinite(v))
        return 3;
    double stored = v;
    switch (d.rule) {
    case Rule::ReadOnly:
        return 3;
    case Rule::Flag:
        if (v != 0.0 && v != 1.0)
            return 3;
        break;
    case Rule::Range:
        if (v < d.low || v > d.high)
            return 3;
        stored = std::trunc(v);
        break;
    case Rule::NonZero:
        stored = v != 0.0 ? 1.0 : 0.0;
        break;
    case Rule::Clamp:
        // An out-of-range value is moved to the nearest limit and accepted, so 250 for number 4360
        // is stored as 200.
        stored = std::clamp(v, d.low, d.high);
        break;
    case Rule::Any:
        break;
    }
    switch (d.storage) {
    case Storage::Double:
        // The register must hold the value, or a download would write another one.
        if (!fitsInt32(std::trunc(stored * d.toRegister)))
            return 3;
        break;
    case Storage::Int32:
        stored = std::trunc(stored);
        if (!fitsInt32(stored))
            return 3;
        break;
    case Storage::Int8:
        // Truncated before the limits are checked, so 255.9 passes as 255 while 256 is refused.
        stored = std::trunc(stored);
        if (stored < 0.0 || stored > 255.0)
            return 3;
        break;
    }
    store(number, stored);
    return 0;
}

// Reads the vendor set from the board. Each group is stored as soon as it is read, so after a
// failure the table holds new values up to that point and old ones beyond it.
std::uint16_t UploadVendor()
{
    VendorExtras &extras = tables().extras;
    std::uint32_t w = 0;
    for (std::uint32_t axis = 0; axis < 4; ++axis) {
        const std::uint32_t p = 256 * axis;
        const std::uint16_t base = axisControl(axis);
        if (!read(base, &w))
            return 1;
        store(p + 0, isSet(w, 9));
        store(p + 1, isSet(w, 10));
        store(p + 2, isSet(w, 8));
        store(p + 9, isSet(w, 13));
        store(p + 10, isSet(w, 15));
        store(p + 12, isSet(w, 12));
        store(p + 15, isSet(w, 11));
        for (const Scalar &s : AxisScalars) {
            // Both offsets are relative: for axis 1 the pair 3 and 5 means register 0x33 and
            // number 261.
            if (!uploadScalar(static_cast<std::uint16_t>(base + s.address), p + s.number))
                return 1;
        }
    }

    if (!read(0x10, &w))
        return 1;
    store(1024, isSet(w, 15));
    store(1027, isSet(w, 13));
    store(1028, isSet(w, 14));
    // Bit 0 alone means 1 and bit 1 alone means 2; neither or both are read as 0.
    store(1025, (w & 3U) == 1 ? 1 : (w & 3U) == 2 ? 2 : 0);
    static constexpr Scalar general[]
            = {{0x13, 1031}, {0x12, 1029}, {0x19, 1032}, {0x18, 1030}, {0x11, 1033}, {0x17, 1034},
               {0x16, 1026}, {0x1A, 1035}, {0x1C, 1036}, {0x1B, 1037}, {0x1D, 1038}};
    if (!uploadScalars(general))
        return 1;
    if (!read(0x1E, &w))
        return 1;
    extras.register1E = static_cast<std::int32_t>(w) * 0.001;
    if (!read(0x04, &w))
        return 1;
    store(1041, isSet(w, 5));
    store(1042, isSet(w, 6));
    store(1284, isSet(w, 0));
    store(1285, isSet(w, 1));
    extras.bit2Of04 = isSet(w, 2);
    store(1039, isSet(w, 9));
    store(1040, isSet(w, 10));
    if (!read(0x60, &w))
        return 1;
    // The whole word is the code, not single bits, so any word other than these two is stored as
    // 0.
    store(1280, w == 0x1155U ? 1 : w == 0xAA55U ? 2 : 0);
    if (!read(0x100, &w))
        return 1;
    store(1282, isSet(w, 0));
    store(1281, (w >> 1) & 3U);
    extras.bit10Of100 = isSet(w, 10);
    return uploadScalar(0x10D, 1283) ? 0 : 1;
}

// Writes the vendor set to the board, including the three unnumbered extras. Without an earlier
// UploadVendor the table still holds its defaults, or whatever Set has changed, and those are
// written.
std::uint16_t DownloadVendor()
{
    const VendorExtras &extras = tables().extras;
    std::uint32_t w = 0;
    for (std::uint32_t axis = 0; axis < 4; ++axis) {
        const std::uint32_t p = 256 * axis;
        const std::uint16_t base = axisControl(axis);
        if (!read(base, &w))
            return 1;
        // Of the word read back only bit 14 survives both masks: 0x7F21 is first cut to 0x7F00 and
        // then to 0x4000, before the vendor flags are added.
        if (!write(base, (keptOfAxisControl(w) & ~VendorAxisMask) | vendorAxisBits(p)))
            return 1;
        for (const Scalar &s : AxisScalars) {
            if (!downloadScalar(static_cast<std::uint16_t>(base + s.address), p + s.number))
                return 1;
        }
    }

    if (!downloadScalar(0x10D, 1283))
        return 1;
    static constexpr std::uint32_t codeWords[] = {0, 0x1155U, 0xAA55U};
    // The three stored codes serve as indexes into codeWords, and the clamp keeps the index inside
    // the array.
    if (!write(0x60, codeWords[std::clamp(code(1280), 0, 2)]))
        return 1;
    if (!read(0x10, &w))
        return 1;
    // Clears the vendor bits before setting them anew, since a bit could otherwise only ever be
    // switched on. Bits 8 to 12 belong to the user set and pass through.
    w = keptOf10(w) & ~(bit(0) | bit(1) | bit(13) | bit(14) | bit(15));
    w |= flagBit(code(1025) == 1, 0) | flagBit(code(1025) == 2, 1) | flagBit(code(1027), 13)
         | flagBit(code(1028), 14) | flagBit(code(1024), 15);
    if (!write(0x10, w))
        return 1;

    static constexpr Scalar general[]
            = {{0x11, 1033}, {0x12, 1029}, {0x13, 1031}, {0x17, 1034}, {0x18, 1030}, {0x19, 1032},
               {0x16, 1026}, {0x1A, 1035}, {0x1C, 1036}, {0x1B, 1037}, {0x1D, 1038}};
    if (!downloadScalars(general))
        return 1;

    if (!read(0x100, &w))
        return 1;
    w = keptOf100(w) & ~(bit(0) | bit(1) | bit(2) | bit(10));
    // The two-bit code sits at bits 1 and 2, so a value of 3 adds 6 to the word.
    w |= flagBit(code(1282), 0) | ((static_cast<std::uint32_t>(code(1281)) & 3U) << 1)
         | flagBit(extras.bit10Of100, 10);
    if (!write(0x100, w))
        return 1;
    // Unlike the other packed registers this one is built from the table alone, so bits not listed
    // here are written as 0.
    const std::uint32_t word04 = flagBit(code(1284), 0) | flagBit(code(1285), 1)
                                 | flagBit(extras.bit2Of04, 2) | flagBit(code(1041), 5)
                                 | flagBit(code(1042), 6) | flagBit(code(1039), 9)
                                 | flagBit(code(1040), 10);
    if (!write(0x04, word04))
        return 1;
    if (!write(0x1E, static_cast<std::uint32_t>(registerValue(extras.register1E, 1000.0))))
        return 1;
    // Its result becomes that of the download, so 1 may also mean that only this last step failed.
    return ManualUpdate();
}

// Reads the user set from the board in a fixed order. Values from registers ahead of 0x18F are
// stored whatever that register does, except three that are held back until it has answered.
std::uint16_t UploadUser()
{
    std::uint32_t w = 0;
    static constexpr Scalar first[] = {{0x108, 5382}, {0x188, 5381}, {0x05, 4096},  {0x10A, 4097},
                                       {0x103, 4098}, {0x101, 4099}, {0x109, 4100}, {0x102, 4101},
                                       {0x11A, 4104}, {0x11C, 4105}, {0x11B, 4106}};
    if (!uploadScalars(first))
        return 1;

    if (!read(0x10, &w))
        return 1;
    // Two bits encode one choice and bit 8 is asked first, so a word with bits 8 and 12 both set
    // is stored as 2.
    store(4102, isSet(w, 8) ? 2 : isSet(w, 12) ? 1 : 0);
    store(4103, isSet(w, 9));
    store(5376, isSet(w, 11));
    store(4357, isSet(w, 10));
    static constexpr Scalar motion[]
            = {{0x124, 4352}, {0x134, 4353}, {0x125, 4354}, {0x135, 4355}, {0x0E, 4356},
               {0x0B, 4358},  {0x122, 4359}, {0x123, 4360}, {0x0C, 4864}};
    if (!uploadScalars(motion))
        return 1;
    for (std::uint32_t axis = 0; axis < 4; ++axis) {
        if (!read(axisControl(axis), &w))
            return 1;
        store(4865 + axis, isSet(w, 14));
    }
    if (!read(0x100, &w))
        return 1;
    store(5377, isSet(w, 15) ? 1 : isSet(w, 14) ? 2 : 0);
    // Decoded now, while w still holds register 0x100, but stored only once 0x18F has been read.
    // On a board without that register the table keeps its earlier values for 5120, 4610 and 4612.
    const int later5120 = isSet(w, 4) ? 2 : isSet(w, 3) ? 1 : 0;
    const int later4610 = isSet(w, 11);
    // Inverted on purpose of the encoding: a set bit 13 stands for 0 and a clear one for 1, and
    // DownloadUser reverses it in the same way.
    const int later4612 = isSet(w, 13) ? 0 : 1;
    static constexpr Scalar offsets[] = {{0x115, 5383}, {0x116, 5384}, {0x12D, 5385}};
    if (!uploadScalars(offsets))
        return 1;

    // Boards without this register do not answer it; the rest of the table is then kept.
    if (!read(0x18F, &w))
        return 0;
    store(5386, isSet(w, 3));
    // A two-bit field at bits 9 and 10, so an upload yields 0 to 3 although Set admits up to 255.
    store(5391, (w >> 9) & 3U);
    store(5392, isSet(w, 0));
    store(5394, isSet(w, 12));
    store(5120, later5120);
    store(4610, later4610);
    store(4612, later4612);

    static constexpr Scalar rest[] = {{0x10F, 5121}, {0x10B, 4608}, {0x107, 4609}};
    if (!uploadScalars(rest))
        return 1;
    if (!read(0x180, &w))
        return 1;
    static constexpr Scalar rotary[]
            = {{0x10E, 5378}, {0x2B, 5379}, {0x3B, 5380}, {0x11F, 5389}, {0x121, 5387}};
    if (!uploadScalars(rotary))
        return 1;
    if (!read(0x126, &w))
        return 1;
    store(5388, isSet(w, 0));
    store(5393, isSet(w, 7));
    if (!read(0x13D, &w))
        return 1;
    store(5390, isSet(w, 9));
    return uploadScalar(0x117, 4611) ? 0 : 1;
}

// Writes the user set to the board, changing only its own bits in registers shared with the vendor
// set. Several writes precede the later reads, so a return of 1 does not mean the board is
// unchanged.
std::uint16_t DownloadUser()
{
    std::uint32_t w = 0;
    static constexpr Scalar first[]
            = {{0x05, 4096},  {0x10A, 4097}, {0x103, 4098}, {0x101, 4099}, {0x109, 4100},
               {0x102, 4101}, {0x11A, 4104}, {0x11C, 4105}, {0x11B, 4106}};
    if (!downloadScalars(first))
        return 1;

    if (!read(0x10, &w))
        return 1;
    // The vendor bits 0, 1, 13, 14 and 15 pass through; the user bits are cleared first so that a
    // choice changed from 2 to 1 does not leave bit 8 set beside bit 12.
    w = keptOf10(w) & ~(bit(8) | bit(9) | bit(10) | bit(11) | bit(12));
    w |= flagBit(code(4102) == 2, 8) | flagBit(code(4102) == 1, 12) | flagBit(code(4103), 9)
         | flagBit(code(5376), 11) | flagBit(code(4357), 10);
    if (!write(0x10, w))
        return 1;

    static constexpr Scalar motion[]
            = {{0x124, 4352}, {0x134, 4353}, {0x125, 4354}, {0x135, 4355}, {0x0E, 4356},
               {0x0B, 4358},  {0x122, 4359}, {0x123, 4360}, {0x0C, 4864}};
    if (!downloadScalars(motion))
        return 1;

    for (std::uint32_t axis = 0; axis < 4; ++axis) {
        const std::uint16_t base = axisControl(axis);
        if (!read(base, &w))
            return 1;
        // Replaces bit 14 alone and leaves the vendor flags in bits 8 to 13 and 15 as they were
        // read.
        if (!write(base, (keptOfAxisControl(w) & ~bit(14)) | flagBit(code(4865 + axis), 14)))
            return 1;
    }

    if (!read(0x100, &w))
        return 1;
    // After both masks only bits 0, 1, 2 and 10 are left, exactly those DownloadVendor fills.
    w = keptOf100(w) & ~(bit(3) | bit(4) | bit(11) | bit(13) | bit(14) | bit(15));
    w |= flagBit(code(5377) == 1, 15) | flagBit(code(5377) == 2, 14) | flagBit(code(5120) == 2, 4)
         | flagBit(code(5120) == 1, 3) | flagBit(code(4610), 11) | flagBit(code(4612) == 0, 13);
    if (!write(0x100, w))
        return 1;
    static constexpr Scalar offsets[] = {{0x115, 5383}, {0x116, 5384}, {0x12D, 5385}};
    if (!downloadScalars(offsets))
        return 1;

    // Here a register that does not answer is an error, whereas UploadUser accepts it and returns
    // 0. On such a board the download ends at this point, with the registers above already
    // written.
    if (!read(0x18F, &w))
        return 1;
    w &= ~(bit(0) | bit(3) | bit(9) | bit(10) | bit(12));
    // Bits 1 and 2 are not in the table, but when both are set only bit 2 is kept: a field of 0x6
    // becomes 0x4.
    if (((w >> 1) & 3U) == 3U)
        w &= ~bit(1);
    // The cap at 3 keeps the code inside bits 9 and 10. A stored 7 is written as 3, which is
    // 0x600; unshortened it would spill into bit 11.
    w |= flagBit(code(5392) != 0, 0) | flagBit(code(5386), 3)
         | (static_cast<std::uint32_t>(std::min(code(5391), 3)) << 9) | flagBit(code(5394), 12);
    if (!write(0x18F, w))
        return 1;
    static constexpr Scalar rotary[] = {{0x11F, 5389}, {0x121, 5387}};
    if (!downloadScalars(rotary))
        return 1;

    if (!read(0x126, &w))
        return 1;
    // Keeps bits 0 to 8 and 15 of what was read, except for the two flags that are set again from
    // the table.
    w = (w & 0x81FFU & ~(bit(0) | bit(7))) | flagBit(code(5388), 0) | flagBit(code(5393), 7);
    if (!write(0x126, w))
        return 1;
    if (!read(0x13D, &w))
        return 1;
    // Keeps the low 21 bits, with bit 9 taken from 5390.
    w = (w & 0x1FFFFFU & ~bit(9)) | flagBit(code(5390), 9);
    if (!write(0x13D, w))
        return 1;

    // Registers 0x107 and 0x10B come at the end, in the same order in which ManualUpdate rewrites
    // them.
    static constexpr Scalar last[]
            = {{0x10E, 5378}, {0x10F, 5121}, {0x2B, 5379},  {0x3B, 5380}, {0x108, 5382},
               {0x188, 5381}, {0x117, 4611}, {0x107, 4609}, {0x10B, 4608}};
    return downloadScalars(last) ? 0 : 1;
}

// Writes the two registers back with the values just read, so the act of writing matters and not a
// new value. The table is neither used nor changed, and a failure on the first register leaves the
// second untouched.
std::uint16_t ManualUpdate()
{
    for (const std::uint16_t address : {std::uint16_t(0x107), std::uint16_t(0x10B)}) {
        std::uint32_t w = 0;
        if (!read(address, &w) || !write(address, w))
            return 1;
    }
    return 0;
}

} // namespace vexmo::parameters
