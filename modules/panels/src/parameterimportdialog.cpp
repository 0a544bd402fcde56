#include "parameterimportdialog.h"

#include "userparameterlibrary.h"
#include "userparametertreeview.h"

#include <document/contentmemory.h>
#include <setting/filepaths.h>
#include <setting/usersetting.h>

#include <QDir>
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
    const UserParameterLibrary::ReadResult file = UserParameterLibrary::readFile(path);
    const QString name = QDir::toNativeSeparators(path);
    // An empty list would say that the file holds no parameters.
    if (file.status != UserParameterLibrary::ReadStatus::Read) {
        const UserParameterLibrary::ReadStatus status = file.status;
        UserParameterLibrary::report(
                tr("The parameter file could not be read."),
                status == UserParameterLibrary::ReadStatus::Unreadable
                        ? tr("%1 could not be opened.").arg(name)
                : status == UserParameterLibrary::ReadStatus::TooLargeForMemory
                        ? ContentMemory::refusal(name, file.neededBytes, file.availableBytes)
                        : tr("%1 is no parameter file that this program can read.").arg(name));
        return false;
    }
    if (file.unreadable > 0)
        UserParameterLibrary::report(tr("Some parameters could not be read."),
                                     tr("%n piece(s) of %1 could not be read and are left out.",
                                        nullptr, file.unreadable)
                                             .arg(name));
    treeView()->loadEntries(file.entries);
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
    // The user asked for this write: each failure is told.
    const auto telling = UserParameterLibrary::Telling::Always;
    UserParameterLibrary::ReadResult library = UserParameterLibrary::readLibrary(path, telling);
    // A library that could not be read was moved aside by the read and the import starts a new
    // one; when it could not be kept aside, the user has been told and it is not replaced.
    if (!library.writable)
        return false;
    for (const QJsonValue &entry : selection)
        library.entries.append(entry);
    return UserParameterLibrary::writeLibrary(path, library.entries, telling);
}
