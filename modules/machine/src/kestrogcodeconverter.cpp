/*
 * Translates G-code text into calls to the vexmo job writer, which sends its output to a file or,
 * without a path, to the library's own target. A job goes through writeStart(), writeHeader(),
 * writeBody() and writeEnd() in that order. The header step stores the job bounds, and relative
 * moves are later shifted by them. The body step keeps the head position between calls, so lines
 * must arrive in job order. A non-zero library result stops the work at once and is returned as
 * false.
 */
#include "kestrogcodeconverter.h"

#include <vexmo/vexmo.h>

#include <QByteArray>
#include <QColor>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// One capture group: an optional sign, then forms such as "12", "12.", "12.5" or ".5". It is a
// macro so that it can be joined to the neighbouring literals inside QStringLiteral.
#define KESTRO_NUMBER "([+-]?(?:\\d+\\.?\\d*|\\.\\d+))"
// Adds four capture groups. They are 1 to 4 in the bounds pattern but 2 to 5 in layerBounds, where
// the layer number comes first.
#define KESTRO_BOUNDS_NUMBERS \
    "X:(-?\\d*\\.?\\d+)\\sY:(-?\\d*\\.?\\d+)\\sW:(-?\\d*\\.?\\d+)\\sH:(-?\\d*\\.?\\d+)"

// Built once and only read afterwards; QRegularExpression is safe to match from several threads.
struct Patterns
{
    QRegularExpression bounds{QStringLiteral("^%\\[Bounds\\]\\s*" KESTRO_BOUNDS_NUMBERS)};
    QRegularExpression layerStart{QStringLiteral("^%\\[LayerStart:(\\d+)\\]")};
    QRegularExpression layerEnd{QStringLiteral("^%\\[LayerEnd:(\\d+)\\]")};
    QRegularExpression layerParam{
            QStringLiteral("^%\\[LayerParam:(\\d+)\\]\\s*P:(\\d+)\\s*S:(\\d+)\\s*B:(.+)")};
    QRegularExpression layerBounds{
            QStringLiteral("^%\\[LayerBounds:(\\d+)\\]\\s*" KESTRO_BOUNDS_NUMBERS)};
    QRegularExpression layerColor{QStringLiteral("^%\\[LayerColor:(\\d+)\\]\\s*(.+)")};
    QRegularExpression layerType{QStringLiteral("^%\\[LayerType:(\\d+)\\]\\s*(\\w+)")};
    // Needs X and Y side by side; a line with one axis is left to vectorX and vectorY. Leading
    // zeros are accepted, so G0X and G00X both match.
    QRegularExpression seek{QStringLiteral("G[0]*0X" KESTRO_NUMBER "Y" KESTRO_NUMBER)};
    QRegularExpression feed{QStringLiteral("G[0]*1X" KESTRO_NUMBER "Y" KESTRO_NUMBER)};
    QRegularExpression vectorX{QStringLiteral("^G[0]*([0|1])X" KESTRO_NUMBER)};
    QRegularExpression vectorY{QStringLiteral("^G[0]*([0|1])Y" KESTRO_NUMBER)};
    // The groups are the bit count, the Base64 data and the X where the row ends.
    QRegularExpression raster{QStringLiteral("^G7B(\\d+)D\\{(.+)\\}X" KESTRO_NUMBER)};

    Patterns()
    {
        // Compiles the patterns while the object is built, so that the first job lines do not pay
        // for it. A new pattern has to be added to this list as well.
        for (QRegularExpression *p :
             {&bounds, &layerStart, &layerEnd, &layerParam, &layerBounds, &layerColor, &layerType,
              &seek, &feed, &vectorX, &vectorY, &raster})
            p->optimize();
    }
};

const Patterns &patterns()
{
    // Initialised on the first call; the language makes that safe even if two threads arrive
    // together.
    static const Patterns instance;
    return instance;
}

double number(const QRegularExpressionMatch &match, int group)
{
    return match.capturedView(group).toDouble();
}

// A layer number that does not fit 32 bits is layer 0.
int layerNumber(const QRegularExpressionMatch &match)
{
    bool ok = false;
    const int n = match.capturedView(1).toInt(&ok, 10);
    return ok ? n : 0;
}

// Calls f on every line of text, split at "\n" with empty parts kept, until it returns false.
template<typename F>
bool forEachLine(QStringView text, F f)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        // The last part has no newline after it, so the result of f for it is the result of the
        // whole walk. "a\n" calls f with "a" and then with an empty part, and an empty text calls
        // it once.
        if (end < 0)
            return f(text.mid(start));
        if (!f(text.mid(start, end - start)))
            return false;
        start = end + 1;
    }
}

} // namespace

