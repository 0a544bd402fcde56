/*
 * Builds the widgets of a one-row palette: two coordinate boxes with their labels, two buttons and
 * a stretch at the end. setupUi() creates the widgets under the palette, arranges them and
 * finishes by calling retranslateUi(), which supplies the visible texts. The pointers are public
 * so that the code using the form can reach the widgets. No signals are connected here, so
 * behaviour has to be attached from outside once setupUi() has run.
 */
#pragma once

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QWidget>

// The head-position palette's form.
class Ui_LaserHeadPositionPalette
{
public:
    // These pointers are null until setupUi() runs. The objects belong to Qt's parent and layout
    // tree, so they go with the palette and must not be deleted through this class, which has no
    // destructor of its own.
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QFrame *frame = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLabel *label = nullptr;
    QDoubleSpinBox *spinBoxX = nullptr;
    QLabel *label_2 = nullptr;
    QDoubleSpinBox *spinBoxY = nullptr;
    QPushButton *userOriginButton = nullptr;
    QPushButton *resetOriginButton = nullptr;
    QSpacerItem *horizontalSpacer = nullptr;

    // Call it once per palette: a widget takes only one layout, and a second call would also
    // overwrite the pointers to the first set of widgets.
    void setupUi(QWidget *palette)
    {
        // A name the caller has already given is kept.
        if (palette->objectName().isEmpty())
            palette->setObjectName("LaserHeadPositionPalette");
        palette->resize(620, 47);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        palette->setSizePolicy(policy);
        // Set on the palette, the sheet reaches its child widgets as well. The rule with
        // #resetOriginButton matches by object name and outranks the plain QPushButton colours, so
        // renaming that button below would lose its red text and border.
        palette->setStyleSheet(
                QStringLiteral("QPushButton {\n"
                               "\tbackground: transparent;\n"
                               "\tborder: 1px solid #666;\n"
                               "\tborder-radius: 3px;\n"
                               "\tcolor: #666;\n"
                               "\tfont-size: 14px;\n"
                               "\tpadding: 2px 12px;\n"
                               "}\n"
                               "QPushButton:hover {\n\tbackground: #ddd;\n}\n"
                               "QPushButton:pressed {\n\tbackground: #ccc;\n}\n"
                               "QPushButton:disabled {\n\tbackground: silver;\n}\n"
                               "QPushButton#resetOriginButton {\n"
                               "\tcolor: #bf2b20;\n"
                               "\tborder-color: #bf2b20;\n"
                               "}\n"
                               "QLabel {\n\tcolor: #666;\n}\n"
                               "QDoubleSpinBox {\n"
                               "\tcolor: #333;\n"
                               "\tbackground-color: rgba(255,255,255,0.8);\n"
                               "\tborder: 0px solid transparent;\n"
                               "\tborder-radius: 2px;\n"
                               "\theight: 20px;\n"
                               "}\n"
                               "QDoubleSpinBox::up-button, QDoubleSpinBox::down-button {\n"
                               "\tbackground: transparent;\n"
                               "\tborder: none;\n"
                               "}\n"
                               "QDoubleSpinBox::up-arrow {\n"
                               "\timage: url(:/uiIcon/icon/icon_arrow_up.svg);\n"
                               "\twidth: 7px;\n\theight: 7px;\n"
                               "}\n"
                               "QDoubleSpinBox::down-arrow {\n"
                               "\timage: url(:/uiIcon/icon/icon_arrow_down.svg);\n"
                               "\twidth: 7px;\n\theight: 7px;\n"
                               "}"));

        horizontalLayout_2 = new QHBoxLayout(palette);
        horizontalLayout_2->setObjectName("horizontalLayout_2");
        frame = new QFrame(palette);
        frame->setObjectName("frame");
        frame->setFrameShape(QFrame::NoFrame);
        horizontalLayout = new QHBoxLayout(frame);
        horizontalLayout->setObjectName("horizontalLayout");
        // The outer layout already has margins; zero here keeps the inner row from being indented
        // a second time.
        horizontalLayout->setContentsMargins(0, 0, 0, 0);

        label = new QLabel(frame);
        label->setObjectName("label");
        horizontalLayout->addWidget(label);
        spinBoxX = coordinateBox(frame, "spinBoxX");
        horizontalLayout->addWidget(spinBoxX);
        label_2 = new QLabel(frame);
        label_2->setObjectName("label_2");
        horizontalLayout->addWidget(label_2);
        spinBoxY = coordinateBox(frame, "spinBoxY");
        horizontalLayout->addWidget(spinBoxY);
        horizontalLayout_2->addWidget(frame);

        userOriginButton = new QPushButton(palette);
        userOriginButton->setObjectName("userOriginButton");
        // An explicit minimum replaces the one the layout would take from the button's text, so in
        // a narrow palette this button may shrink to 20 pixels and the next one to 80.
        userOriginButton->setMinimumWidth(20);
        horizontalLayout_2->addWidget(userOriginButton);
        resetOriginButton = new QPushButton(palette);
        resetOriginButton->setObjectName("resetOriginButton");
        resetOriginButton->setMinimumWidth(80);
        horizontalLayout_2->addWidget(resetOriginButton);
        // The only expanding item in the row: it takes up the spare width, so the controls stay
        // together at the start.
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_2->addItem(horizontalSpacer);

        // Has to come last, since it dereferences the labels, boxes and buttons created above.
        retranslateUi(palette);
    }

    // Sets texts only and leaves the values in the boxes alone, so it can run again after a change
    // of language. It needs the widgets from setupUi(). The context string is part of the lookup
    // key for translations.
    void retranslateUi(QWidget *palette)
    {
        palette->setWindowTitle(QCoreApplication::translate("LaserHeadPositionPalette", "Form"));
        label->setText(QCoreApplication::translate("LaserHeadPositionPalette", "X :"));
        label_2->setText(QCoreApplication::translate("LaserHeadPositionPalette", "Y :"));
        // The leading space parts number and unit: 12.5 shows as "12.50 mm".
        const QString mm = QCoreApplication::translate("LaserHeadPositionPalette", " mm");
        spinBoxX->setSuffix(mm);
        spinBoxY->setSuffix(mm);
        userOriginButton->setText(
                QCoreApplication::translate("LaserHeadPositionPalette", "Set UserOrigin"));
        resetOriginButton->setText(
                QCoreApplication::translate("LaserHeadPositionPalette", "Reset UserOrigin"));
    }

private:
    // The box belongs to `parent`, but the caller still has to add it to a layout.
    static QDoubleSpinBox *coordinateBox(QWidget *parent, const char *name)
    {
        auto *box = new QDoubleSpinBox(parent);
        box->setObjectName(name);
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        box->setDecimals(2);
        // Values outside are clamped and the rest rounded to two decimals: -5 becomes 0, 12000
        // becomes 9999 and 12.346 becomes 12.35.
        box->setRange(0.0, 9999.0);
        return box;
    }
};
