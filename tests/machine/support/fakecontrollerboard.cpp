/*
 * Answers a controller library's calls from one scripted board, with all state behind one mutex. A
 * caller picks a card type, opens, reads the vendor table and then asks for parameters; each step
 * leaves a flag or value that later ones depend on. Library calls are logged before their
 * arguments are checked, so refused calls appear in calls() too.
 */
#include "fakecontrollerboard.h"

#include <cstring>

void FakeControllerBoard::attach(const Board &board)
{
    std::lock_guard lock(m_mutex);
    m_board = board;
    m_attached = true;
}

void FakeControllerBoard::detach()
{
    std::lock_guard lock(m_mutex);
    m_attached = false;
    m_open = false;
}

void FakeControllerBoard::forceOpenResult(quint16 result)
{
    std::lock_guard lock(m_mutex);
    // A quint16 is never negative, so any value, 0 included, replaces the -1 that means no forced
    // result.
    m_forcedOpenResult = result;
}

bool FakeControllerBoard::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

int FakeControllerBoard::openCount() const
{
    std::lock_guard lock(m_mutex);
    return m_openCount;
}

int FakeControllerBoard::closeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_closeCount;
}

QList<QString> FakeControllerBoard::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

quint16 FakeControllerBoard::setCardType1(int cardType)
{
    std::lock_guard lock(m_mutex);
    m_calls.append(QStringLiteral("setCardType1(%1)").arg(cardType));
    // A refused type leaves the earlier m_cardType in force for the next open().
    if (cardType != 1 && cardType != 8)
        return 1;
    m_cardType = cardType;
    return 0;
}

quint16 FakeControllerBoard::open(int kind, int port, const char *address)
{
    std::lock_guard lock(m_mutex);
    m_calls.append(QStringLiteral("open(%1,%2,%3)")
                           .arg(kind)
                           .arg(port)
                           .arg(QString::fromLatin1(address ? address : "")));
    // Counts attempts, so refused opens are included. Each attempt also drops the previous open
    // state and vendor table before its outcome is known.
    ++m_openCount;
    m_open = false;
    m_vendorTableRead = false;
    if (m_forcedOpenResult >= 0)
        return quint16(m_forcedOpenResult);
    if (kind != 0 || port != 0 || !m_attached)
        return 1;
    // The USB scan opened a board of another model.
    if (m_board.cardType != m_cardType)
        return 2;
    m_open = true;
    return 0;
}

quint16 FakeControllerBoard::close()
{
    std::lock_guard lock(m_mutex);
    m_calls.append(QStringLiteral("close()"));
    ++m_closeCount;
    m_open = false;
    m_vendorTableRead = false;
    return 0;
}

quint16 FakeControllerBoard::uploadVendorPara()
{
    std::lock_guard lock(m_mutex);
    m_calls.append(QStringLiteral("uploadVendorPara()"));
    if (!m_open)
        return 1;
    m_vendorTableRead = true;
    return 0;
}

quint16 FakeControllerBoard::getMachinePara(int id, double *value)
{
    std::lock_guard lock(m_mutex);
    m_calls.append(QStringLiteral("getMachinePara(%1)").arg(id));
    if (id < 0 || id > 8191)
        return 3;
    if (!value)
        return 1;
    // Before a vendor table was read the library holds zeros.
    const bool read = m_vendorTableRead;
    // Ids from 0 to 8191 without a case here succeed with 0.0: id 5 gives status 0, while 8192 was
    // already refused with 3.
    switch (id) {
    case 4:
        *value = read ? m_board.workWidth : 0.0;
        break;
    case 260:
        *value = read ? m_board.workHeight : 0.0;
        break;
    case 1025:
        *value = read ? m_board.laserKind : 0.0;
        break;
    default:
        *value = 0.0;
        break;
    }
    return 0;
}

quint16 FakeControllerBoard::getManiboardVer(char *buffer)
{
    std::lock_guard lock(m_mutex);
    m_calls.append(QStringLiteral("getManiboardVer()"));
    if (!buffer || !m_open)
        return 1;
    // Longer version text is cut to 96 bytes, so the caller's buffer needs room for that many.
    const QByteArray text = m_board.version.left(96);
    std::memcpy(buffer, text.constData(), size_t(text.size()));
    return 0;
}
