/*
 * Searches for one machine at a time on the connection thread, paced by a single-shot timer, and
 * reuses one Device throughout. While the port is closed and no board kind is set, a pass tries
 * the serial handshakes, then the controller boards, and stops at the first match. The handshake
 * fills in the device before connected goes out with a copy of its identity. A serial machine's
 * end is heard through aboutToClose; a board never opens the port, so its end shows only when its
 * kind is cleared. Thread interruption cuts passes and reads short.
 */
#include "connectionobserverbehavior.h"

#include "commandmodelink.h"
#include "controllerlibrary.h"
#include "device.h"
#include "machinedebug.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSerialPortInfo>
#include <QThread>
#include <QTimer>
#include <QVersionNumber>

#include <cmath>
#include <limits>

namespace {

// Checked only after a read wait of up to 100 ms, so a silent port can take about 2100 ms.
constexpr int LineTimeoutMs = 2000;
// How long the build options after the version line are waited for.
constexpr int OptionsWaitMs = 500;
// A stated receive buffer outside these bounds is taken for line noise.
constexpr int MinReceiveBufferSize = 32;
constexpr int MaxReceiveBufferSize = 1 << 20;
constexpr char CommandMode = CommandModeLink::EnterCommandMode;
constexpr char GcodeMode = CommandModeLink::EnterGcodeMode;
constexpr int SwitchWriteWaitMs = 200;
constexpr int SwitchReplyWaitMs = 1000;
// A board's version text is at most 96 bytes; the rest of the buffer stays zero.
constexpr int BoardVersionBufferSize = 128;

// A range test on the enumerator order: a kind inserted between Dunmore and OrrinD counts as a
// board, and the cleared kind must stay outside.
bool isBoardKind(FirmType type)
{
    return type >= FirmType::Dunmore && type <= FirmType::OrrinD;
}

bool passesTolvarFilter(const SerialPortEntry &port)
{
    return port.description == QLatin1String("STMicroelectronics Virtual COM Port")
           || port.description == QLatin1String("STM32 Virtual ComPort");
}

// The description alone does not settle it, since the Pellam filter takes "USB Serial Port" too;
// the callers add the serial number prefix.
bool isEngraverDescription(const SerialPortEntry &port)
{
    return port.description == QLatin1String("USB Serial Port")
           || port.description == QLatin1String("NibbetLaser");
}

bool passesNibbetFilter(const SerialPortEntry &port)
{
    return isEngraverDescription(port) && port.serialNumber.startsWith(QLatin1String("NB"));
}

bool passesNibbetProFilter(const SerialPortEntry &port)
{
    return isEngraverDescription(port) && port.serialNumber.startsWith(QLatin1String("NP"));
}

bool passesPellamFilter(const SerialPortEntry &port)
{
    return port.description == QLatin1String("USB Serial Port")
           || port.description == QLatin1String("FT232R USB UART");
}

// The board's travel values come from its own memory: anything that is no whole number of
// millimetres in int range matches no model.
int truncatedBoardValue(double value)
{
    // Both int limits are refused as well, because casting a double outside the int range is
    // undefined. NaN and infinities end here too.
    if (!std::isfinite(value) || value <= double(std::numeric_limits<int>::min())
        || value >= double(std::numeric_limits<int>::max()))
        return -1;
    // The cast drops the fraction towards zero: 400.7 gives 400 and 399.9 gives 399.
    return static_cast<int>(value);
}

} // namespace

// The device is a child of this object, so moveToThread takes it along. The timer is left to
// start(), which already runs on the new thread. Missing environment parts get defaults here, so
// the handshakes call them without null checks.
ConnectionObserverBehavior::ConnectionObserverBehavior(DiscoveryEnvironment environment)
    : m_environment(std::move(environment))
    , m_device(new Device(QSerialPortInfo(), this))
{
    if (!m_environment.listPorts)
        m_environment.listPorts = [] {
            return QList<SerialPortEntry>();
        };
    if (!m_environment.controllerLibrary)
        m_environment.controllerLibrary = ControllerLibrary::absent();
}

// Closing here, while this object is still whole, lets onAboutToClose report an open machine. The
// timer is null if start() never ran.
ConnectionObserverBehavior::~ConnectionObserverBehavior()
{
    close();
    if (m_timer) {
        m_timer->stop();
        delete m_timer;
    }
}

