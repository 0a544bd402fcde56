// The DXF converter on arbitrary text, followed by the SVG importer on what it writes, as the
// artwork loader runs them.
#include "fuzzsupport.h"

#include <dxf/dxfparser.h>
#include <svg/svgparser.h>

#include <QTemporaryFile>

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startFuzzApplication();
    runOnSmallStack(
            [&] {
                QTemporaryFile file;
                if (!file.open())
                    return;
                file.write(fuzzInput(data, size));
                file.flush();

                QByteArray svg;
                DxfParser converter;
                if (!converter.dxfToSvg(file.fileName(), svg))
                    return;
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