KestroGCodeConverter::KestroGCodeConverter(std::int32_t model)
{
    switch (model) {
    case ModelDunmore:
        m_workArea = QSize(950, 650);
        // Only this model sets the origin here; the others keep the member's initial value.
        m_origin = OriginMirrored;
        m_airControl = false;
        break;
    case ModelOrrinA:
        m_workArea = QSize(450, 350);
        m_airControl = true;
        break;
    case ModelOrrinBC:
        m_workArea = QSize(650, 450);
        m_airControl = true;
        break;
    case ModelOrrinD:
        m_workArea = QSize(1050, 650);
        m_airControl = true;
        break;
    default:
        // An unknown model gets an empty area until setWorkArea() supplies one, as the controller
        // does with the size read from the board.
        m_workArea = QSize(0, 0);
        break;
    }
}

KestroGCodeConverter KestroGCodeConverter::createFrom(FirmType type)
{
    switch (type) {
    case FirmType::Dunmore:
        return KestroGCodeConverter(ModelDunmore);
    case FirmType::OrrinA:
        return KestroGCodeConverter(ModelOrrinA);
    case FirmType::OrrinB:
    case FirmType::OrrinC:
        return KestroGCodeConverter(ModelOrrinBC);
    case FirmType::OrrinD:
        return KestroGCodeConverter(ModelOrrinD);
    default:
        return KestroGCodeConverter(-1);
    }
}

KestroGCodeConverter KestroGCodeConverter::createFrom(MachineType type)
{
    switch (type) {
    case MachineType::Dunmore:
        return KestroGCodeConverter(ModelDunmore);
    case MachineType::OrrinA:
        return KestroGCodeConverter(ModelOrrinA);
    case MachineType::OrrinB:
    case MachineType::OrrinC:
        return KestroGCodeConverter(ModelOrrinBC);
    case MachineType::OrrinD:
        return KestroGCodeConverter(ModelOrrinD);
    default:
        return KestroGCodeConverter(-1);
    }
}

// Mirrors X across the work area unless the origin is on the left: with a width of 950, 100
// becomes 850. Applying it twice gives x back, so the controller can also use it to turn a board
// position into job coordinates.
double KestroGCodeConverter::mapAreaX(double x) const
{
    return m_origin != OriginLeft ? m_workArea.width() - x : x;
}

quint16 KestroGCodeConverter::Mapped_VX_wMoveTo(double x, double y)
{
    if (m_absolute)
        return VX_wMoveTo(mapAreaX(x), y);
    if (m_origin == OriginLeft)
        return VX_wMoveTo(x - m_boundsX, y - m_boundsY);
    // Relative and mirrored, X is measured from the right edge of the bounds. For bounds X 100 and
    // W 200, x = 100 becomes 200 and x = 300 becomes 0. Y is never mirrored.
    return VX_wMoveTo((m_boundsX + m_boundsW) - x, y - m_boundsY);
}

// Must map coordinates exactly as Mapped_VX_wMoveTo() does, or cuts would not start where the
// travel before them ended.
quint16 KestroGCodeConverter::Mapped_VX_wLineTo(double x, double y)
{
    if (m_absolute)
        return VX_wLineTo(mapAreaX(x), y);
    if (m_origin == OriginLeft)
        return VX_wLineTo(x - m_boundsX, y - m_boundsY);
    return VX_wLineTo((m_boundsX + m_boundsW) - x, y - m_boundsY);
}

quint16 KestroGCodeConverter::Mapped_VX_AxisMove(unsigned short axis, double x, double y,
                                                 unsigned char mode)
{
    // Ignores the job bounds and m_absolute: this moves the head directly, outside any job, so the
    // target is a place in the work area.
    return VX_AxisMove(axis, mapAreaX(x), y, mode);
}

bool KestroGCodeConverter::writeStart(const QString &path)
{
    if (path.isEmpty())
        return VX_StrtWFile(nullptr) == 0;
    // The named array keeps the bytes alive while the library reads the pointer.
    const QByteArray utf8 = path.toUtf8();
    return VX_StrtWFile(utf8.constData()) == 0;
}

bool KestroGCodeConverter::writeEnd()
{
    return VX_wSetFileEnd() == 0;
}

