#include <vexmo/vexmo.h>

#include <jobdecoder.h>
#include <protocolconstants.h>
#include <simulatedboard.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdint>
#include <memory>

using boardsim::Bytes;
using boardsim::Command;
using boardsim::Document;
using Documents = std::vector<Document>;
Q_DECLARE_METATYPE(Document)
Q_DECLARE_METATYPE(Documents)

namespace {

QByteArray hex(const Bytes &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()))
            .toHex();
}

QList<QByteArray> commandsOf(const boardsim::SimulatedBoard &board)
{
    QList<QByteArray> out;
    for (const auto &command : board.commands())
        out.append(hex(command.bytes));
    return out;
}

Bytes readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return Bytes(bytes.begin(), bytes.end());
}

// A job of some thousand bytes, so that it takes several pages on the board.
void writeJob(const QByteArray &path)
{
    VX_StrtWFile(path.constData());
    VX_wSetRefPointMode(2);
    VX_wStrtProcess();
    VX_wPListVel(0, 50);
    VX_wSetLayerNum(0);
    for (int i = 0; i < 1500; ++i) {
        if (i % 10 == 0)
            VX_wMoveTo(i * 0.01, 0);
        else
            VX_wLineTo(i * 0.01, (i % 3) * 0.7);
    }
    VX_wSetFileEnd();
}

} // namespace

// Documents on the board: their count, names and times, the commands about them, page reads and
// the download of a job file, against a simulated board on UDP loopback (and behind a virtual
// FTDI device where the link must go away).
class TestDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void countAndTime_data();
    void countAndTime();
    void names();
    void sentCommands_data();
    void sentCommands();
    void emptyDownloadName();
    void pageCount();
    void pageData_data();
    void pageData();
    void downloadAndReadBack();
    void uploadOnAFaultyLink_data();
    void uploadOnAFaultyLink();
    void cutUploadSparesAnotherBoard_data();
    void cutUploadSparesAnotherBoard();
    void cutUploadSparesWhatItsBoardTookSince_data();
    void cutUploadSparesWhatItsBoardTookSince();
    void cutUploadKeepsAWholeJob_data();
    void cutUploadKeepsAWholeJob();
    void pageReadReconnects();
    void pageReadGivesUpOnAGoneBoard();

private:
    // The board of the test reached over "network", "ftdi" or "com", open.
    uint16_t openOver(const QString &transport);
    // The job file of writeJob, downloaded under name in pieces of 1024 bytes as the program
    // does; the status of the first write that failed, else 0. Before the piece at abortAt the
    // library's waits are aborted.
    uint16_t upload(const Bytes &file, const char *name, std::size_t abortAt = SIZE_MAX);
    // The job of writeJob, its upload under "job1" cut by an abort at its fourth piece, with what
    // the board keeps of it once its download is ended.
    struct CutUpload
    {
        Bytes file;
        Document leftover;
    };
    CutUpload cutUpload();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<boardsim::SimulatedBoard> m_board;
};

void TestDocuments::initTestCase()
{
    qputenv("VEXMO_UDP_LOCAL_PORT", "0");
}

void TestDocuments::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_board = std::make_unique<boardsim::SimulatedBoard>();
    qputenv("VEXMO_UDP_BOARD_PORT", QByteArray::number(m_board->listenUdp()));
    QCOMPARE(VX_SetCardType1(1), uint16_t(0));
    QCOMPARE(VX_Open(1, 0, "127.0.0.1"), uint16_t(0));
    m_board->clearRecords();
}

void TestDocuments::cleanup()
{
    VX_Close();
    m_board.reset();
    qunsetenv("VEXMO_FTDI_VIRTUAL_DEVICES");
    qunsetenv("VEXMO_COM_DEVICE");
    m_dir.reset();
}

