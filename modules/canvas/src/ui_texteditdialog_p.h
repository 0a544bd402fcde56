/*
 * Builds the widget tree of a text editing dialog: a row of font, alignment and line height
 * controls, a plain text editor, and a bottom row with a processing choice and two buttons.
 * setupUi() creates everything from the outside in and ends by calling retranslateUi(), which
 * fills in the visible texts. The members are null until then, so setupUi() has to come first. No
 * signals are connected here; behaviour is left to the code that uses the widgets.
 */
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

// The text dialog's widgets.
class Ui_TextEditDialog
{
public:
    // These pointers do not own anything: the widgets and layouts belong to their Qt parents and
    // go away with the dialog, so they must not be used after it.
    QVBoxLayout *verticalLayout = nullptr;
    QFrame *frame = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QFrame *toolsFrame = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QFontComboBox *fontComboBox = nullptr;
    // Gets no entries in setupUi(); whoever uses the dialog fills it.
    QComboBox *styleComboBox = nullptr;
    QSpinBox *sizeSpinBox = nullptr;
    // The object name repeats this spelling, so a rename has to change both, along with any lookup
    // by name.
    QFrame *alignButttonsFrame = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QToolButton *alignLeftButton = nullptr;
    QToolButton *alignCenterButton = nullptr;
    QToolButton *alignRightButton = nullptr;
    QDoubleSpinBox *lineHeightSpinBox = nullptr;
    QTextEdit *textEdit = nullptr;
    QFrame *frame_2 = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QLabel *label = nullptr;
    // Like styleComboBox, it is created without entries.
    QComboBox *processTypeComboBox = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *acceptButton = nullptr;

