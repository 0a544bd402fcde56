#pragma once

#include "selectparameterdialog.h"

// Shows a copy of the library, lets the user tick the entries to give away and writes them to a
// file of the library's format.
class ParameterExportDialog : public SelectParameterDialog
{
    Q_OBJECT

public:
    explicit ParameterExportDialog(QWidget *parent = nullptr);

    // Asks for the file (".json" added when the name lacks it) and writes the ticked entries;
    // a failure is reported to the user.
    bool saveData() override;
};
