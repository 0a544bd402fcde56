#pragma once

#include <QWidget>

#include <memory>

class Ui_AddMenuPanel;
class QPushButton;

// The popup of the item list's "Add Item" button: four ways of bringing artwork into the
// project. It only says which one the user chose; the main window runs the import.
class AddMenuPanel : public QWidget
{
    Q_OBJECT

public:
    explicit AddMenuPanel(QWidget *parent = nullptr);
    ~AddMenuPanel() override;

    // Machines without a camera cannot scan; the popup then shrinks by one button.
    void setScanButtonHidden(bool hidden);
    void setScanButtonEnable(bool enable);

    QPushButton *fromLocalFileButton() const;
    QPushButton *fromCatalogButton() const;
    QPushButton *fromTextDataButton() const;
    QPushButton *fromScanButton() const;

signals:
    void addFromLocalFileButtonPushed();
    void addFromTextDataButtonPushed();
    void addFromCatalogButtonPushed();
    void addFromScanButtonPushed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<Ui_AddMenuPanel> ui;
};
