// Help and first run through the main window: the About box and its update check against a
// version service on loopback, the update dialog's pages, the manual page, the start-up check
// and the first-run wizard.

#include "apptest.h"

#include <aboutdialog.h>
#include <helpcontroller.h>
#include <mainwindow.h>
#include <onboardingdialog.h>
#include <updatedialog.h>
#include <versionmanager.h>

#include <setting/filepaths.h>
#include <setting/urladdresses.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// A version service on loopback. It answers every request with `body`, holds the connection
// open without answering, closes it at once, redirects (`redirects` times, to `redirectTo`, with
// a version of its own in the redirect's body), sends `endlessBytes` of one JSON answer without
// a length as fast as it is taken, or trickles `body` a byte every `trickleMs`. Keeps what it
// was sent and counts what it sent.
class VersionService : public QObject
{
    Q_OBJECT

public:
    // Close acts as soon as a connection is accepted; the other modes act once a whole request has
    // been read and no redirect is due. Test data carries a mode as int and casts it back.
    enum Mode { Answer, Stall, Close, Endless, Trickle };

    explicit VersionService(const QHostAddress &address = QHostAddress::LocalHost)
    {
        // No port is given, so the system picks a free one. It differs from one service to the
        // next, and url() is right only after this call.
        server.listen(address);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // The loop takes whatever is pending, so connections that pile up before the slot runs
            // are each set up and counted.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                // A socket is in done only when finish() ended it, so an end without that mark
                // counts as the other side's doing. The tests that read the counter use Endless
                // and Stall.
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    if (!done.contains(socket))
                        ++droppedByClient;
                });
                // The connection ends before the request is looked at, so the client sees it close
                // with no answer at all.
                if (mode == Close)
                    socket->disconnectFromHost();
            }
        });
    }

    // The path must begin with a slash, as it follows the port directly.
    QString url(const QString &path = QStringLiteral("/tolvar/v1/")) const
    {
        return QStringLiteral("http://%1:%2%3")
                .arg(server.serverAddress().toString())
                .arg(server.serverPort())
                .arg(path);
    }

    Mode mode = Answer;
    // Sent whole by Answer and byte by byte by Trickle; Endless builds its own text and leaves
    // this unused.
    QByteArray body;
    // The last complete request, headers and form data together, as the raw bytes received.
    QByteArray request;
    // Counts requests received in full. A connection that closes before that raises connections
    // but not this.
    int requests = 0;
    int connections = 0;
    // Counts down with each redirect sent; at 0 requests get the answer of the current mode. Set
    // it together with redirectTo.
    int redirects = 0;
    QString redirectTo;
    // Compared with sent, which includes the response headers, so the text inside the JSON ends
    // slightly below this figure or up to one 64 KiB block above it.
    qint64 endlessBytes = 0;
    // With the 25 bytes of {"latestVersion":"9.9.9"}, 100 ms a byte makes 2.5 s for the answer,
    // beyond the 1.5 s deadline hostileService() sets.
    int trickleMs = 100;
    // Bytes handed to the sockets, including those still in their buffers, summed over the
    // connections of this service and not reset between them.
    qint64 sent = 0;
    // Connections the program closed before the service had finished with them.
    int droppedByClient = 0;

