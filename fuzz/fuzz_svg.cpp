// The SVG importer on arbitrary bytes: a document it cannot read throws, anything else yields
// groups, pictures and an error list.
#include "fuzzsupport.h"

#include <svg/svgparser.h>

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startFuzzApplication();
    runOnSmallStack(
            [&] {
                try {
                    SvgParser parser(fuzzInput(data, size));
                    for (const ColorPathGroup &group : parser.groups)
                        Q_UNUSED(group.toPainterPaths());
                } catch (const std::runtime_error &) {
                }
            },
            GuiThreadStackBytes);
    return 0;
}
