#pragma once

#include <QWidget>

class QFrame;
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

    QPushButton *fromLocalFileButton() const { return m_fromLocalFileButton; }
    QPushButton *fromCatalogButton() const { return m_fromCatalogButton; }
    QPushButton *fromTextDataButton() const { return m_fromTextDataButton; }
    QPushButton *fromScanButton() const { return m_fromScanButton; }

signals:
    void addFromLocalFileButtonPushed();
    void addFromTextDataButtonPushed();
    void addFromCatalogButtonPushed();
    void addFromScanButtonPushed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QFrame *m_frame = nullptr;
    QPushButton *m_fromLocalFileButton = nullptr;
    QPushButton *m_fromCatalogButton = nullptr;
    QPushButton *m_fromTextDataButton = nullptr;
    QPushButton *m_fromScanButton = nullptr;
};