    // Expects a dialog that has no layout yet and is meant to run once for it: a second call would
    // build another set of widgets and overwrite the pointers to the first.
    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("TextEditDialog"));
        dialog->resize(600, 250);

        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        frame = new QFrame(dialog);
        frame->setObjectName(QStringLiteral("frame"));
        frame->setFrameShape(QFrame::NoFrame);
        verticalLayout_2 = new QVBoxLayout(frame);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        // Without spacing and margins the three rows touch each other and fill the frame; the gap
        // to the dialog's edge comes from verticalLayout alone.
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);

        toolsFrame = new QFrame(frame);
        toolsFrame->setObjectName(QStringLiteral("toolsFrame"));
        horizontalLayout = new QHBoxLayout(toolsFrame);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setContentsMargins(6, 6, 6, 6);

        fontComboBox = new QFontComboBox(toolsFrame);
        fontComboBox->setObjectName(QStringLiteral("fontComboBox"));
        // A family can only be picked from the list, not typed in.
        fontComboBox->setEditable(false);
        fontComboBox->setCurrentFont(QFont(QStringLiteral("Lucida Grande")));
        horizontalLayout->addWidget(fontComboBox);

        styleComboBox = new QComboBox(toolsFrame);
        styleComboBox->setObjectName(QStringLiteral("styleComboBox"));
        styleComboBox->setFixedWidth(100);
        horizontalLayout->addWidget(styleComboBox);

        sizeSpinBox = new QSpinBox(toolsFrame);
        sizeSpinBox->setObjectName(QStringLiteral("sizeSpinBox"));
        sizeSpinBox->setFixedWidth(70);
        // A new spin box stands at 0, so this range also lifts its starting value to 1.
        sizeSpinBox->setRange(1, 200);
        horizontalLayout->addWidget(sizeSpinBox);

        alignButttonsFrame = new QFrame(toolsFrame);
        alignButttonsFrame->setObjectName(QStringLiteral("alignButttonsFrame"));
        alignButttonsFrame->setFrameShape(QFrame::NoFrame);
        // Set on the frame so that the alignment buttons inherit it, and used again for
        // lineHeightSpinBox below.
        QFont systemFont;
        systemFont.setFamilies({QStringLiteral(".AppleSystemUIFont")});
        alignButttonsFrame->setFont(systemFont);
        // Applies only inside this frame. The hover rule stands after the checked one and is
        // equally specific, so a checked button under the mouse takes the hover background but
        // keeps its white text and #999 border. Swapping the two rules would hide the hover effect
        // on checked buttons.
        alignButttonsFrame->setStyleSheet(QStringLiteral(
                "QToolButton { background: transparent; border: 1px solid #aaa; padding: 1px; }"
                "QToolButton:checked { background: #aaa; color: white; border: 1px solid #999; }"
                "QToolButton:hover { background: #ccc; }"));
        // Has to exist before the alignButton() calls below, which add each button to it; their
        // order sets the order of the buttons in the row.
        horizontalLayout_3 = new QHBoxLayout(alignButttonsFrame);
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        horizontalLayout_3->setSpacing(0);
        horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
        alignLeftButton = alignButton(QStringLiteral("alignLeftButton"),
                                      QStringLiteral(":/uiIcon/icon/icon_textalign_left.svg"));
        alignCenterButton = alignButton(QStringLiteral("alignCenterButton"),
                                        QStringLiteral(":/uiIcon/icon/icon_textalign_center.svg"));
        alignRightButton = alignButton(QStringLiteral("alignRightButton"),
                                       QStringLiteral(":/uiIcon/icon/icon_textalign_right.svg"));
        horizontalLayout->addWidget(alignButttonsFrame);

        lineHeightSpinBox = new QDoubleSpinBox(toolsFrame);
        lineHeightSpinBox->setObjectName(QStringLiteral("lineHeightSpinBox"));
        lineHeightSpinBox->setFont(systemFont);
        // Set before range and value because the spin box rounds both to its current number of
        // decimals. One decimal is just enough to show the step of 0.1.
        lineHeightSpinBox->setDecimals(1);
        lineHeightSpinBox->setRange(0.0, 10.0);
        lineHeightSpinBox->setSingleStep(0.1);
        // A new spin box would start at 0.0, which lies within the range and so would not be
        // corrected.
        lineHeightSpinBox->setValue(1.0);
        horizontalLayout->addWidget(lineHeightSpinBox);
        // Takes up the spare width, so the controls stay together at the start of the row when the
        // dialog is widened.
        horizontalLayout->addItem(
                new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout_2->addWidget(toolsFrame);

        textEdit = new QTextEdit(frame);
        textEdit->setObjectName(QStringLiteral("textEdit"));
        // Long lines scroll sideways instead of wrapping, so each line break on screen is one that
        // is really in the text.
        textEdit->setLineWrapMode(QTextEdit::NoWrap);
        // Pasted formatted text is reduced to plain characters.
        textEdit->setAcceptRichText(false);
        verticalLayout_2->addWidget(textEdit);

        frame_2 = new QFrame(frame);
        frame_2->setObjectName(QStringLiteral("frame_2"));
        frame_2->setFrameShape(QFrame::NoFrame);
        // The row has no margins of its own, so this height makes the space around the buttons: 60
        // minus a button's minimum of 35 leaves 25 pixels, shared above and below.
        frame_2->setMinimumHeight(60);
        // The rules naming #cancelButton are more specific than the general ones and so override
        // their colours. They match by object name, so they stop working if the name given to
        // cancelButton below changes.
        frame_2->setStyleSheet(QStringLiteral(
                "QPushButton { background-color: #587499; border: 1px solid #587499;"
                " border-radius: 3px; color: white; font-size: 16px; padding: 2px; }"
                "QPushButton:hover { background-color: #6683aa; }"
                "QPushButton:pressed { background-color: #496283; }"
                "QPushButton:disabled { background-color: silver; border-color: silver; }"
                "QPushButton#cancelButton { background-color: #aaa; border-color: #aaa; }"
                "QPushButton#cancelButton:hover { background-color: #bbb; }"
                "QPushButton#cancelButton:pressed { background-color: #999; }"));
        horizontalLayout_2 = new QHBoxLayout(frame_2);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
        label = new QLabel(frame_2);
        label->setObjectName(QStringLiteral("label"));
        horizontalLayout_2->addWidget(label);
        processTypeComboBox = new QComboBox(frame_2);
        processTypeComboBox->setObjectName(QStringLiteral("processTypeComboBox"));
        horizontalLayout_2->addWidget(processTypeComboBox);
        // Pushes the two buttons to the far end, away from the processing choice.
        horizontalLayout_2->addItem(
                new QSpacerItem(245, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        cancelButton = new QPushButton(frame_2);
        cancelButton->setObjectName(QStringLiteral("cancelButton"));
        cancelButton->setMinimumSize(100, 35);
        horizontalLayout_2->addWidget(cancelButton);
        acceptButton = new QPushButton(frame_2);
        acceptButton->setObjectName(QStringLiteral("acceptButton"));
        acceptButton->setMinimumSize(100, 35);
        horizontalLayout_2->addWidget(acceptButton);
        verticalLayout_2->addWidget(frame_2);

        verticalLayout->addWidget(frame);
        // Comes last because it writes to the label and both buttons, which must exist by then.
        retranslateUi(dialog);
    }

    // Changes only texts, so it can run again after a language switch without losing what the user
    // entered. The first argument of translate() is the context under which translations are
    // looked up; changing it would leave the source texts showing.
    void retranslateUi(QDialog *dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("TextEditDialog", "TextItem"));
        label->setText(QCoreApplication::translate("TextEditDialog", "Processing:"));
        cancelButton->setText(QCoreApplication::translate("TextEditDialog", "Cancel"));
        acceptButton->setText(QCoreApplication::translate("TextEditDialog", "OK"));
    }

private:
    // Needs alignButttonsFrame and horizontalLayout_3 to be set already: the first becomes the
    // button's parent and owner, the second its place in the row.
    QToolButton *alignButton(const QString &name, const QString &icon)
    {
        auto *button = new QToolButton(alignButttonsFrame);
        button->setObjectName(name);
        // Each button toggles on its own, as no exclusive group is set up here; the checked state
        // is what the frame's style sheet displays.
        button->setCheckable(true);
        // A click leaves the keyboard focus where it was, so typing in the editor can go on
        // straight after changing the alignment.
        button->setFocusPolicy(Qt::NoFocus);
        button->setMaximumWidth(30);
        button->setIcon(QIcon(icon));
        horizontalLayout_3->addWidget(button);
        return button;
    }
};
