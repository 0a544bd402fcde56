#pragma once

#include "commandmodelink.h"
#include "machinebehavior.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

class Device;

// The command-mode flows that the maker's two engravers share: passcode, unlock, the picture of
// the built-in camera and the transfer of the two firmware images. Each flow frames itself with
// the mode switches, blocks the connection thread with bounded waits and returns its result; the
// behaviour publishes it. Lives on the connection thread, inside its behaviour.
class EngraverCommands
{
public:
    // stripFiller: the small engraver's replies lose every 0x12.
    EngraverCommands(Device *device, bool stripFiller);

    CommandModeLink &link() { return m_link; }
    const CommandModeTimings &timings() const { return m_timings; }
    void setTimings(const CommandModeTimings &timings)
    {
        m_timings = timings;
        m_link.setSwitchReplyWaitMs(timings.switchReplyMs);
    }

    // One configuration request in command mode; "NG" when refused or unanswered in time.
    QString configRequest(const QByteArray &request);

    // Switches the lock on or off and, when on, sets the passcode. Whether the machine took it.
    bool setPasscode(bool enable, int passcode);
    // Whether the machine accepted the passcode.
    bool tryAuthorize(int passcode);

    struct CaptureResult
    {
        QImage image;
        int cameraId = -1;
        // None: the port closed while the picture came, and nothing is reported.
        std::optional<CaptureError> error;
    };
    // cameraIdRequest: the model's request for the id of its camera.
    CaptureResult capture(const QByteArray &cameraIdRequest);

    // The main controller's transfer: erase list, then records of address, length and data.
    // Leaves command mode only on success: a failed transfer keeps the machine listening for a
    // new attempt.
    bool writeMainImage(const QList<int> &eraseList, const QList<int> &addresses,
                        const QList<QByteArray> &records);
    // The radio module's transfer: its whole image in one piece.
    bool writeRadioImage(const QByteArray &image);
    // The last request of an update; the machine restarts, after which the port is let go.
    void finishUpdate();

    // The passcode as the machine wants it: at least four digits, zero-padded.
    static QString passcodeText(int passcode);

private:
    bool updateStep(const QByteArray &request, const char *failure);
    bool acknowledged(const char *failure);

    Device *m_device;
    CommandModeLink m_link;
    CommandModeTimings m_timings;
};
