#pragma once

#include <gcode/scancorrectionvalue.h>

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QStandardItemModel;
class QTableView;
class ScanCorrectionInputDialog;
class Ui_ScanCorrectionWidget;

// Editor of the per-speed scan offsets. It neither reads nor writes the settings: the owner
// fills it with setValue() and stores getValue() on valueChanged(), which marks user changes
// only.
class ScanCorrectionWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SpeedColumn = 0;
    static constexpr int ValueColumn = 1;

    explicit ScanCorrectionWidget(QWidget *parent = nullptr);
    ~ScanCorrectionWidget() override;

    void setValue(const ScanCorrectionValue &value);
    ScanCorrectionValue getValue() const;

    QCheckBox *checkBox() const;
    QTableView *tableView() const;
    QStandardItemModel *model() const { return m_model; }

    // Runs the row dialog; the default runs it modally. Tests answer it here instead of
    // chasing a modal window.
    using DialogRunner = std::function<int(ScanCorrectionInputDialog &)>;
    void setDialogRunner(DialogRunner runner);

    // Opens the row dialog for `row` and writes it back when accepted.
    void editRow(int row);

signals:
    void valueChanged();

public slots:
    void onAddButtonPushed();
    void onDeleteButtonPushed();

private:
    void reset();
    void writeRow(int row, int speed, double value);

    std::unique_ptr<Ui_ScanCorrectionWidget> ui;
    QStandardItemModel *m_model = nullptr;
    QAction *m_addAction = nullptr;
    QAction *m_deleteAction = nullptr;
    DialogRunner m_runner;
};