void ConnectionObserverBehavior::start()
{
    m_timer = new QTimer(this);
    // Single shot, because a pass can block for seconds: the next one is armed only when update()
    // has finished, so passes cannot pile up.
    m_timer->setSingleShot(true);
    QObject::connect(m_timer, &QTimer::timeout, this, &ConnectionObserverBehavior::update);
    // Device::close() clears name and kind only after the port has closed, so they are still set
    // when this signal arrives. QObject:: is spelled out because this class has its own connect().
    QObject::connect(m_device, &QIODevice::aboutToClose, this,
                     &ConnectionObserverBehavior::onAboutToClose);
    update();
}

// With an open port, or a board still held, a pass only rearms the timer.
void ConnectionObserverBehavior::update()
{
    if (m_timer)
        m_timer->stop();

    if (!m_device->isOpen()) {
        // The board's behaviour hands it back by clearing the controller kind, which no port
        // closing reports; without this the facade would keep a board that is gone.
        if (m_boardHeld && !isBoardKind(m_device->firmType())) {
            // Cleared before the signal, so the loss is reported once; the same pass then goes on
            // to search again.
            m_boardHeld = false;
            emit disconnected(m_device);
        }
        if (!isBoardKind(m_device->firmType())) {
            // Order matters: the Pellam filter also accepts the engravers' "USB Serial Port", so
            // both Nibbet handshakes come before it.
            const Exchange handshakes[] = {
                    &ConnectionObserverBehavior::fetchTolvarMachine,
                    &ConnectionObserverBehavior::fetchNibbetMachine,
                    &ConnectionObserverBehavior::fetchNibbetProMachine,
                    &ConnectionObserverBehavior::fetchPellamMachine,
                    &ConnectionObserverBehavior::fetchDunmoreMachine,
                    &ConnectionObserverBehavior::fetchOrrinBMachine,
            };
            for (const Exchange handshake : handshakes) {
                // Returning here also skips the rearming below.
                if (isInterrupted())
                    return;
                if ((this->*handshake)()) {
                    // Read only after the handshake has set the kind; it is true for a board and
                    // false for a serial machine.
                    m_boardHeld = isBoardKind(m_device->firmType());
                    emit connected(m_device, m_device->identity());
                    break;
                }
            }
        }
    }

    // An interrupted thread is ending: no further pass.
    if (m_timer && !isInterrupted())
        m_timer->start(m_environment.pollIntervalMs);
}

// Also runs when a failed handshake closes its port, so disconnected can go out with no connected
// before it.
void ConnectionObserverBehavior::onAboutToClose()
{
    m_boardHeld = false;
    emit disconnected(m_device);
}

// Returns whether a port was open. The check also protects a held board: its port is closed, and
// Device::close() would wipe its kind even so.
bool ConnectionObserverBehavior::close()
{
    if (!m_device->isOpen())
        return false;
    m_device->flush();
    m_device->close();
    return true;
}

bool ConnectionObserverBehavior::connect(const SerialPortEntry &port)
{
    if (m_device->isOpen())
        close();
    m_device->setPortName(port.portName);
    if (m_device->open(QIODevice::ReadWrite))
        return true;
    MachineDebug::failed(QStringLiteral("Cannot open the port: ") + port.description);
    return false;
}

// Returns what has arrived, with or without a line break, including text after the break; the
// callers' patterns judge it. A timeout of 0 or less waits until a line comes, the port closes or
// the thread is interrupted.
QString ConnectionObserverBehavior::safeReadAllUntilLineBreak(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QString text;
    for (;;) {
        if (!m_device->isOpen() || isInterrupted())
            break;
        // Short waits let an interruption be noticed within about 100 ms.
        if (m_device->bytesAvailable() == 0)
            m_device->waitForReadyRead(100);
        // This read closes a broken port, and the check at the top of the loop then ends the wait.
        text += QString::fromUtf8(m_device->safeReadAll());
        if (text.contains(QLatin1Char('\n')))
            break;
        if (timeoutMs > 0 && clock.elapsed() > timeoutMs)
            break;
    }
    return text;
}

