#pragma once

#include "machineinfo.h"

#include <QSize>
#include <QString>
#include <QStringView>

#include <cstdint>

// Turns Kestro-dialect G-code into the records of the board library's job writer: a header from
// the bounds and layer comment lines, then one array block per layer with its moves, cuts and
// raster runs. It knows each board model's work area and X orientation and places points either
// in machine coordinates (a job streamed to the board) or relative to the job's bounds (a job
// file stored on the board or exported).
//
// A plain value. The job writer behind it is one per process: one job at a time, started with
// writeStart and ended with writeEnd; writeHeader must run before writeBody, since it stores the
// bounds that relative placement and the layer corners use.
class KestroGCodeConverter
{
public:
    enum Model : std::int32_t {
        ModelDunmore = 0,
        ModelOrrinA = 1,
        ModelOrrinBC = 2,
        ModelOrrinD = 3,
    };
    enum Origin : std::int32_t {
        OriginLeft = 0,     // X as the G-code has it
        OriginMirrored = 1, // X runs from the right edge of the work area
    };

    explicit KestroGCodeConverter(std::int32_t model);
    static KestroGCodeConverter createFrom(FirmType type);
    static KestroGCodeConverter createFrom(MachineType type);

    void setWorkArea(QSize size) { m_workArea = size; }
    QSize workArea() const { return m_workArea; }
    void setOrigin(Origin origin) { m_origin = origin; }
    Origin origin() const { return m_origin; }
    void enableAirControl(bool enable) { m_airControl = enable; }
    bool airControl() const { return m_airControl; }
    void enableRelativeCoodinate(bool relative) { m_absolute = !relative; }
    bool isAbsolute() const { return m_absolute; }
    double currentX() const { return m_currentX; }
    double currentY() const { return m_currentY; }

    double mapAreaX(double x) const;

    quint16 Mapped_VX_wMoveTo(double x, double y);
    quint16 Mapped_VX_wLineTo(double x, double y);
    // An immediate move of the head; the relative placement does not apply to it.
    quint16 Mapped_VX_AxisMove(unsigned short axis, double x, double y, unsigned char mode);

    // An empty path streams the job to the board, any other writes a job file.
    bool writeStart(const QString &path);
    bool writeHeader(QStringView gcode);
    bool writeBody(QStringView gcode);
    bool writeEnd();

    // The whole job into a file (or the stream for an empty path); refuses a text that holds the
    // machines' immediate stop "!".
    bool convertGcodeToUFile(const QString &gcode, const QString &path);

    // Layer powers in percent from the layer's power P: the minimum half of it, both kept within
    // 1..99.
    static void layerPowers(double p, double *minimum, double *maximum);
    // 1 for raster and horizontal fill, 3 for vertical fill, 0 otherwise.
    static std::uint8_t workMode(QStringView type);

private:
    bool writeBodyLine(QStringView line);
    bool writeRaster(int bits, QStringView data, double endX);
    double relativeLayerX(double x) const;

    QSize m_workArea;
    double m_currentX = 0.0;
    double m_currentY = 0.0;
    Origin m_origin = OriginLeft;
    double m_boundsX = 0.0;
    double m_boundsY = 0.0;
    double m_boundsW = 0.0;
    double m_boundsH = 0.0;
    bool m_absolute = true;
    bool m_airControl = false;
};
