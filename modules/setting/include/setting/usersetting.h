#pragma once

#include <document/imagedataloader.h>
#include <document/laserparametervalue.h>
#include <gcode/gcodeconfig.h>
#include <gcode/scancorrectionvalue.h>
#include <machine/machineinfo.h>

#include <QLocale>
#include <QObject>
#include <QPageSize>
#include <QPen>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTransform>

// The user's preferences: kept in memory with typed getters and clamping setters, read from and
// written to "settings.ini" in the per-user data folder. Setters change memory only; the file
// changes when a caller saves (the two folder setters save themselves). Every load() and save()
// emits update(), on which the main window re-applies the preferences.
//
// Loading, and choosing a model, also set the process-wide limits of LaserParameter for that
// model: its speed limit and whether vertical hatching and the air-blower setting are offered.
//
// GUI thread only.
class UserSetting : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserSetting)

public:
    // The one store of the running program; start-up creates it, the main window deletes it.
    static inline UserSetting *instance = nullptr;

    static constexpr int MinWorkArea = 1; // mm
    static constexpr int MaxWorkArea = 9999;
    static constexpr int MinGridSubdivisions = 1;
    static constexpr int MaxGridSubdivisions = 20;
    static constexpr double MinGridLineSpacing = 0.1; // mm
    static constexpr double MaxGridLineSpacing = 500.0;
    static constexpr double MinPreviewFeedPenWidth = 0.05;
    static constexpr double MaxPreviewFeedPenWidth = 3.0;
    static constexpr double MinXAxisTilt = -1.0; // degrees
    static constexpr double MaxXAxisTilt = 1.0;
    static constexpr double MinExpansion = 95.0; // percent
    static constexpr double MaxExpansion = 105.0;
    // Lower bound of the path-joining distance and of the DXF scale.
    static constexpr double MinAutoPathJoinDistance = 0.001;
    static constexpr double MinDxfImportScale = 0.001;
    static constexpr int MaxRecentProjectPaths = 10;

    // Defaults that belong to the canvas grid; kept here because the canvas sits above us.
    static constexpr double DefaultGridLineSpacing = 50.0; // mm
    static constexpr int DefaultGridSubdivisions = 2;
    static constexpr double DefaultPreviewFeedPenWidth = 0.1;
    static constexpr QSize DefaultWorkArea{300, 230};
    static constexpr int DefaultDriverPowerX = 400;
    static constexpr int DefaultDriverPowerY = 800;

    // Length unit of DXF drawings.
    enum Unit : int { Millimeter = 0, Centimeter = 1, Inch = 2 };

    UserSetting();
    // Leaves the file as it is; edits not saved yet are dropped.
    ~UserSetting() override;

    // Reads "settings.ini"; missing keys take their defaults. Emits update().
    void load();
    // Writes every preference and the program version. Emits update() and returns false when
    // the file could not be written.
    bool save();

    // The DXF unit as stored in the file, and back: "mm"/"Millimeter", "cm"/"Centimeter" and
    // "in"/"Inch" (exact case); any other text is millimetre.
    static QString unitToString(Unit unit);
    static Unit unitFromString(const QString &text);

    bool onboardingFinished() const { return m_onboardingFinished; }
    void setOnboardingFinished(bool finished) { m_onboardingFinished = finished; }

    bool autoUpdateCheck() const { return m_autoUpdateCheck; }
    void setAutoUpdateCheck(bool check) { m_autoUpdateCheck = check; }

    QPageSize::Unit displayUnit() const { return m_displayUnit; }
    void setDisplayUnit(QPageSize::Unit unit) { m_displayUnit = unit; }

    MachineType machineType() const { return m_machineType; }
    QString machineName() const;
    void setMachineType(MachineType type);

    LaserType laserType() const { return m_laserType; }
    QString laserName() const;
    void setLaserType(LaserType type) { m_laserType = type; }

    GCodeConfig::SeekMode seekMode() const { return m_seekMode; }
    void setSeekMode(GCodeConfig::SeekMode mode) { m_seekMode = mode; }

    int defaultModeSeekSpeed() const { return m_defaultModeSeekSpeed; }
    void setDefaultModeSeekSpeed(int speed);
    int maintenanceSeekSpeed() const { return m_maintenanceSeekSpeed; }
    void setMaintenanceSeekSpeed(int speed);

    bool useSubpathIteration() const { return m_useSubpathIteration; }
    void setUseSubpathIteration(bool use) { m_useSubpathIteration = use; }

    GCodeConfig::EngraveVerDirection engraveVerDirection() const { return m_engraveVerDirection; }
    void setEngraveVerDirection(GCodeConfig::EngraveVerDirection direction)
    {
        m_engraveVerDirection = direction;
    }

    QSize workArea() const { return m_workArea; }
    void setWorkArea(QSize area);

    // In memory only: every run starts at (0, 0).
    QPointF userOrigin() const { return m_userOrigin; }
    void setUserOrigin(QPointF origin);
    // The work area beyond the user origin, each side truncated toward zero.
    QSize activeWorkArea() const;

    int driverPowerX() const { return m_driverPowerX; }
    int driverPowerY() const { return m_driverPowerY; }
    void setDriverPower(int x, int y);
    bool useCustomDriverPower() const { return m_useCustomDriverPower; }
    void setUseCustomDriverPower(bool use) { m_useCustomDriverPower = use; }

    bool autoIntervalEnabled() const { return m_autoIntervalEnabled; }
    int autoIntervalRunTime() const { return m_autoIntervalRunTime; }     // seconds
    int autoIntervalPauseTime() const { return m_autoIntervalPauseTime; } // seconds
    void setAutoInterval(bool enabled, int runTime, int pauseTime);

    double expansionX() const { return m_expansionX; } // percent
    double expansionY() const { return m_expansionY; }
    void setExpansion(double x, double y);

    double xAxisTilt() const { return m_xAxisTilt; } // degrees
    void setXAxisTilt(double degrees);

    ScanCorrectionValue scanCorrectionValue() const { return m_scanCorrectionValue; }
    void setScanCorrectionValue(const ScanCorrectionValue &value);

    // Scales by the expansions, then turns the X axis by minus the tilt; identity by default.
    QTransform remediationTransform() const;

    double materialThickness() const { return m_materialThickness; } // mm
    void setMaterialThickness(double thickness);

    bool autoPathJoin() const { return m_autoPathJoin; }
    double autoPathJoinDistance() const { return m_autoPathJoinDistance; } // mm
    void setAutoPathJoin(bool join, double distance);

    bool openEditorOnRasterImport() const { return m_openEditorOnRasterImport; }
    void setOpenEditorOnRasterImport(bool open) { m_openEditorOnRasterImport = open; }

    double dxfImportScale() const { return m_dxfImportScale; }
    Unit dxfImportUnit() const { return m_dxfImportUnit; }
    void setDxfImportUnitScale(double scale, Unit unit);

    // The loader's options from the three import preferences, the DXF scale in millimetres (1.0
    // for a unit outside the enumeration).
    ImageLoadConfig createImageLoadConfig() const;

    bool displayCanbasGrid() const { return m_displayCanvasGrid; }
    void setDisplayCanvasGrid(bool display) { m_displayCanvasGrid = display; }
    double gridLineSpacing() const { return m_gridLineSpacing; } // mm
    void setGridLineSpacing(double spacing);
    int gridSubdivisions() const { return m_gridSubdivisions; }
    void setGridSubdivisions(int subdivisions);

    bool showPreviewDirection() const { return m_showPreviewDirection; }
    void setShowPreviewDirection(bool show) { m_showPreviewDirection = show; }
    bool showPreviewSeekLine() const { return m_showPreviewSeekLine; }
    void setShowPreviewSeekLine(bool show) { m_showPreviewSeekLine = show; }
    // Red with round caps.
    QPen previewFeedPen() const { return m_previewFeedPen; }
    void setPreviewFeedPenWidth(double width);

    QString imageDirectory() const { return m_imageDirectory; }
    // Stores the folder and saves at once.
    void setImageDirectory(const QString &directory);
    QString projectDirectory() const { return m_projectDirectory; }
    // Stores the folder and saves at once.
    void setProjectDirectory(const QString &directory);

    // Newest first, at most MaxRecentProjectPaths absolute, clean paths, each file once.
    QStringList recentProjectPaths() const { return m_recentProjectPaths; }
    // Puts the path, made absolute and clean, at the front, taking out any entry of the same file
    // (the same text, case-sensitive, or a link to it), and keeps the newest ten. Not saved.
    void addRecentProjectPaths(const QString &path);
    void clearRecentProjectPaths() { m_recentProjectPaths.clear(); }

    // The item list's layout (0 default, 1 detailed), kept as the panel's enumeration value.
    int symbolListDisplayMode() const { return m_symbolListDisplayMode; }
    void setSymbolListDisplayMode(int mode) { m_symbolListDisplayMode = mode; }

    LaserParameterValue defaultParameterValue() const { return m_defaultParameterValue; }
    // Stored as given, except a hatch pitch that is not a number, which takes the default pitch.
    void setDefaultParameterValue(const LaserParameterValue &value);

    QLocale displayLocale() const { return m_displayLocale; }
    void setDisplayLocale(const QLocale &locale) { m_displayLocale = locale; }