void TestDocuments::countAndTime_data()
{
    QTest::addColumn<int>("document");
    QTest::addColumn<int>("address");

    QTest::newRow("0 counts as 1") << 0 << 0x391;
    QTest::newRow("1") << 1 << 0x391;
    QTest::newRow("42") << 42 << 0x3BA;
    QTest::newRow("99") << 99 << 0x3F3;
    QTest::newRow("250 counts as 99") << 250 << 0x3F3;
}

void TestDocuments::countAndTime()
{
    QFETCH(int, document);
    QFETCH(int, address);

    m_board->setRegister(0x205, 3);
    m_board->setRegister(uint16_t(address), 12345);
    int32_t count = 0;
    QCOMPARE(VX_GetTotalDocNum(&count), uint16_t(0));
    QCOMPARE(count, 3);
    int32_t time = 0;
    QCOMPARE(VX_GetDocumentTime(uint16_t(document), &time), uint16_t(0));
    QCOMPARE(time, 12345);
    QCOMPARE(int(m_board->registerLog().back().address), address);
    QCOMPARE(VX_GetDocumentTime(1, nullptr), uint16_t(1));
    QCOMPARE(VX_GetTotalDocNum(nullptr), uint16_t(1));
}

void TestDocuments::names()
{
    m_board->setDocument(7, Document{"engrave", {0xD7}});
    m_board->setDocument(99, Document{std::string(120, 'n'), {0xD7}});
    char name[VX_DOCUMENT_NAME_SIZE] = {};

    QCOMPARE(VX_GetDocumentName(7, name), uint16_t(0));
    QCOMPARE(QByteArray(name), QByteArray("engrave"));
    QCOMPARE(m_board->commands().back().bytes, (Bytes{0xE8, 0x01, 0x00, 0x07}));
    // A reply holds at most 96 bytes of name; the rest never arrives.
    QCOMPARE(VX_GetDocumentName(99, name), uint16_t(0));
    QCOMPARE(QByteArray(name), QByteArray(96, 'n'));

    // Document 100 is refused before anything is sent.
    m_board->clearRecords();
    QCOMPARE(VX_GetDocumentName(100, name), uint16_t(1));
    QCOMPARE(VX_GetDocumentName(7, nullptr), uint16_t(1));
    QVERIFY(m_board->commands().empty());

    // A reply of the head alone is an empty name; a wrong head is refused with 2.
    Bytes reply;
    m_board->setHandler(0xE801, [&](const Command &) { return std::optional<Bytes>(reply); });
    reply = {0xE8, 0x01, 0x00, 0x07};
    QCOMPARE(VX_GetDocumentName(7, name), uint16_t(0));
    QCOMPARE(QByteArray(name), QByteArray());
    reply = {0xE8, 0x02, 0x00, 0x07, 'x'};
    QCOMPARE(VX_GetDocumentName(7, name), uint16_t(2));
    reply = {0xE8, 0x01, 0x00, 0x08, 'x'};
    QCOMPARE(VX_GetDocumentName(7, name), uint16_t(2));
    reply = {0xE8, 0x01, 0x00};
    QCOMPARE(VX_GetDocumentName(7, name), uint16_t(2));
}

void TestDocuments::sentCommands_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("document");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("time") << 0 << 5 << QByteArray("e8040005");
    QTest::newRow("select") << 1 << 130 << QByteArray("e8030102");
    QTest::newRow("delete") << 2 << 3 << QByteArray("e80000030003");
}

void TestDocuments::sentCommands()
{
    QFETCH(int, which);
    QFETCH(int, document);
    QFETCH(QByteArray, expected);

    const auto n = uint16_t(document);
    const uint16_t status = which == 0   ? VX_CalDocumentTime(n)
                            : which == 1 ? VX_StrtSelDocument(n)
                                         : VX_DeleteDocument(n);
    QCOMPARE(status, uint16_t(0));
    QVERIFY(m_board->waitForCommands(1));
    QCOMPARE(commandsOf(*m_board), QList<QByteArray>{expected});
}