// Derives the power range from P, keeping 1 <= minimum <= maximum <= 99. The minimum is half of P:
// 60 gives 30 and 60, 150 gives 75 and 99, 198 or more gives 99 twice, 2 gives 1 and 2, and 0
// gives 1 twice. Header and body both call it, so their values for a layer agree.
void KestroGCodeConverter::layerPowers(double p, double *minimum, double *maximum)
{
    const double half = p / 2.0;
    if (half >= 99.0) {
        *minimum = 99.0;
        *maximum = 99.0;
    } else if (half > 1.0) {
        *minimum = half;
        *maximum = std::min(p, 99.0);
    } else if (p > 1.0) {
        *minimum = 1.0;
        *maximum = p;
    } else {
        *minimum = 1.0;
        *maximum = 1.0;
    }
}

// The comparison is exact and case-sensitive, and any other type falls back to 0.
std::uint8_t KestroGCodeConverter::workMode(QStringView type)
{
    if (type == u"Raster" || type == u"VectorFillHorizontal")
        return 1;
    if (type == u"VectorFillVertical")
        return 3;
    return 0;
}

// Layer corners are made relative so that, after mapAreaX, they land where the relative moves of
// the same layer land, whichever way X runs.
double KestroGCodeConverter::relativeLayerX(double x) const
{
    if (m_absolute)
        return x;
    if (m_origin == OriginLeft)
        return x - m_boundsX;
    // With an area width of 950 and bounds X 100 and W 200, x = 100 becomes 750. mapAreaX() then
    // gives 200, the same as the relative move (100 + 200) - 100.
    return x + (m_workArea.width() - (m_boundsX + m_boundsW));
}

// Walks the text twice, because the bounds must be known before layer corners can be made
// relative, wherever their line stands. The first bounds line wins and ends the first walk.
bool KestroGCodeConverter::writeHeader(QStringView gcode)
{
    const Patterns &p = patterns();

    forEachLine(gcode, [&](QStringView line) {
        const QRegularExpressionMatch m = p.bounds.match(line);
        if (!m.hasMatch())
            return true;
        m_boundsX = number(m, 1);
        m_boundsY = number(m, 2);
        m_boundsW = number(m, 3);
        m_boundsH = number(m, 4);
        return false;
    });

    if (m_absolute) {
        if (VX_wSetRefPointMode(2) != 0 || VX_wSetAbsProcess() != 0 || VX_wStrtProcess() != 0)
            return false;
    } else if (VX_wSetRefPointMode(1) != 0 || VX_wStrtProcess() != 0) {
        return false;
    }
    if (VX_wSetFeedRepeat(0, 0) != 0)
        return false;
    // Relative moves run from 0 to the bounds' width for either origin, so the relative rectangle
    // needs no mirroring.
    if (m_absolute) {
        if (VX_wSetProcessTopLeft(mapAreaX(m_boundsX), m_boundsY) != 0
            || VX_wSetProcessBottomRight(mapAreaX(m_boundsX + m_boundsW), m_boundsY + m_boundsH)
                       != 0)
            return false;
    } else if (VX_wSetProcessTopLeft(0, 0) != 0
               || VX_wSetProcessBottomRight(m_boundsW, m_boundsH) != 0) {
        return false;
    }

    int layers = 0;
    const bool ok = forEachLine(gcode, [&](QStringView line) {
        // Skips motion lines by their prefix, which spares the bulk of a job four pattern matches
        // a line.
        if (!line.startsWith(u"%["))
            return true;
        QRegularExpressionMatch m = p.layerParam.match(line);
        if (m.hasMatch()) {
            const auto n = std::uint8_t(layerNumber(m));
            double minimum = 0;
            double maximum = 0;
            layerPowers(number(m, 2), &minimum, &maximum);
            ++layers;
            // S is divided by 60, as the controller does with its speed lines, so S:6000 is passed
            // as 100. Both power channels get the same range.
            if (VX_wPListVel(n, number(m, 3) / 60.0) != 0 || VX_wPListMinP(n, 1, minimum) != 0
                || VX_wPListMinP(n, 2, minimum) != 0 || VX_wPListMaxP(n, 1, maximum) != 0
                || VX_wPListMaxP(n, 2, maximum) != 0)
                return false;
        }
        m = p.layerBounds.match(line);
        if (m.hasMatch()) {
            const auto n = std::uint8_t(layerNumber(m));
            const double x = relativeLayerX(number(m, 2));
            const double y = m_absolute ? number(m, 3) : number(m, 3) - m_boundsY;
            const double w = number(m, 4);
            const double h = number(m, 5);
            if (VX_wSetPListMinPoint(n, mapAreaX(x), y) != 0
                || VX_wSetPListMaxPoint(n, mapAreaX(x + w), y + h) != 0)
                return false;
        }
        m = p.layerType.match(line);
        if (m.hasMatch()) {
            if (VX_wPListWorkMode(std::uint16_t(layerNumber(m)), workMode(m.capturedView(2))) != 0)
                return false;
        }
        m = p.layerColor.match(line);
        if (m.hasMatch()) {
            const QColor c = QColor::fromString(m.capturedView(2).trimmed());
            // Red sits in the lowest byte: #FF8000 gives 255 + 128 * 256 = 33023. Text that is no
            // colour gives an invalid QColor, whose parts are 0.
            const std::int32_t value = c.red() + c.green() * 256 + c.blue() * 65536;
            if (VX_wPListColor(std::uint8_t(layerNumber(m)), value) != 0)
                return false;
        }
        return true;
    });
    // The count is of parameter lines. Without one, layers - 1 would wrap to 255 in the cast
    // below, so such a job is refused; three layers numbered from 0 give 2.
    if (!ok || layers == 0)
        return false;
    return VX_wPListMaxLayer(std::uint8_t(layers - 1)) == 0;
}

