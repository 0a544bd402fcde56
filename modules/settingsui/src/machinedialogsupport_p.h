#pragma once

#include <machine/machineinfo.h>

#include <QPointF>
#include <QString>
#include <QVersionNumber>

#include <optional>

class Machine;
class QWidget;

// What the settings dialogs of the machines share: reading typed numbers, the passcode rules,
// the firmware versions this program brings and the questions and answers around a firmware
// update or a passcode change. GUI thread only.
namespace MachineDialogSupport {

// The machine series of the maker's two command-mode engravers.
constexpr int EngraverSeries = 1;

// A typed number (C locale, blanks around it allowed); nothing for text that is no number and
// for "nan", "inf" and the like, which no machine setting can hold.
std::optional<double> finiteNumber(const QString &text);
// A whole number that fits in 32 bits, the whole text being the number.
std::optional<int> wholeNumber(const QString &text);

// The two offset fields, each clamped to [low, high]; nothing when either does not read, so
// that a slip in one field keeps the other's new value out too.
std::optional<QPointF> typedOffset(const QString &x, const QString &y, double low, double high);
// An offset component as the fields show it: six significant digits.
QString offsetText(double value);
// Whether an offset can be written: a machine may report one that is no number.
bool isWritable(const QPointF &offset);

// A passcode is exactly four ASCII digits: no sign, no blanks, no other digit scripts.
bool isPasscodeText(const QString &text);
QString passcodeFormatMessage();

// The firmware version this program carries for the engraver; empty for other kinds.
QVersionNumber referenceFirmwareVersion(FirmType type);
// Whether the connected engraver runs firmware older than the program carries; a machine that
// reported no version counts as older.
bool isFirmwareOutdated(const Machine *machine);

// Asks whether to update; true when the user agreed.
bool confirmFirmwareUpdate();
void reportFirmwareUpdate(bool success);

// Before a change of the passcode lock: when the lock is on, the current passcode must be given
// first. For enabling, asks the new passcode too. Returns the passcode to send (0 for
// disabling), or nothing when the user gave up.
std::optional<int> askPasscodeChange(Machine *machine, bool enable);
void reportPasscodeChange(bool success);

} // namespace MachineDialogSupport
