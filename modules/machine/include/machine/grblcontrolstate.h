#pragma once

#include <QMetaType>
#include <QString>

// The status a streaming controller produces on every poll of its machine. A plain value: the
// machine state keeps the last one whole and maps its flags onto its own.
struct GrblControlState
{
    bool bufferOverflow = false;
    bool transmissionError = false;
    bool badNumberError = false;
    bool commandLetterError = false;
    bool unsupportedError = false;
    bool powerOff = false;
    bool limitHit = false;
    bool stopRequest = false;
    bool doorOpen = false;
    bool drawerOpen = false;
    bool chillerOff = false;
    bool chillerOffWarning = false;
    bool badWaterTemperature = false;
    bool userPause = false;
    bool safetyPause = false;
    bool autoIntervalPause = false;
    // The machine raised an alarm (a limit, a failed homing, a reset during motion) and takes no
    // job until it is homed or unlocked; alarmCode is its number, 0 when the report gave none.
    bool alarm = false;
    int alarmCode = 0;
    // The machine has sent nothing for a while although it was asked for its status; cleared by
    // its next reply.
    bool noResponse = false;
    // Why the machine holds a job the user did not pause, in the machine's own word: the state
    // field of its report ("Hold:0", "Hold:1"). Empty while it runs or the pause is the user's.
    QString machineHold;
    // The machine still decelerates into a hold ("Hold:1"), or the user's hold has gone out and
    // no report has shown it complete: a cycle start now would be ignored by the machine.
    bool stopping = false;
    // The user's resume went out while the machine still decelerated into the user's hold, and
    // no report has shown it run since: the firmware dropped the cycle start, the hold is the
    // user's still and a resume once it is complete goes on.
    bool resumeDropped = false;
    // The machine ran on through every hold sent for the user's pause (it ignored each): the job
    // is not held until the machine stands or the user stops it.
    bool holdIgnored = false;

    // Head position in mm as the controller last parsed it.
    double positionX = 0.0;
    double positionY = 0.0;

    QString infoText;
    QString machineName;
};

Q_DECLARE_METATYPE(GrblControlState)