bool ConnectionObserverBehavior::fetchTolvarMachine()
{
    return runSerialHandshake(115200, &passesTolvarFilter,
                              &ConnectionObserverBehavior::exchangeTolvar);
}

bool ConnectionObserverBehavior::fetchNibbetMachine()
{
    return runSerialHandshake(921600, &passesNibbetFilter,
                              &ConnectionObserverBehavior::exchangeNibbet);
}

bool ConnectionObserverBehavior::fetchNibbetProMachine()
{
    return runSerialHandshake(921600, &passesNibbetProFilter,
                              &ConnectionObserverBehavior::exchangeNibbetPro);
}

bool ConnectionObserverBehavior::fetchPellamMachine()
{
    return runSerialHandshake(115200, &passesPellamFilter,
                              &ConnectionObserverBehavior::exchangePellam);
}

// Told by work area alone. On a match the library stays open for the connected board; otherwise it
// is closed so that the next handshake can open it with another card type.
bool ConnectionObserverBehavior::fetchDunmoreMachine()
{
    int width = 0;
    int height = 0;
    if (!openBoard(1, &width, &height, nullptr))
        return false;
    if (width == Dunmore::DefaultWorkArea.first && height == Dunmore::DefaultWorkArea.second) {
        m_device->setFirmType(FirmType::Dunmore);
        m_device->setGrblName(GrblName::GrblFirstString_Dunmore);
        return true;
    }
    m_environment.controllerLibrary->close();
    return false;
}

bool ConnectionObserverBehavior::fetchOrrinBMachine()
{
    int width = 0;
    int height = 0;
    // Matches no row of the table, so a laser kind that could not be read identifies nothing.
    int laserKind = -1;
    if (!openBoard(8, &width, &height, &laserKind))
        return false;

    struct Model
    {
        int laserKind;
        std::pair<int, int> workArea;
        FirmType firmType;
        const QString *grblName;
    };
    // Three rows share laser kind 1 and are told apart only by work area; were two rows equal in
    // both, the first would win.
    const Model models[] = {
            {1, OrrinA::DefaultWorkArea, FirmType::OrrinA, &GrblName::GrblFirstString_OrrinA},
            {1, OrrinC::DefaultWorkArea, FirmType::OrrinC, &GrblName::GrblFirstString_OrrinC},
            {1, OrrinD::DefaultWorkArea, FirmType::OrrinD, &GrblName::GrblFirstString_OrrinD},
            {0, OrrinB::DefaultWorkArea, FirmType::OrrinB, &GrblName::GrblFirstString_OrrinB},
    };
    for (const Model &model : models) {
        if (model.laserKind == laserKind && model.workArea.first == width
            && model.workArea.second == height) {
            m_device->setFirmType(model.firmType);
            m_device->setGrblName(*model.grblName);
            return true;
        }
    }
    m_environment.controllerLibrary->close();
    return false;
}

// On success the port stays open for the connected machine; on failure it is closed. The ports are
// listed anew for each handshake.
bool ConnectionObserverBehavior::runSerialHandshake(qint32 baudRate, PortFilter filter,
                                                    Exchange exchange)
{
    m_device->setBaudRate(baudRate);
    m_device->setDataBits(QSerialPort::Data8);
    m_device->setParity(QSerialPort::NoParity);
    m_device->setStopBits(QSerialPort::OneStop);
    m_device->setFlowControl(QSerialPort::NoFlowControl);

    const QList<SerialPortEntry> ports = m_environment.listPorts();
    for (const SerialPortEntry &port : ports) {
        if (isInterrupted())
            return false;
        if (!filter(port))
            continue;
        // A port that will not open (held by another program, gone since the list was made)
        // must not hide the machines on the ports after it.
        if (!connect(port))
            continue;
        if ((this->*exchange)())
            return true;
        // Also clears any identity the exchange had set, so the next port starts blank.
        close();
    }
    return false;
}

