/*
 * Turns typed text into checked numbers and passcodes, compares a machine's firmware with fixed
 * reference versions, and runs the modal dialogs around firmware updates and passcode changes. The
 * functions keep no state between calls. The number readers and askPasscodeChange() answer
 * unusable or abandoned input with an empty optional, so a caller can tell it from a real 0. The
 * dialog functions block in exec() until the user closes the box.
 */
#include "machinedialogsupport_p.h"

#include "authorizedialog.h"
#include "passcodesettingdialog.h"

#include <machine/machine.h>
#include <widgets/messagedialog.h>

#include <QCoreApplication>
#include <QMessageBox>

#include <algorithm>
#include <cmath>

namespace MachineDialogSupport {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MachineDialogSupport", text);
}

} // namespace

std::optional<double> finiteNumber(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> wholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<QPointF> typedOffset(const QString &x, const QString &y, double low, double high)
{
    const std::optional<double> typedX = finiteNumber(x);
    // y is read only when x did, so a filled typedY means that both fields are good.
    const std::optional<double> typedY = typedX ? finiteNumber(y) : std::nullopt;
    if (!typedY)
        return std::nullopt;
    // With limits 0 and 10, "12" and "-3" give (10, 0). low must not be above high, or
    // std::clamp() is undefined.
    return QPointF(std::clamp(*typedX, low, high), std::clamp(*typedY, low, high));
}

QString offsetText(double value)
{
    // 12.3456789 becomes "12.3457", 5.0 becomes "5", and 1234567 turns to exponent form,
    // "1.23457e+06".
    return QString::number(value, 'g', 6);
}

bool isWritable(const QPointF &offset)
{
    return std::isfinite(offset.x()) && std::isfinite(offset.y());
}

bool isPasscodeText(const QString &text)
{
    // Without the length test an empty text would pass, because the loop below would find nothing
    // to refuse.
    if (text.size() != 4)
        return false;
    for (QChar c : text) {
        // A plain range test, because QChar::isDigit() is also true for the digits of other
        // scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString passcodeFormatMessage()
{
    // The text belongs to the translation context of PasscodeSettingDialog, so the tr() helper
    // above, which looks in another context, would not find it.
    return QCoreApplication::translate("PasscodeSettingDialog",
                                       "Please set a 4-digit number for the passcode.");
}

QVersionNumber referenceFirmwareVersion(FirmType type)
{
    switch (type) {
    case FirmType::NibbetLaser:
        return QVersionNumber(1, 5, 0);
    case FirmType::NibbetLaserPro:
        return QVersionNumber(1, 2, 1);
    default:
        // A null version has no segments and an ordinary version does not compare below it, so
        // isFirmwareOutdated() gives false for these kinds.
        return QVersionNumber();
    }
}

bool isFirmwareOutdated(const Machine *machine)
{
    // Segments compare as numbers: against 1.2.1, a reported 1.2.0 is older and 1.10.0 is newer.
    // machine must not be null.
    return QVersionNumber::compare(machine->firmwareVersion(),
                                   referenceFirmwareVersion(machine->firmType()))
           < 0;
}

bool confirmFirmwareUpdate()
{
    MessageDialog question(MessageDialog::Question);
    question.setTitle(tr("Do you want to update the firmware?"));
    question.setDescription(tr("This may take a few minutes.\nDo not turn off the machine."));
    return question.exec() == QDialog::Accepted;
}

void reportFirmwareUpdate(bool success)
{
    if (success) {
        MessageDialog done(MessageDialog::Success);
        done.setTitle(tr("Firmware update was successful."));
        done.setDescription(tr("Please restart the processing machine and reconnect the USB "
                               "cable."));
        done.exec();
        return;
    }
    MessageDialog failed(MessageDialog::Caution);
    failed.setTitle(tr("Firmware update failed."));
    failed.setDescription(tr("Check the connection to the processing machine and the power "
                             "switch and try again."));
    failed.exec();
}

std::optional<int> askPasscodeChange(Machine *machine, bool enable)
{
    // An active lock asks for the current passcode whether the lock is to be changed or switched
    // off. machine is dereferenced at once and must not be null.
    if (machine->machineConfig().authorizeEnabled()) {
        AuthorizeDialog authorize(machine, nullptr);
        if (authorize.exec() != QDialog::Accepted)
            return std::nullopt;
    }
    // This 0 is an answer, not a refusal, so callers must test the optional itself and not the
    // number in it.
    if (!enable)
        return 0;
    PasscodeSettingDialog passcode(machine, nullptr);
    if (passcode.exec() != QDialog::Accepted)
        return std::nullopt;
    return passcode.getPasscode();
}

void reportPasscodeChange(bool success)
{
    QMessageBox box(QMessageBox::NoIcon, QString(),
                    success ? tr("The setting is completed.")
                            : tr("Setting failed. Please try again."),
                    QMessageBox::Ok);
    box.exec();
}

} // namespace MachineDialogSupport
