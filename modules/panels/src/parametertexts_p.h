#pragma once

#include <document/laserparameter.h>

#include <QJsonObject>
#include <QString>

// The values of a library entry as the detail panes of the library views show them: read as a
// laser setting, so missing keys take the defaults and the machine's limits clamp what is
// shown. A folder (an empty object) shows nothing.
struct ParameterTexts
{
    QString speed, power, times, dpi, hatch, blow, description;

    static ParameterTexts of(const QJsonObject &object)
    {
        if (object.isEmpty())
            return {};
        const LaserParameter parameter(object);
        return {QString::number(parameter.speed()),
                QString::number(parameter.power()),
                QString::number(parameter.times()),
                QString::number(parameter.dpi()),
                parameter.hatch().toDisplayString(QString()),
                parameter.blow().toDisplayString(),
                parameter.description()};
    }

    // Fills six value widgets (labels or line edits) and a plain text box.
    template<typename Field, typename Text>
    void showIn(Field *speedField, Field *powerField, Field *timesField, Field *dpiField,
                Field *hatchField, Field *blowField, Text *descriptionField) const
    {
        speedField->setText(speed);
        powerField->setText(power);
        timesField->setText(times);
        dpiField->setText(dpi);
        hatchField->setText(hatch);
        blowField->setText(blow);
        descriptionField->setPlainText(description);
    }
};
