#pragma once

#include <document/blow.h>
#include <document/hatch.h>

#include "userparameterlibrary.h"

#include <QWidget>

#include <memory>

class Ui_UserParameterForm;
class UserParameterTreeView;

// The "UserDictionary" tab of the parameter panel: the user's library of named laser settings,
// the chosen entry's values, applying it to the panel's targets and recording new entries. It
// reads the library file when shown and another writer changed it since, and writes it whenever
// the library changes (again when hidden, should that write have failed).
class UserParameterForm : public QWidget
{
    Q_OBJECT

public:
    explicit UserParameterForm(QWidget *parent = nullptr);
    ~UserParameterForm() override;

    UserParameterTreeView *treeView() const { return m_tree; }

public slots:
    void createUserParameter(const QString &name, const QString &description, int speed, int power,
                             int times, int dpi, Hatch hatch, Blow blow);
    void onApplyButtonPushed();
    void onDeleteButtonPushed();

signals:
    void applyParameter(int speed, int power, int times, int dpi, Hatch hatch, Blow blow);
    void openPanelRequest();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void loadFromFile();
    void saveToFile();
    void updateForms();
    void clearForms();

    void recordFile(const QString &path);

    std::unique_ptr<Ui_UserParameterForm> ui;
    UserParameterTreeView *m_tree = nullptr;
    // The file's stamp right after this tab last read or wrote it, and the library's write
    // count then: another writer changed the file when either differs.
    UserParameterLibrary::Stamp m_recordedStamp;
    quint64 m_recordedRevision = 0;
    bool m_read = false;
};
