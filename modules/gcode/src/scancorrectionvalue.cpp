/*
 * Holds a correction table keyed by speed, looks values up by linear interpolation and converts
 * the table to and from JSON. Reading fills the same sorted map that lookup walks and writing
 * dumps in ascending speed. An empty or disabled table yields 0.0 for any speed.
 */
#include "scancorrectionvalue.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

// Strings, fractions such as 2.5 and numbers beyond int, such as 3e9, give 0. The range is checked
// before the cast because converting an out-of-range double to int is undefined.
int wholeNumberOrZero(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number
        || number < double(std::numeric_limits<int>::min())
        || number > double(std::numeric_limits<int>::max()))
        return 0;
    return int(number);
}

} // namespace

double ScanCorrectionValue::xValueOf(int speed) const
{
    if (m_x.isEmpty() || !m_enabled)
        return 0.0;

    // Below the first key the line runs from speed 0, value 0.0: with 100 -> 0.2 as first entry,
    // speed 50 gives 0.1.
    int lowerSpeed = 0;
    double lowerValue = 0.0;
    for (auto it = m_x.cbegin(); it != m_x.cend(); ++it) {
        if (it.key() <= speed) {
            lowerSpeed = it.key();
            lowerValue = it.value();
        }
    }
    int upperSpeed = m_x.lastKey();
    double upperValue = m_x.last();
    // Walking backwards leaves the smallest key not below speed; past the last key the defaults
    // above stand.
    for (auto it = m_x.cend(); it != m_x.cbegin();) {
        --it;
        if (it.key() >= speed) {
            upperSpeed = it.key();
            upperValue = it.value();
        }
    }

    // An exact key or a speed beyond the table ends here, which also avoids dividing by zero.
    if (lowerSpeed == upperSpeed)
        return lowerValue;
    // 64-bit differences: table keys at both ends of the int range must not overflow.
    const double speedSpan = double(qint64(upperSpeed) - qint64(lowerSpeed));
    const double offset = double(qint64(speed) - qint64(lowerSpeed));
    return lowerValue + (upperValue - lowerValue) / speedSpan * offset;
}

double ScanCorrectionValue::yValueOf(int) const
{
    return 0.0;
}

QJsonDocument ScanCorrectionValue::toJsonDocument() const
{
    QJsonArray entries;
    for (auto it = m_x.cbegin(); it != m_x.cend(); ++it) {
        QJsonObject entry;
        entry.insert(QStringLiteral("speed"), it.key());
        entry.insert(QStringLiteral("value"), it.value());
        entries.append(entry);
    }
    // QJsonObject keeps its keys sorted, which is exactly the order the text form wants.
    QJsonObject object;
    object.insert(QStringLiteral("enabled"), m_enabled);
    object.insert(QStringLiteral("ver"), 1);
    object.insert(QStringLiteral("x"), entries);
    return QJsonDocument(object);
}

QString ScanCorrectionValue::toJson() const
{
    return QString::fromUtf8(toJsonDocument().toJson(QJsonDocument::Compact));
}

ScanCorrectionValue ScanCorrectionValue::fromJson(const QString &text)
{
    ScanCorrectionValue result;
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();

    if (object.contains(QStringLiteral("x"))) {
        const QJsonArray entries = object.value(QStringLiteral("x")).toArray();
        for (const QJsonValue &element : entries) {
            const QJsonObject entry = element.toObject();
            const int speed = wholeNumberOrZero(entry.value(QStringLiteral("speed")));
            const double value = entry.value(QStringLiteral("value")).toDouble(0.0);
            // A repeated speed replaces the earlier value.
            result.m_x.insert(speed, value);
            result.m_enabled = true;
        }
    }
    // Read after the entries, so an explicit flag overrides the enabling they imply.
    if (object.contains(QStringLiteral("enabled")))
        result.m_enabled = object.value(QStringLiteral("enabled")).toBool(false);
    return result;
}
