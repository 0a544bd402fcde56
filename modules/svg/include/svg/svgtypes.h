#pragma once

#include <QStringView>
#include <QtGlobal>

namespace Svg {

// Length units of the importer. The numbers are stored and passed between modules (the project
// reader passes None), so they never change.
enum class Unit : qint32 { Px = 2, Pt = 3, Pc = 4, Cm = 5, Mm = 6, In = 7, Percent = 8, None = 9 };

// How an outline is processed: followed by the laser, filled, or not yet decided.
enum class PathStyle : qint32 { Stroke = 0, Fill = 1, Unset = 2 };

// Reads a number text with the result of QString::toDouble (0 for unreadable text, an infinity
// on overflow). The plain decimal forms that make up path data are read without an allocation;
// everything else goes through Qt.
double toDouble(QStringView text);
// The result of QString::toDouble(ok), the common short numbers read without Qt.
double toDouble(QStringView text, bool *ok);
// The result of QString::toInt(ok, 10), short plain numbers read without Qt.
int toInt(QStringView text, bool *ok);

} // namespace Svg
