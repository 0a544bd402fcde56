#pragma once

#include <QList>
#include <QString>

#include <utility>

// The model the user selected; stored in the settings by its model word.
enum class MachineType {
    TolvarLaserMini = 0,
    TolvarLaserCo2 = 1,
    TolvarLaserDS = 2,
    NibbetLaser = 3,
    NibbetLaserPro = 4,
    Pellam = 5,
    Dunmore = 6,
    OrrinA = 7,
    OrrinB = 8,
    OrrinC = 9,
    OrrinD = 10,
};

// The laser head or tube of a model; stored in the settings by its key.
enum class LaserType {
    TolvarDL1_6W = 0,
    TolvarDL3_5W = 1,
    TolvarCO2L_TCO2 = 2,
    TolvarCO2L_KWM = 3,
    NibbetDL1_6W = 4,
    NibbetDL3_5W = 5,
    NibbetProCO2_30W = 6,
    Pellam_20W = 7,
    DunmoreCO2_80W = 8,
    OrrinARFCO2_40W = 9,
    OrrinBCO2_80W = 10,
    OrrinCRFCO2_60W = 11,
    OrrinDRFCO2_80W = 12,
};

// The controller kind that discovery detects on a connected machine; never stored.
enum class FirmType {
    PyrelleMini = 0,
    PyrelleCo2 = 1,
    TolvarLaserMini = 2,
    TolvarLaserCo2 = 3,
    TolvarLaserDS = 4,
    TolvarLaserCo2DS = 5,
    NibbetLaser = 6,
    NibbetLaserPro = 7,
    Pellam = 8,
    Dunmore = 9,
    OrrinA = 10,
    OrrinB = 11,
    OrrinC = 12,
    OrrinD = 13,
    None = 14,
};

// The model words by which machines identify themselves. A first-generation machine prints one of
// the first six in the first line after its port opens; discovery writes the others into the
// device for the other families.
namespace GrblName {
extern const QString GrblFirstString_PyrelleMini;
extern const QString GrblFirstString_PyrelleCo2;
extern const QString GrblFirstString_TolvarLaserMini;
extern const QString GrblFirstString_TolvarLaserCo2DS;
extern const QString GrblFirstString_TolvarLaserCo2;
extern const QString GrblFirstString_TolvarLaserDS;
extern const QString GrblFirstString_NibbetLaser;
extern const QString GrblFirstString_NibbetLaserPro;
extern const QString GrblFirstString_Pellam;
extern const QString GrblFirstString_Dunmore;
extern const QString GrblFirstString_OrrinA;
extern const QString GrblFirstString_OrrinB;
extern const QString GrblFirstString_OrrinC;
extern const QString GrblFirstString_OrrinD;
} // namespace GrblName

// Per-model constants: speed limit in mm/min, default driver power (x, y) and default work area
// (width, height) in mm. The setting dialogs restore a model from these; discovery recognises the
// controller boards by their work area.
namespace TolvarLaserMini {
inline constexpr int MaxSpeed = 8000;
inline constexpr std::pair<int, int> DefaultDriverPower{400, 800};
inline constexpr std::pair<int, int> DefaultWorkArea{300, 230};
} // namespace TolvarLaserMini

namespace TolvarLaserCO2 {
inline constexpr int MaxSpeed = 8000;
inline constexpr std::pair<int, int> DefaultDriverPower{400, 980};
inline constexpr std::pair<int, int> DefaultWorkArea{600, 440};
} // namespace TolvarLaserCO2

namespace TolvarLaserDS {
inline constexpr int MaxSpeed = 8000;
inline constexpr std::pair<int, int> DefaultDriverPower{400, 980};
inline constexpr std::pair<int, int> DefaultWorkArea{1050, 630};
} // namespace TolvarLaserDS

namespace NibbetLaser {
inline constexpr int MaxSpeed = 8000;
inline constexpr std::pair<int, int> DefaultDriverPower{400, 800};
inline constexpr std::pair<int, int> DefaultWorkArea{300, 198};
} // namespace NibbetLaser

namespace NibbetLaserPro {
inline constexpr int MaxSpeed = 20000;
inline constexpr std::pair<int, int> DefaultDriverPower{400, 800};
inline constexpr std::pair<int, int> DefaultWorkArea{475, 310};
} // namespace NibbetLaserPro

namespace Pellam {
inline constexpr int MaxSpeed = 10000;
inline constexpr std::pair<int, int> DefaultDriverPower{400, 800};
inline constexpr std::pair<int, int> DefaultWorkArea{320, 200};
} // namespace Pellam

namespace Dunmore {
inline constexpr int MaxSpeed = 48000;
inline constexpr std::pair<int, int> DefaultDriverPower{400, 800};
inline constexpr std::pair<int, int> DefaultWorkArea{950, 650};
} // namespace Dunmore

namespace OrrinA {
inline constexpr int MaxSpeed = 72000;
inline constexpr std::pair<int, int> DefaultDriverPower{400, 800};
inline constexpr std::pair<int, int> DefaultWorkArea{450, 350};
} // namespace OrrinA

namespace OrrinB {
inline constexpr int MaxSpeed = 48000;
inline constexpr std::pair<int, int> DefaultDriverPower{400, 800};
inline constexpr std::pair<int, int> DefaultWorkArea{650, 450};
} // namespace OrrinB

namespace OrrinC {
inline constexpr int MaxSpeed = 90000;
inline constexpr std::pair<int, int> DefaultDriverPower{400, 800};
inline constexpr std::pair<int, int> DefaultWorkArea{650, 450};
} // namespace OrrinC

namespace OrrinD {
inline constexpr int MaxSpeed = 90000;
inline constexpr std::pair<int, int> DefaultDriverPower{400, 800};
inline constexpr std::pair<int, int> DefaultWorkArea{1050, 650};
} // namespace OrrinD

// Translations between the enumerations, the names stored in the settings file and the names shown
// to the user. All functions are pure and safe on any thread; a value outside an enumeration's
// range falls back to the first model or laser as noted, never to an error.
namespace MachineInfo {

inline constexpr int MaxDriverPower = 1200;
inline constexpr int MinDriverPower = 200;

// The model word; out of range gives "TolvarLaserMini".
QString getMachineName(MachineType type);
// The name shown to the user; out of range gives "TOLVAR Laser Mini".
QString getMachineDisplayName(MachineType type);
// The key stored in the settings; out of range gives "TOLVAR_DL1_6W".
QString getLaserName(LaserType type);
// The name shown to the user; out of range gives an empty text.
QString getLaserDisplayName(LaserType type);
// The lasers a model can carry, in table order; out of range gives an empty list.
QList<LaserType> getLaserTypeList(MachineType type);
// Speed limit in mm/min; out of range gives 8000.
int getMaxSpeed(MachineType type);
// Model word first, then display name, each compared whole and case-sensitively; no match gives
// MachineType::TolvarLaserMini.
MachineType getMachineType(const QString &text);
// Stored key first, then display name; the shared display names "1.6W" and "3.5W" go to the
// Tolvar laser on model 0 and to the Nibbet laser otherwise. No match gives laser 0.
LaserType getLaserType(const QString &text, MachineType machine);
// Whether the detected controller kind belongs to the selected model.
bool isCorrectMachineType(MachineType machine, FirmType firm);

} // namespace MachineInfo
