#include "writerhelpers_p.h"

#include "binarizer.h"
#include "gcode.h"
#include "gcodecreator.h"

#include <document/laserparameter.h>

#include <QtGlobal>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace writer {

namespace {

// The whole number nearest to |value| * 10^decimals, whose digits QString::number(value, 'f',
// decimals) writes, or false where only Qt can say for sure.
//
// Fixed point with d decimals is the whole number nearest to value * 10^d, exactly. Below 2^40
// the product in doubles lies within 2^-14 of the exact one (half a unit in the last place),
// so a product whose fraction stands at least 2^-10 from one half rounds to the same whole
// number as the exact one. Left to Qt: the products near a half (exact ties among them, which
// Qt rounds its own way), a result of zero (whose sign Qt decides), products beyond 2^40, NaN
// and the infinities.
bool fixedUnits(double value, int decimals, quint64 &units)
{
    static constexpr double Scales[] = {1, 10, 100, 1000, 10000};
    const double scaled = std::fabs(value) * Scales[decimals];
    if (!(scaled < 0x1p40))
        return false;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < 0x1p-10)
        return false;
    units = quint64(whole) + (fraction > 0.5 ? 1 : 0);
    return units != 0;
}

// Writes the digits of value as QString::number(value, 'f', decimals) would into out and
// returns their count, or 0 where only Qt can say for sure.
int fastFixed(double value, int decimals, char *out)
{
    quint64 units = 0;
    if (!fixedUnits(value, decimals, units))
        return 0;

    char reversed[24];
    int count = 0;
    for (int i = 0; i < decimals; ++i) {
        reversed[count++] = char('0' + units % 10);
        units /= 10;
    }
    reversed[count++] = '.';
    do {
        reversed[count++] = char('0' + units % 10);
        units /= 10;
    } while (units != 0);

    int size = 0;
    if (value < 0)
        out[size++] = '-';
    while (count > 0)
        out[size++] = reversed[--count];
    return size;
}

// Room for the sign, 2^40 in digits, the point and four decimals.
constexpr int FastFixedRoom = 24;

} // namespace

QString fixed(double value, int decimals)
{
    Q_ASSERT(decimals >= 1 && decimals <= 4);
    char digits[FastFixedRoom];
    const int size = fastFixed(value, decimals, digits);
    if (size == 0)
        return QString::number(value, 'f', decimals);
    return QString::fromLatin1(digits, size);
}

QString whole(int value)
{
    char digits[16];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    return QString::fromLatin1(digits, end.ptr - digits);
}

QString pointLine(QLatin1StringView commandX, const QPointF &point)
{
    char x[FastFixedRoom];
    char y[FastFixedRoom];
    const int xSize = fastFixed(point.x(), 2, x);
    const int ySize = fastFixed(point.y(), 2, y);
    if (xSize == 0 || ySize == 0)
        return commandX + mm(point.x()) + QLatin1Char('Y') + mm(point.y());
    QString line(commandX.size() + xSize + 1 + ySize, Qt::Uninitialized);
    QChar *at = line.data();
    for (const char c : commandX)
        *at++ = QLatin1Char(c);
    for (int i = 0; i < xSize; ++i)
        *at++ = QLatin1Char(x[i]);
    *at++ = QLatin1Char('Y');
    for (int i = 0; i < ySize; ++i)
        *at++ = QLatin1Char(y[i]);
    return line;
}

void appendTimes(QStringList &lines, QStringList block, int times)
{
    if (times <= 0)
        return;
    for (int i = 1; i < times; ++i)
        lines += block;
    // The last pass takes the lines themselves: a copy of a large job's lines costs a count on
    // every one of them, and again when the block goes.
    lines += std::move(block);
}

int seekSpeed(const GCodeConfig &config, const LaserParameter &parameter)
{
    switch (config.seekMode()) {
    case GCodeConfig::Default:
        return config.defaultModeSeekSpeed();
    case GCodeConfig::Quality:
        return parameter.speed();
    }
    return GCode::DefaultSeekSpeed;
}

