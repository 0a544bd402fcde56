/*
 * Answers what follows from a machine model or firmware kind: its series, default work area and
 * driver power, laser, head and USB camera. The functions keep no state, so they can be called in
 * any order. Series and camera each have one version for the model and one for the firmware, and
 * the two must give matching answers. Values without a case of their own fall to a default, which
 * is Tolvar for series, area and power.
 */
#include "machinemapping.h"

namespace MachineMapping {

namespace {

// Holds as long as TolvarLaserMini is the lowest enum value and OrrinD the highest; a model added
// after OrrinD would be refused until the bound moves.
bool inRange(MachineType machine)
{
    const int value = static_cast<int>(machine);
    return value >= static_cast<int>(MachineType::TolvarLaserMini)
           && value <= static_cast<int>(MachineType::OrrinD);
}

template<typename Pair>
QSize toSize(Pair area)
{
    return QSize(area.first, area.second);
}

} // namespace

MachineSeries seriesOf(FirmType firm)
{
    switch (firm) {
    case FirmType::NibbetLaser:
    case FirmType::NibbetLaserPro:
        return NibbetSeries;
    case FirmType::Pellam:
        return PellamSeries;
    case FirmType::Dunmore:
        return DunmoreSeries;
    case FirmType::OrrinA:
    case FirmType::OrrinB:
    case FirmType::OrrinC:
    case FirmType::OrrinD:
        return OrrinSeries;
    // Takes the Tolvar and Pyrelle kinds as well as unknown ones, so a new firmware family needs
    // its own case to avoid landing here.
    default:
        return TolvarSeries;
    }
}

MachineSeries seriesOf(MachineType machine)
{
    switch (machine) {
    case MachineType::NibbetLaser:
    case MachineType::NibbetLaserPro:
        return NibbetSeries;
    case MachineType::Pellam:
        return PellamSeries;
    case MachineType::Dunmore:
        return DunmoreSeries;
    case MachineType::OrrinA:
    case MachineType::OrrinB:
    case MachineType::OrrinC:
    case MachineType::OrrinD:
        return OrrinSeries;
    default:
        return TolvarSeries;
    }
}

bool isKestroSeries(int series)
{
    return series == DunmoreSeries || series == OrrinSeries;
}

QSize defaultWorkArea(MachineType machine)
{
    switch (machine) {
    case MachineType::TolvarLaserCo2:
        return toSize(TolvarLaserCO2::DefaultWorkArea);
    case MachineType::TolvarLaserDS:
        return toSize(TolvarLaserDS::DefaultWorkArea);
    case MachineType::NibbetLaser:
        return toSize(NibbetLaser::DefaultWorkArea);
    case MachineType::NibbetLaserPro:
        return toSize(NibbetLaserPro::DefaultWorkArea);
    case MachineType::Pellam:
        return toSize(Pellam::DefaultWorkArea);
    case MachineType::Dunmore:
        return toSize(Dunmore::DefaultWorkArea);
    case MachineType::OrrinA:
        return toSize(OrrinA::DefaultWorkArea);
    case MachineType::OrrinB:
        return toSize(OrrinB::DefaultWorkArea);
    case MachineType::OrrinC:
        return toSize(OrrinC::DefaultWorkArea);
    case MachineType::OrrinD:
        return toSize(OrrinD::DefaultWorkArea);
    // TolvarLaserMini has no case of its own and shares this branch with out-of-range values.
    default:
        return toSize(TolvarLaserMini::DefaultWorkArea);
    }
}

std::pair<int, int> defaultDriverPower(MachineType machine)
{
    switch (machine) {
    case MachineType::TolvarLaserCo2:
        return TolvarLaserCO2::DefaultDriverPower;
    case MachineType::TolvarLaserDS:
        return TolvarLaserDS::DefaultDriverPower;
    case MachineType::NibbetLaser:
        return NibbetLaser::DefaultDriverPower;
    case MachineType::NibbetLaserPro:
        return NibbetLaserPro::DefaultDriverPower;
    case MachineType::Pellam:
        return Pellam::DefaultDriverPower;
    case MachineType::Dunmore:
        return Dunmore::DefaultDriverPower;
    case MachineType::OrrinA:
        return OrrinA::DefaultDriverPower;
    case MachineType::OrrinB:
        return OrrinB::DefaultDriverPower;
    case MachineType::OrrinC:
        return OrrinC::DefaultDriverPower;
    case MachineType::OrrinD:
        return OrrinD::DefaultDriverPower;
    default:
        return TolvarLaserMini::DefaultDriverPower;
    }
}

// Gives the laser when the model leaves no choice: Pellam lists one and yields Pellam_20W,
// TolvarLaserMini lists two and yields no value.
std::optional<LaserType> fixedLaserType(MachineType machine)
{
    if (!inRange(machine))
        return std::nullopt;
    // Only the models with a choice of two lasers leave it to the user.
    const QList<LaserType> lasers = MachineInfo::getLaserTypeList(machine);
    // Also covers an empty list, on which first() must not be called.
    if (lasers.size() != 1)
        return std::nullopt;
    return lasers.first();
}

HeadType headType(MachineType machine)
{
    switch (machine) {
    case MachineType::TolvarLaserMini:
        return TolvarMiniHead;
    case MachineType::TolvarLaserCo2:
    case MachineType::TolvarLaserDS:
        return TolvarCo2DsHead;
    case MachineType::NibbetLaser:
        return NibbetHead;
    case MachineType::NibbetLaserPro:
        return NibbetProHead;
    default:
        return OtherHead;
    }
}

// The letter in the constant does not follow the model: OrrinA maps to CameraID_OrrinE, OrrinC
// shares CameraID_OrrinB with OrrinB, and OrrinD maps to CameraID_OrrinF.
int usbCameraId(MachineType machine)
{
    switch (machine) {
    case MachineType::OrrinA:
        return CameraID_OrrinE;
    case MachineType::OrrinB:
    case MachineType::OrrinC:
        return CameraID_OrrinB;
    case MachineType::OrrinD:
        return CameraID_OrrinF;
    default:
        return CameraID_None;
    }
}

// Must stay in step with the model version, or cameraSettingCameraId would change its answer for
// the same machine once it is connected.
int usbCameraId(FirmType firm)
{
    switch (firm) {
    case FirmType::OrrinA:
        return CameraID_OrrinE;
    case FirmType::OrrinB:
    case FirmType::OrrinC:
        return CameraID_OrrinB;
    case FirmType::OrrinD:
        return CameraID_OrrinF;
    default:
        return CameraID_None;
    }
}

int cameraSettingCameraId(MachineType selected, FirmType connected)
{
    const int board = usbCameraId(connected);
    // The connected board wins over the selection. Selected OrrinD with OrrinA connected gives
    // CameraID_OrrinE; with Pellam connected, which has no camera id, the selection decides and
    // gives CameraID_OrrinF.
    return board != CameraID_None ? board : usbCameraId(selected);
}

// Lists the ids usbCameraId can return apart from CameraID_None; a new id there needs adding here
// too.
bool isUsbCameraId(int cameraId)
{
    return cameraId == CameraID_OrrinB || cameraId == CameraID_OrrinE
           || cameraId == CameraID_OrrinF;
}

} // namespace MachineMapping
