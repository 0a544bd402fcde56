#pragma once

#include <QPainterPath>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// Interprets the "d" attribute of an SVG path into a QPainterPath in the document's user units.
// Malformed data ends the interpretation early and keeps what was drawn before it.
class SvgPathParser
{
public:
    // Turns one number text of the path data into user units; the empty text must give 0.
    using Converter = std::function<double(QStringView)>;

    // How the converter turns a number in the plain form ([-]digits[.digits] or [-].digits)
    // into user units: Svg::toDouble(text) * multiplier / divisor, computed in that order. Given
    // it, the parser reads such numbers itself, with the same result and without the
    // converter's checks, which cost as much as the rest of the reading.
    struct PlainNumberScale
    {
        double multiplier = 1;
        double divisor = 1;
    };

    explicit SvgPathParser(Converter converter);
    SvgPathParser(Converter converter, PlainNumberScale plain);

    // Draws the path data onto this parser's path and returns a copy of it; a second call draws
    // onto the same path. An exception from the run (an empty converter among them) is logged
    // and gives an empty path.
    QPainterPath parse(const QString &d);

    // The data rewritten as one line per command with comma-separated numbers.
    static QString normarizePathData(const QString &d);
    // The rewriting by its original chain of patterns.
    static QString legacyConvertFunction(const QString &d);
    // The same rewriting in one pass over the characters; parse() uses it.
    static QString refactoredConvertFunction(const QString &d);
    // An older pattern table with slightly different rules; kept for comparison only.
    static QString preprocessPathDataFunctional(const QString &d);

    // What has been drawn so far.
    QPainterPath path() const { return m_path; }

    // Executes normalised text line by line, drawing onto this parser's path.
    void execute(const QString &text);

    // Adds an elliptical arc from the path's current position to (x, y) as at most four cubic
    // curves. Zero radii, an end point equal to the start, or numbers that are not finite draw
    // nothing.
    static void pathArcToCubic(QPainterPath &path, double rx, double ry, double xAxisRotation,
                               int largeArcFlag, int sweepFlag, double x, double y);
    // Adds one cubic curve for the arc between the angles th0 and th1 (radians) of the unit
    // circle around (xc, yc), mapped onto the ellipse.
    static void pathArcSegment(QPainterPath &path, double xc, double yc, double th0, double th1,
                               double rx, double ry, double xAxisRotation);

private:
    static QString normalise(const QString &d, qsizetype *separators);

    QPainterPath m_path;
    Converter m_converter;
    std::optional<PlainNumberScale> m_plain;
};
