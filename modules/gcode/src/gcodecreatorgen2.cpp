#include "gcodecreatorgen2.h"

#include "binarizer.h"
#include "gcodecreator.h"

#include <document/graphicdata.h>
#include <document/laserparameter.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QtGlobal>

namespace {

// Coordinates are fixed-point in the C locale: never an exponent, never a group separator.
QString mm(double value)
{
    return QString::number(value, 'f', 2);
}

QString mm4(double value)
{
    return QString::number(value, 'f', 4);
}

const QString HatchingError = QStringLiteral("! Hatching Error: cross point is not even.");

constexpr double RunUp = 5.0;       // mm before the first and after the last crossing
constexpr int RasterChunk = 600;    // dots per G7 chunk
constexpr int RasterPiece = 70;     // Base64 characters per G7 line
constexpr int RasterLineLimit = 79; // longest G7 line the machines take

void appendTimes(QStringList &lines, const QStringList &block, int times)
{
    for (int i = 0; i < times; ++i)
        lines += block;
}

// A row's dots as "0"/"1" text, leftmost first, or rightmost first for a reverse row.
QByteArray dotText(const QByteArray &row, int width, bool reverse)
{
    QByteArray text(width, '0');
    const auto *bytes = reinterpret_cast<const uchar *>(row.constData());
    for (int k = 0; k < width; ++k) {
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

} // namespace

QByteArray convertLineToBytes(const QByteArray &line)
{
    QByteArray bytes((line.size() + 7) / 8, '\0');
    for (qsizetype k = 0; k < line.size(); ++k) {
        if (line.at(k) == '1')
            bytes[k / 8] = char(uchar(bytes.at(k / 8)) | (0x80 >> (k % 8)));
    }
    return bytes;
}

GCodeCreatorGen2::GCodeCreatorGen2(GCodeConfig config)
    : m_config(std::move(config))
{}

GCode GCodeCreatorGen2::create(const QList<GraphicData *> &placements) const
{
    QStringList lines{GCode::VersionCommentGen2};
    lines += createStartCode();

    for (const GraphicData *placement : placements) {
        if (!placement || !placement->symbol())
            return GCode({});
        const Symbol &symbol = *placement->symbol();
        const LaserParameter *own = symbol.laserParameter();
        const ImageData *artwork = symbol.imageData();
        if (!artwork || !own || !own->enable())
            continue;

        // The copy goes through the stored form, so the writer sees what a saved file holds:
        // the pitch to two decimals and the current machine limits.
        const LaserParameter parameter(own->toJsonObject());
        const QTransform transform = placement->sceneTransform();

        switch (artwork->type()) {
        case ImageData::Raster:
            if (const auto *raster = qobject_cast<const RasterImageData *>(artwork)) {
                lines << QStringLiteral("(Raster)");
                lines += createRasterGcode(raster->image(), transform, parameter);
            }
            break;
        case ImageData::Text:
            if (const auto *text = qobject_cast<const TextImageData *>(artwork)) {
                const ProcessType type = text->processType();
                if (type == ProcessType::Fill || type == ProcessType::FillAndStroke) {
                    lines << QStringLiteral("(VectorFill)");
                    lines += createFillGcode(text->painterPath(), transform, parameter);
                }
                if (type == ProcessType::Stroke || type == ProcessType::FillAndStroke) {
                    lines << QStringLiteral("(VectorStroke)");
                    lines += createStrokeGcode(text->painterPath(), transform, parameter);
                }
            }
            break;
        case ImageData::VectorFill:
        case ImageData::VectorStroke:
            if (const auto *vector = qobject_cast<const VectorImageData *>(artwork)) {
                for (const QPainterPath &path : vector->painterPaths()) {
                    if (vector->style() == VectorImageData::FillStyle) {
                        lines << QStringLiteral("(VectorFill)");
                        lines += createFillGcode(path, transform, parameter);
                    } else if (vector->style() == VectorImageData::StrokeStyle) {
                        lines << QStringLiteral("(VectorStroke)");
                        lines += createStrokeGcode(path, transform, parameter);
                    }
                }
            }
            break;
        default:
            break;
        }
    }

    lines += createEndCode();
    return GCode(lines);
}

QStringList GCodeCreatorGen2::createStartCode() const
{
    return {QStringLiteral("$H"),  QStringLiteral("G00 G17 G40 G21 G54"),
            QStringLiteral("G90"), QStringLiteral("M4"),
            QStringLiteral("M8"),  QStringLiteral("G4 P2")};
}

QStringList GCodeCreatorGen2::createEndCode() const
{
    return {QStringLiteral("M9"), QStringLiteral("M5"), QStringLiteral("G90"),
            QStringLiteral("M2")};
}

int GCodeCreatorGen2::getSeekSpeedOfCurrentContext(const LaserParameter &parameter) const
{
    switch (m_config.seekMode()) {
    case GCodeConfig::Default:
        return m_config.defaultModeSeekSpeed();
    case GCodeConfig::Quality:
        return parameter.speed();
    }
    return GCode::DefaultSeekSpeed;
}

int GCodeCreatorGen2::converPowerValue(const LaserParameter &parameter) const
{
    return parameter.power() * 10;
}

QStringList GCodeCreatorGen2::createStrokeGcode(const QPainterPath &path,
                                                const QTransform &transform,
                                                const LaserParameter &parameter) const
{
    QList<QPolygonF> polygons
            = toSimpledPolygons(path, transform * m_config.remediationTransform());
    GCodeCreator::sortByHierarchy(polygons);

    QStringList lines;
    const int times = parameter.times();
    if (times <= 0)
        return lines;
    if (m_config.useSubpathIteration()) {
        for (const QPolygonF &polygon : std::as_const(polygons))
            appendTimes(lines, createStrokeGcode(polygon, parameter), times);
    } else {
        appendTimes(lines, createStrokeGcode(polygons, parameter), times);
    }
    return lines;
}

QList<QPolygonF> GCodeCreatorGen2::toSimpledPolygons(const QPainterPath &path,
                                                     const QTransform &transform) const
{
    // Curves are flattened at a hundred times the size, so that Qt's flattening tolerance
    // becomes a hundredth of a millimetre on the work area.
    const QTransform up = QTransform::fromScale(100, 100);
    const QTransform down = up.inverted();
    QList<QPolygonF> polygons = path.toSubpathPolygons(transform * up);
    for (QPolygonF &polygon : polygons)
        polygon = down.map(polygon);
    return polygons;
}

QStringList GCodeCreatorGen2::createStrokeGcode(const QList<QPolygonF> &polygons,
                                                const LaserParameter &parameter) const
{
    QStringList lines;
    for (const QPolygonF &polygon : polygons)
        lines += createStrokeGcode(polygon, parameter);
    return lines;
}

QStringList GCodeCreatorGen2::createStrokeGcode(const QPolygonF &polygon,
                                                const LaserParameter &parameter) const
{
    if (polygon.size() < 2)
        return {QString()};

    const QString move = QStringLiteral("G1X%1Y%2 F%3 S%4");
    QStringList lines;
    lines << move.arg(mm(polygon.at(0).x()), mm(polygon.at(0).y()))
                     .arg(getSeekSpeedOfCurrentContext(parameter))
                     .arg(0);
    lines << move.arg(mm(polygon.at(1).x()), mm(polygon.at(1).y()))
                     .arg(parameter.speed())
                     .arg(converPowerValue(parameter));
    for (qsizetype i = 2; i < polygon.size(); ++i) {
        if (GCodeCreator::compareQPointF(polygon.at(i - 1), polygon.at(i)))
            continue;
        lines << QLatin1String("G1X") + mm(polygon.at(i).x()) + QLatin1Char('Y')
                         + mm(polygon.at(i).y());
    }
    return lines;
}

QStringList GCodeCreatorGen2::createFillGcode(const QPainterPath &path, const QTransform &transform,
                                              const LaserParameter &parameter) const
{
    QStringList lines;
    const Hatch hatch = parameter.hatch();
    if (hatch.useHolizontalLine())
        appendTimes(lines, createFillGcodeHorizontal(path, transform, parameter),
                    parameter.times());
    if (hatch.useVerticalLine())
        appendTimes(lines, createFillGcodeVertical(path, transform, parameter), parameter.times());
    return lines;
}

QStringList GCodeCreatorGen2::createFillGcodeHorizontal(const QPainterPath &path,
                                                        const QTransform &transform,
                                                        const LaserParameter &parameter) const
{
    const QTransform correction = m_config.remediationTransform();
    const QTransform pointTransform = transform * correction;
    const QRectF area = correction.mapRect(transform.mapRect(path.boundingRect()));
    const double pitch = parameter.hatch().pitch() * correction.m22();
    const double offset = m_config.scanCorrectionValue().xValueOf(parameter.speed());
    const int power = converPowerValue(parameter);
    const bool topToBottom = m_config.engraveVerDirection() == GCodeConfig::TopToBottom;

    QStringList lines;
    lines << QStringLiteral("G1F%1").arg(parameter.speed());

    double x = area.left();
    double y = topToBottom ? area.top() : area.top() + area.height();
    bool engraved = false;
    bool forward = true;

    const QList<QList<QPointF>> scanLines = GCodeCreator::createHorizontalHatchPoints(
            path, pointTransform, area, pitch, topToBottom);
    for (const QList<QPointF> &points : scanLines) {
        if (points.isEmpty())
            continue;
        if (points.size() % 2 != 0) {
            qCritical("%s", qPrintable(HatchingError));
            continue;
        }
        const QPointF a = points.first();
        const QPointF b = points.last();
        const double lineY = a.y();
        forward = qAbs(x - a.x()) < qAbs(x - b.x());
        if (forward) {
            lines << QStringLiteral("G1X%1Y%2 S0").arg(mm(a.x() - RunUp + offset), mm(lineY));
            for (qsizetype i = 0; i + 1 < points.size(); i += 2) {
                lines << QStringLiteral("G1X%1 S0").arg(mm(points.at(i).x() + offset));
                lines << QStringLiteral("G1X%1 S%2")
                                 .arg(mm(points.at(i + 1).x() + offset))
                                 .arg(power);
            }
            x = b.x();
        } else {
            lines << QStringLiteral("G1X%1Y%2 S0").arg(mm(b.x() + RunUp - offset), mm(lineY));
            for (qsizetype i = points.size() - 1; i > 0; i -= 2) {
                lines << QStringLiteral("G1X%1 S0").arg(mm(points.at(i).x() - offset));
                lines << QStringLiteral("G1X%1 S%2")
                                 .arg(mm(points.at(i - 1).x() - offset))
                                 .arg(power);
            }
            x = a.x();
        }
        y = lineY;
        engraved = true;
    }

    const double runOut = !engraved ? area.left() + RunUp + offset
                          : forward ? x + RunUp + offset
                                    : x - RunUp - offset;
    lines << QStringLiteral("G1X%1Y%2 S0").arg(mm(runOut), mm(y));
    return lines;
}

QStringList GCodeCreatorGen2::createFillGcodeVertical(const QPainterPath &path,
                                                      const QTransform &transform,
                                                      const LaserParameter &parameter) const
{
    const QTransform correction = m_config.remediationTransform();
    const QTransform pointTransform = transform * correction;
    const QRectF area = correction.mapRect(transform.mapRect(path.boundingRect()));
    // The Y element of the correction also spaces vertical lines.
    const double pitch = parameter.hatch().pitch() * correction.m22();
    const double offset = m_config.scanCorrectionValue().yValueOf(parameter.speed());
    const int power = converPowerValue(parameter);

    QStringList lines;
    lines << QStringLiteral("G1F%1").arg(parameter.speed());

    double x = area.left();
    double y = area.top();
    bool engraved = false;
    bool forward = true;

    const QList<QList<QPointF>> scanLines
            = GCodeCreator::createVerticalHatchPoints(path, pointTransform, area, pitch, true);
    for (const QList<QPointF> &points : scanLines) {
        if (points.isEmpty())
            continue;
        if (points.size() % 2 != 0) {
            qCritical("%s", qPrintable(HatchingError));
            continue;
        }
        const QPointF a = points.first();
        const QPointF b = points.last();
        forward = qAbs(y - a.y()) < qAbs(y - b.y());
        if (forward) {
            lines << QStringLiteral("G1X%1Y%2 S0").arg(mm(a.x()), mm(a.y() - RunUp + offset));
            for (qsizetype i = 0; i + 1 < points.size(); i += 2) {
                lines << QStringLiteral("G1Y%1 S0").arg(mm(points.at(i).y() + offset));
                lines << QStringLiteral("G1Y%1 S%2")
                                 .arg(mm(points.at(i + 1).y() + offset))
                                 .arg(power);
            }
            y = b.y();
        } else {
            lines << QStringLiteral("G1X%1Y%2 S0").arg(mm(b.x()), mm(b.y() + RunUp - offset));
            for (qsizetype i = points.size() - 1; i > 0; i -= 2) {
                lines << QStringLiteral("G1Y%1 S0").arg(mm(points.at(i).y() - offset));
                lines << QStringLiteral("G1Y%1 S%2")
                                 .arg(mm(points.at(i - 1).y() - offset))
                                 .arg(power);
            }
            y = a.y();
        }
        x = a.x();
        engraved = true;
    }

    if (!engraved)
        lines << QStringLiteral("G1X%1Y%2 S0")
                         .arg(mm(area.left()), mm(area.top() + RunUp + offset));
    else
        lines << QStringLiteral("G1X%1Y%2 S0")
                         .arg(mm(x), mm(forward ? y + RunUp + offset : y - RunUp - offset));
    return lines;
}

QStringList GCodeCreatorGen2::createRasterGcode(const QImage &image, const QTransform &transform,
                                                const LaserParameter &parameter) const
{
    QStringList lines;
    appendTimes(lines, createRasterGcodeWithDpi(image, transform, parameter), parameter.times());
    return lines;
}

QStringList GCodeCreatorGen2::createRasterGcodeWithDpi(const QImage &image,
                                                       const QTransform &transform,
                                                       const LaserParameter &parameter) const
{
    const QTransform correction = m_config.remediationTransform();
    const QTransform placement = transform * correction;
    const QTransform correctionScale = QTransform::fromScale(correction.m11(), correction.m22());
    const double dpi = parameter.dpi();
    const QTransform resample = placement * correctionScale.inverted()
                                * QTransform::fromScale(dpi / 25.4, dpi / 25.4);
    const QRectF area = placement.mapRect(QRectF(image.rect()));

    // Artwork pixels are black, so their straight and premultiplied forms are the same bits:
    // reading them as premultiplied resamples exactly as the canvas pixmap does, without a copy.
    const QImage source
            = image.format() == QImage::Format_ARGB32
                      ? QImage(image.constBits(), image.width(), image.height(),
                               image.bytesPerLine(), QImage::Format_ARGB32_Premultiplied)
                      : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage dots
            = source.isNull() ? QImage() : source.transformed(resample, Qt::SmoothTransformation);
    const QList<QByteArray> rows = Binarizer(dots).bitrize();
    const int width = dots.width();
    const int height = int(rows.size());

    const double dx = 25.4 / dpi * correction.m11();
    const double dy = 25.4 / dpi * correction.m22();
    const double offset = m_config.scanCorrectionValue().xValueOf(parameter.speed());
    const int power = converPowerValue(parameter);
    const bool topToBottom = m_config.engraveVerDirection() == GCodeConfig::TopToBottom;

    QStringList lines;
    lines << QStringLiteral("G1X%1Y%2 F%3 S%4")
                     .arg(mm(area.left()),
                          mm(topToBottom ? area.top() : area.top() + area.height()))
                     .arg(getSeekSpeedOfCurrentContext(parameter))
                     .arg(0);
    lines << QStringLiteral("G1F%1").arg(parameter.speed());

    const QString endText = QStringLiteral("X%1S%2");
    double headX = area.left();
    bool forward = true;
    for (int i = 0; i < height; ++i) {
        const int row = topToBottom ? i : height - 1 - i;
        if (isBlank(rows.at(row)))
            continue;

        const QByteArray text = dotText(rows.at(row), width, !forward);
        const double rowY = area.top() + row * dy;
        double burn;
        if (forward) {
            lines << QStringLiteral("G1X%1Y%2S0").arg(mm4(headX + offset - RunUp), mm4(rowY));
            burn = headX + offset;
        } else {
            lines << QStringLiteral("G1X%1Y%2S0").arg(mm4(headX - offset + RunUp), mm4(rowY));
            burn = headX - offset;
        }
        lines << QStringLiteral("G1X%1S0").arg(mm4(burn));

        for (qsizetype start = 0; start < text.size(); start += RasterChunk) {
            const QByteArray chunk = text.mid(start, RasterChunk);
            const qsizetype count = chunk.size();
            const QByteArray base64
                    = convertLineToBytes(chunk).toBase64(QByteArray::OmitTrailingEquals);
            const QString head
                    = QLatin1String("G7B") + QString::number(count) + QLatin1String("D{");
            for (qsizetype piece = 0; piece < base64.size(); piece += RasterPiece)
                lines << head + QLatin1String(base64.mid(piece, RasterPiece)) + QLatin1Char('}');

            burn += forward ? count * dx : -count * dx;
            const QString end = endText.arg(mm4(burn)).arg(power);
            if (lines.last().size() + end.size() > RasterLineLimit)
                lines << QLatin1String("G7") + end;
            else
                lines.last() += end;
        }

        headX = forward ? burn - offset : burn + offset;
        forward = !forward;
    }
    return lines;
}
