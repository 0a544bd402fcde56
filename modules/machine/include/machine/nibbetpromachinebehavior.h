#pragma once

#include "engravercommands.h"
#include "pellammachinebehavior.h"

#include <QString>
#include <QVersionNumber>

// The behaviour of the maker's CO2 engraver: a Gen2 machine whose jobs, head moves and user
// origin work as the Pellam machine's, that also speaks command mode on the same line for its
// configuration (offset, exhaust fan and lid light, cooling-water readings), passcode lock,
// built-in camera and firmware update. The exhaust fan is switched on before every job and sent
// the end-of-run command when a job or head move ends or is stopped. While the machine is locked
// the periodic step stands still.
class NibbetProMachineBehavior : public PellamMachineBehavior
{
    Q_OBJECT
public:
    using CommunicationMode = CommandModeLink::CommunicationMode;
    static constexpr CommunicationMode CommandMode = CommandModeLink::CommandMode;
    static constexpr CommunicationMode GcodeMode = CommandModeLink::GcodeMode;

    static constexpr int TxChunkSize = 254;
    static constexpr int RxChunkSize = 256;
    static inline const QVersionNumber ReferenceVersion{1, 2};
    static inline const QString FirmwareVersion = QStringLiteral("1.2.1");

    // device: the machine's open port, not owned.
    explicit NibbetProMachineBehavior(Device *device);
    ~NibbetProMachineBehavior() override;

    void processStart(QString gcode) override;
    void processStop() override;
    void runExhaustFan(bool enable) override;
    void loadMachineConfig() override;
    void setMachineConfig(MachineConfig config) override;
    void captureRequest() override;
    void firmwareUpdate() override;
    void setPasscode(bool enable, int key) override;
    void tryAuthorize(int key) override;
    void updateLoop() override;

    ConnectionError connectionCheck() override;
    void setCommunicationConfig() override;

    void setMode(CommunicationMode mode);
    CommunicationMode mode() const { return m_commands.link().mode(); }
    QString getLine(int timeoutMs);
    QString getCommand();
    bool writeStmFirmware();
    bool writeEspFirmware();

    // The images an update writes; the compiled-in resources unless set.
    void setFirmwareImages(const QString &stmPath, const QString &espPath);
    static QString stmImagePath();
    static QString espImagePath();
    void setTimings(const CommandModeTimings &timings) { m_commands.setTimings(timings); }

protected:
    void runEnded() override;

private:
    // One control request in command mode; its answer is taken in by the switch back.
    void control(const QByteArray &request);

    mutable EngraverCommands m_commands;
    QString m_stmPath;
    QString m_espPath;
};
