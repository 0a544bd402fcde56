#pragma once

#include <QtGlobal>

#include <memory>

// The calls of the controller-board library that discovery makes, one per export and with the
// export's arguments and 16-bit status (0 success). Discovery reaches the library only through
// this binding, so a build without the library, or a test with a fake board, only swaps the
// object. Called on the connection thread only.
class ControllerLibrary
{
public:
    virtual ~ControllerLibrary() = default;

    // VX_SetCardType1: the board model and wire scrambling for the next open.
    virtual quint16 setCardType1(int cardType) = 0;
    // VX_Open: closes any open connection, then opens one (kind 0, port 0: scan the USB boards).
    virtual quint16 open(int kind, int port, const char *address) = 0;
    // VX_Close.
    virtual quint16 close() = 0;
    // VX_UploadVendorPara: reads the vendor table of the connected board into the library.
    virtual quint16 uploadVendorPara() = 0;
    // VX_GetMachinePara: one value of the library's tables; 3 for an unknown id.
    virtual quint16 getMachinePara(int id, double *value) = 0;
    // VX_GetManiboardVer: at most 96 bytes of version text, without a terminating zero, into a
    // zero-filled buffer of at least 100 bytes.
    virtual quint16 getManiboardVer(char *buffer) = 0;

    // VX_SetAbort: every wait of the library on a board ends at once, until resumeWaits(). The
    // two may be called from any thread, while the connection thread waits in a call; so the end
    // of the connection thread is not held back by a probe. A binding without waits does nothing.
    virtual void interruptWaits() {}
    virtual void resumeWaits() {}

    // A binding whose every call fails, as when no board library is present: the board probes
    // then find nothing.
    static std::shared_ptr<ControllerLibrary> absent();
    // The binding over Vexmo, linked with the program; absent() in a build without it.
    static std::shared_ptr<ControllerLibrary> vexmo();
};
