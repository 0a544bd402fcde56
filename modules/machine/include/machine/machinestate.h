#pragma once

#include "grblcontrolstate.h"

#include <QMetaType>
#include <QString>

// Result of a behaviour's connection check.
enum class ConnectionError {
    NoError = 0,
    NoResponse = 1,       // the machine did not answer the check
    FirmwareOutdated = 2, // the firmware is older than the program requires
    FirmwareNewer = 3,    // the firmware is newer than the program knows
};

// The live status of a connected machine as its behaviour publishes it: alarms, pauses, port and
// process state and the result of the connection check. A plain value that crosses threads as a
// copy inside queued signals.
class MachineState
{
public:
    enum Port { Open = 0, Closed = 1 };
    enum Process { Idle = 0, Processing = 1, Maintenance = 3 };

    MachineState() = default;

    bool isDoorOpen() const { return m_doorOpen; }
    bool isDrawerOpen() const { return m_drawerOpen; }
    bool isChillerOff() const { return m_chillerOff; }
    bool isChillerOffWarning() const { return m_chillerOffWarning; }
    bool isBadWaterTemp() const { return m_badWaterTemp; }
    bool isLimitHit() const { return m_limitHit; }
    bool isBufferOverFlow() const { return m_bufferOverFlow; }
    bool isTransmissionError() const { return m_transmissionError; }
    bool isPowerOff() const { return m_powerOff; }
    bool isCapturing() const { return m_capturing; }
    bool isUserPause() const { return m_userPause; }
    bool isSafetyPause() const { return m_safetyPause; }
    bool isAutoIntervalPause() const { return m_autoIntervalPause; }
    // The machine is in an alarm and stopped the job; alarmCode() tells which, 0 when unknown.
    bool isAlarm() const { return m_alarm; }
    int alarmCode() const { return m_grblControlState.alarmCode; }
    bool isAuthorizationRequired() const { return m_authorizationRequired; }
    // The machine has not answered for a while; a stop can still be sent. Cleared when it
    // answers again.
    bool isNotResponding() const { return m_notResponding; }
    // The machine's own word for a hold of its own that pauses the job ("Hold:0"); empty while
    // it runs or the pause is the user's.
    QString machineHold() const { return m_userPause ? m_grblControlState.machineHold : QString(); }
    // The job is paused and the machine still decelerates into the hold: a resume now would be
    // lost, so none is offered until the hold is complete.
    bool isStopping() const { return m_userPause && m_grblControlState.stopping; }
    // The user's resume came while the machine still stopped and was dropped by it: the job is
    // paused by the user still, for the user to resume again.
    bool isResumeDropped() const { return m_userPause && m_grblControlState.resumeDropped; }
    // The machine ignored every hold sent for the user's pause and runs on.
    bool isHoldIgnored() const { return m_userPause && m_grblControlState.holdIgnored; }

    QString machineName() const { return m_machineName; }
    GrblControlState grblControlState() const { return m_grblControlState; }
    Port getPortState() const { return m_port; }
    Process getProcessState() const { return m_process; }
    ConnectionError connectionError() const { return m_connectionError; }

    bool isConnect() const { return m_port == Open; }
    // Only a chiller reported off makes a job unsafe to start.
    bool isSafety() const { return !m_chillerOff; }
    bool isPause() const { return m_userPause || m_safetyPause || m_autoIntervalPause; }

    // How many of the user's pauses and resumes the behaviour had taken when it published this
    // state, counted from its connection: a state published before the latest one says nothing
    // of it. Kept by reset(): the count is the connection's, not the machine's.
    quint64 userCommandsTaken() const { return m_userCommandsTaken; }
    void setUserCommandsTaken(quint64 count) { m_userCommandsTaken = count; }

    // The behaviour's own flags: no controller status ever sets or clears them.
    void setCapturing(bool capturing) { m_capturing = capturing; }
    void setAuthorizationRequired(bool required) { m_authorizationRequired = required; }

    void setProcessState(Process process) { m_process = process; }
    void setPortState(Port port) { m_port = port; }
    void setConnectionError(ConnectionError error) { m_connectionError = error; }

    // Takes over a controller status: keeps it whole, takes its machine name and maps its alarm
    // and pause flags. The capturing and authorization flags keep their values.
    void setMachineState(const GrblControlState &state);

    // Clears every flag and the connection error and marks the port closed and the process idle;
    // the machine name and the last status stay for whoever reads them after a disconnection.
    void reset();

private:
    bool m_doorOpen = false;
    bool m_drawerOpen = false;
    bool m_chillerOff = false;
    bool m_chillerOffWarning = false;
    bool m_badWaterTemp = false;
    bool m_limitHit = false;
    bool m_bufferOverFlow = false;
    bool m_transmissionError = false;
    bool m_powerOff = false;
    bool m_capturing = false;
    bool m_userPause = false;
    bool m_safetyPause = false;
    bool m_autoIntervalPause = false;
    bool m_alarm = false;
    bool m_authorizationRequired = false;
    bool m_notResponding = false;
    QString m_machineName;
    GrblControlState m_grblControlState;
    Port m_port = Closed;
    Process m_process = Idle;
    ConnectionError m_connectionError = ConnectionError::NoError;
    quint64 m_userCommandsTaken = 0;
};

Q_DECLARE_METATYPE(MachineState)