bool KestroGCodeConverter::writeBody(QStringView gcode)
{
    return forEachLine(gcode, [this](QStringView line) { return writeBodyLine(line); });
}

// Returns false only when a library call fails. A line it does not recognise writes nothing and
// counts as success, so it does not abort the job.
bool KestroGCodeConverter::writeBodyLine(QStringView line)
{
    const Patterns &p = patterns();

    if (line.startsWith(u"%[")) {
        // Comment lines of the layer blocks carry no motion.
        if (p.layerStart.match(line).hasMatch())
            return true;
        // Closes the array that the layer's bounds line opened with VX_wArrayStrt().
        if (p.layerEnd.match(line).hasMatch())
            return VX_wArrayEnd() == 0;
        QRegularExpressionMatch m = p.layerParam.match(line);
        if (m.hasMatch()) {
            double minimum = 0;
            double maximum = 0;
            layerPowers(number(m, 2), &minimum, &maximum);
            // The blower goes off only for a model with air control and a B value of exactly
            // "Low".
            const bool blower = !m_airControl || m.capturedView(4) != u"Low";
            return VX_wSetLayerBlower(blower ? 1 : 0) == 0
                   && VX_ExwSetImdPower(minimum, minimum, 1) == 0
                   && VX_ExwSetEndPower(minimum, minimum, 1) == 0
                   && VX_ExwSetMinPower(minimum, minimum, 1) == 0
                   && VX_ExwSetMaxPower(maximum, maximum, 1) == 0 && VX_wLaserOn(0) == 0
                   && VX_wLaserOff(0) == 0 && VX_wLaserOn2(0) == 0 && VX_wLaserOff2(0) == 0
                   && VX_wEnLaserTube(1, 1) == 0;
        }
        m = p.layerBounds.match(line);
        if (m.hasMatch()) {
            // The corners must be computed as in writeHeader(), so that the array covers the
            // rectangle announced for the layer.
            const double x = relativeLayerX(number(m, 2));
            const double y = m_absolute ? number(m, 3) : number(m, 3) - m_boundsY;
            const double w = number(m, 4);
            const double h = number(m, 5);
            return VX_wArrayStrt(0) == 0 && VX_wArrayMinPoint(mapAreaX(x), y) == 0
                   && VX_wArrayMaxPoint(mapAreaX(x + w), y + h) == 0 && VX_wArrayAdd(0, 0) == 0
                   && VX_wArrayMirror(0, 0, 0, 0) == 0;
        }
        m = p.layerType.match(line);
        if (m.hasMatch()) {
            return VX_wSetWorkMode(workMode(m.capturedView(2))) == 0
                   && VX_wSetLayerNum(std::uint8_t(layerNumber(m) & 0xFF)) == 0
                   && VX_wSetLayerDevice(0) == 0;
        }
        // Bounds and colour lines end here, since the header has already used them.
        return true;
    }

    if (line.startsWith(u"G7B")) {
        const QRegularExpressionMatch m = p.raster.match(line);
        if (m.hasMatch()) {
            bool ok = false;
            // A count too large for an int is passed on as 0, which turns the row into a plain
            // move to its end.
            const int bits = m.capturedView(1).toInt(&ok, 10);
            // A raster row's Base64 data may by chance spell a move; the row is a run and nothing
            // else.
            return writeRaster(ok ? bits : 0, m.capturedView(2), number(m, 3));
        }
    }

    // The two-axis patterns must be tried before the single-axis ones: "G0X10Y20" also matches
    // vectorX, which would drop the Y.
    QRegularExpressionMatch m = p.seek.match(line);
    if (m.hasMatch()) {
        const double x = number(m, 1);
        const double y = number(m, 2);
        if (Mapped_VX_wMoveTo(x, y) != 0)
            return false;
        // The position is kept in job coordinates, before mapping, and changes only once the call
        // has succeeded.
        m_currentX = x;
        m_currentY = y;
        return true;
    }
    m = p.feed.match(line);
    if (m.hasMatch()) {
        const double x = number(m, 1);
        const double y = number(m, 2);
        if (Mapped_VX_wLineTo(x, y) != 0)
            return false;
        m_currentX = x;
        m_currentY = y;
        return true;
    }
    m = p.vectorX.match(line);
    if (m.hasMatch()) {
        const double x = number(m, 2);
        const bool cut = m.capturedView(1) == u"1";
        // The missing axis comes from the tracked position: after a move to Y 20, "G1X50" draws to
        // (50, 20).
        if ((cut ? Mapped_VX_wLineTo(x, m_currentY) : Mapped_VX_wMoveTo(x, m_currentY)) != 0)
            return false;
        m_currentX = x;
        return true;
    }
    m = p.vectorY.match(line);
    if (m.hasMatch()) {
        const double y = number(m, 2);
        const bool cut = m.capturedView(1) == u"1";
        if ((cut ? Mapped_VX_wLineTo(m_currentX, y) : Mapped_VX_wMoveTo(m_currentX, y)) != 0)
            return false;
        m_currentY = y;
        return true;
    }
    return true;
}

