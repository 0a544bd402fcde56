// The memory check of a KPZ project against its importer on the same bytes: the JSON tree its
// reader holds has no more values, objects and arrays and bytes of text than the check counted,
// whatever the file writes with escapes, and what the importer takes of the heap at its most,
// counted where it takes it, stays within the figure the check admitted the project with.
#include "fuzzsupport.h"
#include "readcounts.h"

#include <document/kpzimporter.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startFuzzApplication();
    runOnSmallStack(
            [&] {
                const QByteArray contents = fuzzInput(data, size);
                KpzImporter importer{QString()};
                holdImportToCheck(contents, importer);
            },
            GuiThreadStackBytes);
    return 0;
}
