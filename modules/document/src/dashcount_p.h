#pragma once

#include <svg/svgtypes.h>

#include <QByteArrayView>
#include <QtGlobal>

#include <vector>

// What dash patterns may draw out of a file's outlines, told from its text in the pass that
// counts the rest. The importer replaces a dashed outline by its dashes, about one element for
// each pattern step along the outline, more where a dash follows a corner or a curve: a few
// bytes of pattern make up to the importer's bound on dashes. The scanners cannot tell which
// pattern an outline takes (groups, classes, style sheets pass them on), so every outline is
// taken at the densest drawable pattern of the file, at the largest scale its transforms and
// view box may draw it; a file without a drawable pattern draws no dashes.
class DashCount
{
public:
    // A pattern as "stroke-dasharray" writes it, read as the importer reads it.
    void addPattern(QByteArrayView text);
    // A transform list, read as the importer reads it: the most it may stretch an outline (at
    // least 1, so that functions the importer skips never make the count smaller).
    static double stretchOf(QByteArrayView text);

    // An outline at `stretch` (its transforms and their parents'), `depth` elements deep.
    struct Outline
    {
        // Upper bounds on its length and on that of its curves, in the document's units.
        double length = 0;
        double curved = 0;
        // Ends of segments (a dash that turns a corner follows it) and subpaths (each begins
        // with the part of a pattern step).
        qint64 corners = 0;
        qint64 subpaths = 0;
    };
    void addOutline(const Outline &outline, double stretch, qsizetype depth = 0);
    // A transform that style sheets may give every element, at any depth.
    void addSheetStretch(double stretch);
    // The document's units, in millimetres at most (the sample step of curved dashes is in
    // millimetres).
    void setMillimetresPerUnit(double mm) { m_mmPerUnit = mm; }
    // Something the count does not follow (repeated content, text) in a file with a pattern:
    // the file is taken to draw the bound.
    void setUnfollowed() { m_unfollowed = true; }

    // The unit of a length's text ("mm", "in", ...); fallback for a plain number or one the
    // importer does not know.
    static Svg::Unit unitOf(QByteArrayView length, Svg::Unit fallback);
    // A length attribute in units of root: the most it may be (upper) or the least, over the
    // resolutions the importer reads documents at.
    static double lengthIn(QByteArrayView text, Svg::Unit root, bool upper = true);
    // The lengths of a list (a view box), each as lengthIn() gives it.
    static std::vector<double> lengthsIn(QByteArrayView list, Svg::Unit root, bool upper);
    // Millimetres in a unit of root at most.
    static double millimetresPer(Svg::Unit root);
    // Declarations of a style attribute or sheet: their dash patterns, and the most their
    // transforms stretch (1 without any).
    double addDeclarations(QByteArrayView text);

    // The path data's outline, curves by their control polygons, arcs by their ellipses.
    static Outline measurePathData(QByteArrayView data);
    // A point list's outline ("points" of a polygon or polyline).
    static Outline measurePoints(QByteArrayView data, bool closed);

    // The elements the dashes make, within the importer's bound on dashes.
    qint64 elements() const;

    // Whether the file holds a pattern the importer draws (or one the count does not read).
    bool anyPattern() const { return m_patterns; }

private:
    double steps() const;

    bool m_patterns = false;
    bool m_unfollowed = false;
    // Of the drawable patterns: the most steps per unit of length, entries and longest dash.
    double m_stepsPerUnit = 0;
    qsizetype m_entries = 0;
    double m_longestEntry = 0;
    double m_mmPerUnit = 1;
    double m_sheetStretch = 1;
    // Lengths by depth, so that a style sheet's stretch applies once for every level.
    std::vector<double> m_length;
    std::vector<double> m_curved;
    qint64 m_corners = 0;
    qint64 m_subpaths = 0;
};