void TestDocuments::emptyDownloadName()
{
    QCOMPARE(VX_StrtDownFile(""), uint16_t(1));
    QCOMPARE(VX_StrtDownFile(nullptr), uint16_t(1));
    QCOMPARE(VX_StrtDownFile("job1"), uint16_t(0));
    QVERIFY(m_board->waitForCommands(1));
    // The announcement goes out last; before it, only the page counts that tell which documents
    // the board held already.
    QList<QByteArray> sent = commandsOf(*m_board);
    QCOMPARE(sent.takeLast(), QByteArray("e802e7016a6f623100"));
    for (const QByteArray &command : sent)
        QVERIFY2(command.startsWith("e500"), command.constData());
}

void TestDocuments::pageCount()
{
    m_board->setDocument(4, Document{"four", Bytes(3000, 0x11)});
    int32_t count = -1;
    QCOMPARE(VX_GetDocumentPageNum(4, &count), uint16_t(0));
    QCOMPARE(count, 2);
    QCOMPARE(m_board->commands().back().bytes, (Bytes{0xE5, 0x00, 0x04}));

    m_board->setHandler(0xE500, [](const Command &) {
        return std::optional<Bytes>(Bytes{0xE5, 0x00, 0x05, 0, 0, 0, 0, 9});
    });
    count = -1;
    QCOMPARE(VX_GetDocumentPageNum(4, &count), uint16_t(1));
    QCOMPARE(count, 0);
    // The head alone, without the count.
    m_board->setHandler(0xE500, [](const Command &) {
        return std::optional<Bytes>(Bytes{0xE5, 0x00, 0x04, 0x00, 0x00});
    });
    QCOMPARE(VX_GetDocumentPageNum(4, &count), uint16_t(1));
    QCOMPARE(VX_GetDocumentPageNum(4, nullptr), uint16_t(1));
}

void TestDocuments::pageData_data()
{
    QTest::addColumn<uint>("page");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("expected");

    enum { None, WrongSum, WrongPage, WrongDocument };
    QByteArray ended(2112, '\x11');
    ended[100] = char(0xD7);
    QTest::newRow("last page") << 1u << ended << int(None) << 4 << 101 << ended.left(101);
    QByteArray named = ended;
    named.replace(0, 10, QByteArray("abcdefghi\0", 10));
    QTest::newRow("page 0 without its name")
            << 0u << named << int(None) << 4 << 91 << named.mid(10, 91);
    const QByteArray full(2112, '\x22');
    QTest::newRow("more pages follow") << 2u << full << int(None) << 0 << 2112 << full;
    QTest::newRow("large page number") << 300000u << full << int(None) << 0 << 2112 << full;
    QTest::newRow("wrong sum") << 1u << ended << int(WrongSum) << 1 << -1 << QByteArray();
    QTest::newRow("wrong page") << 1u << ended << int(WrongPage) << 1 << -1 << QByteArray();
    QTest::newRow("wrong document") << 1u << ended << int(WrongDocument) << 1 << -1 << QByteArray();
}

void TestDocuments::pageData()
{
    QFETCH(uint, page);
    QFETCH(QByteArray, data);
    QFETCH(int, fault);
    QFETCH(int, status);
    QFETCH(int, length);
    QFETCH(QByteArray, expected);

    const Bytes field(data.begin(), data.end());
    m_board->setHandler(0xE501, [&](const Command &command) {
        const auto asked
                = static_cast<uint32_t>(boardsim::valueFromGroups(command.bytes.data() + 3));
        Bytes reply = boardsim::documentPage(fault == 3 ? 6 : command.bytes[2],
                                             fault == 2 ? asked + 1 : asked, field);
        if (fault == 1)
            reply.back() ^= 1;
        return std::optional<Bytes>(reply);
    });

    std::vector<uint8_t> buffer(VX_DOCUMENT_PAGE_SIZE, 0xEE);
    int32_t got = -1;
    QCOMPARE(int(VX_GetDocumentPageData(5, page, buffer.data(), &got)), status);
    const Bytes request = m_board->commands().back().bytes;
    QCOMPARE(request[2], uint8_t(5));
    QCOMPARE(uint32_t(boardsim::valueFromGroups(request.data() + 3)), page);
    if (status == 1) {
        QVERIFY(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xEE; }));
        return;
    }
    QCOMPARE(got, length);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(buffer.data()), got), expected);
    QCOMPARE(VX_GetDocumentPageData(5, page, nullptr, &got), uint16_t(1));
}

