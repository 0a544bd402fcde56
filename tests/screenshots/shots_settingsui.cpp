// Scenes of the preference editors: the scan-correction table and its row dialog.

#include "screenshots.h"

#include <settingsui/scancorrectioninputdialog.h>
#include <settingsui/scancorrectionwidget.h>

namespace {

const bool scanTable = Screenshots::add("scan-correction", [] {
    auto *widget = new ScanCorrectionWidget;
    ScanCorrectionValue value;
    value.setEnabled(true);
    value.x() = {{1000, 0.05}, {3000, 0.18}, {6000, 0.42}};
    widget->setValue(value);
    return Screenshots::of(widget);
});

const bool scanRow = Screenshots::add("scan-correction-row", [] {
    auto *dialog = new ScanCorrectionInputDialog;
    dialog->setValues(3000, 0.18);
    return Screenshots::of(dialog);
});

} // namespace
