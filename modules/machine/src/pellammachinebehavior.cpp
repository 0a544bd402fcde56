#include "pellammachinebehavior.h"

#include "device.h"
#include "grblv2controller.h"
#include "machinedebug.h"

#include <QStringList>

#include <algorithm>

namespace {

const QString Homing = QStringLiteral("$H");

QString fixed(double value)
{
    return QString::number(value, 'f', 2);
}

QString jog(double x, double y, int speed)
{
    return QStringLiteral("$J=X%1Y%2F%3").arg(fixed(x), fixed(y), QString::number(speed));
}

} // namespace

PellamMachineBehavior::PellamMachineBehavior(Device *device)
    : TolvarMachineBehavior(device)
{}

PellamMachineBehavior::~PellamMachineBehavior() = default;

GrblController *PellamMachineBehavior::createController()
{
    return new GrblV2Controller(device);
}

void PellamMachineBehavior::processStart(QString gcode)
{
    if (const std::optional<QString> text = preparedJob(gcode))
        startJob(*text);
    else if (m_controller)
        refuseDialect(gcode);
}

std::optional<QString> PellamMachineBehavior::preparedJob(const QString &gcode) const
{
    if (!m_controller)
        return std::nullopt;
    const QString firstLine = gcode.section(QLatin1Char('\n'), 0, 0);
    if (!firstLine.contains(QLatin1String("Gen2"))) {
        MachineDebug::error(QStringLiteral("Gcode version is not Gen2"));
        return std::nullopt;
    }
    // The job ends at the machine's home, or back at the user origin.
    const QString closing
            = QLatin1Char('\n') + (m_userOriginMode ? userOriginJog() : Homing) + QLatin1Char('\n');
    // One copy of the caller's text, with room for the end, changed where it stands from then
    // on: beside the caller's text a long job is held once more, not once a step.
    QString text;
    text.reserve(gcode.size() + closing.size());
    text += gcode;
    text = applyUserOriginMode(std::move(text));
    text += closing;
    return text;
}

void PellamMachineBehavior::goToOrigin()
{
    executeMaintenance(applyUserOriginMode(Homing + QLatin1Char('\n')));
}

void PellamMachineBehavior::runAirAssist(bool enable)
{
    executeMaintenance(enable ? QStringLiteral("M8\n") : QStringLiteral("M9\n"));
}

void PellamMachineBehavior::moveTo(QPointF position, int speed)
{
    executeMaintenance(jog(position.x(), position.y(), speed));
}

void PellamMachineBehavior::moveRect(QRectF rect, int speed)
{
    const double left = rect.x();
    const double top = rect.y();
    const double right = rect.x() + rect.width();
    const double bottom = rect.y() + rect.height();
    const QStringList lines{jog(left, top, speed), jog(right, top, speed),
                            jog(right, bottom, speed), jog(left, bottom, speed),
                            jog(left, top, speed)};
    executeMaintenance(lines.join(QLatin1Char('\n')));
}

ConnectionError PellamMachineBehavior::connectionCheck()
{
    return ConnectionError::NoError;
}

void PellamMachineBehavior::setCommunicationConfig()
{
    // A machine that states a smaller receive buffer must never get more in flight than it
    // holds: the rest would be dropped and lines would merge. Grbl's ring buffer keeps one slot
    // free to tell full from empty, so it holds one byte less than the size it states.
    const int stated = device->receiveBufferSize();
    const int budget = stated > 0 ? std::min(TxChunkSize, stated - 1) : TxChunkSize;
    m_controller->setTxRxChunkSize(budget, RxChunkSize);
}

QString PellamMachineBehavior::convertToSafetyCode(QString gcode)
{
    return gcode;
}

QString PellamMachineBehavior::applyUserOriginMode(QString text) const
{
    if (m_userOriginMode)
        text.replace(Homing, userOriginJog());
    return text;
}

QString PellamMachineBehavior::userOriginJog() const
{
    return jog(m_userOriginX, m_userOriginY, UserOriginJogFeed);
}
