#pragma once

#include "documentptr.h"
#include "projecttext_p.h"

class SvgImportBudget;

// An item of a file read without a DOM, as Symbol::fromElement reads its element: null when its
// artwork cannot be read. Text items are not outlined; a DOM of their own element reads them.
// The SVG importer spends from budget, which the other items of the file share.
SymbolPtr readOutlinedItem(const ProjectOutline &outline, const ProjectOutline::Item &item,
                           SvgImportBudget &budget);