void TestDocuments::downloadAndReadBack()
{
    // The road of a download: the job into a file, the writer reset, the announcement, the
    // file's bytes as they are.
    const QByteArray path = QFile::encodeName(m_dir->filePath("job.u"));
    writeJob(path);
    const Bytes file = readFile(m_dir->filePath("job.u"));
    QVERIFY(file.size() > 2 * VX_DOCUMENT_PAGE_SIZE);
    QCOMPARE(VX_IsValidUFile(path.constData()), uint16_t(0));

    QCOMPARE(VX_StrtWFile(nullptr), uint16_t(0));
    QCOMPARE(VX_StrtDownFile("job1"), uint16_t(0));
    for (std::size_t at = 0; at < file.size(); at += 1024) {
        const auto n = static_cast<int32_t>(std::min<std::size_t>(1024, file.size() - at));
        QCOMPARE(VX_WritePort(file.data() + at, n), uint16_t(0));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_board->documents().empty(), 20000);
    const auto documents = m_board->documents();
    const Bytes plain = boardsim::unscrambled(file, vexmo::KeyByte1);
    QCOMPARE(documents.begin()->second.name, std::string("job1"));
    QCOMPARE(hex(documents.begin()->second.job), hex(plain));
    const uint16_t number = documents.begin()->first;

    // Read back page by page, it is the same job.
    int32_t pages = 0;
    QCOMPARE(VX_GetDocumentPageNum(number, &pages), uint16_t(0));
    QVERIFY(pages >= 3);
    Bytes back;
    std::vector<uint8_t> buffer(VX_DOCUMENT_PAGE_SIZE);
    uint16_t status = 0;
    for (int32_t page = 0; page < pages && status == 0; ++page) {
        int32_t length = 0;
        status = VX_GetDocumentPageData(number, uint32_t(page), buffer.data(), &length);
        QVERIFY(status == 0 || status == 4);
        QCOMPARE(status == 4, page == pages - 1);
        back.insert(back.end(), buffer.begin(), buffer.begin() + length);
    }
    QCOMPARE(hex(back), hex(plain));
    const auto job = boardsim::job::decode(back);
    QVERIFY(job.wellFormed());
    QVERIFY(job.checksumMatches());
}

uint16_t TestDocuments::openOver(const QString &transport)
{
    if (transport == u"ftdi") {
        const QByteArray socket = QFile::encodeName(m_dir->filePath("ftdi0"));
        m_board->attachVirtualFtdi(socket.toStdString());
        qputenv("VEXMO_FTDI_VIRTUAL_DEVICES", "KX0000=" + socket);
        return VX_Open(0, 0, "0");
    }
    if (transport == u"com") {
        const QString link = m_dir->filePath(QStringLiteral("COM5"));
        if (!QFile::exists(link))
            QFile::link(QString::fromStdString(m_board->openComPort()), link);
        qputenv("VEXMO_COM_DEVICE", QFile::encodeName(m_dir->filePath(QStringLiteral("COM{n}"))));
        return VX_Open(0, 5, "ignored");
    }
    return VX_Open(1, 0, "127.0.0.1");
}

uint16_t TestDocuments::upload(const Bytes &file, const char *name, std::size_t abortAt)
{
    if (VX_StrtWFile(nullptr) != 0 || VX_StrtDownFile(name) != 0)
        return 1;
    for (std::size_t at = 0; at < file.size(); at += 1024) {
        if (at == abortAt)
            VX_SetAbort(VX_ABORT_ALL);
        const auto n = static_cast<int32_t>(std::min<std::size_t>(1024, file.size() - at));
        if (const uint16_t status = VX_WritePort(file.data() + at, n); status != 0)
            return status;
    }
    return 0;
}

