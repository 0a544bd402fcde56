/*
 * Holds the user's settings in memory and moves them to and from an INI file in the data folder.
 * load() fills the members, using a fallback for each missing key, and save() writes them back;
 * both end by emitting update(). The setters here change memory only, except the two for
 * directories, which save at once, so after the others the caller has to call save(). The machine
 * type also sets limits in LaserParameter that the whole program shares, so it has to be set
 * before any value that is clamped by them.
 */
#include "usersetting.h"

#include "debug.h"
#include "filepaths.h"

#include <document/laserparameter.h>
#include <gcode/gcode.h>
#include <machine/autointerval.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

#ifndef HC_VERSION_STRING
// Has to be a string literal, because save() passes it to QStringLiteral, which does not take a
// variable.
#define HC_VERSION_STRING "0.0.0"
#endif

namespace {

// A path as the recent list keeps it: absolute (a relative one is taken from the working folder,
// which a later run may not share), without "." or ".." steps or doubled separators.
QString recentEntry(const QString &path)
{
    // Works on the text alone and leaves links unresolved: with /home/u as working folder,
    // "../a//b" becomes "/home/a/b".
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Whether two entries of the list name one file: the same text, or names that lead through
// links to the same existing file.
bool sameRecentFile(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    const QString canonical = QFileInfo(a).canonicalFilePath();
    // The canonical path of a missing file is empty. Without the first test, any two missing files
    // would count as the same one.
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

// The list as an earlier version may have stored it, with relative names and the same file
// twice, made what the list holds now. Only a relative name is looked up: it is kept when it
// names a file from the present working folder, which is all it ever named.
QStringList mendedRecentPaths(const QStringList &stored, int most)
{
    // The order is kept and the first of two equal entries wins, which is the more recent one, as
    // addRecentProjectPaths() puts new entries in front.
    QStringList mended;
    for (const QString &entry : stored) {
        const QString path = recentEntry(entry);
        // An absolute entry stays even if its file cannot be found now, for example because its
        // drive is not connected.
        if (QFileInfo(entry).isRelative() && !QFileInfo::exists(path))
            continue;
        // Compares text only, so two links to one file both stay until addRecentProjectPaths() is
        // given that file.
        if (!mended.contains(path))
            mended.append(path);
    }
    // The test matters: resize() on a shorter list would fill it up with empty strings.
    if (mended.size() > most)
        mended.resize(most);
    return mended;
}

// These are the section names in the INI file. Renaming one would make load() miss everything
// stored under the old name.
const QString SettingsGroup = QStringLiteral("Settings");
const QString StateGroup = QStringLiteral("State");

// The lower bound unless the value is above it, so that NaN lands on the bound too.
double clampDouble(double value, double low, double high)
{
    // Any comparison with NaN is false, so the negated test catches it, where "value <= low" would
    // let it through. Infinity ends at the upper bound.
    if (!(value > low))
        return low;
    return std::min(value, high);
}

// A number from the file, or the fallback when it is not finite: "nan" and "inf" read as
// numbers, but nothing downstream can draw, scale or move by them.
double readDouble(const QSettings &settings, const QString &key, double fallback)
{
    // The fallback passed to value() serves a missing key only. Text that is no number converts to
    // 0, which is finite and therefore returned as 0.
    const double value = settings.value(key, fallback).toDouble();
    return std::isfinite(value) ? value : fallback;
}

int readInt(const QSettings &settings, const QString &key, int fallback)
{
    // As with readDouble(), text that is no whole number gives 0 and not the fallback.
    return settings.value(key, fallback).toInt();
}

bool readBool(const QSettings &settings, const QString &key, bool fallback)
{
    // INI values come back as text. Qt takes an empty text, "0" and "false" as false and any other
    // text as true.
    return settings.value(key, fallback).toBool();
}

QString readString(const QSettings &settings, const QString &key, const QString &fallback)
{
    return settings.value(key, fallback).toString();
}

} // namespace

// Sets defaults without reading the file, so the object is usable before load() is called.
UserSetting::UserSetting()
    : m_defaultModeSeekSpeed(GCode::DefaultSeekSpeed)
    , m_maintenanceSeekSpeed(GCode::DefaultSeekSpeed)
    , m_autoIntervalRunTime(AutoInterval::DefaultRunTime)
    , m_autoIntervalPauseTime(AutoInterval::DefaultPauseTime)
    , m_imageDirectory(FilePaths::defaultImageDirectoryPath())
    , m_projectDirectory(FilePaths::defaultProjectDirectoryPath())
{
    // Goes through the setter because that also gives the pen its cap style and colour.
    setPreviewFeedPenWidth(DefaultPreviewFeedPenWidth);
}

UserSetting::~UserSetting()
{
    // Only the registered object clears the pointer, so destroying a second one leaves the first
    // registered.
    if (instance == this)
        instance = nullptr;
}

// Gives the long names that save() stores. Each of them must be understood by unitFromString(), or
// the unit would change to millimetres on the next load.
QString UserSetting::unitToString(Unit unit)
{
    switch (unit) {
    case Centimeter:
        return QStringLiteral("Centimeter");
    case Inch:
        return QStringLiteral("Inch");
    default:
        return QStringLiteral("Millimeter");
    }
}

UserSetting::Unit UserSetting::unitFromString(const QString &text)
{
    // Takes the short and the long name, and case matters. Anything else, including an empty text,
    // falls through to millimetres.
    if (text == QLatin1String("cm") || text == QLatin1String("Centimeter"))
        return Centimeter;
    if (text == QLatin1String("in") || text == QLatin1String("Inch"))
        return Inch;
    return Millimeter;
}

// Writes static members of LaserParameter, so the change reaches every user of that class. Values
// already stored are not clamped again; only later clamps see the new maximum.
void UserSetting::applyMachineLimits(MachineType type)
{
    LaserParameter::MaxSpeed = MachineInfo::getMaxSpeed(type);
    switch (type) {
    case MachineType::Dunmore:
        LaserParameter::EnableVerticalHatching = false;
        LaserParameter::EnableBlowerSetting = false;
        break;
    case MachineType::OrrinA:
    case MachineType::OrrinB:
    case MachineType::OrrinC:
    case MachineType::OrrinD:
        LaserParameter::EnableVerticalHatching = false;
        LaserParameter::EnableBlowerSetting = true;
        break;
    // A model not named above gets vertical hatching but no blower setting.
    default:
        LaserParameter::EnableVerticalHatching = true;
        LaserParameter::EnableBlowerSetting = false;
        break;
    }
}

void UserSetting::load()
{
    QSettings settings(FilePaths::userSettingFilePath(), QSettings::IniFormat);
    Debug::log(settings.fileName());

    // Keys are looked up inside the open group, so each beginGroup() needs its endGroup() before
    // the next section is read.
    settings.beginGroup(SettingsGroup);
    const QString machineName
            = readString(settings, QStringLiteral("MachineName"),
                         MachineInfo::getMachineName(MachineType::TolvarLaserMini));
    m_machineType = MachineInfo::getMachineType(machineName);
    // Before the default laser parameter is read, so that it is clamped to this model.
    applyMachineLimits(m_machineType);

    const QString laserName = readString(settings, QStringLiteral("LaserName"),
                                         MachineInfo::getLaserName(LaserType::TolvarDL1_6W));
    m_autoUpdateCheck = readBool(settings, QStringLiteral("AutoUpdateCheck"), true);
    // Only the exact text "Inch" selects inches; a missing key gives an empty text and so
    // millimetres.
    m_displayUnit = readString(settings, QStringLiteral("DisplayUnit"), QString())
                                    == QLatin1String("Inch")
                            ? QPageSize::Inch
                            : QPageSize::Millimeter;
    const QString seekModeName
            = readString(settings, QStringLiteral("SeekModeName"), QStringLiteral("Default"));
    m_defaultModeSeekSpeed
            = readInt(settings, QStringLiteral("DefaultModeSeekSpeed"), GCode::DefaultSeekSpeed);
    m_maintenanceSeekSpeed
            = readInt(settings, QStringLiteral("MaintenanceSeekSpeed"), GCode::DefaultSeekSpeed);
    m_useSubpathIteration = readBool(settings, QStringLiteral("UseSubpathIteration"), false);
    const QString directionName = readString(settings, QStringLiteral("EngraveVerDirection"),
                                             QStringLiteral("TopToBottom"));

    // The work area, the grid and the intervals go through their setters' bounds: a zero or
    // negative value from a damaged file would make the canvas and the machine divide by zero
    // or loop without end.
    setWorkArea(settings.value(QStringLiteral("WorkArea"), DefaultWorkArea).toSize());
    m_driverPowerX = readInt(settings, QStringLiteral("CustomDriverPowerX"), DefaultDriverPowerX);
    m_driverPowerY = readInt(settings, QStringLiteral("CustomDriverPowerY"), DefaultDriverPowerY);
    m_useCustomDriverPower = readBool(settings, QStringLiteral("UseCustomDriverPower"), false);
    setAutoInterval(
            readBool(settings, QStringLiteral("AutoIntervalEnabled"), false),
            readInt(settings, QStringLiteral("AutoIntervalRunTime"), AutoInterval::DefaultRunTime),
            readInt(settings, QStringLiteral("AutoIntervalPauseTime"),
                    AutoInterval::DefaultPauseTime));
    m_displayCanvasGrid = readBool(settings, QStringLiteral("DisplayCanvasGrid"), true);
    setGridLineSpacing(
            readDouble(settings, QStringLiteral("CanvasGridLineSpacing"), DefaultGridLineSpacing));
    setGridSubdivisions(
            readInt(settings, QStringLiteral("CanvasGridSubdivisions"), DefaultGridSubdivisions));

    // Expansions are percentages: 100.0 leaves the size unchanged, as remediationTransform()
    // divides by 100.
    m_expansionX = readDouble(settings, QStringLiteral("ExpansionX"), 100.0);
    m_expansionY = readDouble(settings, QStringLiteral("ExpansionY"), 100.0);
    m_xAxisTilt = readDouble(settings, QStringLiteral("XAxisTilt"), 0.0);
    // Read without a fallback so that a missing key can be told apart: it yields an empty
    // correction and no JSON is parsed.
    const QVariant scanCorrection = settings.value(QStringLiteral("ScanCorrectionValue"));
    setScanCorrectionValue(scanCorrection.isValid()
                                   ? ScanCorrectionValue::fromJson(scanCorrection.toString())
                                   : ScanCorrectionValue());
    m_materialThickness = readDouble(settings, QStringLiteral("MaterialThickness"), 0.0);
    m_imageDirectory = readString(settings, QStringLiteral("ImageDirectory"),
                                  FilePaths::defaultImageDirectoryPath());
    m_projectDirectory = readString(settings, QStringLiteral("ProjectDirectory"),
                                    FilePaths::defaultProjectDirectoryPath());
    // The list is stored as one text with a line break between paths. Skipping empty parts makes
    // an empty text an empty list, not a list with one empty path.
    m_recentProjectPaths = mendedRecentPaths(
            readString(settings, QStringLiteral("RecentProjectPaths"), QString())
                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            MaxRecentProjectPaths);

    LaserParameterValue parameter;
    parameter.setPower(
            readInt(settings, QStringLiteral("DefaultLaserPower"), LaserParameter::DefaultPower));
    parameter.setSpeed(
            readInt(settings, QStringLiteral("DefaultLaserSpeed"), LaserParameter::DefaultSpeed));
    parameter.setTimes(
            readInt(settings, QStringLiteral("DefaultLaserTimes"), LaserParameter::DefaultTimes));
    parameter.setDpi(
            readInt(settings, QStringLiteral("DefaultLaserDpi"), LaserParameter::DefaultDpi));
    // Hatch and blow are stored as text and rebuilt from it, so their toString() forms are part of
    // the file format.
    parameter.setHatch(Hatch(readString(settings, QStringLiteral("DefaultLaserHatch"),
                                        LaserParameter::DefaultHatch.toString())));
    parameter.setBlow(Blow(readString(settings, QStringLiteral("DefaultLaserBlow"),
                                      LaserParameter::DefaultBlow.toString())));
    m_defaultParameterValue = parameter;

    m_symbolListDisplayMode = readInt(settings, QStringLiteral("SymbolListDisplayMode"), 0);
    m_autoPathJoin = readBool(settings, QStringLiteral("AutoPathJoin"), false);
    m_autoPathJoinDistance
            = readDouble(settings, QStringLiteral("AutoPathJoinDistance"), MinAutoPathJoinDistance);
    // The key says "Load" where the member says "Import". Keep the key as it is, or the choice
    // already stored in users' files is lost.
    m_openEditorOnRasterImport
            = readBool(settings, QStringLiteral("OpenEditorOnRasterLoad"), false);
    m_dxfImportScale = readDouble(settings, QStringLiteral("DxfImportScale"), 1.0);
    m_dxfImportUnit = unitFromString(
            readString(settings, QStringLiteral("DxfImportUnit"), QStringLiteral("Millimeter")));
    // Without a stored language the system's is used. The next save() writes it down, and from
    // then on a change of the system language has no effect here.
    m_displayLocale = QLocale(
            readString(settings, QStringLiteral("DisplayLocale"), QLocale::system().bcp47Name()));
    m_showPreviewDirection = readBool(settings, QStringLiteral("ShowPreviewDirection"), false);
    m_showPreviewSeekLine = readBool(settings, QStringLiteral("ShowPreviewSeekLine"), false);
    setPreviewFeedPenWidth(readDouble(settings, QStringLiteral("PreviewFeedPenWidth"),
                                      DefaultPreviewFeedPenWidth));
    settings.endGroup();

    settings.beginGroup(StateGroup);
    m_onboardingFinished = readBool(settings, QStringLiteral("OnboardingFinished"), false);
    settings.endGroup();

    // A laser name is resolved for a given machine, so this must come after m_machineType is set.
    m_laserType = MachineInfo::getLaserType(laserName, m_machineType);
    m_seekMode = GCodeConfig::seekModeFromString(seekModeName);
    m_engraveVerDirection = GCodeConfig::engraveVerDirectionFromString(directionName);

    // Emitted last, when every member has its new value, so that a directly connected slot does
    // not see a mix of old and new settings.
    emit update();
}

// Returns whether the file was written. The members keep their values either way, and update() is
// emitted even after a failure.
bool UserSetting::save()
{
    // Declared outside the block, which destroys the QSettings object before update() is emitted;
    // the result has to outlive it.
    bool written = false;
    {
        QSettings settings(FilePaths::userSettingFilePath(), QSettings::IniFormat);
        settings.beginGroup(SettingsGroup);
        settings.setValue(QStringLiteral("AutoUpdateCheck"), m_autoUpdateCheck);
        // The text must match the one load() compares with.
        settings.setValue(QStringLiteral("DisplayUnit"), m_displayUnit == QPageSize::Inch
                                                                 ? QStringLiteral("Inch")
                                                                 : QStringLiteral("Millimeter"));
        settings.setValue(QStringLiteral("MachineName"), machineName());
        settings.setValue(QStringLiteral("LaserName"), laserName());
        settings.setValue(QStringLiteral("SeekModeName"),
                          GCodeConfig::seekModeAsString(m_seekMode));
        settings.setValue(QStringLiteral("DefaultModeSeekSpeed"), m_defaultModeSeekSpeed);
        settings.setValue(QStringLiteral("MaintenanceSeekSpeed"), m_maintenanceSeekSpeed);
        settings.setValue(QStringLiteral("UseSubpathIteration"), m_useSubpathIteration);
        settings.setValue(QStringLiteral("EngraveVerDirection"),
                          GCodeConfig::engraveVerDirectionAsString(m_engraveVerDirection));
        // QSettings stores a QSize in its own text form, which toSize() in load() reads back.
        settings.setValue(QStringLiteral("WorkArea"), m_workArea);
        settings.setValue(QStringLiteral("CustomDriverPowerX"), m_driverPowerX);
        settings.setValue(QStringLiteral("CustomDriverPowerY"), m_driverPowerY);
        settings.setValue(QStringLiteral("UseCustomDriverPower"), m_useCustomDriverPower);
        settings.setValue(QStringLiteral("AutoIntervalEnabled"), m_autoIntervalEnabled);
        settings.setValue(QStringLiteral("AutoIntervalRunTime"), m_autoIntervalRunTime);
        settings.setValue(QStringLiteral("AutoIntervalPauseTime"), m_autoIntervalPauseTime);
        settings.setValue(QStringLiteral("DisplayCanvasGrid"), m_displayCanvasGrid);
        settings.setValue(QStringLiteral("CanvasGridLineSpacing"), m_gridLineSpacing);
        settings.setValue(QStringLiteral("CanvasGridSubdivisions"), m_gridSubdivisions);
        settings.setValue(QStringLiteral("ShowPreviewDirection"), m_showPreviewDirection);
        settings.setValue(QStringLiteral("ShowPreviewSeekLine"), m_showPreviewSeekLine);
        // Only the width is stored; setPreviewFeedPenWidth() supplies the rest of the pen.
        settings.setValue(QStringLiteral("PreviewFeedPenWidth"), m_previewFeedPen.widthF());
        settings.setValue(QStringLiteral("ExpansionX"), m_expansionX);
        settings.setValue(QStringLiteral("ExpansionY"), m_expansionY);
        settings.setValue(QStringLiteral("XAxisTilt"), m_xAxisTilt);
        settings.setValue(QStringLiteral("ScanCorrectionValue"), m_scanCorrectionValue.toJson());
        settings.setValue(QStringLiteral("MaterialThickness"), m_materialThickness);
        settings.setValue(QStringLiteral("ImageDirectory"), m_imageDirectory);
        settings.setValue(QStringLiteral("ProjectDirectory"), m_projectDirectory);
        // The separator must be the one load() splits at.
        settings.setValue(QStringLiteral("RecentProjectPaths"),
                          m_recentProjectPaths.join(QLatin1Char('\n')));
        settings.setValue(QStringLiteral("DefaultLaserPower"), m_defaultParameterValue.power);
        settings.setValue(QStringLiteral("DefaultLaserSpeed"), m_defaultParameterValue.speed);
        settings.setValue(QStringLiteral("DefaultLaserTimes"), m_defaultParameterValue.times);
        settings.setValue(QStringLiteral("DefaultLaserDpi"), m_defaultParameterValue.dpi);
        settings.setValue(QStringLiteral("DefaultLaserHatch"),
                          m_defaultParameterValue.hatch.toString());
        settings.setValue(QStringLiteral("DefaultLaserBlow"),
                          m_defaultParameterValue.blow.toString());
        settings.setValue(QStringLiteral("SymbolListDisplayMode"), m_symbolListDisplayMode);
        settings.setValue(QStringLiteral("AutoPathJoin"), m_autoPathJoin);
        settings.setValue(QStringLiteral("AutoPathJoinDistance"), m_autoPathJoinDistance);
        settings.setValue(QStringLiteral("OpenEditorOnRasterLoad"), m_openEditorOnRasterImport);
        settings.setValue(QStringLiteral("DxfImportScale"), m_dxfImportScale);
        settings.setValue(QStringLiteral("DxfImportUnit"), unitToString(m_dxfImportUnit));
        settings.setValue(QStringLiteral("DisplayLocale"), m_displayLocale.bcp47Name());
        settings.endGroup();

        settings.beginGroup(StateGroup);
        settings.setValue(QStringLiteral("OnboardingFinished"), m_onboardingFinished);
        settings.setValue(QStringLiteral("SoftwareVersion"), QStringLiteral(HC_VERSION_STRING));
        settings.endGroup();

        // setValue() only changes the copy in memory. Without sync() the status would be read
        // before the file is written, and a full disk or a read-only folder would go unnoticed.
        settings.sync();
        written = settings.status() == QSettings::NoError;
        if (!written)
            Debug::failed(QStringLiteral("settings not written: ") + settings.fileName());
    }
    emit update();
    return written;
}

QString UserSetting::machineName() const
{
    return MachineInfo::getMachineName(m_machineType);
}

// Call this before the seek speed setters, which clamp to the maximum of the machine set at that
// moment.
void UserSetting::setMachineType(MachineType type)
{
    m_machineType = type;
    applyMachineLimits(type);
}

QString UserSetting::laserName() const
{
    return MachineInfo::getLaserName(m_laserType);
}

void UserSetting::setDefaultModeSeekSpeed(int speed)
{
    // std::clamp is undefined when the upper bound is below the lower one. MaxSpeed changes with
    // the machine, so std::max guards against that; in such a case the result is MinSpeed.
    m_defaultModeSeekSpeed
            = std::clamp(speed, LaserParameter::MinSpeed,
                         std::max(LaserParameter::MinSpeed, LaserParameter::MaxSpeed));
}

void UserSetting::setMaintenanceSeekSpeed(int speed)
{
    // Bounded like the default mode speed, with the same guard for the upper bound.
    m_maintenanceSeekSpeed
            = std::clamp(speed, LaserParameter::MinSpeed,
                         std::max(LaserParameter::MinSpeed, LaserParameter::MaxSpeed));
}

void UserSetting::setWorkArea(QSize area)
{
    // Each side is bounded by itself. A size that load() cannot read arrives as -1 by -1 and
    // becomes the smallest area.
    m_workArea = QSize(std::clamp(area.width(), MinWorkArea, MaxWorkArea),
                       std::clamp(area.height(), MinWorkArea, MaxWorkArea));
}

void UserSetting::setUserOrigin(QPointF origin)
{
    // Both coordinates are taken or neither is: one bad value keeps the whole former origin.
    // save() does not write the origin, so it lasts only as long as this object.
    if (std::isfinite(origin.x()) && std::isfinite(origin.y()))
        m_userOrigin = origin;
}

QSize UserSetting::activeWorkArea() const
{
    // Truncated toward zero; bounded first, since an origin far outside the area would not fit
    // in an int.
    const auto side = [](double length) {
        // Both limits of int are exact as a double, so a bounded length converts without overflow.
        // std::clamp would pass NaN on, but setUserOrigin() keeps it out.
        constexpr double low = std::numeric_limits<int>::min();
        constexpr double high = std::numeric_limits<int>::max();
        return static_cast<int>(std::clamp(length, low, high));
    };
    // With a width of 400 and an origin at x = 50.5, 349.5 remain and the result is 349. An origin
    // beyond the area gives a negative side: 100 - 120 is -20.
    return QSize(side(m_workArea.width() - m_userOrigin.x()),
                 side(m_workArea.height() - m_userOrigin.y()));
}

void UserSetting::setDriverPower(int x, int y)
{
    // Out-of-range powers are moved to the nearest bound, each axis by itself. Whether they are
    // used at all is a separate setting, which stays as it is.
    m_driverPowerX = std::clamp(x, MachineInfo::MinDriverPower, MachineInfo::MaxDriverPower);
    m_driverPowerY = std::clamp(y, MachineInfo::MinDriverPower, MachineInfo::MaxDriverPower);
}

void UserSetting::setAutoInterval(bool enabled, int runTime, int pauseTime)
{
    // The times are bounded and stored even when the interval is off, so they are still there when
    // it is turned on again.
    m_autoIntervalEnabled = enabled;
    m_autoIntervalRunTime = std::clamp(runTime, AutoInterval::MinRunTime, AutoInterval::MaxRunTime);
    m_autoIntervalPauseTime
            = std::clamp(pauseTime, AutoInterval::MinPauseTime, AutoInterval::MaxPauseTime);
}

void UserSetting::setExpansion(double x, double y)
{
    // Here NaN becomes the minimum, whereas setMaterialThickness() ignores it and keeps the former
    // value.
    m_expansionX = clampDouble(x, MinExpansion, MaxExpansion);
    m_expansionY = clampDouble(y, MinExpansion, MaxExpansion);
}

void UserSetting::setXAxisTilt(double degrees)
{
    m_xAxisTilt = clampDouble(degrees, MinXAxisTilt, MaxXAxisTilt);
}

void UserSetting::setScanCorrectionValue(const ScanCorrectionValue &value)
{
    // Copied first, so the bad entries are removed from the member and the caller's object stays
    // whole.
    m_scanCorrectionValue = value;
    // An offset that is not a number would shift every scan row off the work piece.
    QMap<int, double> &table = m_scanCorrectionValue.x();
    // erase() invalidates the iterator but returns the next one, so the loop steps forward only
    // when it keeps an entry.
    for (auto it = table.begin(); it != table.end();) {
        if (std::isfinite(it.value()))
            ++it;
        else
            it = table.erase(it);
    }
}

QTransform UserSetting::remediationTransform() const
{
    // The factor is pi / 180, since std::cos and std::sin take radians.
    const double angle = m_xAxisTilt * 0.017453292519943295;
    // Only x feeds the tilt: x' = x * cos and y' = y - x * sin. Points with x = 0 stay where they
    // are.
    const QTransform tilt(std::cos(angle), -std::sin(angle), 0.0, 1.0, 0.0, 0.0);
    // Qt applies the left factor first, so the scale comes before the tilt. With expansions of 100
    // and 200 and a tilt of 30 degrees, (10, 5) becomes (10, 10) and then about (8.66, 5). The
    // other order would give about (8.66, 0).
    return QTransform::fromScale(m_expansionX / 100.0, m_expansionY / 100.0) * tilt;
}

void UserSetting::setMaterialThickness(double thickness)
{
    // There is no lower bound, so a negative thickness is kept; only NaN and infinity are ignored.
    if (std::isfinite(thickness))
        m_materialThickness = thickness;
}

void UserSetting::setAutoPathJoin(bool join, double distance)
{
    // The switch is taken even if the distance is rejected, in which case the former distance
    // stays.
    m_autoPathJoin = join;
    if (std::isfinite(distance))
        m_autoPathJoinDistance = std::max(distance, MinAutoPathJoinDistance);
}

void UserSetting::setDxfImportUnitScale(double scale, Unit unit)
{
    // A scale that is not finite leaves the former one in place, while the unit below changes
    // regardless.
    if (std::isfinite(scale))
        m_dxfImportScale = std::max(scale, MinDxfImportScale);
    m_dxfImportUnit = unit;
}

ImageLoadConfig UserSetting::createImageLoadConfig() const
{
    ImageLoadConfig config;
    config.integratePath = m_autoPathJoin;
    config.integrateTolerance = m_autoPathJoinDistance;
    // Turns the user's scale into millimetres per drawing unit: a scale of 2 with inches gives 2 *
    // 25.4 = 50.8. A unit outside the three gives 1.0 and ignores the user's scale.
    switch (m_dxfImportUnit) {
    case Millimeter:
        config.scale = m_dxfImportScale;
        break;
    case Centimeter:
        config.scale = m_dxfImportScale * 10.0;
        break;
    case Inch:
        config.scale = m_dxfImportScale * 25.4;
        break;
    default:
        config.scale = 1.0;
        break;
    }
    return config;
}

void UserSetting::setGridLineSpacing(double spacing)
{
    m_gridLineSpacing = clampDouble(spacing, MinGridLineSpacing, MaxGridLineSpacing);
}

void UserSetting::setGridSubdivisions(int subdivisions)
{
    m_gridSubdivisions = std::clamp(subdivisions, MinGridSubdivisions, MaxGridSubdivisions);
}

void UserSetting::setPreviewFeedPenWidth(double width)
{
    // The cap and colour are set along with the width, so the pen is complete after the
    // constructor's call.
    m_previewFeedPen.setWidthF(clampDouble(width, MinPreviewFeedPenWidth, MaxPreviewFeedPenWidth));
    m_previewFeedPen.setCapStyle(Qt::RoundCap);
    m_previewFeedPen.setColor(Qt::red);
}

void UserSetting::setImageDirectory(const QString &directory)
{
    m_imageDirectory = directory;
    // Writes all settings, including changes to other members not saved so far, and emits
    // update(). A slot connected directly to update() must not call this setter, or the two would
    // call each other without end.
    save();
}

void UserSetting::setProjectDirectory(const QString &directory)
{
    m_projectDirectory = directory;
    // Saves everything and emits update(), just as for the image directory.
    save();
}

void UserSetting::setDefaultParameterValue(const LaserParameterValue &value)
{
    m_defaultParameterValue = value;
}

void UserSetting::addRecentProjectPaths(const QString &path)
{
    // Made absolute before the comparison, since the stored entries have that form too.
    const QString entry = recentEntry(path);
    // Removing before prepending moves a known file to the front without doubling it: adding b to
    // a, b, c gives b, a, c. The comparison may look up links on the disk.
    m_recentProjectPaths.removeIf(
            [&entry](const QString &each) { return sameRecentFile(each, entry); });
    m_recentProjectPaths.prepend(entry);
    // Cuts from the end, where the oldest entries are. The list reaches the file only with the
    // next save().
    if (m_recentProjectPaths.size() > MaxRecentProjectPaths)
        m_recentProjectPaths.resize(MaxRecentProjectPaths);
}
