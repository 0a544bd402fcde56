/*
 * Builds a one-row palette of three framed sections: position, size with a checkable aspect
 * button, and rotation. setupUi() makes each section through the static helpers frame(), label()
 * and box(), chains the tab order and ends with retranslateUi(), which fills in the texts the
 * helpers leave out. The form only holds and shows values; nothing here links width to height or
 * reacts to an edit, so that has to be connected from outside after setupUi().
 */
#pragma once

#include <widgets/tooltippushbutton.h>

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QWidget>

// The property palette's form.
class Ui_PropertyPalette
{
public:
    // Null until setupUi() runs; afterwards the palette owns the objects through Qt's parent tree,
    // and this class deletes none of them.
    QHBoxLayout *horizontalLayout = nullptr;
    QFrame *positionFrame = nullptr;
    QHBoxLayout *positionLayout = nullptr;
    QLabel *labelY = nullptr; // shows "X : "
    QDoubleSpinBox *spinBoxX = nullptr;
    QLabel *labelX = nullptr; // shows "Y : "
    QDoubleSpinBox *spinBoxY = nullptr;
    QFrame *sizeFrame = nullptr;
    QHBoxLayout *sizeLayout = nullptr;
    QLabel *labelWidth = nullptr;
    QDoubleSpinBox *spinBoxWidth = nullptr;
    ToolTipPushButton *keepAspectButton = nullptr;
    QLabel *labelHeight = nullptr;
    QDoubleSpinBox *spinBoxHeight = nullptr;
    QFrame *rotateFrame = nullptr;
    QHBoxLayout *rotateLayout = nullptr;
    QLabel *labelRotate = nullptr;
    QDoubleSpinBox *spinBoxRotate = nullptr;

    // Meant to run once for a palette, because a widget accepts a single layout.
    void setupUi(QWidget *palette)
    {
        if (palette->objectName().isEmpty())
            palette->setObjectName("PropertyPalette");
        palette->resize(620, 40);
        // Only the width gets a fixed lower bound; a height of 0 sets none, which leaves it to the
        // layout.
        palette->setMinimumSize(620, 0);
        // Applies to the palette's own background only; the spin boxes inside keep their own focus
        // policies.
        palette->setFocusPolicy(Qt::NoFocus);
        palette->setStyleSheet(QStringLiteral("QLabel {\n\tcolor: #666;\n}\n\nQDoubleSpinBox {\n"
                                              "\tcolor: #333;\n"
                                              "\tbackground-color:rgba(255,255,255,0.8);\n"
                                              "\tborder: 0px solid transparent;\n"
                                              "\tborder-radius: 2px;\n\theight: 20px;\n}"));

        horizontalLayout = new QHBoxLayout(palette);
        horizontalLayout->setObjectName("horizontalLayout");

        // frame() also fills in positionLayout, so the layout may be used only after this call.
        positionFrame = frame(palette, "positionFrame", &positionLayout, "positionLayout");
        // This label stands before spinBoxX and gets the X text in retranslateUi(). Its place here
        // and its text there have to be changed together.
        labelY = label(positionFrame, "labelY");
        positionLayout->addWidget(labelY);
        spinBoxX = box(positionFrame, "spinBoxX", -9999.99, 9999.99);
        positionLayout->addWidget(spinBoxX);
        labelX = label(positionFrame, "labelX");
        positionLayout->addWidget(labelX);
        spinBoxY = box(positionFrame, "spinBoxY", -9999.99, 9999.99);
        positionLayout->addWidget(spinBoxY);
        horizontalLayout->addWidget(positionFrame);

        sizeFrame = frame(palette, "sizeFrame", &sizeLayout, "sizeLayout");
        labelWidth = label(sizeFrame, "labelWidth");
        sizeLayout->addWidget(labelWidth);
        // The range reaches below zero, as it does for the height, so code reading these boxes has
        // to be ready for zero and negative sizes.
        spinBoxWidth = box(sizeFrame, "spinBoxWidth", -9999.0, 9999.99);
        sizeLayout->addWidget(spinBoxWidth);
        keepAspectButton = new ToolTipPushButton(sizeFrame);
        keepAspectButton->setObjectName("keepAspectButton");
        keepAspectButton->setMaximumSize(22, 22);
        keepAspectButton->setIconSize(QSize(22, 22));
        keepAspectButton->setFlat(true);
        // Must precede setChecked(), which Qt ignores on a button that is not checkable. The
        // button starts out checked.
        keepAspectButton->setCheckable(true);
        keepAspectButton->setChecked(true);
        // Inside a dialog, Qt would otherwise make the button an auto-default one, which Enter can
        // press while a number is being typed.
        keepAspectButton->setAutoDefault(false);
        keepAspectButton->setDefault(false);
        // Without a border rule the style fills a checked flat button black behind the icon.
        keepAspectButton->setStyleSheet(
                QStringLiteral("QPushButton:!hover {\n\tbackground:transparent;\n}\n"
                               "QPushButton {\n\tborder: none;\n}"));
        QIcon link;
        // Off and On follow the checked state, so the picture changes with a click and needs no
        // code of its own.
        link.addFile(QStringLiteral(":/uiIcon/icon/icon_link_off.svg"), QSize(), QIcon::Normal,
                     QIcon::Off);
        link.addFile(QStringLiteral(":/uiIcon/icon/icon_link_on.svg"), QSize(), QIcon::Normal,
                     QIcon::On);
        // In Selected mode both states give the linked picture; only Normal mode tells them apart.
        link.addFile(QStringLiteral(":/uiIcon/icon/icon_link_on.svg"), QSize(), QIcon::Selected,
                     QIcon::Off);
        link.addFile(QStringLiteral(":/uiIcon/icon/icon_link_on.svg"), QSize(), QIcon::Selected,
                     QIcon::On);
        keepAspectButton->setIcon(link);
        sizeLayout->addWidget(keepAspectButton);
        labelHeight = label(sizeFrame, "labelHeight");
        sizeLayout->addWidget(labelHeight);
        spinBoxHeight = box(sizeFrame, "spinBoxHeight", -9999.0, 9999.99);
        sizeLayout->addWidget(spinBoxHeight);
        horizontalLayout->addWidget(sizeFrame);

        rotateFrame = frame(palette, "rotateFrame", &rotateLayout, "rotateLayout");
        labelRotate = label(rotateFrame, "labelRotate");
        rotateLayout->addWidget(labelRotate);
        // Turns in either direction are accepted, and the box does not wrap: stepping up stops at
        // 360, and 400 is clamped to 360.
        spinBoxRotate = box(rotateFrame, "spinBoxRotate", -360.0, 360.0);
        rotateLayout->addWidget(spinBoxRotate);
        horizontalLayout->addWidget(rotateFrame);

        // Each call puts its second box right after its first, so the calls have to run along the
        // chain. The aspect button, created between width and height, thereby falls behind the
        // rotation box.
        QWidget::setTabOrder(spinBoxX, spinBoxY);
        QWidget::setTabOrder(spinBoxY, spinBoxWidth);
        QWidget::setTabOrder(spinBoxWidth, spinBoxHeight);
        QWidget::setTabOrder(spinBoxHeight, spinBoxRotate);

        retranslateUi(palette);
    }

