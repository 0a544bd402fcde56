/*
 * Runs the blocking exchanges with the machine that are not job streaming: configuration and
 * passcode requests, camera pictures and firmware updates. Passcode, capture and the image writers
 * first put the link into command mode and, when they run through, back into G-code mode. Text
 * requests go through m_link, while a picture is read straight from m_device because its reply is
 * a length field followed by binary data. In an update the image writers come first and
 * finishUpdate() last, since that one restarts the machine.
 */
#include "engravercommands.h"

#include "device.h"
#include "machinedebug.h"

#include <svg/rasterpicture.h>

#include <QElapsedTimer>
#include <QThread>

namespace {

// Longest single wait for data in capture(), so its loops look at the port, the interruption flag
// and their time limits about ten times a second.
constexpr int ReadSliceMs = 100;
constexpr int UpdateWriteWaitMs = 100;
constexpr int FinishSwitchWaitMs = 3000;
constexpr int FinishRequestWaitMs = 5000;

bool isInterrupted()
{
    return QThread::currentThread()->isInterruptionRequested();
}

// A reply field that is no whole number in int range.
std::optional<int> toInt(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

EngraverCommands::EngraverCommands(Device *device, bool stripFiller)
    : m_device(device)
    , m_link(device, stripFiller)
{}

// Pads with leading zeros to four digits: 42 goes out as "0042". Four is a minimum width, so a
// longer number is not cut.
QString EngraverCommands::passcodeText(int passcode)
{
    return QStringLiteral("%1").arg(passcode, 4, 10, QLatin1Char('0'));
}

QString EngraverCommands::configRequest(const QByteArray &request)
{
    return m_link.request(request, m_timings.configReplyMs);
}

// P10 switches the passcode on or off and P11 sets its digits. P11 goes out only when enabling and
// only after P10 was accepted.
bool EngraverCommands::setPasscode(bool enable, int passcode)
{
    m_link.setMode(CommandModeLink::CommandMode);
    bool success = m_link.bulkRequest(enable ? QByteArrayLiteral("P10,true\n")
                                             : QByteArrayLiteral("P10,false\n"));
    if (!success) {
        MachineDebug::error(QStringLiteral("Set Passcode Failed. P10"));
    } else if (enable) {
        success = m_link.bulkRequest("P11," + passcodeText(passcode).toLatin1() + '\n');
        if (!success)
            MachineDebug::error(QStringLiteral("Set Passcode Failed. P11"));
    }
    // Reached after a refusal too, so a failed request does not leave the link in command mode.
    m_link.setMode(CommandModeLink::GcodeMode);
    return success;
}

bool EngraverCommands::tryAuthorize(int passcode)
{
    m_link.setMode(CommandModeLink::CommandMode);
    const bool accepted = m_link.bulkRequest("S03," + passcodeText(passcode).toLatin1() + '\n');
    m_link.setMode(CommandModeLink::GcodeMode);
    return accepted;
}

// The reply to C01 is a decimal length ended by a comma or newline, then the picture bytes; "NG"
// in place of the length is a refusal. If the port closes or the thread is interrupted during the
// picture, neither success nor a timeout is recorded and the error keeps its default.
EngraverCommands::CaptureResult EngraverCommands::capture(const QByteArray &cameraIdRequest)
{
    CaptureResult result;
    m_link.setMode(CommandModeLink::CommandMode);

    // The id tells the main window which correction belongs to the picture; 0 is no camera.
    const std::optional<int> id = toInt(m_link.request(cameraIdRequest, m_timings.cameraIdMs));
    // A missing reply, an unreadable one and 0 all become -1, so callers test for one value only.
    result.cameraId = id && *id != 0 ? *id : -1;

    m_link.send(QByteArrayLiteral("C01\n"));

    QElapsedTimer clock;
    clock.start();
    QByteArray field;
    bool fieldTimedOut = false;
    while (m_device->isOpen() && !isInterrupted()) {
        if (m_device->bytesAvailable() == 0)
            m_device->waitForData(ReadSliceMs);
        // One byte at a time, so reading stops exactly at the separator and no picture byte is
        // swallowed into the length field.
        const QByteArray byte = m_device->safeRead(1);
        if (byte == "," || byte == "\n")
            break;
        field += byte;
        // The limit covers the whole field, not the gap between bytes.
        if (clock.elapsed() > m_timings.captureSizeMs) {
            fieldTimedOut = true;
            break;
        }
    }
    // Filler bytes can sit among the digits, where they would make the number unreadable and hide
    // an "NG".
    field.replace(QByteArray(1, CommandModeLink::Filler), QByteArray());

    if (fieldTimedOut) {
        result.error = CaptureSizeTimeout;
    } else if (field == "NG") {
        MachineDebug::error(QStringLiteral("Capture request denied."));
        result.error = CaptureDenied;
    } else {
        const qint64 size = toInt(QString::fromLatin1(field)).value_or(0);
        QByteArray picture;
        // The picture gets a time budget of its own; what the length field used up does not count
        // against it.
        clock.start();
        for (;;) {
            if (!m_device->isOpen() || isInterrupted())
                break;
            if (m_device->bytesAvailable() == 0)
                m_device->waitForData(ReadSliceMs);
            picture += m_device->safeReadAll();
            // Chunks add up until the stated length is reached: for 5000 bytes, 4096 go round
            // again and a further 904 end the loop.
            if (picture.size() >= size) {
                // Whatever the machine sends is read as a raster picture only.
                result.image = RasterPicture::fromData(picture, "jpeg").image;
                result.error = CaptureSuccess;
                break;
            }
            if (clock.elapsed() > m_timings.captureDataMs) {
                MachineDebug::error(QStringLiteral("Camera image read timeout."));
                result.error = CaptureImageTimeout;
                break;
            }
        }
    }

    m_link.setMode(CommandModeLink::GcodeMode);
    return result;
}

bool EngraverCommands::acknowledged(const char *failure)
{
    if (m_link.getLine(m_timings.updateReplyMs) != CommandModeLink::Refused)
        return true;
    MachineDebug::error(QString::fromLatin1(failure));
    return false;
}

// A step fails either because the port did not take the request or because the machine refused it;
// both log the same text.
bool EngraverCommands::updateStep(const QByteArray &request, const char *failure)
{
    if (!m_link.sendRaw(request, UpdateWriteWaitMs)) {
        MachineDebug::error(QString::fromLatin1(failure));
        return false;
    }
    return acknowledged(failure);
}

// Sends the header, the erase units one per line, then for each record an "address,size" line
// followed by its raw bytes. Replies are read at three points only: after the header, after the
// last record and after U02. The lists addresses and records run in parallel and must be equally
// long, as one index serves both.
bool EngraverCommands::writeMainImage(const QList<int> &eraseList, const QList<int> &addresses,
                                      const QList<QByteArray> &records)
{
    m_link.setMode(CommandModeLink::CommandMode);
    // Three erase units and 120 records give "U01,3,120,V110".
    const QByteArray header = QStringLiteral("U01,%1,%2,V110\n")
                                      .arg(eraseList.size())
                                      .arg(records.size())
                                      .toLatin1();
    if (!updateStep(header, "STM Firmware Write Error :: send data failed on send metadata."))
        return false;

    // A write the port would not take is only seen as the machine's missing acknowledgement:
    // the boot loader is waiting for bytes that never come.
    bool complete = true;
    for (const int unit : eraseList)
        complete &= m_link.sendRaw(QByteArray::number(unit) + '\n', UpdateWriteWaitMs);
    // The first failed write ends the loop, because whatever followed would be taken for the bytes
    // still owed.
    for (qsizetype i = 0; i < records.size() && complete; ++i) {
        const QByteArray &data = records.at(i);
        // The address goes out as an unsigned decimal: 512 bytes for 0x08004000 are announced as
        // "134234112,512".
        complete &= m_link.sendRaw(QByteArray::number(quint32(addresses.at(i))) + ','
                                           + QByteArray::number(data.size()) + '\n',
                                   UpdateWriteWaitMs);
        complete &= m_link.sendRaw(data, UpdateWriteWaitMs);
    }
    if (!complete) {
        MachineDebug::error(
                QStringLiteral("STM Firmware Write Error :: send data failed on send data."));
        return false;
    }
    if (!acknowledged("STM Firmware Write Error :: send data failed on send data."))
        return false;
    if (!updateStep(QByteArrayLiteral("U02\n"),
                    "STM Firmware Write Error :: write data failed on write data."))
        return false;
    m_link.setMode(CommandModeLink::GcodeMode);
    return true;
}

// The radio image needs no erase list or addresses: its size, the whole image as one block and U12
// are each acknowledged in turn.
bool EngraverCommands::writeRadioImage(const QByteArray &image)
{
    m_link.setMode(CommandModeLink::CommandMode);
    if (!updateStep(QStringLiteral("U11,%1\n").arg(image.size()).toLatin1(),
                    "ESP Firmware Write Error :: send meta data failed on send meta data."))
        return false;
    if (!updateStep(image, "ESP Firmware Write Error :: send data failed on send data."))
        return false;
    if (!updateStep(QByteArrayLiteral("U12\n"),
                    "ESP Firmware Write Error :: write data failed on write data."))
        return false;
    m_link.setMode(CommandModeLink::GcodeMode);
    return true;
}

// Holds the calling thread for the restart time, so that whatever the caller sends next does not
// meet a machine that is still starting.
void EngraverCommands::finishUpdate()
{
    // No acknowledgement is read: the machine restarts into its new firmware.
    m_device->safeWriteByte(CommandModeLink::EnterCommandMode);
    m_device->waitForBytesWritten(FinishSwitchWaitMs);
    m_link.sendRaw(QByteArrayLiteral("S01\n"), FinishRequestWaitMs);
    QElapsedTimer clock;
    clock.start();
    // Sleeping in slices of at most 50 ms lets an interruption end the wait early. The lower bound
    // of 1 matters when the clock passes the limit between the loop test and the subtraction: a
    // negative value would turn into an enormous unsigned sleep.
    while (clock.elapsed() < m_timings.restartWaitMs && !isInterrupted())
        QThread::msleep(std::min<qint64>(
                50, std::max<qint64>(1, m_timings.restartWaitMs - clock.elapsed())));
}
