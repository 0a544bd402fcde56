#pragma once

#include "engravercommands.h"
#include "tolvarmachinebehavior.h"

#include <QString>
#include <QVersionNumber>

// The behaviour of the maker's small engraver: a Gen1 machine (jobs, head moves, pause and stop
// as for the Tolvar machines, with a much larger character budget) that also speaks command mode
// on the same line, for its position offset, passcode lock, built-in camera and firmware update.
// While the machine is locked, or a failed update has left it in command mode, the periodic step
// only drains the line.
class NibbetMachineBehavior : public TolvarMachineBehavior
{
    Q_OBJECT
public:
    using CommunicationMode = CommandModeLink::CommunicationMode;
    static constexpr CommunicationMode CommandMode = CommandModeLink::CommandMode;
    static constexpr CommunicationMode GcodeMode = CommandModeLink::GcodeMode;

    static constexpr int TxChunkSize = 4095;
    static constexpr int RxChunkSize = 256;
    static constexpr int DrainIntervalMs = 100;
    static inline const QVersionNumber ReferenceVersion{1, 5};
    static inline const QString FirmwareVersion = QStringLiteral("1.5.0");

    // device: the machine's open port, not owned.
    explicit NibbetMachineBehavior(Device *device);
    ~NibbetMachineBehavior() override;

    void loadMachineConfig() override;
    void setMachineConfig(MachineConfig config) override;
    void captureRequest() override;
    void firmwareUpdate() override;
    void setPasscode(bool enable, int key) override;
    void tryAuthorize(int key) override;
    void startLoop() override;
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
    QString closingLines() const override;

private:
    mutable EngraverCommands m_commands;
    QString m_stmPath;
    QString m_espPath;
};
