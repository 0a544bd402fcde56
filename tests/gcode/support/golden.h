#pragma once

#include <QString>
#include <QStringList>

// Compares generated job text with a checked-in golden file, line by line, and describes the
// first difference. With HC_UPDATE_GOLDEN=1 in the environment the golden file is rewritten
// from the actual text instead (for reviewing a deliberate change with git diff).
namespace golden {

// Empty when equal, else a message naming the first differing line.
QString compare(const QString &goldenPath, const QString &actualText);

} // namespace golden
