#pragma once

#include "svgtypes.h"

#include <QBrush>
#include <QColor>
#include <QDomElement>
#include <QFont>
#include <QList>
#include <QPen>
#include <QString>
#include <QStringView>
#include <QTransform>

// The presentation attributes of one element that SvgProperties reads, as views of its attribute
// texts; an absent attribute is empty. The texts must outlive the call they are passed to.
struct SvgPresentation
{
    QStringView fill;
    QStringView stroke;
    QStringView fillRule;
    QStringView fillOpacity;
    QStringView strokeDashArray;
    QStringView strokeDashOffset;
    QStringView transform;
    QStringView fontFamily;
    QStringView fontWeight;
    QStringView fontStyle;
    QStringView fontSize;

    // Takes the value if `name` is one of the attributes above; false otherwise.
    bool take(QStringView name, QStringView value);
};

// The inherited presentation state of the SVG importer: how an element's outline is processed
// (its pen, brush and fill rule), the transform from its user units to millimetres, and the font
// of text. A copyable value; a child's state is a copy of its parent's with the child's own
// attributes applied.
class SvgProperties
{
public:
    // The root state: no stroke, a black fill, user units scaled by 25.4 / dpi and then mapped by
    // rootTransform, with the root element's own attributes applied.
    SvgProperties(const QDomElement &root, double dpi, Svg::Unit unit,
                  const QTransform &rootTransform);
    SvgProperties(const SvgPresentation &root, double dpi, Svg::Unit unit,
                  const QTransform &rootTransform);

    QPen pen() const { return m_pen; }
    QBrush brush() const { return m_brush; }
    Qt::FillRule fillRule() const { return m_fillRule; }
    QTransform transform() const { return m_transform; }
    QFont font() const { return m_font; }
    // The font-family text of a requested font the system lacks, or empty.
    QString missingFont() const { return m_missingFont; }

    // Applies the element's presentation attributes; absent or empty ones keep the inherited
    // value.
    void override(const QDomElement &element);
    void override(const SvgPresentation &attributes);
    // The font part of override().
    void fontOverride(const QDomElement &element);
    void fontOverride(const SvgPresentation &attributes);

    // A colour text to a colour: white and "none" are for the caller to judge; unreadable text
    // gives black, the empty text and hexadecimal text that Qt rejects an invalid colour.
    static QColor getColorFromAttribute(const QString &text);
    // A "stroke-dasharray" text to lengths; empty when there is no pattern to draw.
    QList<qreal> getDashPatternFromAttribute(QString text) const;
    double getDashOffsetFromAttribute(const QString &text) const;
    // An installed family that resembles a PostScript-style name such as NotoSansJP, or empty.
    static QString fetchFontNameWithRegExp(QString name);
    // Whether the family holds the parts of the name that begin at its capitals, in order, with
    // anything between them (NotoSansJP: Noto, then Sans, then J, then P). Case-sensitive; the
    // name is text, never a pattern.
    static bool fontNameResembles(QStringView name, QStringView family);

    // Converts a number given in the document's root unit into user units: pc by 15, cm, mm and
    // in by the dpi; px, pt, percent and no unit unchanged.
    static double unitConvert(double value, double dpi, Svg::Unit unit);

    // Reads an SVG "transform" list into one transform; the identity for the empty text or a text
    // without a recognised function. Translations pass through unitConvert, so with the unit
    // None every number stays as written. Never fails: unreadable numbers count as 0, and a
    // matrix() with fewer than six numbers is skipped.
    static QTransform getTransformFromAttribute(QString text, double dpi, Svg::Unit unit);

    // Font names longer than this are not looked up by resemblance.
    static constexpr qsizetype MaxFontNameLength = 64;

private:
    QTransform m_transform;
    Svg::Unit m_unit = Svg::Unit::Px;
    double m_dpi = 72;
    QFont m_font;
    QBrush m_brush;
    QPen m_pen;
    Qt::FillRule m_fillRule = Qt::WindingFill;
    QString m_missingFont;
};
