// The single-stroke glyphs of the test grid's labels. Each glyph is kept as the path text it was
// drawn in (absolute M, L and C commands in millimetres), so that the strokes stay exactly as
// drawn; the text is read once per call.

#include "createparameteritemsdialog.h"

#include <QStringList>
#include <QTransform>

namespace {

// Reads the text as space-separated tokens, each command followed by its points as x,y pairs. M
// and L take one point; any other command is read as a curve with three, so a new command letter
// needs its own branch. Nothing checks for missing points. In glyph 1, six tokens move i through
// 0, 2, 4 and 6. Literals split over source lines need a space at the break, or two tokens merge
// into one.
QPainterPath glyph(const char *text)
{
    QPainterPath path;
    const QStringList tokens = QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    auto point = [&](int i) {
        const QStringList xy = tokens.at(i).split(QLatin1Char(','));
        return QPointF(xy.at(0).toDouble(), xy.at(1).toDouble());
    };
    for (int i = 0; i < tokens.size();) {
        const QString command = tokens.at(i);
        if (command == QLatin1String("M")) {
            path.moveTo(point(i + 1));
            i += 2;
        } else if (command == QLatin1String("L")) {
            path.lineTo(point(i + 1));
            i += 2;
        } else {
            path.cubicTo(point(i + 1), point(i + 2), point(i + 3));
            i += 4;
        }
    }
    return path;
}

} // namespace

// Digits are drawn in a cell about 2 wide and 3 high with y growing downwards, so their feet stand
// at y 3. This one is two open halves with a gap from x 0.8 to 1.2 at top and bottom.
QPainterPath CreateParameterItemsDialog::pathTexts0()
{
    return glyph("M 0.8,3 C 0.441,3 0.35,2.329 0.35,1.501 C 0.35,0.672 0.441,0.001 0.8,0.001 "
                 "M 1.2,0.001 C 1.559,0.001 1.65,0.672 1.65,1.501 C 1.65,2.329 1.559,3 1.2,3");
}

QPainterPath CreateParameterItemsDialog::pathTexts1()
{
    return glyph("M 0.667,0.668 L 1.333,0.001 L 1.333,3");
}

// The line to 1.577,1.001 ends where the curve already stands and adds no length.
QPainterPath CreateParameterItemsDialog::pathTexts2()
{
    return glyph("M 0.334,0.501 L 0.423,0.334 C 0.607,0.016 1.014,-0.094 1.333,0.091 "
                 "C 1.652,0.275 1.761,0.682 1.577,1.001 L 1.577,1.001 L 0.334,3 L 1.666,3");
}

// Two strokes meet at 1,1.333: the first runs from the middle bar over the upper bowl, the second
// round the lower one.
QPainterPath CreateParameterItemsDialog::pathTexts3()
{
    return glyph("M 0.667,1.333 L 1,1.333 C 1.368,1.333 1.667,1.035 1.667,0.667 "
                 "C 1.667,0.298 1.368,0 1,0 L 0.333,0 M 1,1.333 C 1.368,1.333 1.667,1.632 1.667,2 "
                 "L 1.667,2 L 1.667,2.333 C 1.667,2.702 1.368,3 1,3 L 0.333,3");
}

// The short stem at x 1.333 is a stroke of its own that crosses the bar at y 2.334.
QPainterPath CreateParameterItemsDialog::pathTexts4()
{
    return glyph("M 0.833,0.001 L 0.167,2.334 L 1.833,2.334 M 1.333,1.667 L 1.333,3");
}

QPainterPath CreateParameterItemsDialog::pathTexts5()
{
    return glyph("M 1.666,0.001 L 0.334,0.001 L 0.334,1.334 L 1,1.334 C 1.368,1.334 1.666,1.632 "
                 "1.666,2 L 1.666,2 L 1.666,2.334 C 1.666,2.702 1.368,3 1,3 L 0.334,3");
}

QPainterPath CreateParameterItemsDialog::pathTexts6()
{
    return glyph("M 0.734,1.333 L 1,1.333 C 1.368,1.333 1.666,1.632 1.666,2 L 1.666,2 "
                 "L 1.666,2.333 C 1.667,2.701 1.369,3 1.001,3 C 0.633,3 0.334,2.702 0.334,2.334 "
                 "L 0.334,1.333 C 0.334,0.716 0.741,0.173 1.333,0.001");
}

QPainterPath CreateParameterItemsDialog::pathTexts7()
{
    return glyph("M 0.334,0.334 L 0.334,0.001 L 1.666,0.001 L 1,3");
}

