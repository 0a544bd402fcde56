/*
 * Writes the parameters checked in the inherited selection tree to a JSON file the user chooses.
 * saveData() returns true only after the file is written; a cancelled file choice and a failed
 * write both give false, but only the failure is reported.
 */
#include "parameterexportdialog.h"

#include "userparameterlibrary.h"
#include "userparametertreeview.h"

#include <setting/filepaths.h>
#include <setting/usersetting.h>

#include <QDir>

ParameterExportDialog::ParameterExportDialog(QWidget *parent)
    : SelectParameterDialog(parent)
{
    setHeading(tr("Please select the parameters to export."));
}

bool ParameterExportDialog::saveData()
{
    const QString folder = UserSetting::instance ? UserSetting::instance->projectDirectory()
                                                 : FilePaths::defaultProjectDirectoryPath();
    QString name = chooseSaveFile(tr("Save Parameter File"), folder + QLatin1String("/parameters"),
                                  tr("Parameter File (*.json)"));
    if (name.isEmpty())
        return false;
    // The comparison respects case: "a" becomes "a.json", and "a.JSON" becomes "a.JSON.json".
    if (!name.endsWith(QLatin1String(".json"), Qt::CaseSensitive))
        name += QLatin1String(".json");
    QString error;
    if (!treeView()->save(name, true, &error)) {
        UserParameterLibrary::report(
                tr("The parameters could not be exported."),
                tr("%1 could not be written: %2").arg(QDir::toNativeSeparators(name), error));
        return false;
    }
    return true;
}
