#pragma once

#include "tolvarmachinebehavior.h"

#include <QString>

#include <optional>

// The behaviour of the Pellam CO2 machine, a Gen2 (Grbl 1.1-style) machine without command
// mode, configuration, passcode, camera or firmware update of its own. It shares the serial
// skeleton (start, step, publication, user origin, raw start, pause, resume, stop, close) and
// streams through the Gen2 controller: jobs end with homing ("$H") or a jog back to the user
// origin, and head moves and air assist run as maintenance jobs in Grbl jog syntax.
class PellamMachineBehavior : public TolvarMachineBehavior
{
    Q_OBJECT
public:
    static constexpr int TxChunkSize = 254;
    static constexpr int RxChunkSize = 256;
    // Declared for the family; the controller is never given them.
    static constexpr bool IgnoreTildeNewLine = true;
    static constexpr int AllowUnrecievedNewLines = 32;
    // Feed of the jog back to the user origin, mm/min.
    static constexpr int UserOriginJogFeed = 5500;

    // device: the machine's open port, not owned.
    explicit PellamMachineBehavior(Device *device);
    ~PellamMachineBehavior() override;

    void processStart(QString gcode) override;
    void goToOrigin() override;
    void runAirAssist(bool enable) override;
    void moveTo(QPointF position, int speed) override;
    void moveRect(QRectF rect, int speed) override;

    // This machine has no connection check of its own: always no error, the line untouched.
    ConnectionError connectionCheck() override;
    void setCommunicationConfig() override;
    // Jogs and homing never fire the laser: the text goes unchanged.
    QString convertToSafetyCode(QString gcode) override;

    // Replaces every homing command ("$H") by the jog to the user origin while it is on; a text
    // handed over by move is changed where it stands.
    QString applyUserOriginMode(QString text) const;

protected:
    GrblController *createController() override;
    // The job text of processStart; none for text of another dialect or before the start.
    std::optional<QString> preparedJob(const QString &gcode) const;

private:
    QString userOriginJog() const;
};