// Four open arcs, leaving the same gap from x 0.8 to 1.2 at the top, waist and foot.
QPainterPath CreateParameterItemsDialog::pathTexts8()
{
    return glyph("M 0.8,0.001 C 0.432,0.001 0.334,0.3 0.334,0.668 C 0.334,1.036 0.432,1.334 "
                 "0.8,1.334 M 1.2,1.334 C 1.568,1.334 1.666,1.036 1.666,0.668 C 1.666,0.3 "
                 "1.568,0.001 1.2,0.001 M 0.8,1.334 C 0.432,1.334 0.334,1.632 0.334,2 "
                 "L 0.334,2.334 C 0.334,2.702 0.432,3 0.8,3 M 1.2,3 C 1.568,3 1.666,2.702 "
                 "1.666,2.334 L 1.666,2 C 1.666,1.632 1.568,1.334 1.2,1.334");
}

// This is the 6 turned half round about 1,1.5, up to rounding: the start 0.734,1.333 becomes
// 1.266,1.667. A change of shape in one should be made in the other.
QPainterPath CreateParameterItemsDialog::pathTexts9()
{
    return glyph("M 1.266,1.667 L 1,1.667 C 0.632,1.667 0.334,1.369 0.334,1.001 L 0.334,1.001 "
                 "L 0.334,0.668 C 0.333,0.3 0.631,0.001 0.999,0.001 C 1.367,0 1.666,0.298 "
                 "1.666,0.666 L 1.666,1.667 C 1.666,2.284 1.259,2.827 0.667,3");
}

// A stroke 0.167 long, because a single point would leave nothing to draw.
QPainterPath CreateParameterItemsDialog::pathTextsDot()
{
    return glyph("M 1,3 L 1,2.833");
}

// The words are single paths with their own letter spacing and do not use the 2.2 advance of
// createNumberPath(). Here the letters start at x 0, 2.667 and 5.333, and the bowls of D and P
// begin 0.4 clear of their stems.
QPainterPath CreateParameterItemsDialog::pathTextsDpi()
{
    return glyph("M 0.4,3 L 1,3 C 1.368,3 1.667,2.702 1.667,2.333 L 1.667,0.667 C 1.667,0.298 "
                 "1.368,0 1,0 L 0.4,0 M 0,0 L 0,3 M 3.067,0 L 3.5,0 C 3.96,0 4.333,0.373 "
                 "4.333,0.833 C 4.333,1.294 3.96,1.667 3.5,1.667 L 3.067,1.667 M 2.667,3 "
                 "L 2.667,0 M 5.333,3 L 5.333,0");
}

// The T starts 0.433 after the foot of the A, closer than the gap of 1 between the first two
// letters, so the spacing cannot be worked out from a fixed advance.
QPainterPath CreateParameterItemsDialog::pathTextsHatch()
{
    return glyph("M 0,3 L 0,0 M 1.667,3 L 1.667,0 M 0,1.333 L 1.667,1.333 M 3.344,2.167 "
                 "L 4.389,2.167 M 2.667,3 L 3.667,0 L 4.667,3 M 5.1,0 L 6.967,0 M 6.033,0 "
                 "L 6.033,3 M 9.133,3 L 8.467,3 C 8.098,3 7.8,2.702 7.8,2.333 L 7.8,2.333 "
                 "L 7.8,0.667 C 7.8,0.298 8.098,0 8.467,0 L 9.133,0 M 10.133,3 L 10.133,0 "
                 "M 11.8,3 L 11.8,0 M 10.133,1.333 L 11.8,1.333");
}

// The O is split into halves like the digit 0, with a gap from x 3.3 to 3.7.
QPainterPath CreateParameterItemsDialog::pathTextsPower()
{
    return glyph("M 0.4,0 L 0.833,0 C 1.294,0 1.667,0.373 1.667,0.833 C 1.667,1.294 1.294,1.667 "
                 "0.833,1.667 L 0.4,1.667 M 0,3 L 0,0 M 3.3,3 C 2.84,3 2.667,2.627 2.667,2.167 "
                 "L 2.667,0.833 C 2.667,0.373 2.84,0 3.3,0 M 3.7,0 C 4.16,0 4.333,0.373 "
                 "4.333,0.833 L 4.333,2.167 C 4.333,2.627 4.16,3 3.7,3 M 5.333,0 L 6,3 "
                 "L 6.667,0.7 L 7.333,3 L 8,0 M 10.333,3 L 9,3 L 9,0 L 10.333,0 M 9.4,1.5 "
                 "L 10.333,1.5 M 11.733,0 L 12.167,0 C 12.627,0 13,0.373 13,0.833 C 13,1.294 "
                 "12.627,1.667 12.167,1.667 L 11.763,1.667 M 11.333,3 L 11.333,0 M 13,3 "
                 "L 12.326,1.651");
}

