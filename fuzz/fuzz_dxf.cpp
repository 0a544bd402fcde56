// The memory count of a DXF import, the DXF converter on arbitrary text, and the SVG importer
// on what it writes, as the import runs them.
#include "fuzzsupport.h"

#include <document/contentmemory.h>
#include <dxf/dxfparser.h>
#include <svg/svgparser.h>

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startFuzzApplication();
    runOnSmallStack(
            [&] {
                const QByteArray input = fuzzInput(data, size);
                // The count the import holds against the memory available, before converting.
                Q_UNUSED(ContentMemory::ofDxf(input).bytes());
                // The same bytes to the converter, as the import hands them on.
                QByteArray svg;
                DxfParser converter;
                converter.convert(input, svg);
                try {
                    SvgParser parser(svg);
                    for (const ColorPathGroup &group : parser.groups)
                        Q_UNUSED(group.toPainterPaths());
                } catch (const std::runtime_error &) {
                }
            },
            GuiThreadStackBytes);
    return 0;
}
