#pragma once

#include "documentptr.h"
#include "projecttext_p.h"

// An item of a file read without a DOM, as Symbol::fromElement reads its element: null when its
// artwork cannot be read. Text items are not outlined; a DOM of their own element reads them.
SymbolPtr readOutlinedItem(const ProjectOutline &outline, const ProjectOutline::Item &item);
