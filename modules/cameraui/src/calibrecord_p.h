#pragma once

#include <camera/cameracorrectdata.h>

#include <QCoreApplication>
#include <QStyledItemDelegate>
#include <QValidator>

class QLineEdit;
class QWidget;

// Keeps a crop correction's name within what the calibration file holds, counted as the writer
// counts it: in bytes of UTF-8, the mark of a name that needs one included. What passes the
// bound is taken off the text just typed or pasted (before the cursor), as a line edit's
// maximum length takes it off. A text holding U+0000 is refused whole, since the file would
// keep the name only up to it; nulRefused() says so.
class CropTitleValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;

signals:
    void nulRefused() const;
};

// Gives the crop list's in-place editor the same bound as the name field.
class CropTitleDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
};

// What the calibration pages and the settings dialog share about saving the record.
class CalibRecord
{
    Q_DECLARE_TR_FUNCTIONS(CalibRecord)
public:
    // Bounds a field in which the user names a crop correction; a refused U+0000 is told at
    // the field.
    static void limitTitleField(QLineEdit *field);
    // Why a name holding U+0000 is refused.
    static QString nulRefusedReason();
    // A sentence that tells why the record was not saved.
    static QString saveFailureReason(CameraCorrectData::SaveStatus status);
    // A warning with the title "Failed", the text, and the reason of the record's last save.
    static void tellSaveFailed(QWidget *parent, const QString &text,
                               const CameraCorrectData &record);
};