private:
    // Runs each time bytes arrive. A request may come in pieces, so they gather in the socket's
    // own buffer and nothing is answered until headers and form data are complete.
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // A request without a Content-Length counts as complete at the blank line.
        qsizetype length = 0;
        for (const QByteArray &line : buffer.left(end).split('\n')) {
            // Header names may come in any case, hence the lowering. The name with its colon is 15
            // characters, and trimmed() takes off the space before the number and the carriage
            // return that split() leaves.
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // The 4 is the blank line's own bytes: with headers ending at 200 and a length of 60, the
        // request is whole at 264 bytes.
        if (buffer.size() < end + 4 + length)
            return;
        request = buffer;
        buffer.clear();
        ++requests;
        // Looked at before the mode, so one redirect is followed by the mode's answer to the next
        // request. Status 307 makes the client repeat the POST with its data instead of turning it
        // into a GET.
        if (redirects > 0) {
            --redirects;
            // A version no test expects to see: if the redirect's own body were read as the
            // answer, the dialog would offer 9.9.9.
            const QByteArray claim = "{\"latestVersion\":\"9.9.9\"}";
            finish(socket, "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + redirectTo.toUtf8()
                                   + "\r\nContent-Type: application/json\r\nContent-Length: "
                                   + QByteArray::number(claim.size())
                                   + "\r\nConnection: close\r\n\r\n" + claim);
            return;
        }
        // No Content-Length here: Answer adds its own, while for Endless and Trickle the close of
        // the connection marks the end of the body.
        const QByteArray head
                = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
        switch (mode) {
        case Answer:
            finish(socket,
                   head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            break;
        case Endless: {
            // One JSON answer, as long as endlessBytes, written as fast as it is taken.
            send(socket, head + "\r\n" + "{\"latestVersion\":\"9.9.9\",\"padding\":\"");
            auto more = [this, socket] {
                // After finish() the socket still reports bytes written, and the first test stops
                // those calls from writing or closing again. The second keeps at most a few blocks
                // queued, so sent stays near what the client has taken; queued all at once, it
                // would reach endlessBytes even if the client left early.
                if (done.contains(socket) || socket->bytesToWrite() > 256 * 1024)
                    return;
                // For endlessBytes of 102,400, one 64 KiB block leaves sent below the mark and the
                // second takes it past 131,072, so the third call closes the JSON text and ends
                // the connection.
                if (sent >= endlessBytes) {
                    finish(socket, "\"}");
                    return;
                }
                send(socket, QByteArray(64 * 1024, 'x'));
            };
            connect(socket, &QTcpSocket::bytesWritten, this, more);
            more();
            break;
        }
        case Trickle: {
            send(socket, head + "\r\n");
            // The socket owns the timer, so the trickle cannot outlive its connection.
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, this,
                    [this, socket, timer, next = qsizetype(0)]() mutable {
                        // The end is noticed one tick after the last byte. finish() then writes
                        // nothing more but still marks the socket as ended by the service.
                        if (next == body.size()) {
                            timer->stop();
                            finish(socket, {});
                            return;
                        }
                        send(socket, body.mid(next++, 1));
                    });
            timer->start(trickleMs);
            break;
        }
        // Nothing is written. Under Stall the request has been counted and the connection stays
        // open until the client gives up.
        case Stall:
        case Close:
            break;
        }
    }

    // Timers and write signals can still call this after the client has gone. Without the state
    // check, a failed write would return -1 and take one off sent.
    void send(QTcpSocket *socket, const QByteArray &bytes)
    {
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        sent += socket->write(bytes);
    }

    // The mark goes in before the close, because disconnected can be emitted inside
    // disconnectFromHost(); the other order would count the service's own close as a drop. Bytes
    // still queued are written before the connection ends.
    void finish(QTcpSocket *socket, const QByteArray &bytes)
    {
        send(socket, bytes);
        done.insert(socket);
        socket->disconnectFromHost();
    }

    // Before the server: its sockets, destroyed with it, still report their end.
    QHash<QTcpSocket *, QByteArray> buffers;
    // Holds the sockets as keys for lookup. They belong to the server and are not deleted one by
    // one here, so an address is not reused for another connection while the set is in use.
    QSet<QTcpSocket *> done;
    QTcpServer server;
};

// Takes the URLs handed to the system browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // Must stay a slot with a single QUrl parameter: QDesktopServices finds it by the name given
    // in initTestCase().
    void openUrl(const QUrl &url) { urls << url; }
};

// Qt Test runs the private slots in the order declared, with init() and cleanup() around each data
// row. The rows share process-wide state, namely the settings instance, the check's deadline, the
// service's environment variable and the https handler, so what a test changes there must be put
// back in cleanup().
class tst_Help : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void replyReading_data();
    void replyReading();
    void aboutShowsTheVersion();
    void checkFromAbout_data();
    void checkFromAbout();
    void stalledServiceTimesOut();
    void hostileService_data();
    void hostileService();
    void closingTheWindowEndsTheCheck();
    void updateDialogButtonsOpenPages_data();
    void updateDialogButtonsOpenPages();
    void manualOpensItsPage();
    void manualWithoutBrowserSaysSo_data();
    void manualWithoutBrowserSaysSo();
    void startupCheck_data();
    void startupCheck();
    void wizardNeedsAMachine();
    void wizardWalksItsPages();
    void finishedWizardIsRecordedOnce();
    void closedWizardComesAgain();