void TestDocuments::uploadOnAFaultyLink_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("fault");
    // The fault meets the fourth piece of the download.
    QTest::newRow("network, piece repeated") << "network"
                                             << "repeat";
    QTest::newRow("network, piece lost") << "network"
                                         << "loss";
    QTest::newRow("network, acknowledgement lost") << "network"
                                                   << "lost ack";
    QTest::newRow("network, last acknowledgement lost") << "network"
                                                        << "last ack";
    QTest::newRow("network, abort") << "network"
                                    << "abort";
    QTest::newRow("ftdi, abort") << "ftdi"
                                 << "abort";
    QTest::newRow("com, abort") << "com"
                                << "abort";
}

void TestDocuments::uploadOnAFaultyLink()
{
    QFETCH(QString, transport);
    QFETCH(QString, fault);

    const QByteArray path = QFile::encodeName(m_dir->filePath("job.u"));
    writeJob(path);
    const Bytes file = readFile(m_dir->filePath("job.u"));
    const Bytes plain = boardsim::unscrambled(file, vexmo::KeyByte1);
    const std::size_t pieces = (file.size() + 1023) / 1024;
    QVERIFY(pieces > 4);
    // A document of the user's under the same name stays whatever becomes of the upload.
    const Document earlier{"job1", {0xD8, 0x10, 0xD7}};
    m_board->setDocument(0, earlier);
    if (transport != u"network") {
        VX_Close();
        QCOMPARE(openOver(transport), uint16_t(0));
    }

    const std::size_t target = fault == u"last ack" ? pieces : 4;
    std::atomic<std::size_t> seen{0};
    using Fate = boardsim::SimulatedBoard::PacketFate;
    const Fate fate = fault == u"repeat"                             ? Fate::Repeat
                      : fault == u"loss"                             ? Fate::Lose
                      : fault == u"lost ack" || fault == u"last ack" ? Fate::LoseAck
                                                                     : Fate::Deliver;
    m_board->setPacketFate([&](const Bytes &datagram, bool downloading) {
        // Pieces of the download are the long datagrams.
        if (!downloading || datagram.size() < 100)
            return Fate::Deliver;
        return ++seen == target ? fate : Fate::Deliver;
    });
    const uint16_t first = upload(file, "job1", fault == u"abort" ? 3 * 1024 : SIZE_MAX);
    VX_SetAbort(VX_ABORT_NONE);
    m_board->setPacketFate(nullptr);

    const auto stored = [&] {
        std::vector<Document> out;
        for (const auto &[number, document] : m_board->documents())
            if (number != 0)
                out.push_back(document);
        return out;
    };
    const auto whole = [&](const std::vector<Document> &documents) {
        return documents.size() == 1 && documents.front().name == "job1"
               && hex(documents.front().job) == hex(plain);
    };
    // The board opens again, as the program does after a failure.
    VX_Close();
    QCOMPARE(openOver(transport), uint16_t(0));
    if (first == 0) {
        // Success means the board holds the job as it was sent, once.
        QVERIFY(whole(stored()));
    } else {
        // A failed upload leaves no part of itself behind. When the board took it all and only
        // its confirmation was cut, the whole job stays, as any whole job does: it cannot be
        // told from one the user stored.
        QVERIFY(fault != u"repeat");
        QVERIFY(stored().empty() || whole(stored()));
    }
    for (const auto &[number, document] : m_board->documents())
        if (number != 0)
            QCOMPARE(VX_DeleteDocument(number), uint16_t(0));
    QTRY_COMPARE(stored().size(), std::size_t(0));

    // And takes a fresh upload.
    QCOMPARE(upload(file, "job1"), uint16_t(0));
    QVERIFY(whole(stored()));
    QCOMPARE(m_board->documents().at(0), earlier);
}

