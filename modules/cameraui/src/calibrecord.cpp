/*
 * Keeps crop correction names within the byte bound of the calibration file and puts failed saves
 * into words. limitTitleField() places a CropTitleValidator on a line edit, and the list delegate
 * sends its in-place editor through the same function, so both ways of typing a name follow one
 * rule. A refused null character travels as the validator's nulRefused() signal to a tooltip at
 * the field. saveFailureReason() turns a save status into a sentence, which tellSaveFailed() shows
 * below the caller's text.
 */
#include "calibrecord_p.h"

#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QToolTip>

#include <algorithm>

namespace {

std::size_t storedBytes(const QString &title)
{
    return CameraCropData::storedTitleBytes(title.toStdString());
}

} // namespace

QValidator::State CropTitleValidator::validate(QString &input, int &pos) const
{
    if (input.contains(QChar(u'\0'))) {
        emit nulRefused();
        return Invalid;
    }
    std::size_t bytes = storedBytes(input);
    if (bytes <= CameraCropData::MaxTitleBytes)
        return Acceptable;
    // Whole characters go, a surrogate pair at once. Taking one character off may also take
    // the mark off or add it, so the count is made again after each cut.
    QString text = input;
    // The loops below use the cursor as an index into the text, so a position outside it is
    // brought back in first.
    int cursor = std::clamp(pos, 0, int(text.size()));
    while (bytes > CameraCropData::MaxTitleBytes && cursor > 0) {
        const std::size_t excess = bytes - CameraCropData::MaxTitleBytes;
        std::size_t cut = 0;
        int from = cursor;
        // With 3 bytes too many and two-byte letters before the cursor, one letter leaves cut at
        // 2, so a second goes too and 4 bytes are taken off.
        while (cut < excess && from > 0) {
            int start = from - 1;
            if (start > 0 && text.at(start).isLowSurrogate()
                && text.at(start - 1).isHighSurrogate())
                --start;
            cut += std::size_t(QStringView(text).sliced(start, from - start).toUtf8().size());
            from = start;
        }
        text.remove(from, cursor - from);
        cursor = from;
        bytes = storedBytes(text);
    }
    // Text after the cursor is not cut. If it alone is too long the edit is refused, and input and
    // pos stay as they came.
    if (bytes > CameraCropData::MaxTitleBytes)
        return Invalid;
    input = text;
    pos = cursor;
    return Acceptable;
}

QWidget *CropTitleDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto *field = qobject_cast<QLineEdit *>(editor))
        CalibRecord::limitTitleField(field);
    return editor;
}

void CalibRecord::limitTitleField(QLineEdit *field)
{
    // A character takes at least one byte: the length never cuts what the bytes allow.
    field->setMaxLength(int(CameraCropData::MaxTitleBytes));
    // setValidator() does not take ownership; the field deletes the validator as its parent.
    auto *validator = new CropTitleValidator(field);
    field->setValidator(validator);
    QObject::connect(validator, &CropTitleValidator::nulRefused, field, [field] {
        QToolTip::showText(field->mapToGlobal(field->rect().bottomLeft()), nulRefusedReason(),
                           field);
    });
}

QString CalibRecord::nulRefusedReason()
{
    return tr("A name cannot hold a null character (U+0000): the calibration file would keep "
              "the name only up to it.");
}

QString CalibRecord::saveFailureReason(CameraCorrectData::SaveStatus status)
{
    // Saved leaves the switch and ends at the empty string below, so a caller gets a sentence only
    // for a failure.
    switch (status) {
    case CameraCorrectData::SaveStatus::Saved:
        break;
    case CameraCorrectData::SaveStatus::TitleTooLong:
        return tr("A correction name takes more than the %1 bytes a calibration file holds for "
                  "it.")
                .arg(QLocale().toString(qulonglong(CameraCropData::MaxTitleBytes)));
    case CameraCorrectData::SaveStatus::TitleHoldsNul:
        return tr("A correction name holds a null character (U+0000), which a calibration file "
                  "cannot hold.");
    case CameraCorrectData::SaveStatus::TooLarge:
        return tr("The calibration would take more than the %1 bytes a calibration file may "
                  "hold.")
                .arg(QLocale().toString(qint64(CameraCorrectData::MaxFileBytes)));
    case CameraCorrectData::SaveStatus::InvalidValues:
        return tr("The calibration holds values that a calibration file cannot hold.");
    case CameraCorrectData::SaveStatus::CannotWrite:
        return tr("The file could not be written; the calibration saved before is kept.");
    case CameraCorrectData::SaveStatus::OutOfMemory:
        return tr("There was not enough memory to write the calibration.");
    }
    return QString();
}

void CalibRecord::tellSaveFailed(QWidget *parent, const QString &text,
                                 const CameraCorrectData &record)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Failed"), text, QMessageBox::Ok, parent);
    // The reason is read from the record's last save, so call this before the same record is saved
    // again.
    box.setInformativeText(saveFailureReason(record.lastSaveStatus()));
    box.exec();
}
