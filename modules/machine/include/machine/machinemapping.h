#pragma once

#include "machineinfo.h"

#include <QSize>

#include <optional>
#include <utility>

// The one place that says how machine models, detected controller kinds, behaviour families,
// laser heads and cameras belong together. Windows and dialogs ask here instead of keeping
// tables of their own, so a new model is added in one file. All functions are pure and safe on
// any thread; values outside an enumeration's range fall back as noted, never to an error.
namespace MachineMapping {

// The behaviour family that drives a machine, as Machine::machineSeries() reports it.
enum MachineSeries : int {
    TolvarSeries = 0,  // first-generation serial machines (Gen1 dialect)
    NibbetSeries = 1,  // the two command-mode engravers
    PellamSeries = 2,  // the Gen2 CO2 machine
    DunmoreSeries = 3, // controller board, fixed origin at the right
    OrrinSeries = 4,   // controller board, four models
    NoSeries = 5,      // no machine connected
};

// Camera ids understood by the image-correction routines: the engravers' built-in cameras and
// the USB camera above the Orrin machines (one calibration per work-area size). 0 means none.
inline constexpr int CameraID_None = 0;
inline constexpr int CameraID_NibbetLaser = 100;
inline constexpr int CameraID_NibbetLaserV2 = 110;
inline constexpr int CameraID_NibbetLaserPro = 200;
inline constexpr int CameraID_OrrinB = 300;
inline constexpr int CameraID_OrrinE = 400;
inline constexpr int CameraID_OrrinF = 500;

// Picture of the laser-head marker on the canvas.
enum HeadType : int {
    TolvarMiniHead = 0,
    TolvarCo2DsHead = 1,
    NibbetHead = 2,
    NibbetProHead = 3,
    OtherHead = 4,
};

// Family of the behaviour built for a detected controller kind; kinds not listed (the
// first-generation machines and None) give TolvarSeries.
MachineSeries seriesOf(FirmType firm);
// Family that drives a selected model; out of range gives TolvarSeries.
MachineSeries seriesOf(MachineType machine);
// The controller-board families, which have a fixed origin corner and no user origin.
bool isKestroSeries(int series);

// Factory work area in millimetres; a model outside 1 to 10 gets the area of model 0.
QSize defaultWorkArea(MachineType machine);
// Factory driver power (x, y); out of range gives the power of model 0.
std::pair<int, int> defaultDriverPower(MachineType machine);
// The laser a model always carries; empty for the two models whose laser the user chooses
// (and for values out of range).
std::optional<LaserType> fixedLaserType(MachineType machine);

// Marker picture of a model; out of range gives OtherHead.
HeadType headType(MachineType machine);

// USB camera calibration of a model; CameraID_None for models without the USB camera.
int usbCameraId(MachineType machine);
// USB camera calibration of a detected Orrin board; CameraID_None for every other kind.
int usbCameraId(FirmType firm);
// Calibration for the camera setting dialog: the selected model's, replaced by the connected
// board's when an Orrin board is connected (FirmType::None when none is).
int cameraSettingCameraId(MachineType selected, FirmType connected);
// Cameras the main window corrects with the USB camera's grid and crop records.
bool isUsbCameraId(int cameraId);

} // namespace MachineMapping
