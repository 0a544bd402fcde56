#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QString>

#include <memory>

class Ui_MessageDialog;

// The application's message box: a frameless card that stays on top, with an icon, a title, a
// description, an optional picture and the buttons its type calls for. exec() gives
// QDialog::Accepted for the accept button and QDialog::Rejected for the cancel button, Escape or
// closing. A NoButtons box has no way to answer; its owner shows and closes it.
class MessageDialog : public QDialog
{
    Q_OBJECT

public:
    // Any other value lays the box out as Question.
    enum Type : int {
        Caution = 0,   // caution picture, accept button
        Question = 1,  // caution picture, accept and cancel buttons
        Success = 2,   // success picture, accept button
        NoButtons = 3, // caution picture, no button row
    };
    Q_ENUM(Type)

    static constexpr int PictureWidth = 300;

    explicit MessageDialog(MessageDialog::Type type, QWidget *parent = nullptr);
    ~MessageDialog() override;

    // A caution box without parent with these texts, run modally until the user accepts it.
    static void showCaution(const QString &title, const QString &description);

    // Both texts are shown as plain text: they may carry names and paths from files.
    void setTitle(const QString &title);
    void setDescription(const QString &description);
    void setAsseptLabel(const QString &label);
    void setCancelLabel(const QString &label);
    // Return answers with the cancel button: for questions whose safe answer is no.
    void setCancelDefault();
    // Shows the picture 300 px wide with its aspect ratio kept. A null picture is ignored.
    void setImage(const QImage &image);

protected:
    void showEvent(QShowEvent *event) override;
    // The card has no title bar: dragging its background moves it.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setType(MessageDialog::Type type);
    void fitToContents(QWidget *changed);

    std::unique_ptr<Ui_MessageDialog> ui;
    // Pointer position relative to the window's corner while the card is dragged by hand.
    QPoint m_dragOffset;
    bool m_dragging = false;
};
