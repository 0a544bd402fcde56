#pragma once

#include "selectparameterdialog.h"

// Reads a parameter file of the library's format, lets the user tick the entries to take over
// and appends them to the user's library.
class ParameterImportDialog : public SelectParameterDialog
{
    Q_OBJECT

public:
    explicit ParameterImportDialog(QWidget *parent = nullptr);

    // Asks for the file and shows its entries, all ticked; false when none was chosen, it does
    // not exist or it cannot be read as a parameter file (the user is told). Pieces of it that
    // cannot be read are left out, and the user is told so.
    bool loadData();
    // Appends the ticked entries after the library's own; a failure is reported to the user.
    bool saveData() override;
};
