/*
 * Keeps the flags that describe the machine, filled from the latest controller status and cleared
 * together by reset.
 */
#include "machinestate.h"

// Overwrites the flags with the new report, so a condition no longer reported is cleared. Capture,
// authorization, port and process are not taken from a report and keep their values.
void MachineState::setMachineState(const GrblControlState &state)
{
    m_grblControlState = state;
    m_machineName = state.machineName;

    // Bad number, unknown command letter, unsupported command and stop request stay readable in
    // the kept status only.
    m_doorOpen = state.doorOpen;
    m_drawerOpen = state.drawerOpen;
    m_chillerOff = state.chillerOff;
    m_chillerOffWarning = state.chillerOffWarning;
    m_badWaterTemp = state.badWaterTemperature;
    m_limitHit = state.limitHit;
    m_bufferOverFlow = state.bufferOverflow;
    m_transmissionError = state.transmissionError;
    m_powerOff = state.powerOff;
    m_userPause = state.userPause;
    m_safetyPause = state.safetyPause;
    m_autoIntervalPause = state.autoIntervalPause;
    m_alarm = state.alarm;
    m_notResponding = state.noResponse;
}

// Sets the flags to false and port, process and connection error to Closed, Idle and NoError; the
// kept report and the machine name stay as they were.
void MachineState::reset()
{
    m_doorOpen = false;
    m_drawerOpen = false;
    m_chillerOff = false;
    m_chillerOffWarning = false;
    m_badWaterTemp = false;
    m_limitHit = false;
    m_bufferOverFlow = false;
    m_transmissionError = false;
    m_powerOff = false;
    m_capturing = false;
    m_userPause = false;
    m_safetyPause = false;
    m_autoIntervalPause = false;
    m_alarm = false;
    m_authorizationRequired = false;
    m_notResponding = false;
    m_port = Closed;
    m_process = Idle;
    m_connectionError = ConnectionError::NoError;
}