TestDocuments::CutUpload TestDocuments::cutUpload()
{
    writeJob(QFile::encodeName(m_dir->filePath("job.u")));
    CutUpload cut{readFile(m_dir->filePath("job.u")), {}};
    const std::size_t reached = 3 * 1024;
    if (cut.file.size() <= reached + 1024)
        return {};
    if (upload(cut.file, "job1", reached) == 0)
        return {};
    VX_SetAbort(VX_ABORT_NONE);
    // What reached the board, then the zero bytes that finish any record and the end byte.
    const Bytes plain = boardsim::unscrambled(cut.file, vexmo::KeyByte1);
    Bytes job(plain.begin(), plain.begin() + reached);
    job.insert(job.end(), 15, 0x00);
    job.push_back(0xD7);
    cut.leftover = Document{"job1", job};
    return cut;
}

void TestDocuments::cutUploadSparesAnotherBoard_data()
{
    QTest::addColumn<QString>("first");  // how the board of the cut upload was reached
    QTest::addColumn<QString>("second"); // and the other board: "ftdi", or "ftdi in its place"
    QTest::addColumn<Documents>("held"); // by the other board
    QTest::addColumn<bool>("leftover");  // the other board holds a copy cut as this one was too

    const Documents users{{"alpha", {0xD8, 0x10, 0xD7}},
                          {"beta", {0xD8, 0x11, 0xD7}},
                          {"gamma", {0xD8, 0x12, 0xD7}}};
    QTest::newRow("three of the user's") << "network"
                                         << "ftdi" << users << false;
    QTest::newRow("one under the upload's name")
            << "network"
            << "ftdi" << Documents{{"job1", {0xD8, 0x10, 0xD7}}} << false;
    // A board unplugged and another on the same USB port: the device tells them apart.
    QTest::newRow("in its place, a copy like this one's")
            << "ftdi"
            << "ftdi in its place" << Documents{users.front()} << true;
}

void TestDocuments::cutUploadSparesAnotherBoard()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(Documents, held);
    QFETCH(bool, leftover);

    const Document earlier{"earlier", {0xD8, 0x10, 0xD7}};
    m_board->setDocument(0, earlier);
    if (first != u"network") {
        VX_Close();
        QCOMPARE(openOver(first), uint16_t(0));
    }
    const CutUpload cut = cutUpload();
    QVERIFY(!cut.file.empty());
    if (leftover)
        held.push_back(cut.leftover);

    // The user goes on with another board.
    VX_Close();
    boardsim::SimulatedBoard other;
    for (std::size_t i = 0; i < held.size(); ++i)
        other.setDocument(uint8_t(i), held[i]);
    const QByteArray socket = QFile::encodeName(m_dir->filePath("ftdi1"));
    other.attachVirtualFtdi(socket.toStdString());
    const QByteArray serial = second == u"ftdi in its place" ? "KX0001=" : "KX0000=";
    qputenv("VEXMO_FTDI_VIRTUAL_DEVICES", serial + socket);
    QCOMPARE(VX_Open(0, 0, "0"), uint16_t(0));
    QCOMPARE(upload(cut.file, "job1"), uint16_t(0));

    // Its documents stay, beside the new job; nothing of the cut download reached it.
    std::map<uint8_t, Document> expected;
    for (std::size_t i = 0; i < held.size(); ++i)
        expected[uint8_t(i)] = held[i];
    const auto documents = other.documents();
    QCOMPARE(documents.size(), held.size() + 1);
    for (const auto &[number, document] : expected)
        QCOMPARE(documents.at(number), document);
    for (const Command &command : other.commands())
        QVERIFY2(command.code() != 0xE800, hex(command.bytes).constData());

    // The first board, opened again, ends the cut download and deletes its copy alone.
    VX_Close();
    if (first == u"network") {
        QCOMPARE(openOver(first), uint16_t(0));
    } else {
        qputenv("VEXMO_FTDI_VIRTUAL_DEVICES",
                "KX0000=" + QFile::encodeName(m_dir->filePath("ftdi0")));
        QCOMPARE(VX_Open(0, 0, "0"), uint16_t(0));
    }
    QCOMPARE(m_board->documents(), (std::map<uint8_t, Document>{{0, earlier}}));
    VX_Close();
    QCOMPARE(other.documents().size(), held.size() + 1);
}

