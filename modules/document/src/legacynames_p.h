#pragma once

#include <QString>
#include <QStringView>

// Names of the images of a legacy project (KWM or KPZ) as the user reads them in what the
// importer tells: the text comes from the file, so it is made harmless and short first.
namespace LegacyNames {

// The most characters of a name told; a longer one keeps its start and its end, where the
// suffix is.
constexpr qsizetype MaxShownLength = 64;

// The name with every control, format, line or paragraph separator and unassigned character
// (line breaks, bidirectional overrides, halves of surrogate pairs) shown as U+FFFD, cut to
// MaxShownLength characters around an ellipsis.
QString shown(QStringView name);

// The file name at the end of a source reference (a path with either slash, or a URL, whose
// query and fragment are dropped and whose escapes are decoded), made shown. Empty for a data
// URL, which carries the picture itself and no name, and for a reference that ends in a folder.
QString fileNameOfSource(QStringView source);

} // namespace LegacyNames