private:
    // Finds a window action by its object name and returns null if there is none. Needs
    // makeWindow() first.
    QAction *action(const char *name) const
    {
        return m_window->findChild<QAction *>(QLatin1String(name));
    }
    // Kept apart from init() so that a test can set the service's mode, the settings and the
    // deadline before the window exists.
    void makeWindow();

    AppTestHome m_home;
    // Made anew for each row, so counters start at 0 and no connection carries over from the row
    // before.
    std::unique_ptr<VersionService> m_service;
    // A host of another origin on loopback.
    std::unique_ptr<VersionService> m_other;
    std::unique_ptr<MainWindow> m_window;
    // Sees https addresses only, since the handler is registered for that scheme alone.
    UrlCatcher m_urls;
};

void tst_Help::initTestCase()
{
    QVERIFY(m_home.setUp());
    // Keeps the tests from starting a real browser and lets them compare the addresses asked for.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "openUrl");
}

void tst_Help::cleanupTestCase()
{
    // The handler refers to m_urls, which goes with this object, so it must be taken away first.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void tst_Help::init()
{
    m_service = std::make_unique<VersionService>();
    // The port is new for each row, so the variable is set again each time, before a test builds
    // its window or starts a check.
    qputenv("HC_VERSION_SERVICE_URL", m_service->url().toUtf8());
    m_urls.urls.clear();
    m_home.seedSettings();
}

void tst_Help::makeWindow()
{
    m_window = std::make_unique<MainWindow>(nullptr, quietMachine());
    m_window->show();
}

void tst_Help::cleanup()
{
    // Runs after a failed test too. The window goes first, while the settings and the service it
    // may still use exist; a check in progress would otherwise outlive them.
    m_window.reset();
    if (UserSetting::instance) {
        delete UserSetting::instance;
        // Cleared as well as deleted, so that nothing finds the old address before init() seeds
        // the settings for the next row.
        UserSetting::instance = nullptr;
    }
    // The deadline is static: without this, the 300 ms of one test or the two minutes of another
    // would apply to the tests after it.
    VersionManager::deadlineMs = VersionManager::DefaultDeadlineMs;
    m_service.reset();
    m_other.reset();
    qunsetenv("HC_VERSION_SERVICE_URL");
}

// The program's own version is 2.1.1, so newer means beyond that. For replies that cannot be read,
// the newer column is not looked at.
void tst_Help::replyReading_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("newer");
    QTest::newRow("same") << QByteArray(R"({"latestVersion":"2.1.1"})") << true << false;
    QTest::newRow("build") << QByteArray(R"({"latestVersion":"2.1.2"})") << true << true;
    QTest::newRow("minor") << QByteArray(R"({"latestVersion":"2.2.0","x":1})") << true << true;
    QTest::newRow("major") << QByteArray(R"({"latestVersion":"3.0.0"})") << true << true;
    // The parts are compared from the left: minor 0 is below 1, and the 999 after it does not
    // matter.
    QTest::newRow("older") << QByteArray(R"({"latestVersion":"2.0.999"})") << true << false;
    QTest::newRow("two parts") << QByteArray(R"({"latestVersion":"2.1"})") << false << false;
    QTest::newRow("four parts") << QByteArray(R"({"latestVersion":"2.1.1.0"})") << false << false;
    QTest::newRow("letters") << QByteArray(R"({"latestVersion":"2.x.5"})") << false << false;
    QTest::newRow("negative") << QByteArray(R"({"latestVersion":"-1.9.9"})") << false << false;
    // The first part exceeds 2,147,483,647, the largest 32-bit int, so the reply must be refused
    // and not wrapped round to some other number.
    QTest::newRow("huge") << QByteArray(R"({"latestVersion":"99999999999.0.0"})") << false << false;
    QTest::newRow("number") << QByteArray(R"({"latestVersion":3})") << false << false;
    QTest::newRow("empty object") << QByteArray("{}") << false << false;
    QTest::newRow("array") << QByteArray(R"(["2.2.0"])") << false << false;
    QTest::newRow("not json") << QByteArray("<html>2.2.0</html>") << false << false;
    QTest::newRow("empty") << QByteArray() << false << false;
}

void tst_Help::replyReading()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, read);
    QFETCH(bool, newer);
    VersionManager manager;
    QCOMPARE(manager.readReply(body), read);
    // After a refusal all three parts must still be -1: a reply such as 2.x.5 may not leave its
    // first part behind.
    if (read)
        QCOMPARE(!manager.isLatestVersion(), newer);
    else
        QCOMPARE(manager.latestVersionString(), QStringLiteral("-1.-1.-1"));
}