// Writes a row as runs: a change to 1 moves to where the run starts, and a change to 0 draws to
// where it ends. For 8 bits 00111100 from X 0 to 8, the head moves to 2, draws to 6 and finally
// moves to 8.
bool KestroGCodeConverter::writeRaster(int bits, QStringView data, double endX)
{
    // Also keeps the division by bits below from dividing by zero.
    if (bits < 1) {
        if (Mapped_VX_wMoveTo(endX, m_currentY) != 0)
            return false;
        m_currentX = endX;
        return true;
    }

    const QByteArray bytes = QByteArray::fromBase64(data.toLatin1());
    const double startX = m_currentX;
    const double pitch = std::abs(endX - startX) / bits;
    const double direction = endX >= startX ? 1.0 : -1.0;
    const auto pixel = [&](qint64 i) {
        // Computed from the start each time, so rounding does not add up along the row. From 10 to
        // 0 with 5 bits the pitch is 2 and pixel 1 lies at 8.
        return startX + direction * double(i) * pitch;
    };

    // Bits past the data are 0: only the data's bits can change anything, so a huge count with
    // little data costs no more than the data.
    const qint64 known = std::min<qint64>(bits, qint64(bytes.size()) * 8);
    // Neither 0 nor 1, so the first bit always counts as a change.
    int previous = -1;
    for (qint64 i = 0; i < known; ++i) {
        // The highest bit of each byte comes first.
        const int bit = (std::uint8_t(bytes[qsizetype(i / 8)]) >> (7 - i % 8)) & 1;
        if (bit == previous)
            continue;
        previous = bit;
        if ((bit ? Mapped_VX_wMoveTo(pixel(i), m_currentY)
                 : Mapped_VX_wLineTo(pixel(i), m_currentY))
            != 0)
            return false;
    }
    // Data that ends in a run of 1 is closed here, where the implied zeros begin.
    if (known < bits && previous != 0) {
        previous = 0;
        if (Mapped_VX_wLineTo(pixel(known), m_currentY) != 0)
            return false;
    }
    // A run still open at the last bit is drawn to the end of the row; otherwise the head just
    // travels there, so the next row starts from a known X.
    if ((previous == 1 ? Mapped_VX_wLineTo(endX, m_currentY) : Mapped_VX_wMoveTo(endX, m_currentY))
        != 0)
        return false;
    m_currentX = endX;
    return true;
}

bool KestroGCodeConverter::convertGcodeToUFile(const QString &gcode, const QString &path)
{
    // Checked before the writer is opened, so a refused text starts no file.
    if (gcode.contains(u'!'))
        return false;
    // The order matters: the body's relative moves depend on the bounds that writeHeader() stores,
    // and && skips the remaining steps after a failure.
    return writeStart(path) && writeHeader(gcode) && writeBody(gcode) && VX_wSetFileEnd() == 0;
}
