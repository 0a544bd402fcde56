// Pictures and drawings opened as artwork: the first byte picks the suffix the loader sees
// and whether loose stroke ends are joined; the rest is the file.
#include "fuzzsupport.h"

#include <document/imagedataloader.h>

#include <QTemporaryFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startFuzzApplication();
    if (size < 1)
        return 0;
    static const char *const suffixes[] = {"png", "jpg", "gif", "bmp", "tif", "svg", "dxf"};
    const char *suffix = suffixes[(data[0] & 0x7f) % (sizeof(suffixes) / sizeof(*suffixes))];
    ImageLoadConfig config;
    config.integratePath = (data[0] & 0x80) != 0;
    QTemporaryFile file(QStringLiteral("fuzz-XXXXXX.") + QLatin1String(suffix));
    if (!file.open())
        return 0;
    file.write(fuzzInput(data + 1, size - 1));
    file.flush();
    ImageDataLoader::loadAndInstantiate(file.fileName(), config);
    return 0;
}
