#pragma once

#include <QString>
#include <QStringList>

// Words and blanks as typed, 2,400 characters in lines of 80; which words come first differs
// with variant, so that no two texts share their pictures.
inline QString prose(int variant = 0)
{
    const QStringList words{
            QStringLiteral("laser"),  QStringLiteral("engraves"), QStringLiteral("the"),
            QStringLiteral("filled"), QStringLiteral("letters"),  QStringLiteral("of"),
            QStringLiteral("a"),      QStringLiteral("long"),     QStringLiteral("label")};
    QString text;
    int column = 0;
    for (int i = variant; text.size() < 2400; ++i) {
        const QString &word = words.at(i % words.size());
        if (column + word.size() + 1 > 80) {
            text += QLatin1Char('\n');
            column = 0;
        } else if (column > 0) {
            text += QLatin1Char(' ');
            ++column;
        }
        text += word;
        column += int(word.size());
    }
    return text.left(2400);
}
