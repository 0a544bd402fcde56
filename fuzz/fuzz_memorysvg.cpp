// The memory check of a drawing against the SVG importer on the same bytes: what the importer
// takes of the heap at its most, counted where it takes it, stays within the figure the check
// admitted the drawing with, whatever the file hides in its declaration, encoding, document type
// or markup.
#include "allocationcount.h"
#include "fuzzsupport.h"

#include <document/contentmemory.h>
#include <svg/svgparser.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startFuzzApplication();
    runOnSmallStack(
            [&] {
                QByteArray contents = fuzzInput(data, size);
                const ContentMemory counted = ContentMemory::ofDrawing(contents);
                // Refused: the importer never sees it.
                if (counted.expandsBeyondBound || counted.reusesBeyondBound())
                    return;
                const qint64 taken = AllocationCount::peakOf([&] {
                    // What the importer takes until it refuses a damaged drawing counts too.
                    try {
                        SvgParser parser(contents);
                        Q_UNUSED(parser.colorPathGroups.size());
                    } catch (const std::runtime_error &) {
                    }
                });
                if (taken > counted.bytes()) {
                    std::fprintf(stderr, "the importer took %lld bytes, the check admitted %lld\n",
                                 static_cast<long long>(taken),
                                 static_cast<long long>(counted.bytes()));
                    std::abort();
                }
            },
            GuiThreadStackBytes);
    return 0;
}