void tst_Help::aboutShowsTheVersion()
{
    makeWindow();
    QAction *about = action("actionAbout");
    QVERIFY(about->isEnabled());
    about->trigger();
    AboutDialog *box = m_window->aboutBox();
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->findChild<QLabel *>("versionLabel")->text(), QStringLiteral("version  2.1.1"));
    QCOMPARE(box->findChild<QLabel *>("nameLabel")->text(), QStringLiteral("Halvanest Creator"));
    QTest::mouseClick(box->findChild<QPushButton *>("closeButton"), Qt::LeftButton);
    QVERIFY(!box->isVisible());
}

// An empty message means that the update dialog is expected; otherwise it is the text of the
// message box.
void tst_Help::checkFromAbout_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("newer") << int(VersionService::Answer)
                           << QByteArray(R"({"latestVersion":"2.2.0"})") << QString();
    QTest::newRow("up to date") << int(VersionService::Answer)
                                << QByteArray(R"({"latestVersion":"2.1.1"})")
                                << "Your version is up to date.";
    QTest::newRow("malformed") << int(VersionService::Answer)
                               << QByteArray(R"({"latestVersion":"2.1.x"})") << "Network Error.";
    QTest::newRow("closed") << int(VersionService::Close) << QByteArray() << "Network Error.";
}

void tst_Help::checkFromAbout()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    m_service->mode = VersionService::Mode(mode);
    m_service->body = body;
    makeWindow();
    action("actionAbout")->trigger();
    AboutDialog *box = m_window->aboutBox();
    QTRY_VERIFY(box->isVisible());
    auto *check = box->findChild<QPushButton *>("checkForUpdatesButton");
    // The click below returns only after the check has ended and its box is closed, so whatever
    // presses OK has to be in place beforehand.
    std::unique_ptr<ModalScript> answers;
    if (!message.isEmpty())
        answers = std::make_unique<ModalScript>(QStringList{QStringLiteral("OK")});
    QTest::mouseClick(check, Qt::LeftButton);
    // The button is off during the check and must come back after success and failure alike.
    QVERIFY(check->isEnabled());
    UpdateDialog *update = m_window->softwareUpdateDialog();
    if (message.isEmpty()) {
        QVERIFY(update->isVisible());
        QCOMPARE(update->findChild<QLabel *>("titleLabel")->text(),
                 QStringLiteral("Version 2.2.0 is now available!"));
        QCOMPARE(update->findChild<QLabel *>("versionInfoLabel")->text(),
                 QStringLiteral("You are currently using version 2.1.1."));
        QCOMPARE(update->findChild<QLabel *>("promptLabel")->text(),
                 QStringLiteral("Do you want to download?"));
    } else {
        QVERIFY(!update->isVisible());
        QCOMPARE(answers->seen, QStringList{message});
    }
    // Under Close the service hangs up without waiting for a request, so there may be none to
    // compare.
    if (mode == VersionService::Answer) {
        QVERIFY(m_service->request.startsWith("POST /tolvar/v1/ "));
        QVERIFY(m_service->request.toLower().contains(
                "content-type: application/x-www-form-urlencoded"));
        // Starting at the blank line, this pins the form data in full: an extra field, or the two
        // in another order, would fail.
        QVERIFY(m_service->request.endsWith(
                "\r\n\r\nrequest=getLatestTolvarVersionInfo&appname=HalvanestCreator"));
    }
}

// A service that takes the request and never answers counts as no answer once the deadline
// passes; the check button waits meanwhile.
void tst_Help::stalledServiceTimesOut()
{
    // Short, so that the test ends soon, yet long enough for about fifteen ticks of the 20 ms
    // probe below.
    VersionManager::deadlineMs = 300;
    m_service->mode = VersionService::Stall;
    makeWindow();
    action("actionAbout")->trigger();
    AboutDialog *box = m_window->aboutBox();
    QTRY_VERIFY(box->isVisible());
    auto *check = box->findChild<QPushButton *>("checkForUpdatesButton");
    bool disabledWhileChecking = false;
    QTimer probe;
    // The click does not return until the check is over, so the button's state meanwhile is
    // sampled by a timer firing in the event loop that the check runs. One sample with the button
    // off is enough.
    connect(&probe, &QTimer::timeout, this, [&] { disabledWhileChecking |= !check->isEnabled(); });
    probe.start(20);
    ModalScript answers({QStringLiteral("OK")});
    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(answers.seen, QStringList{QStringLiteral("Network Error.")});
    QVERIFY(disabledWhileChecking);
    QVERIFY(check->isEnabled());
    // Giving up at the deadline must not lead to a second attempt.
    QCOMPARE(m_service->requests, 1);
}

