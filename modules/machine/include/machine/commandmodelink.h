#pragma once

#include "machinestate.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QVersionNumber>

class Device;

// The request-and-reply mode that the maker's two engravers speak beside G-code on the same line:
// a single byte switches the mode, requests are short lines ("G07\n"), each answered by at most
// one line. The two models differ only in whether the filler byte 0x12 is taken out of replies.
//
// Every call blocks the connection thread with bounded waits through Device::waitForData, so an
// interruption request on the thread ends it within a slice. Lives on the connection thread.
// How long the engravers' command-mode flows wait. The machines' own figures are the defaults;
// tests shorten them.
struct CommandModeTimings
{
    // The acknowledgement of a mode switch.
    int switchReplyMs = 100;
    int configReplyMs = 5000;
    int cameraIdMs = 1000;
    // The picture's size announcement, then its data.
    int captureSizeMs = 1000;
    int captureDataMs = 5000;
    // Each acknowledgement of the boot loader during a firmware update.
    int updateReplyMs = 120000;
    // The CO2 engraver's main controller restarts between its two images.
    int settleAfterMainImageMs = 2000;
    // After the last request of an update the machine restarts before the port is let go.
    int restartWaitMs = 5000;
};

class CommandModeLink
{
public:
    enum CommunicationMode { CommandMode = 0, GcodeMode = 1 };

    static constexpr char EnterCommandMode = 0x13;
    static constexpr char EnterGcodeMode = 0x11;
    static constexpr char Acknowledge = 0x06;
    static constexpr char Locked = 0x07;
    static constexpr char Filler = 0x12;

    // A reply that every silent or refusing machine gives.
    static inline const QString Refused = QStringLiteral("NG");

    // A configuration read or write gets this long for its reply; a machine that says nothing
    // must not hold the connection thread until the cable is pulled.
    static constexpr int ConfigReplyTimeoutMs = 5000;
    static constexpr int CameraIdTimeoutMs = 1000;
    static constexpr int UpdateReplyTimeoutMs = 120000;

    // stripFiller: the small engraver's readers take every 0x12 out of the reply text.
    CommandModeLink(Device *device, bool stripFiller);

    // The mode that the program last asked for; the machine is never asked.
    CommunicationMode mode() const { return m_mode; }
    // How long a switch waits for its acknowledgement.
    void setSwitchReplyWaitMs(int ms) { m_switchReplyWaitMs = ms; }
    // Sets the recorded mode without telling the machine: the start value before any switch.
    void setModeField(CommunicationMode mode) { m_mode = mode; }
    // Records the mode and sends its switch byte. Whether the machine acknowledged it; a missing
    // acknowledgement is only logged, callers go on as if it had worked.
    bool setMode(CommunicationMode mode);
    // The same switch with the caller's waits and without a log line; discovery gives a machine
    // that has just been plugged in longer to answer.
    bool switchMode(CommunicationMode mode, int writeWaitMs, int replyWaitMs);

    // One reply line without its LF; "NG" once timeoutMs runs out (0 or below: no limit). A port
    // that closes, or a thread asked to end, gives the text read so far.
    QString getLine(int timeoutMs);
    // One reply field ended by ','; bounded by timeoutMs as getLine.
    QString getCommand(int timeoutMs = 0);

    // Writes one request line. False when the port would not take it.
    bool send(const QByteArray &request);
    // Writes raw bytes (an image, a record) whole, as they are. False when the port would not
    // take them all.
    bool sendRaw(const QByteArray &bytes, int writeWaitMs);
    // Writes a request and reads its line reply; "NG" on a refusal, a silent machine or a port
    // that would not take the request.
    QString request(const QByteArray &request, int timeoutMs = ConfigReplyTimeoutMs);
    // The passcode commands: the answer is read once, within 2 s, and searched for "NG". Only an
    // answer without "NG" is success: a machine that says nothing has not taken the passcode.
    bool bulkRequest(const QByteArray &request);

    // Probes with 0x11 and reads the answer; lockEngaged tells whether it held 0x07. Then
    // compares the firmware version that discovery stored with the model's reference version.
    ConnectionError connectionCheck(const QVersionNumber &reference, bool *lockEngaged);
    // The version comparison alone: leading dot-separated numbers of text, reduced to
    // major.minor.
    static ConnectionError compareVersion(const QString &text, const QVersionNumber &reference);

    // What a log may show of a request: the passcode commands' digits are masked.
    static QByteArray masked(const QByteArray &request);

private:
    QString readUntil(char end, int timeoutMs);
    // How many switches still owe their answer; none once the machine has had long enough.
    int owedAnswers();
    static bool isSwitchAnswer(char byte) { return byte == Acknowledge || byte == Locked; }
    // Takes the owed answers off the front of what was read.
    void dropOwedAnswers(QByteArray &bytes);

    Device *m_device;
    bool m_stripFiller;
    CommunicationMode m_mode = GcodeMode;
    int m_switchReplyWaitMs = 100;
    // A switch answered after its wait: its answer comes before whatever the machine sends next
    // and is no part of it.
    int m_owedAnswers = 0;
    QElapsedTimer m_owedSince;
};