// Sends nothing: the machine has to print its name and version line unasked within the time-out.
bool ConnectionObserverBehavior::exchangeTolvar()
{
    const QRegularExpressionMatch match = m_rx.match(safeReadAllUntilLineBreak(LineTimeoutMs));
    if (!match.hasMatch())
        return false;
    const QString name = match.captured(1);

    // The longer word first where one contains another.
    const std::pair<const QString *, FirmType> words[] = {
            {&GrblName::GrblFirstString_PyrelleMini, FirmType::PyrelleMini},
            {&GrblName::GrblFirstString_TolvarLaserMini, FirmType::TolvarLaserMini},
            {&GrblName::GrblFirstString_TolvarLaserCo2DS, FirmType::TolvarLaserCo2DS},
            {&GrblName::GrblFirstString_TolvarLaserCo2, FirmType::TolvarLaserCo2},
            {&GrblName::GrblFirstString_PyrelleCo2, FirmType::PyrelleCo2},
            {&GrblName::GrblFirstString_TolvarLaserDS, FirmType::TolvarLaserDS},
    };
    for (const auto &[word, firmType] : words) {
        if (name.contains(*word)) {
            // The table's word is stored, not the full name the machine printed.
            m_device->setGrblName(*word);
            m_device->setFirmType(firmType);
            m_device->setVersionString(match.captured(2));
            return true;
        }
    }
    return false;
}

bool ConnectionObserverBehavior::exchangeNibbet()
{
    // A failed switch is only logged; the version replies decide whether this is the engraver.
    if (!switchMode(CommandMode))
        qWarning() << "Cannot change to command mode";

    sendLine("G07\n", 100);
    const QRegularExpressionMatch esp
            = m_nibbetEspRx.match(safeReadAllUntilLineBreak(LineTimeoutMs));
    if (!esp.hasMatch())
        return false;
    sendLine("G08\n", 100);
    const QRegularExpressionMatch stm
            = m_nibbetStmRx.match(safeReadAllUntilLineBreak(LineTimeoutMs));
    if (!stm.hasMatch())
        return false;

    // The engraver stays in command mode.
    if (!stm.captured(1).contains(QLatin1String("NibbetLaser")))
        return false;
    m_device->setGrblName(GrblName::GrblFirstString_NibbetLaser);
    m_device->setFirmType(FirmType::NibbetLaser);
    setLowerVersion(esp.captured(1), stm.captured(2));
    return true;
}

bool ConnectionObserverBehavior::exchangeNibbetPro()
{
    // Whatever the engraver printed since its port opened would spoil the version replies.
    if (m_device->bytesAvailable() == 0)
        m_device->waitForData(500);
    // Read and thrown away, so that the next line read is the answer to G07.
    m_device->safeReadAll();

    if (!switchMode(CommandMode))
        qWarning() << "Cannot change to command mode";
    sendLine("G07\n", 500);
    const QRegularExpressionMatch esp
            = m_nibbetProEspRx.match(safeReadAllUntilLineBreak(LineTimeoutMs));
    if (!esp.hasMatch())
        return false;
    sendLine("G08\n", 100);
    const QRegularExpressionMatch stm
            = m_nibbetProStmRx.match(safeReadAllUntilLineBreak(LineTimeoutMs));
    if (!stm.hasMatch())
        return false;
    // Comes before the name check, so a machine with another name is also put back into gcode
    // mode.
    if (!switchMode(GcodeMode))
        qWarning() << "Cannot change to gcode mode";

    // The groups are the other way round from exchangeNibbet(): here 1 is the version and 2 the
    // name.
    if (!stm.captured(2).contains(QLatin1String("Nibbet Laser Pro")))
        return false;
    m_device->setGrblName(GrblName::GrblFirstString_NibbetLaserPro);
    m_device->setFirmType(FirmType::NibbetLaserPro);
    setLowerVersion(esp.captured(1), stm.captured(1));
    return true;
}

