/*
 * Checks text against a stored file, or replaces that file when the environment asks for it, in
 * which case nothing is compared. The stored text is first normalised, then the lines both texts
 * share are compared in order, and the line counts last. A file that cannot be read or written is
 * reported through the same returned message as a difference.
 */
#include "golden.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace golden {

QString compare(const QString &goldenPath, const QString &actualText)
{
    if (qEnvironmentVariableIntValue("HC_UPDATE_GOLDEN") == 1) {
        QDir().mkpath(QFileInfo(goldenPath).absolutePath());
        QSaveFile file(goldenPath);
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write %1").arg(goldenPath);
        file.write(actualText.toUtf8());
        // One newline is added here and one is taken off when reading, so text that itself ends in
        // a newline still compares equal.
        file.write("\n");
        if (!file.commit())
            return QStringLiteral("cannot write %1").arg(goldenPath);
        return {};
    }

    QFile file(goldenPath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("missing golden file %1").arg(goldenPath);
    QString expectedText = QString::fromUtf8(file.readAll());
    expectedText.remove(QLatin1Char('\r'));
    if (expectedText.endsWith(QLatin1Char('\n')))
        expectedText.chop(1);

    const QStringList expected = expectedText.split(QLatin1Char('\n'));
    const QStringList actual = actualText.split(QLatin1Char('\n'));
    const qsizetype common = std::min(expected.size(), actual.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (expected.at(i) != actual.at(i)) {
            // Both texts go into one arg call, so a %3 inside the expected line is not taken for a
            // placeholder.
            return QStringLiteral("line %1 differs:\n   expected: %2\n   actual:   %3")
                    .arg(i + 1)
                    .arg(expected.at(i), actual.at(i));
        }
    }
    if (expected.size() != actual.size()) {
        const bool longer = actual.size() > expected.size();
        return QStringLiteral("%1 lines instead of %2; first %3 line: %4")
                .arg(actual.size())
                .arg(expected.size())
                .arg(longer ? QStringLiteral("extra") : QStringLiteral("missing"))
                .arg(longer ? actual.at(common) : expected.at(common));
    }
    return {};
}

} // namespace golden