void TestDocuments::cutUploadSparesWhatItsBoardTookSince_data()
{
    QTest::addColumn<Document>("added");
    QTest::newRow("another name") << Document{"alpha", {0xD8, 0x10, 0xD7}};
    QTest::newRow("the upload's name") << Document{"job1", {0xD8, 0x10, 0xD7}};
    // The bytes of the cut copy, under another name.
    QTest::newRow("the copy's bytes") << Document{"job2", {}};
}

void TestDocuments::cutUploadSparesWhatItsBoardTookSince()
{
    QFETCH(Document, added);

    const Document earlier{"earlier", {0xD8, 0x10, 0xD7}};
    m_board->setDocument(0, earlier);
    const CutUpload cut = cutUpload();
    QVERIFY(!cut.file.empty());
    if (added.job.empty())
        added.job = cut.leftover.job;

    // Meanwhile the board takes a document from its panel, or from another computer.
    m_board->setDocument(1, added);
    VX_Close();
    QCOMPARE(openOver("network"), uint16_t(0));
    QCOMPARE(m_board->documents(), (std::map<uint8_t, Document>{{0, earlier}, {1, added}}));

    // The next upload finds nothing more of the cut one.
    QCOMPARE(upload(cut.file, "job1"), uint16_t(0));
    QCOMPARE(m_board->documents().size(), std::size_t(3));
    QCOMPARE(m_board->documents().at(1), added);
}

void TestDocuments::cutUploadKeepsAWholeJob_data()
{
    QTest::addColumn<QString>("holder");  // of the whole job: "same board", "same address" or
                                          // "same serial" (another board, FTDI index 0)
    QTest::addColumn<bool>("boardCheck"); // card type 1, or 2, which opens without the check
    QTest::addColumn<bool>("endAlone");   // the last piece is the end byte alone

    QTest::newRow("same board") << "same board" << true << false;
    QTest::newRow("same board, the end byte alone") << "same board" << true << true;
    QTest::newRow("same address") << "same address" << true << false;
    QTest::newRow("same address, no board check") << "same address" << false << false;
    QTest::newRow("same serial") << "same serial" << true << false;
    QTest::newRow("same serial, no board check") << "same serial" << false << true;
}

