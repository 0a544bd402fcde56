// The SVG importer on arbitrary bytes: a document it cannot read throws, anything else yields
// groups, pictures and an error list. The count of what the document needs in memory, made
// before an import, reads the same bytes.
#include "fuzzsupport.h"

#include <document/contentmemory.h>
#include <svg/svgparser.h>

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startFuzzApplication();
    runOnSmallStack(
            [&] {
                const QByteArray input = fuzzInput(data, size);
                Q_UNUSED(ContentMemory::of(input).bytes());
                try {
                    SvgParser parser(input);
                    for (const ColorPathGroup &group : parser.groups)
                        Q_UNUSED(group.toPainterPaths());
                } catch (const std::runtime_error &) {
                }
            },
            GuiThreadStackBytes);
    return 0;
}