    // Needs the widgets from setupUi(); it changes no values or checked state, so it can be
    // repeated when the language changes.
    void retranslateUi(QWidget *palette)
    {
        palette->setWindowTitle(QCoreApplication::translate("PropertyPalette", "PropertyPalette"));
        labelY->setText(QCoreApplication::translate("PropertyPalette", "X : "));
        labelX->setText(QCoreApplication::translate("PropertyPalette", "Y : "));
        labelWidth->setText(QCoreApplication::translate("PropertyPalette", "W : "));
        labelHeight->setText(QCoreApplication::translate("PropertyPalette", "H : "));
        labelRotate->setText(QCoreApplication::translate("PropertyPalette", "Rotate : "));
        const QString mm = QCoreApplication::translate("PropertyPalette", " mm");
        // Only the four lengths carry the unit; spinBoxRotate is left out and shows a bare number.
        for (QDoubleSpinBox *b : {spinBoxX, spinBoxY, spinBoxWidth, spinBoxHeight})
            b->setSuffix(mm);
        keepAspectButton->setToolTip(QCoreApplication::translate(
                "PropertyPalette", "Constrain Width And Height Proportions"));
    }

private:
    // Returns the frame and hands its layout back through `layout`, which must not be null. Being
    // static, it cannot set the member itself, hence the address.
    static QFrame *frame(QWidget *parent, const char *name, QHBoxLayout **layout,
                         const char *layoutName)
    {
        auto *f = new QFrame(parent);
        f->setObjectName(name);
        f->setFrameShape(QFrame::NoFrame);
        *layout = new QHBoxLayout(f);
        (*layout)->setObjectName(layoutName);
        (*layout)->setContentsMargins(0, 0, 0, 0);
        return f;
    }

    // The label has no text yet; retranslateUi() must set one for each label made here.
    static QLabel *label(QWidget *parent, const char *name)
    {
        auto *l = new QLabel(parent);
        l->setObjectName(name);
        return l;
    }

    // Decimals are left at Qt's default of two, which is enough for a limit such as 9999.99; with
    // fewer, setRange() would round it.
    static QDoubleSpinBox *box(QWidget *parent, const char *name, double low, double high)
    {
        auto *b = new QDoubleSpinBox(parent);
        b->setObjectName(name);
        b->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A copy, so that size and weight stay as they were; the new family takes effect only with
        // setFont().
        QFont font = b->font();
        font.setFamily(QStringLiteral("Helvetica"));
        b->setFont(font);
        b->setRange(low, high);
        return b;
    }
};