QPainterPath CreateParameterItemsDialog::pathTextsSpeed()
{
    return glyph("M 0,2.667 C 0.289,2.883 0.64,3 1,3 C 1.368,3 1.667,2.702 1.667,2.333 "
                 "C 1.667,2.083 1.526,1.853 1.303,1.739 L 0.364,1.261 C 0.036,1.093 -0.094,0.692 "
                 "0.073,0.364 C 0.187,0.141 0.416,0 0.667,0 C 0.953,0 1.236,0.057 1.5,0.167 "
                 "M 3.067,0 L 3.5,0 C 3.96,0 4.333,0.373 4.333,0.833 C 4.333,1.294 3.96,1.667 "
                 "3.5,1.667 L 3.067,1.667 M 2.667,3 L 2.667,0 M 6.667,3 L 5.333,3 L 5.333,0 "
                 "L 6.667,0 M 5.733,1.5 L 6.667,1.5 M 9,3 L 7.667,3 L 7.667,0 L 9,0 M 8.067,1.5 "
                 "L 9,1.5 M 10.4,3 L 11,3 C 11.368,3 11.667,2.702 11.667,2.333 L 11.667,2.333 "
                 "L 11.667,0.667 C 11.667,0.298 11.368,0 11,0 L 10.4,0 M 10,0 L 10,3");
}

QPainterPath CreateParameterItemsDialog::pathTextsTimes()
{
    return glyph("M 0,0 L 1.867,0 M 0.933,0 L 0.933,3 M 2.667,3 L 2.667,0 M 4,3 L 4,0 L 5,1.867 "
                 "L 6,0 L 6,3 M 8.633,3 L 7.3,3 L 7.3,0 L 8.633,0 M 7.7,1.5 L 8.633,1.5 "
                 "M 9.5,2.667 C 9.789,2.883 10.14,3 10.5,3 C 10.868,3 11.167,2.702 11.167,2.333 "
                 "C 11.167,2.083 11.026,1.853 10.803,1.739 L 9.864,1.261 C 9.536,1.093 "
                 "9.406,0.692 9.573,0.364 C 9.687,0.141 9.916,0 10.167,0 C 10.453,0 10.736,0.057 "
                 "11,0.167");
}

QPainterPath CreateParameterItemsDialog::craeteAxisNamePath(int type)
{
    switch (type) {
    case ParameterAxis::Power:
        return pathTextsPower();
    case ParameterAxis::Speed:
        return pathTextsSpeed();
    case ParameterAxis::Times:
        return pathTextsTimes();
    case ParameterAxis::Hatch:
        return pathTextsHatch();
    }
    // A type without a case gives an empty path, which draws nothing.
    return QPainterPath();
}

// Sets the characters side by side with a pen position x. For "12.5" the digits are placed at 2.2,
// 4.4 and 7.6. The point is shifted to 6.0, so its stroke stands at x 7.0, 0.934 away from the
// strokes on both sides. Characters without a glyph, such as a space, leave a blank cell.
QPainterPath CreateParameterItemsDialog::createNumberPath(const QString &text)
{
    using Glyph = QPainterPath (*)();
    // The position in the table is the digit itself, so the order must stay 0 to 9.
    static const Glyph digits[] = {pathTexts0, pathTexts1, pathTexts2, pathTexts3, pathTexts4,
                                   pathTexts5, pathTexts6, pathTexts7, pathTexts8, pathTexts9};
    QPainterPath result;
    if (text.isEmpty())
        return result;
    // The pen starts one cell in; the users centre every label on its strokes, so the offset
    // never shows.
    double x = 2.2;
    for (const QChar c : text) {
        // Comparing with the Latin digits, rather than asking for any Unicode digit, keeps the
        // table index within 0 to 9.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            // Each glyph begins with a move, so addPath() adds it without a line joining it to the
            // previous one.
            result.addPath(QTransform::fromTranslate(x, 0).map(digits[c.unicode() - '0']()));
            x += 2.2;
        } else if (c == QLatin1Char('.')) {
            result.addPath(QTransform::fromTranslate(x - 0.6, 0).map(pathTextsDot()));
            x += 1.0;
        } else {
            x += 2.2;
        }
    }
    return result;
}

QPainterPath CreateParameterItemsDialog::createNumberPath(double value, int decimals)
{
    // QString::number() writes a dot in every locale, which is the separator the text version
    // knows. The value 3 with one decimal becomes "3.0".
    return createNumberPath(QString::number(value, 'f', decimals));
}

QPainterPath CreateParameterItemsDialog::createNumberPath(int value)
{
    return createNumberPath(QString::number(value));
}
