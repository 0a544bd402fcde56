#pragma once

#include <QString>

// Text as XML can carry it. One character XML cannot hold (a control character other than the
// tab and the line breaks, U+FFFE, U+FFFF, either half of a broken surrogate pair) would make
// a whole project file unreadable; each becomes U+FFFD instead.
QString xmlText(const QString &text);