bool ConnectionObserverBehavior::exchangePellam()
{
    sendLine("$I\n", 100);
    // Kept whole and extended below, since the options may already have come with the version
    // line.
    QString reply = safeReadAllUntilLineBreak(LineTimeoutMs);
    const QRegularExpressionMatch stm = m_pellamStmRx.match(reply);
    if (!stm.hasMatch() || !stm.captured(2).contains(QLatin1String("Pellam")))
        return false;
    m_device->setGrblName(GrblName::GrblFirstString_Pellam);
    m_device->setFirmType(FirmType::Pellam);
    m_device->setVersionString(stm.captured(1));

    // The rest of the answer up to its "ok": Grbl-style firmware states its build options there,
    // among them the size of its receive buffer, which streaming must not overrun.
    QElapsedTimer clock;
    clock.start();
    // The leading line break keeps an "ok" inside a line from ending the wait.
    while (!reply.contains(QLatin1String("\nok")) && clock.elapsed() < OptionsWaitMs
           && m_device->isOpen() && !isInterrupted()) {
        if (m_device->bytesAvailable() == 0)
            m_device->waitForData(50);
        reply += QString::fromUtf8(m_device->safeReadAll());
    }
    const QRegularExpressionMatch options = m_grblOptionsRx.match(reply);
    if (options.hasMatch()) {
        bool ok = false;
        const int bytes = options.captured(2).toInt(&ok);
        // Options that are missing, unreadable or out of bounds leave the buffer size as it was,
        // and the handshake still succeeds. For example, 128 is taken and 8 is ignored.
        if (ok && bytes >= MinReceiveBufferSize && bytes <= MaxReceiveBufferSize)
            m_device->setReceiveBufferSize(bytes);
    }
    return true;
}

// The write's outcome is not checked; a lost command shows up as a missing reply.
void ConnectionObserverBehavior::sendLine(const char *text, int writeWaitMs)
{
    m_device->safeWrite(text);
    m_device->waitForBytesWritten(writeWaitMs);
}

bool ConnectionObserverBehavior::switchMode(char modeByte)
{
    // A machine that has just been plugged in gets longer to answer than a connected one.
    CommandModeLink link(m_device, false);
    return link.switchMode(modeByte == CommandMode ? CommandModeLink::CommandMode
                                                   : CommandModeLink::GcodeMode,
                           SwitchWriteWaitMs, SwitchReplyWaitMs);
}

// Compares numerically, so 1.10.0 and 1.9.3 give 1.9.3. Text that does not parse counts as lowest
// and leaves the version empty.
void ConnectionObserverBehavior::setLowerVersion(const QString &first, const QString &second)
{
    const QVersionNumber a = QVersionNumber::fromString(first);
    const QVersionNumber b = QVersionNumber::fromString(second);
    m_device->setVersionString(QVersionNumber::compare(a, b) <= 0 ? a.toString() : b.toString());
}

// On true the library is left open and closing it falls to the caller; on false it is already
// closed and the outputs are untouched. laserKind may be null.
bool ConnectionObserverBehavior::openBoard(int cardType, int *width, int *height, int *laserKind)
{
    ControllerLibrary &library = *m_environment.controllerLibrary;
    library.setCardType1(cardType);
    // The USB scan ignores the address.
    const quint16 result = library.open(0, 0, "0.0.0.0");
    if (result != 0) {
        // Other codes, such as the absent library's 1, fail without a message, as this runs on
        // every searching pass.
        if (result == 2)
            qDebug() << "Controller board open failed: parameter error";
        else if (result == 3)
            qDebug() << "Controller board open failed: other fault";
        library.close();
        return false;
    }

    library.uploadVendorPara();
    double x = 0.0;
    double y = 0.0;
    // Results are not checked: a value the library does not write stays 0.
    library.getMachinePara(4, &x);
    library.getMachinePara(260, &y);
    *width = truncatedBoardValue(x);
    *height = truncatedBoardValue(y);
    if (laserKind) {
        double kind = -1.0;
        library.getMachinePara(1025, &kind);
        *laserKind = truncatedBoardValue(kind);
    }

    char buffer[BoardVersionBufferSize] = {};
    library.getManiboardVer(buffer);
    // The last byte stays zero whatever the library wrote, so the text always ends.
    buffer[BoardVersionBufferSize - 1] = '\0';
    QString version = QString::fromLatin1(buffer);
    // "RX-V1.2" becomes "1.2", which the device can then parse as a version number.
    version.remove(QStringLiteral("RX-V"));
    m_device->setVersionString(version);
    return true;
}

// Asks the calling thread, so it has to run on the connection thread, whose interruption the
// ConnectionObserver destructor requests.
bool ConnectionObserverBehavior::isInterrupted() const
{
    return QThread::currentThread()->isInterruptionRequested();
}
