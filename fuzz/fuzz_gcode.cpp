// Job text of any dialect read back: the time estimate, whole and line by line, and the
// preview paths.
#include "fuzzsupport.h"

#include <gcode/gcode.h>
#include <gcode/gcodepreview.h>
#include <machine/timeestimator.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startFuzzApplication();
    const QString text = QString::fromUtf8(fuzzInput(data, size));

    TimeEstimator whole;
    whole.calculate(text);
    TimeEstimator incremental;
    const qsizetype half = text.size() / 2;
    incremental.addGCode(text.left(half));
    incremental.addGCode(text.mid(half));
    volatile qint64 seconds = qint64(whole.timeSec()) + incremental.timeSec();
    Q_UNUSED(seconds);

    const GCode code(text.split(QLatin1Char('\n')));
    const GCodePreview::PreviewPaths paths = GCodePreview::toPainterPaths(code);
    Q_UNUSED(paths);
    return 0;
}
