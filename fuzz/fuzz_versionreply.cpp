// The version service's answer on arbitrary bytes: read into a version or refused, never a
// crash; a version read holds three numbers of at most six digits, and an answer beyond the
// size limit is never read.
#include "fuzzsupport.h"

#include <versionreply.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    runOnSmallStack(
            [&] {
                const QByteArray body = fuzzInput(data, size);
                const std::optional<VersionReply::Version> version = VersionReply::read(body);
                if (!version)
                    return;
                if (body.size() > VersionReply::MaxBytes)
                    std::abort();
                for (const int number : {version->major, version->minor, version->build}) {
                    if (number < 0 || number > 999999)
                        std::abort();
                }
            },
            GuiThreadStackBytes);
    return 0;
}
