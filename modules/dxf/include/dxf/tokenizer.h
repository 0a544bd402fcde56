#pragma once

#include "dxf/entities.h"

#include <QList>
#include <QString>

// Text of an ASCII DXF file to a tree: lines, typed group-code pairs, sections, and the section
// readers of handlers.h. Nothing is rejected and nothing is reported: what does not parse reads
// as 0, a code without value line is dropped and an unterminated section is lost.
namespace dxf {

using Sections = QList<Pairs>;

// The whole conversion of text into a tree. Works through the text in one pass without
// keeping the line or pair lists of the whole file.
DxfTree parseString(const QString &text);

// Lines of the text without their breaks; LF, CR LF and a lone CR each end a line, and a text
// that ends with a break yields a final empty line.
QList<QString> splitLines(const QString &text);

// Lines to typed pairs: code line, value line, code line, ...; a last code without a value is
// dropped.
Pairs convertToTypesAndValues(const QList<QString> &lines);

// A group code line: a decimal integer; anything else, or a value outside 32 bits, is 0.
int parseCode(QStringView line);

// The typed value of one value line: float for codes 10 to 59 and 210 to 239 (0 when it is no
// finite number), int for 60 to 99 (0 when it is no integer within 32 bits), text with its
// white space simplified for every other code.
QVariant parseValue(int code, const QString &text);
QVariant parseValue(int code, QStringView text);

// Cuts the pairs at (0, "SECTION") and (0, "ENDSEC"); each section starts with its name pair.
// Pairs outside sections and sections that are never closed are dropped.
Sections separateSections(const Pairs &pairs);

// Hands one section to its reader and stores the result in the tree; unknown sections are
// ignored.
void reduceSection(DxfTree &tree, const Pairs &section);

} // namespace dxf
