#pragma once

// What the controller board tests give the simulated board and read back from it: the
// registers and command codes the library uses, and a one-layer job in the board's dialect.

#include <simulatedboard.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>

namespace kestroboard {

inline constexpr std::uint16_t RegisterXTravel = 0x26; // µm
inline constexpr std::uint16_t RegisterYTravel = 0x36;
inline constexpr std::uint16_t RegisterProgress = 0x20D; // tenths of a percent

inline constexpr std::uint16_t CodeStop = 0xD801;
inline constexpr std::uint16_t CodePause = 0xD802;

inline const QString OneLayerJob = QStringLiteral("# Kestro GCode Gen1.0\n"
                                                  "%[Bounds] X:10 Y:20 W:30 H:40\n"
                                                  "%[LayerStart:0]\n"
                                                  "%[LayerBounds:0] X:10 Y:20 W:30 H:40\n"
                                                  "%[LayerType:0] Vector\n"
                                                  "%[LayerParam:0] P:50 S:6000 B:High\n"
                                                  "%[LayerColor:0] #ff0000\n"
                                                  "G0X10Y20\n"
                                                  "G1X40Y20\n"
                                                  "G1X40Y60\n"
                                                  "%[LayerEnd:0]\n");

// How many commands of this code the board has received.
inline int countOf(const boardsim::SimulatedBoard &board, std::uint16_t code)
{
    return int(std::ranges::count_if(board.commands(), [code](const boardsim::Command &command) {
        return command.code() == code;
    }));
}

// Puts the board behind the library's virtual USB device "KX0001", a socket in `folder`.
inline void attachAsUsbDevice(boardsim::SimulatedBoard &board, const QTemporaryDir &folder)
{
    const QByteArray socket = QFile::encodeName(folder.filePath(QStringLiteral("board")));
    board.attachVirtualFtdi(socket.toStdString());
    qputenv("VEXMO_FTDI_VIRTUAL_DEVICES", "KX0001=" + socket);
}

} // namespace kestroboard
