#include "svgtypes.h"

#include <QString>

#include <charconv>

namespace {

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

namespace {

// The strict form [+-](digits[.digits]|.digits)[(e|E)[+-]digits]: a form that Qt and
// std::from_chars read alike. Its value read exactly where it has at most 15 significant digits
// and a power of ten up to 22: both factors are exact doubles, so one multiplication or division
// rounds correctly.
enum class Form { Other, Strict, Exact };

constexpr qsizetype MaxFastLength = 64;

Form readStrict(QStringView text, double &exact)
{
    const qsizetype size = text.size();
    if (size == 0 || size > MaxFastLength)
        return Form::Other;

    const char16_t *s = text.utf16();
    qsizetype i = 0;
    const bool negative = s[0] == u'-';
    if (negative || s[0] == u'+')
        ++i;
    // The digits as one integer, for the exact short way when there are at most 15.
    quint64 mantissa = 0;
    const qsizetype integerStart = i;
    for (; i < size && isAsciiDigit(s[i]); ++i)
        mantissa = mantissa * 10 + quint64(s[i] - u'0');
    qsizetype digits = i - integerStart;
    bool strict = digits > 0;
    int scale = 0;
    // A bare point (".5", as compact path data writes it) needs digits after it.
    if (i < size && s[i] == u'.') {
        const qsizetype fractionStart = ++i;
        for (; i < size && isAsciiDigit(s[i]); ++i)
            mantissa = mantissa * 10 + quint64(s[i] - u'0');
        scale = -int(i - fractionStart);
        digits += i - fractionStart;
        strict = i > fractionStart;
    }
    int exponent = 0;
    if (strict && i < size && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        const bool negativeExponent = i < size && s[i] == u'-';
        if (i < size && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        const qsizetype start = i;
        for (; i < size && isAsciiDigit(s[i]); ++i) {
            if (exponent < 100000)
                exponent = exponent * 10 + (s[i] - u'0');
        }
        strict = i > start;
        exponent = negativeExponent ? -exponent : exponent;
    }
    if (!strict || i != size)
        return Form::Other;

    static constexpr double powers[]
            = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const int power = scale + exponent;
    if (digits <= 15 && power >= -22 && power <= 22) {
        const double value
                = power < 0 ? double(mantissa) / powers[-power] : double(mantissa) * powers[power];
        exact = negative ? -value : value;
        return Form::Exact;
    }
    return Form::Strict;
}

} // namespace

double Svg::toDouble(QStringView text, bool *ok)
{
    // An exact value is a finite one, which Qt reads without a range error.
    double value = 0;
    if (readStrict(text, value) == Form::Exact) {
        if (ok)
            *ok = true;
        return value;
    }
    return text.toDouble(ok);
}

int Svg::toInt(QStringView text, bool *ok)
{
    // Up to nine digits with a minus sign at most are always within range.
    constexpr qsizetype MaxDigits = 9;
    const qsizetype start = !text.isEmpty() && text.front() == u'-' ? 1 : 0;
    const qsizetype digits = text.size() - start;
    if (digits > 0 && digits <= MaxDigits) {
        int value = 0;
        qsizetype i = start;
        for (; i < text.size() && isAsciiDigit(text.at(i).unicode()); ++i)
            value = value * 10 + (text.at(i).unicode() - u'0');
        if (i == text.size()) {
            if (ok)
                *ok = true;
            return start ? -value : value;
        }
    }
    return text.toInt(ok, 10);
}

double Svg::toDouble(QStringView text)
{
    // Only the strict form takes the fast ways. Anything else, and any range error, goes to Qt.
    double value = 0;
    switch (readStrict(text, value)) {
    case Form::Exact:
        return value;
    case Form::Other:
        return text.toDouble();
    case Form::Strict:
        break;
    }
    const qsizetype size = text.size();
    const char16_t *s = text.utf16();

    // std::from_chars takes neither a plus sign nor UTF-16.
    char buffer[MaxFastLength];
    qsizetype out = 0;
    for (qsizetype k = s[0] == u'+' ? 1 : 0; k < size; ++k) {
        if (!(k > 0 && s[k] == u'+'))
            buffer[out++] = char(s[k]);
    }
    double read = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + out, read);
    if (error == std::errc() && end == buffer + out)
        return read;
    return text.toDouble();
}