void tst_Help::hostileService_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("endlessBytes");
    // 0: none, 1: to the service itself, 2: to another host.
    QTest::addColumn<int>("redirect");
    QTest::addColumn<QString>("title");

    const QByteArray newer = R"({"latestVersion":"2.2.0"})";
    // A null title says that no version may be shown: the row then expects the error box and a
    // hidden update dialog.
    const QString noAnswer;
    // An answer of 8 MiB that would read as a version: taken whole, it would show it.
    QTest::newRow("without end") << int(VersionService::Endless) << QByteArray() << qint64(8 << 20)
                                 << 0 << noAnswer;
    // About 100 KiB arrive with no length announced, so the excess can be noticed only by counting
    // what comes in. The next row sends as much with its length in the header.
    QTest::newRow("oversized, no length")
            << int(VersionService::Endless) << QByteArray() << qint64(100 << 10) << 0 << noAnswer;
    QTest::newRow("oversized, with length") << int(VersionService::Answer)
                                            << QByteArray(R"({"latestVersion":"9.9.9","padding":")")
                                                       + QByteArray(100 << 10, 'x') + "\"}"
                                            << qint64(0) << 0 << noAnswer;
    // A byte at a time, slower than the deadline allows for the whole answer.
    QTest::newRow("trickle") << int(VersionService::Trickle)
                             << QByteArray(R"({"latestVersion":"9.9.9"})") << qint64(0) << 0
                             << noAnswer;
    QTest::newRow("redirect to another host")
            << int(VersionService::Answer) << newer << qint64(0) << 2 << noAnswer;
    // The 2.2.0 can come only from the second request, as the redirect itself claims 9.9.9: the
    // title shows that the redirect was followed and its body ignored.
    QTest::newRow("redirect within the service")
            << int(VersionService::Answer) << newer << qint64(0) << 1
            << u"Version 2.2.0 is now available!"_qs;
}

// Whatever the service does, the check ends by its deadline and shows only an answer of the
// service's own origin and of a sane size; the window goes on meanwhile.
void tst_Help::hostileService()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, body);
    QFETCH(qint64, endlessBytes);
    QFETCH(int, redirect);
    QFETCH(QString, title);
    // Below the 2.5 s that the trickled answer takes, so that row ends by the deadline and not by
    // a complete answer.
    VersionManager::deadlineMs = 1500;
    m_service->mode = VersionService::Mode(mode);
    m_service->body = body;
    m_service->endlessBytes = endlessBytes;
    // Another loopback address, so that the redirect leads to a different host, and not merely to
    // a different port. Its 9.9.9 would show in the title if it were believed.
    m_other = std::make_unique<VersionService>(QHostAddress(QStringLiteral("127.0.0.2")));
    m_other->body = R"({"latestVersion":"9.9.9"})";
    if (redirect == 1) {
        m_service->redirects = 1;
        // Same host and port with another path. The service pays no heed to paths, so the second
        // request gets the mode's normal answer.
        m_service->redirectTo = m_service->url(QStringLiteral("/tolvar/v2/"));
    } else if (redirect == 2) {
        m_service->redirects = 1;
        m_service->redirectTo = m_other->url();
    }
    makeWindow();
    action("actionAbout")->trigger();
    AboutDialog *box = m_window->aboutBox();
    QTRY_VERIFY(box->isVisible());
    int ticks = 0;
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, [&] { ++ticks; });
    probe.start(20);
    std::unique_ptr<ModalScript> answers;
    if (title.isEmpty())
        answers = std::make_unique<ModalScript>(QStringList{QStringLiteral("OK")});
    QTest::mouseClick(box->findChild<QPushButton *>("checkForUpdatesButton"), Qt::LeftButton);
    UpdateDialog *update = m_window->softwareUpdateDialog();
    QVERIFY(!update->isChecking());
    if (title.isEmpty()) {
        QCOMPARE(answers->seen, QStringList{QStringLiteral("Network Error.")});
        QVERIFY(!update->isVisible());
    } else {
        QVERIFY(update->isVisible());
        QCOMPARE(update->findChild<QLabel *>("titleLabel")->text(), title);
    }
    // The other host is never asked.
    QCOMPARE(m_other->requests, 0);
    // Holds for the 8 MiB row alone. The 100 KiB row is small enough to be handed over whole
    // before the client drops it, so neither figure would be certain there.
    if (endlessBytes > (1 << 20)) {
        // Dropped early, not read to its end. The service hears of the drop only when its
        // socket reads the close, which a loaded machine may not have run yet.
        QTRY_COMPARE(m_service->droppedByClient, 1);
        QVERIFY(m_service->sent < endlessBytes);
    }
    // That row lasts until the deadline, leaving room for some 75 ticks if the event loop keeps
    // running. The others may end before the first 20 ms are over.
    if (mode == VersionService::Trickle)
        QVERIFY(ticks > 0);
}