// An upload cut at its last piece leaves a part of the job with the padding and end byte of the
// cut, which goes once the board answers again; a document that reads back as the whole job
// stays, on the board the upload went to and on any other that the link cannot tell from it.
void TestDocuments::cutUploadKeepsAWholeJob()
{
    QFETCH(QString, holder);
    QFETCH(bool, boardCheck);
    QFETCH(bool, endAlone);

    const std::uint8_t key = boardCheck ? vexmo::KeyByte1 : vexmo::KeyByte2;
    const QString transport
            = holder == u"same serial" ? QStringLiteral("ftdi") : QStringLiteral("network");
    VX_Close();
    m_board->setKeyByte(key);
    QCOMPARE(VX_SetCardType1(boardCheck ? 1 : 2), uint16_t(0));
    QCOMPARE(openOver(transport), uint16_t(0));

    writeJob(QFile::encodeName(m_dir->filePath("job.u")));
    const Bytes file = readFile(m_dir->filePath("job.u"));
    QVERIFY(file.size() > 2 * 1024);
    std::vector<std::size_t> pieces;
    for (std::size_t at = 0; at < file.size(); at += 1024)
        pieces.push_back(std::min<std::size_t>(1024, file.size() - at));
    if (endAlone) {
        --pieces.back();
        pieces.push_back(1);
    }
    QCOMPARE(VX_StrtWFile(nullptr), uint16_t(0));
    QCOMPARE(VX_StrtDownFile("job1"), uint16_t(0));
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < pieces.size(); at += pieces[i++])
        QCOMPARE(VX_WritePort(file.data() + at, int32_t(pieces[i])), uint16_t(0));
    // The link goes with the last piece, before the board took it: on the network the piece is
    // lost on its way, and the abort keeps the library from sending it again.
    std::atomic<bool> cut{false};
    using Fate = boardsim::SimulatedBoard::PacketFate;
    m_board->setPacketFate([&](const Bytes &, bool downloading) {
        if (!cut || !downloading)
            return Fate::Deliver;
        VX_SetAbort(VX_ABORT_ALL);
        return Fate::Lose;
    });
    cut = true;
    if (transport != u"network")
        VX_SetAbort(VX_ABORT_ALL);
    QCOMPARE(VX_WritePort(file.data() + at, int32_t(pieces.back())), uint16_t(1));
    m_board->setPacketFate(nullptr);
    VX_SetAbort(VX_ABORT_NONE);
    VX_Close();

    const Document whole{"job1", boardsim::unscrambled(file, key)};
    if (holder == u"same board") {
        // The user stores the job there meanwhile, from the board's panel or another computer.
        m_board->setDocument(5, whole);
        QCOMPARE(openOver(transport), uint16_t(0));
        // Only the cut part went.
        QCOMPARE(m_board->documents(), (std::map<uint8_t, Document>{{5, whole}}));
        return;
    }

    boardsim::SimulatedBoard other(key);
    other.setDocument(0, whole);
    if (holder == u"same address") {
        qputenv("VEXMO_UDP_BOARD_PORT", QByteArray::number(other.listenUdp()));
        QCOMPARE(VX_Open(1, 0, "127.0.0.1"), uint16_t(0));
    } else {
        const QByteArray socket = QFile::encodeName(m_dir->filePath("ftdi1"));
        other.attachVirtualFtdi(socket.toStdString());
        qputenv("VEXMO_FTDI_VIRTUAL_DEVICES", "KX0000=" + socket);
        QCOMPARE(VX_Open(0, 0, "0"), uint16_t(0));
    }
    QCOMPARE(other.documents(), (std::map<uint8_t, Document>{{0, whole}}));
    VX_Close();
}

void TestDocuments::pageReadReconnects()
{
    m_board->setDocument(1, Document{"one", {0x11, 0xD7}});
    std::vector<uint8_t> buffer(VX_DOCUMENT_PAGE_SIZE);
    int32_t length = 0;
    // The connection is closed: the request cannot go out, the read fails and opens it again.
    VX_Close();
    QCOMPARE(VX_GetDocumentPageData(1, 0, buffer.data(), &length), uint16_t(1));
    QCOMPARE(VX_GetDocumentPageData(1, 0, buffer.data(), &length), uint16_t(4));
    QCOMPARE(length, 2);
}

void TestDocuments::pageReadGivesUpOnAGoneBoard()
{
    VX_Close();
    boardsim::SimulatedBoard usb;
    const QByteArray socket = QFile::encodeName(m_dir->filePath("ftdi0"));
    usb.attachVirtualFtdi(socket.toStdString());
    qputenv("VEXMO_FTDI_VIRTUAL_DEVICES", "KX0000=" + socket);
    QCOMPARE(VX_Open(0, 0, "0"), uint16_t(0));
    usb.unplug();

    // The board never comes back: the read still returns, having tried a bounded number of
    // times to reopen the device.
    std::vector<uint8_t> buffer(VX_DOCUMENT_PAGE_SIZE);
    int32_t length = 0;
    QCOMPARE(VX_GetDocumentPageData(1, 0, buffer.data(), &length), uint16_t(1));
    QCOMPARE(VX_GetDocumentPageData(1, 0, buffer.data(), &length), uint16_t(1));
}

QTEST_GUILESS_MAIN(TestDocuments)
#include "tst_documents.moc"
