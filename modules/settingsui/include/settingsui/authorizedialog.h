#pragma once

#include <QDialog>

#include <memory>

class Machine;
class Ui_AuthorizeDialog;

// Asks for the passcode of a locked engraver and hands it to the machine. exec() gives Accepted
// only once the machine accepted a passcode; Cancel, closing, Escape and the third refusal in a
// row give Rejected. It listens to the machine only while an answer is outstanding and it is
// shown, so an answer that comes after it was closed is dropped.
class AuthorizeDialog : public QDialog
{
    Q_OBJECT
public:
    // machine: not owned.
    AuthorizeDialog(Machine *machine, QWidget *parent);
    ~AuthorizeDialog() override;

    static constexpr int MaxRefusals = 3;

public slots:
    void onAcceptButtonPushed();
    void onCancelButtonPushed();
    void onAuthorizeChanged(bool authorized);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void stopListening();

    std::unique_ptr<Ui_AuthorizeDialog> ui;
    Machine *machine = nullptr;
    int refusals = 0;
};