// Closing the window while the start-up check waits ends the program at once, not at the
// check's deadline.
void tst_Help::closingTheWindowEndsTheCheck()
{
    // Two minutes, so that an end by the deadline cannot be mistaken for an end by closing the
    // window.
    VersionManager::deadlineMs = 120000;
    m_service->mode = VersionService::Stall;
    UserSetting::instance->setAutoUpdateCheck(true);
    makeWindow();
    m_window->autoVersionUpCheck();
    QTimer close;
    connect(&close, &QTimer::timeout, this, [&] {
        // Closing waits until the service holds the request and the dialog is checking, so it
        // lands in the middle of the check and not before it has begun.
        if (m_service->requests == 0 || !m_window->softwareUpdateDialog()->isChecking())
            return;
        close.stop();
        m_window->close();
    });
    close.start(20);
    QElapsedTimer clock;
    clock.start();
    // Runs the real event loop, which ends once the window is closed; the start-up check begins
    // inside it.
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!m_window->softwareUpdateDialog()->isChecking());
    QVERIFY(!m_window->softwareUpdateDialog()->isVisible());
    QCOMPARE(m_service->requests, 1);
    // Far below the deadline: the check gave up when the program quit.
    QVERIFY(clock.elapsed() < VersionManager::deadlineMs / 2);
    // The service lives in this same thread, so it learns of the dropped connection only when
    // events run again after exec() has returned.
    QTRY_COMPARE(m_service->droppedByClient, 1);
}

void tst_Help::updateDialogButtonsOpenPages_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QUrl>("url");
    QTest::newRow("download") << "downloadButton" << UrlAddresses::softwareNewReleaseUrl();
    QTest::newRow("release note") << "releaseNoteButton" << UrlAddresses::softwareReleaseNoteUrl();
}

void tst_Help::updateDialogButtonsOpenPages()
{
    QFETCH(QString, button);
    QFETCH(QUrl, url);
    m_service->body = R"({"latestVersion":"3.0.0"})";
    makeWindow();
    UpdateDialog *update = m_window->softwareUpdateDialog();
    // Returns once the answer has been dealt with, so the dialog can be looked at straight away.
    update->checkForUpdates(false);
    QVERIFY(update->isVisible());
    QTest::mouseClick(update->findChild<QPushButton *>(button), Qt::LeftButton);
    // Comparing the whole list also shows that the page was asked for once.
    QCOMPARE(m_urls.urls, QList<QUrl>{url});
    QVERIFY(!update->isVisible());
}

void tst_Help::manualOpensItsPage()
{
    makeWindow();
    QAction *manual = action("actionManual");
    QVERIFY(manual->isEnabled());
    manual->trigger();
    QCOMPARE(m_urls.urls, QList<QUrl>{UrlAddresses::softwareManualUrl()});
    QCOMPARE(m_urls.urls.first().scheme(), QStringLiteral("https"));
}

void tst_Help::manualWithoutBrowserSaysSo_data()
{
    QTest::addColumn<bool>("browserStarts");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("browser") << true << QStringList();
    QTest::newRow("no browser") << false
                                << QStringList{u"The software manual could not be opened"_qs};
}

