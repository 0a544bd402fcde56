// The memory check of a KPZ project against the JSON reader its importer reads it with, on
// the same bytes: the tree holds no more values, objects and arrays and bytes of text than the
// check counted, whatever the file writes with escapes.
#include "fuzzsupport.h"
#include "readcounts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startFuzzApplication();
    runOnSmallStack([&] { holdJsonToCheck(fuzzInput(data, size)); }, GuiThreadStackBytes);
    return 0;
}