signals:
    void update();

private:
    static void applyMachineLimits(MachineType type);

    bool m_onboardingFinished = false;
    bool m_autoUpdateCheck = true;
    QPageSize::Unit m_displayUnit = QPageSize::Millimeter;
    MachineType m_machineType = MachineType::TolvarLaserMini;
    LaserType m_laserType = LaserType::TolvarDL1_6W;
    GCodeConfig::SeekMode m_seekMode = GCodeConfig::Default;
    int m_defaultModeSeekSpeed;
    int m_maintenanceSeekSpeed;
    bool m_useSubpathIteration = false;
    GCodeConfig::EngraveVerDirection m_engraveVerDirection = GCodeConfig::TopToBottom;
    QSize m_workArea = DefaultWorkArea;
    QPointF m_userOrigin;
    int m_driverPowerX = DefaultDriverPowerX;
    int m_driverPowerY = DefaultDriverPowerY;
    bool m_useCustomDriverPower = false;
    bool m_autoIntervalEnabled = false;
    int m_autoIntervalRunTime;
    int m_autoIntervalPauseTime;
    double m_expansionX = 100.0;
    double m_expansionY = 100.0;
    double m_xAxisTilt = 0.0;
    ScanCorrectionValue m_scanCorrectionValue;
    double m_materialThickness = 0.0;
    bool m_autoPathJoin = false;
    double m_autoPathJoinDistance = MinAutoPathJoinDistance;
    bool m_openEditorOnRasterImport = false;
    double m_dxfImportScale = 1.0;
    Unit m_dxfImportUnit = Millimeter;
    bool m_displayCanvasGrid = true;
    double m_gridLineSpacing = DefaultGridLineSpacing;
    int m_gridSubdivisions = DefaultGridSubdivisions;
    bool m_showPreviewDirection = false;
    bool m_showPreviewSeekLine = false;
    QPen m_previewFeedPen;
    QString m_imageDirectory;
    QString m_projectDirectory;
    QStringList m_recentProjectPaths;
    int m_symbolListDisplayMode = 0;
    LaserParameterValue m_defaultParameterValue;
    QLocale m_displayLocale = QLocale::system();
};
