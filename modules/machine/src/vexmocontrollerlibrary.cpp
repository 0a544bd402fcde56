#include "controllerlibrary.h"

#if defined(HC_HAVE_VEXMO)

#include <vexmo/vexmo.h>

#include <limits>

namespace {

// The exports of Vexmo, one to one. The library keeps one connection for the whole process, so
// every binding object reaches the same board.
class VexmoControllerLibrary final : public ControllerLibrary
{
public:
    quint16 setCardType1(int cardType) override { return VX_SetCardType1(cardType); }

    quint16 open(int kind, int port, const char *address) override
    {
        if (kind < 0 || port < 0 || kind > std::numeric_limits<quint16>::max()
            || port > std::numeric_limits<quint16>::max()) {
            VX_Close();
            return 1;
        }
        return VX_Open(quint16(kind), quint16(port), address);
    }

    quint16 close() override { return VX_Close(); }
    quint16 uploadVendorPara() override { return VX_UploadVendorPara(); }

    quint16 getMachinePara(int id, double *value) override
    {
        if (id < 0)
            return 3;
        return VX_GetMachinePara(quint32(id), value);
    }

    // The library writes at most VX_VERSION_TEXT_SIZE bytes, terminated, which the caller's
    // buffer of at least 100 bytes takes.
    quint16 getManiboardVer(char *buffer) override { return VX_GetManiboardVer(buffer); }

    void interruptWaits() override { VX_SetAbort(VX_ABORT_ALL); }
    void resumeWaits() override { VX_SetAbort(VX_ABORT_NONE); }
};

static_assert(VX_VERSION_TEXT_SIZE <= 100);

} // namespace

std::shared_ptr<ControllerLibrary> ControllerLibrary::vexmo()
{
    return std::make_shared<VexmoControllerLibrary>();
}

#else

std::shared_ptr<ControllerLibrary> ControllerLibrary::vexmo()
{
    return absent();
}

#endif