QList<QPolygonF> FlattenedPolygons::takeOwned() &&
{
    QList<QPolygonF> owned = std::move(polygons);
    for (QPolygonF &polygon : owned)
        polygon.detach();
    return owned;
}

void FlattenedPolygons::sortInCutOrder()
{
    GCodeCreator::sortByHierarchy(polygons, {points.data(), std::size_t(points.size())});
}

FlattenedPolygons flattenedPolygons(const QPainterPath &path, const QTransform &transform)
{
    const QTransform up = QTransform::fromScale(100, 100);
    return flattenedPolygons(path, transform * up, up.inverted(), nullptr);
}

FlattenedPolygons flattenedPolygons(const QPainterPath &path, const QTransform &through,
                                    const QTransform &back, const QTransform *placed)
{
    const int count = path.elementCount();
    bool straight = true;
    for (int i = 0; i < count && straight; ++i)
        straight = path.elementAt(i).type != QPainterPath::CurveToElement;
    FlattenedPolygons flattened;
    if (!straight) {
        flattened.polygons = path.toSubpathPolygons(through);
        for (QPolygonF &polygon : flattened.polygons) {
            polygon = back.map(polygon);
            if (placed)
                polygon = placed->map(polygon);
        }
        return flattened;
    }
    // Qt makes room for sixteen points in each subpath's polygon before it knows how many it
    // has, and all of them stand at once: on a path of many short subpaths (a dashed line)
    // several times what the points take. Without curves, the subpaths are counted first and
    // their points go into one array of their size, every point mapped as Qt maps it, one
    // transform after the other; subpaths of a single point are left out, as Qt leaves them
    // out.
    auto forEachSubpath = [&path, count](auto take) {
        int begin = 0;
        while (begin < count) {
            int end = begin + 1;
            while (end < count && path.elementAt(end).type != QPainterPath::MoveToElement)
                ++end;
            if (end - begin > 1)
                take(begin, end);
            begin = end;
        }
    };
    qsizetype subpaths = 0;
    qsizetype points = 0;
    forEachSubpath([&](int begin, int end) {
        ++subpaths;
        points += end - begin;
    });
    // Reserved first: growing to a size leaves room beyond it.
    flattened.points.reserve(points);
    flattened.points.resize(points);
    flattened.polygons.reserve(subpaths);
    QPointF *const store = flattened.points.data();
    qsizetype next = 0;
    forEachSubpath([&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const QPainterPath::Element &element = path.elementAt(i);
            const QPointF point = back.map(through.map(QPointF(element.x, element.y)));
            store[next + (i - begin)] = placed ? placed->map(point) : point;
        }
        // Qt's raw data: a list that looks at points it does not own, as QString::fromRawData
        // makes, and copies them before any change.
        flattened.polygons.append(
                QList<QPointF>(QArrayDataPointer<QPointF>::fromRawData(store + next, end - begin)));
        next += end - begin;
    });
    return flattened;
}

NumberForm::NumberForm(const QString &form)
    : m_form(form)
{
    // Only a form whose one place marker is %1 (not %10 or more) is split; any other is left to
    // QString::arg.
    const qsizetype at = form.indexOf(QLatin1String("%1"));
    if (at < 0 || form.count(QLatin1Char('%')) != 1)
        return;
    if (at + 2 < form.size() && form.at(at + 2).isDigit())
        return;
    m_before = form.left(at);
    m_after = form.mid(at + 2);
    m_split = true;
}

QString NumberForm::operator()(double value) const
{
    char digits[FastFixedRoom];
    const int size = m_split ? fastFixed(value, 2, digits) : 0;
    if (size == 0)
        return m_form.arg(mm(value));
    QString line(m_before.size() + size + m_after.size(), Qt::Uninitialized);
    QChar *at = std::copy(m_before.cbegin(), m_before.cend(), line.data());
    for (int i = 0; i < size; ++i)
        *at++ = QLatin1Char(digits[i]);
    std::copy(m_after.cbegin(), m_after.cend(), at);
    return line;
}

namespace {

// The value a reader of mm(value) reads back: the written digits over a hundred, as a decimal
// reader divides them. False where only Qt can say for sure what is written.
bool readBack(double value, double &read)
{
    quint64 units = 0;
    if (!fixedUnits(value, 2, units))
        return false;
    const double magnitude = double(units) / 100.0;
    read = value < 0 ? -magnitude : magnitude;
    return true;
}

} // namespace