void tst_Help::manualWithoutBrowserSaysSo()
{
    QFETCH(bool, browserStarts);
    QFETCH(QStringList, boxes);
    makeWindow();
    QList<QUrl> asked;
    // Takes the place of the system's opener and reports success or failure as the row says;
    // m_urls is not involved here.
    m_window->helpFlows()->setUrlOpener([&asked, browserStarts](const QUrl &url) {
        asked << url;
        return browserStarts;
    });
    QString description;
    QObject context;
    QStringList seen;
    // Must be set before the action is triggered, since a box that opens holds up trigger() until
    // it is closed. A box without an Accept button is rejected, so the test fails on its text and
    // does not hang.
    answerNextModal(&context, [&](QWidget *box) {
        seen << modalText(box);
        if (auto *label = box->findChild<QLabel *>(u"descriptionLabel"_qs))
            description = label->text();
        if (!clickButton(box, u"Accept"_qs))
            static_cast<QDialog *>(box)->reject();
    });
    action("actionManual")->trigger();
    QCOMPARE(asked, QList<QUrl>{UrlAddresses::softwareManualUrl()});
    QCOMPARE(seen, boxes);
    // The box gives the address, for a browser started by hand.
    if (!browserStarts)
        QVERIFY2(description.contains(UrlAddresses::softwareManualUrl().toString()),
                 qPrintable(description));
}

void tst_Help::startupCheck_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("requests");
    QTest::newRow("newer") << true << int(VersionService::Answer) << true << 1;
    // The requests column is a lower bound on connections here, not an exact number.
    QTest::newRow("unreachable") << true << int(VersionService::Close) << false << 1;
    QTest::newRow("switched off") << false << int(VersionService::Answer) << false << 0;
}

// The start-up check runs from the event loop and speaks only of a newer version.
void tst_Help::startupCheck()
{
    QFETCH(bool, automatic);
    QFETCH(int, mode);
    QFETCH(bool, shown);
    QFETCH(int, requests);
    m_service->mode = VersionService::Mode(mode);
    m_service->body = R"({"latestVersion":"2.1.2"})";
    UserSetting::instance->setAutoUpdateCheck(automatic);
    makeWindow();
    int modals = 0;
    QTimer watch;
    // A modal box would wait for a user who is not there. The timer counts it and closes it, so
    // the test goes on and fails at the count below.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            ++modals;
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        }
    });
    watch.start(20);
    m_window->autoVersionUpCheck();
    // Nothing before the event loop runs.
    QCOMPARE(m_service->connections, 0);
    if (requests > 0)
        QTRY_VERIFY(m_service->connections >= requests);
    QTRY_VERIFY(!m_window->softwareUpdateDialog()->isChecking());
    // Leaves time for a late dialog or box to appear. With the check switched off, the conditions
    // above hold at once and this is the wait that counts.
    QTest::qWait(200);
    QCOMPARE(m_window->softwareUpdateDialog()->isVisible(), shown);
    // Holds for the newer version too: the update dialog appears without blocking the program, and
    // a failed check at start-up shows no error box.
    QCOMPARE(modals, 0);
    // A connection closed before any answer is tried once more by Qt's network access.
    QCOMPARE(m_service->connections > 0, requests > 0);
}

