#pragma once

#include "device.h"
#include "discoveryenvironment.h"

#include <QObject>
#include <QRegularExpression>
#include <QString>

class Device;
class QTimer;

// The discovery worker on the connection thread. While no machine is held it runs one pass per
// poll interval: the serial handshakes of the four serial families, then the two controller-board
// probes, and reports the first machine that answers. It owns the one Device, which it re-targets
// to each candidate port and hands to the facade with the machine's identity.
//
// All handshakes block the connection thread with explicit time-outs. An interruption request on
// the thread (QThread::requestInterruption) ends the running read and the pass at once, so the
// thread can end without sitting through the remaining ports.
class ConnectionObserverBehavior : public QObject
{
    Q_OBJECT
public:
    explicit ConnectionObserverBehavior(DiscoveryEnvironment environment);
    ~ConnectionObserverBehavior() override;

    Device *device() const { return m_device; }

    // Closes the device (after a flush) when it is open; whether it was.
    bool close();
    // Opens the port for reading and writing, closing the device first; false (and a machine-log
    // line) when the port cannot be opened.
    bool connect(const SerialPortEntry &port);
    // The answer up to the first line feed: may hold several lines, a partial line or nothing.
    // A non-positive time-out means no time limit; a closed device or an interruption request
    // ends the read early.
    QString safeReadAllUntilLineBreak(int timeoutMs);

    // The six handshakes. Each returns true when it identified a machine and leaves the device
    // carrying model word, controller kind and version.
    bool fetchTolvarMachine();
    bool fetchNibbetMachine();
    bool fetchNibbetProMachine();
    bool fetchPellamMachine();
    bool fetchDunmoreMachine();
    bool fetchOrrinBMachine();

public slots:
    void start();
    void update();
    void onAboutToClose();

signals:
    // identity: what the device carried when the machine was found, taken on this thread.
    void connected(Device *device, DeviceIdentity identity);
    void disconnected(Device *device);

private:
    using PortFilter = bool (*)(const SerialPortEntry &port);
    using Exchange = bool (ConnectionObserverBehavior::*)();

    bool runSerialHandshake(qint32 baudRate, PortFilter filter, Exchange exchange);
    bool exchangeTolvar();
    bool exchangeNibbet();
    bool exchangeNibbetPro();
    bool exchangePellam();
    void sendLine(const char *text, int writeWaitMs);
    bool switchMode(char modeByte);
    void setLowerVersion(const QString &first, const QString &second);
    // Opens the board of the card type and reads its work area, laser kind and version; false
    // (board closed again) when it cannot be opened.
    bool openBoard(int cardType, int *width, int *height, int *laserKind);
    bool isInterrupted() const;

    DiscoveryEnvironment m_environment;
    Device *m_device = nullptr;
    QTimer *m_timer = nullptr;
    // A board was handed to the facade. Its port never opens, so its end shows only as the
    // controller kind leaving the board kinds; the pass reports it then.
    bool m_boardHeld = false;

    // Built once; each compiles on its first match and is kept for the run.
    const QRegularExpression m_rx{QStringLiteral(R"(#\s+(.+)\s(\d+\.\d+))")};
    const QRegularExpression m_nibbetEspRx{QStringLiteral(R"((\d+\.\d+\.\d+))")};
    const QRegularExpression m_nibbetStmRx{QStringLiteral(R"(#\s(.+)\s(\d+\.\d+\.\d+))")};
    const QRegularExpression m_nibbetProEspRx{QStringLiteral(R"((\d+\.\d+\.\d+))")};
    const QRegularExpression m_nibbetProStmRx{
            QStringLiteral(R"(\[VER:(\d+\.\d+\.\d+).\d+:(.+)\])")};
    const QRegularExpression m_pellamStmRx{QStringLiteral(R"(\[VER:(\d+\.\d+\.\d+).\d+:(.+)\])")};
    // "[OPT:<codes>,<planner blocks>,<receive buffer bytes>...]"
    const QRegularExpression m_grblOptionsRx{QStringLiteral(R"(\[OPT:[^,\]\n]*,(\d+),(\d+))")};
};