MoveForm::MoveForm(const QString &form)
{
    if (form.size() < 5 || form.at(0) != QLatin1Char('G')
        || (form.at(1) != QLatin1Char('0') && form.at(1) != QLatin1Char('1')))
        return;
    m_shape.rapid = form.at(1) == QLatin1Char('0');
    QStringView rest = QStringView(form).mid(2);
    if (rest.startsWith(QLatin1String("X%1Y%2"))) {
        m_shape.hasX = m_shape.hasY = true;
        rest = rest.mid(6);
    } else if (rest.startsWith(QLatin1String("X%1"))) {
        m_shape.hasX = true;
        rest = rest.mid(3);
    } else if (rest.startsWith(QLatin1String("Y%1"))) {
        m_shape.hasY = true;
        rest = rest.mid(3);
    } else {
        return;
    }
    // What follows the numbers must not be read as a number or a feed of its own.
    if (!rest.isEmpty()) {
        if (rest.size() < 3 || !rest.startsWith(QLatin1String(" S")))
            return;
        for (const QChar c : rest.mid(2)) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return;
        }
    }
    m_valid = true;
}

bool MoveForm::move(double first, double second, GCodeSink::Move &out) const
{
    if (!m_valid)
        return false;
    out = m_shape;
    if (m_shape.hasX && m_shape.hasY)
        return readBack(first, out.x) && readBack(second, out.y);
    return readBack(first, m_shape.hasX ? out.x : out.y);
}

bool isUsableScanLine(const QList<QPointF> &points)
{
    if (points.isEmpty())
        return false;
    if (points.size() % 2 != 0) {
        qCritical("! Hatching Error: cross point is not even.");
        return false;
    }
    return true;
}

bool hatchPass(const ScanlineHatcher &hatcher, const QRectF &area, double pitch, bool forward,
               ScanAxis axis, double startAlong, double startAcross, double offset,
               const HatchMoves &moves, GCodeSink &sink, const QString *afterFirst)
{
    const bool horizontal = axis == ScanAxis::Horizontal;
    const auto along = [horizontal](const QPointF &p) {
        return horizontal ? p.x() : p.y();
    };
    const auto across = [horizontal](const QPointF &p) {
        return horizontal ? p.y() : p.x();
    };
    const auto point = [horizontal](const QString &form, double a, double c) {
        return horizontal ? form.arg(mm(a), mm(c)) : form.arg(mm(c), mm(a));
    };
    const NumberForm travel(moves.travel);
    const NumberForm cut(moves.cut);
    // A reader of the moves gets their numbers, not text to read them back from.
    const bool takesMoves = sink.takesMoves();
    const MoveForm runUpMove(moves.runUp);
    const MoveForm travelMove(moves.travel);
    const MoveForm cutMove(moves.cut);
    const MoveForm runOutMove(moves.runOut);
    bool first = true;
    const auto written = [&] {
        if (first && afterFirst)
            sink.write(*afterFirst);
        first = false;
    };
    const auto write = [&](const QString &line) {
        sink.write(line);
        written();
    };
    GCodeSink::Move move;
    const auto writeAlong = [&](const NumberForm &form, const MoveForm &asMove, double value) {
        if (takesMoves && asMove.move(value, 0.0, move)) {
            sink.writeMove(move);
            written();
        } else {
            write(form(value));
        }
    };
    const auto writePoint = [&](const QString &form, const MoveForm &asMove, double a, double c) {
        if (takesMoves && (horizontal ? asMove.move(a, c, move) : asMove.move(c, a, move))) {
            sink.writeMove(move);
            written();
        } else {
            write(point(form, a, c));
        }
    };

    double head = startAlong;
    double line = startAcross;
    bool engraved = false;
    bool ahead = true;
    const bool finished = hatcher.scan(area, pitch, forward, [&](const QList<QPointF> &points) {
        if (!isUsableScanLine(points))
            return true;
        const QPointF a = points.first();
        const QPointF b = points.last();
        ahead = qAbs(head - along(a)) < qAbs(head - along(b));
        if (ahead) {
            writePoint(moves.runUp, runUpMove, along(a) - RunUp + moves.runUpOffsetSign * offset,
                       across(a));
            for (qsizetype i = 0; i + 1 < points.size(); i += 2) {
                writeAlong(travel, travelMove, along(points.at(i)) + offset);
                writeAlong(cut, cutMove, along(points.at(i + 1)) + offset);
            }
            head = along(b);
        } else {
            writePoint(moves.runUp, runUpMove, along(b) + RunUp - moves.runUpOffsetSign * offset,
                       across(b));
            for (qsizetype i = points.size() - 1; i > 0; i -= 2) {
                writeAlong(travel, travelMove, along(points.at(i)) - offset);
                writeAlong(cut, cutMove, along(points.at(i - 1)) - offset);
            }
            head = along(a);
        }
        line = across(a);
        engraved = true;
        return !sink.stopped();
    });
    if (!finished)
        return false;

    const double runOut = !engraved ? startAlong + RunUp + offset
                          : ahead   ? head + RunUp + offset
                                    : head - RunUp - offset;
    writePoint(moves.runOut, runOutMove, runOut, line);
    return true;
}

