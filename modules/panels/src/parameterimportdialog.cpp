#include "parameterimportdialog.h"

#include "userparameterlibrary.h"
#include "userparametertreeview.h"

#include <setting/filepaths.h>
#include <setting/usersetting.h>

#include <QFileInfo>
#include <QJsonArray>

ParameterImportDialog::ParameterImportDialog(QWidget *parent)
    : SelectParameterDialog(parent)
{
    setHeading(tr("Please select the parameters to import."));
}

bool ParameterImportDialog::loadData()
{
    treeView()->loadEntries(QJsonArray());
    const QString folder = UserSetting::instance ? UserSetting::instance->projectDirectory()
                                                 : FilePaths::defaultProjectDirectoryPath();
    const QString path
            = chooseOpenFile(tr("Import Parameter File"), folder, tr("Project File (*.json)"));
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    treeView()->load(path);
    treeView()->checkAll(Qt::Checked);
    followRootCheckState();
    return true;
}

bool ParameterImportDialog::saveData()
{
    const QJsonArray selection = treeView()->entries(true);
    if (selection.isEmpty())
        return false;
    const QString path = FilePaths::userParameterFilePath();
    UserParameterLibrary::ReadResult library = UserParameterLibrary::readLibrary(path);
    // A library that could not be read was moved aside by the read and the import starts a new
    // one; when it could not be moved, the user has been told and it is not replaced.
    if (library.status != UserParameterLibrary::ReadStatus::Read && QFileInfo::exists(path))
        return false;
    for (const QJsonValue &entry : selection)
        library.entries.append(entry);
    return UserParameterLibrary::writeLibrary(path, library.entries);
}