void tst_Help::wizardNeedsAMachine()
{
    UserSetting::instance->setOnboardingFinished(false);
    OnboardingDialog wizard;
    wizard.show();
    auto *next = wizard.findChild<QPushButton *>("nextButton");
    auto *prev = wizard.findChild<QPushButton *>("prevButton");
    auto *settings = wizard.findChild<QPushButton *>("settingButton");
    QVERIFY(!next->isEnabled());
    QVERIFY(prev->isHidden());
    {
        // The script has to exist before the click, which waits for the settings dialog to close.
        // The block ends it before the next script is made, so the two do not compete for one
        // dialog.
        ModalScript answers({QStringLiteral("Cancel")});
        QTest::mouseClick(settings, Qt::LeftButton);
        QVERIFY(answers.missing.isEmpty());
    }
    QVERIFY(!next->isEnabled());
    QVERIFY(!wizard.isMachineChosen());
    {
        // Accepting the dialog with nothing changed is enough to count as a choice of machine.
        ModalScript answers({QStringLiteral("OK")});
        QTest::mouseClick(settings, Qt::LeftButton);
        QVERIFY(answers.missing.isEmpty());
    }
    QVERIFY(next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    QVERIFY(prev->isVisible());
    QTest::mouseClick(prev, Qt::LeftButton);
    // The choice counts for the rest of the wizard.
    QVERIFY(next->isEnabled());
    QVERIFY(prev->isHidden());
}

void tst_Help::wizardWalksItsPages()
{
    OnboardingDialog wizard;
    wizard.show();
    {
        // The Next button is off until a machine has been chosen, so the walk below could not
        // begin without this.
        ModalScript answers({QStringLiteral("OK")});
        QTest::mouseClick(wizard.findChild<QPushButton *>("settingButton"), Qt::LeftButton);
    }
    auto *stack = wizard.findChild<QStackedWidget *>("stackedWidget");
    auto *next = wizard.findChild<QPushButton *>("nextButton");
    QCOMPARE(stack->count(), 7);
    // The object names of the pages in their order, spelled as the form has them; they must match
    // letter for letter.
    const QStringList pages{"Setting",      "Connect",   "AddImage", "SetLayout",
                            "SetPatameter", "PushStart", "page"};
    for (int page = 0; page < 7; ++page) {
        QCOMPARE(stack->currentIndex(), page);
        QCOMPARE(stack->currentWidget()->objectName(), pages.at(page));
        QCOMPARE(next->text(), page == 6 ? QStringLiteral("Start") : QStringLiteral("Next"));
        for (int dot = 0; dot < 7; ++dot) {
            auto *button = wizard.findChild<QPushButton *>(QStringLiteral("pagenavi%1").arg(dot));
            // The dot of the current page is the enabled one: on page 2, pagenavi2 is on and the
            // other six are off.
            QCOMPARE(button->isEnabled(), dot == page);
        }
        if (page >= 1 && page <= 5) {
            // Each step shows its picture.
            bool picture = false;
            for (QLabel *label : stack->currentWidget()->findChildren<QLabel *>())
                picture |= !label->pixmap().isNull();
            QVERIFY2(picture, qPrintable(pages.at(page)));
        }
        // Clicks on pages 0 to 5 move forward by one; the seventh, on page 6 where the button
        // reads Start, accepts the wizard.
        QTest::mouseClick(next, Qt::LeftButton);
    }
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
}

void tst_Help::finishedWizardIsRecordedOnce()
{
    UserSetting::instance->setOnboardingFinished(false);
    // Written to the file as well, so that the true read from it later must come from the wizard's
    // own save.
    UserSetting::instance->save();
    makeWindow();
    int wizards = 0;
    // Drives the wizard from inside its own modal loop. Any other dialog is rejected, so that it
    // cannot block the test, and is not counted.
    std::function<void(QWidget *)> walk = [&](QWidget *box) {
        auto *wizard = qobject_cast<OnboardingDialog *>(box);
        if (!wizard) {
            if (auto *dialog = qobject_cast<QDialog *>(box))
                dialog->reject();
            return;
        }
        ++wizards;
        // Set before the click, because the settings dialog opens on top of the wizard and holds
        // up mouseClick() until it is answered.
        answerNextModal(wizard, [](QWidget *settings) { clickButton(settings, "OK"); });
        QTest::mouseClick(wizard->findChild<QPushButton *>("settingButton"), Qt::LeftButton);
        for (int page = 0; page < 7; ++page)
            QTest::mouseClick(wizard->findChild<QPushButton *>("nextButton"), Qt::LeftButton);
    };
    QObject context;
    answerNextModal(&context, walk);
    // Returns when the wizard has been closed, so the count and the setting can be read at once.
    m_window->onboardDialogRequest();
    QCOMPARE(wizards, 1);
    QVERIFY(UserSetting::instance->onboardingFinished());
    // A separate reader on the same file shows that the flag was stored on disk and not only
    // changed in memory.
    QSettings file(FilePaths::userSettingFilePath(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("State/OnboardingFinished")).toBool(), true);
    // Finished: no wizard again.
    answerNextModal(&context, walk);
    m_window->onboardDialogRequest();
    QTest::qWait(100);
    QCOMPARE(wizards, 1);
}

void tst_Help::closedWizardComesAgain()
{
    UserSetting::instance->setOnboardingFinished(false);
    UserSetting::instance->save();
    makeWindow();
    QObject context;
    // Closes the wizard as the window's close button would, without reaching its last page.
    answerNextModal(&context, [](QWidget *box) { box->close(); });
    m_window->onboardDialogRequest();
    QVERIFY(!UserSetting::instance->onboardingFinished());
    // The file must still say false as well, or the wizard would stay away at the next start.
    QSettings file(FilePaths::userSettingFilePath(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("State/OnboardingFinished")).toBool(), false);
}

// Supplies a main() with a QApplication, which the widgets need. The moc output is included below
// because the classes with Q_OBJECT are declared in this source file.
QTEST_MAIN(tst_Help)
#include "tst_help.moc"