bool tolvarFillPass(const GCodeConfig &config, const ScanlineHatcher &hatcher,
                    const QPainterPath &path, const QTransform &transform,
                    const LaserParameter &parameter, ScanAxis axis, const HatchMoves &moves,
                    GCodeSink &sink, const QString *afterFirst)
{
    const QTransform correction = config.remediationTransform();
    const QRectF area = correction.mapRect(transform.mapRect(path.boundingRect()));
    // The Y element of the correction also spaces vertical lines, as the machines expect.
    const double pitch = parameter.hatch().pitch() * correction.m22();
    if (axis == ScanAxis::Horizontal) {
        const double offset = config.scanCorrectionValue().xValueOf(parameter.speed());
        const bool topToBottom = config.engraveVerDirection() == GCodeConfig::TopToBottom;
        return hatchPass(hatcher, area, pitch, topToBottom, ScanAxis::Horizontal, area.left(),
                         topToBottom ? area.top() : area.top() + area.height(), offset, moves, sink,
                         afterFirst);
    }
    const double offset = config.scanCorrectionValue().yValueOf(parameter.speed());
    return hatchPass(hatcher, area, pitch, true, ScanAxis::Vertical, area.top(), area.left(),
                     offset, moves, sink, afterFirst);
}

QTransform dotResample(const QTransform &placement, const QTransform &correction, double dpi)
{
    const QTransform correctionScale = QTransform::fromScale(correction.m11(), correction.m22());
    return placement * correctionScale.inverted() * QTransform::fromScale(dpi / 25.4, dpi / 25.4);
}

RasterDots rasterDots(const QImage &image, const QTransform &resample)
{
    // Artwork pixels are black, so their straight and premultiplied forms are the same bits:
    // reading them as premultiplied resamples exactly as the canvas pixmap does, without a copy.
    const QImage source
            = image.format() == QImage::Format_ARGB32
                      ? QImage(image.constBits(), image.width(), image.height(),
                               image.bytesPerLine(), QImage::Format_ARGB32_Premultiplied)
                      : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage dots
            = source.isNull() ? QImage() : source.transformed(resample, Qt::SmoothTransformation);
    return {Binarizer(dots).bitrize(), dots.width()};
}

QByteArray dotText(const QByteArray &row, int width, bool reverse)
{
    QByteArray text(width, '0');
    const auto *bytes = reinterpret_cast<const uchar *>(row.constData());
    const qsizetype available = std::min<qsizetype>(width, row.size() * 8);
    for (qsizetype k = 0; k < available; ++k) {
        if (bytes[k / 8] & (0x80 >> (k % 8)))
            text[reverse ? width - 1 - k : k] = '1';
    }
    return text;
}

bool isBlank(const QByteArray &row)
{
    for (const char byte : row) {
        if (byte != 0)
            return false;
    }
    return true;
}

} // namespace writer
