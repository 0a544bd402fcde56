#include "svgproperties.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr double DegreesToRadians = 0.017453292519943295;

enum Function { Matrix, Translate, Scale, Rotate, SkewX, SkewY, FunctionCount };

// \s of a pattern without Unicode properties, and the comma that becomes a blank before it.
bool isSeparator(char16_t c)
{
    return c == u',' || c == u' ' || (c >= 9 && c <= 13);
}

// The first "name(...)" in the part with at least one character other than ")" inside.
bool findArguments(QStringView part, QStringView name, QStringView &arguments)
{
    for (qsizetype from = 0;;) {
        const qsizetype at = part.indexOf(name, from);
        if (at < 0)
            return false;
        const qsizetype open = at + name.size();
        if (open < part.size() && part.at(open) == u'(') {
            const qsizetype close = part.indexOf(u')', open + 1);
            if (close < 0)
                return false;
            if (close > open + 1) {
                arguments = part.sliced(open + 1, close - open - 1);
                return true;
            }
        }
        from = at + 1;
    }
}

bool isNumberCharacter(char16_t c)
{
    return (c >= u'0' && c <= u'9') || c == u'.' || c == u'e' || c == u'E' || c == u'-'
           || c == u'+';
}

// "matrix(a,b,c,d,e,f)" and nothing else, the six texts of number characters apart by blanks or
// commas: the form of every placement the program writes. The list reading below gives the same
// six texts to the same number reader; no function name starts with a number character, so none
// begins a line there. False for any other text, which that reading takes.
bool readMatrixAlone(QStringView text, double dpi, Svg::Unit unit, QTransform &matrix)
{
    constexpr QStringView Head = u"matrix(";
    if (text.size() <= Head.size() || !text.startsWith(Head) || !text.endsWith(u')'))
        return false;
    const QStringView list = text.sliced(Head.size()).chopped(1);
    std::array<double, 6> values{};
    size_t count = 0;
    qsizetype i = 0;
    for (;;) {
        const qsizetype start = i;
        while (i < list.size() && isNumberCharacter(list.at(i).unicode()))
            ++i;
        if (i == start || count == values.size())
            return false;
        values[count++] = Svg::toDouble(list.sliced(start, i - start));
        if (i == list.size())
            break;
        if (!isSeparator(list.at(i).unicode()))
            return false;
        while (i < list.size() && isSeparator(list.at(i).unicode()))
            ++i;
    }
    if (count != values.size())
        return false;
    matrix = QTransform(values[0], values[1], values[2], values[3],
                        SvgProperties::unitConvert(values[4], dpi, unit),
                        SvgProperties::unitConvert(values[5], dpi, unit));
    return true;
}

} // namespace

double SvgProperties::unitConvert(double value, double dpi, Svg::Unit unit)
{
    switch (unit) {
    case Svg::Unit::Pc:
        return value * 15;
    case Svg::Unit::Cm:
        return value * dpi / 2.54;
    case Svg::Unit::Mm:
        return value * dpi / 25.4;
    case Svg::Unit::In:
        return value * dpi;
    default:
        return value;
    }
}

QTransform SvgProperties::getTransformFromAttribute(QString text, double dpi, Svg::Unit unit)
{
    // The list is read as by these patterns, applied in turn: "," to a blank, "\s+" to ",",
    // ",((matrix|translate|scale|rotate|skewX|skewY))" to a line break and the name; then each
    // line is searched for "name\(([^)]+)\)", names in the order of FunctionNames. Written out
    // by hand: every element of a drawing has a transform, and the patterns cost more than the
    // rest of the element.
    static const std::array<QStringView, FunctionCount> FunctionNames
            = {u"matrix", u"translate", u"scale", u"rotate", u"skewX", u"skewY"};

    QTransform alone;
    if (readMatrixAlone(text, dpi, unit, alone))
        return alone;

    // Runs of blanks and commas become one comma, and one before a function name a line break.
    QString lines;
    lines.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text.at(i).unicode();
        if (!isSeparator(c)) {
            lines.append(QChar(c));
            ++i;
            continue;
        }
        while (i < text.size() && isSeparator(text.at(i).unicode()))
            ++i;
        const QStringView rest = QStringView(text).sliced(i);
        const bool beforeName
                = std::any_of(FunctionNames.begin(), FunctionNames.end(),
                              [&](QStringView name) { return rest.startsWith(name); });
        lines.append(beforeName ? u'\n' : u',');
    }

    QTransform result;
    for (QStringView part : QStringView(lines).split(u'\n')) {
        int function = 0;
        QStringView argumentText;
        for (; function < FunctionCount; ++function) {
            if (findArguments(part, FunctionNames[size_t(function)], argumentText))
                break;
        }
        if (function == FunctionCount)
            continue;

        const QList<QStringView> texts = argumentText.split(u',');
        const qsizetype count = texts.size();
        const auto arg = [&](qsizetype i) {
            return Svg::toDouble(texts.at(i));
        };
        const auto converted = [&](qsizetype i) {
            return unitConvert(arg(i), dpi, unit);
        };

        QTransform m;
        switch (function) {
        case Matrix:
            // Fewer than six numbers do not make a matrix; the function is skipped.
            if (count < 6)
                continue;
            m = QTransform(arg(0), arg(1), arg(2), arg(3), converted(4), converted(5));
            break;
        case Translate:
            m = QTransform::fromTranslate(converted(0), count == 2 ? converted(1) : 0.0);
            break;
        case Scale:
            m = QTransform::fromScale(arg(0), count == 2 ? arg(1) : arg(0));
            break;
        case Rotate: {
            const double angle = arg(0) * DegreesToRadians;
            const QTransform rotation(std::cos(angle), std::sin(angle), -std::sin(angle),
                                      std::cos(angle), 0, 0);
            if (count == 3) {
                const double cx = converted(1);
                const double cy = converted(2);
                m = QTransform::fromTranslate(-cx, -cy) * rotation
                    * QTransform::fromTranslate(cx, cy);
            } else {
                m = rotation;
            }
            break;
        }
        case SkewX:
            m = QTransform(1, 0, std::tan(Svg::toDouble(argumentText) * DegreesToRadians), 1, 0, 0);
            break;
        case SkewY:
            m = QTransform(1, std::tan(Svg::toDouble(argumentText) * DegreesToRadians), 0, 1, 0, 0);
            break;
        }
        // The function read last acts on points first.
        result = m * result;
    }
    return result;
}
