/*
 * Passes opens, reads, writes and closes to the one current transport and supplies a failure
 * result when there is none. Bytes put back wait in a buffer that ReadFromConnection empties
 * before it touches the transport; Open, Close and SetTransport discard them. A verified address
 * is stored with the transport kind it was used on, and ReopenAfterLoss acts only while that kind
 * is still selected. The free functions reduce byte counts to a 0 or 1 status and query the FTDI
 * layer.
 */
#include "commmanager.h"

#include "abort.h"
#include "ftdcom.h"
#include "ftdilayer.h"
#include "protocol.h"
#include "settings.h"
#include "udpcom.h"
#include "usbcom.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vexmo {

CommManager &CommManager::instance()
{
    static CommManager manager;
    return manager;
}

CommManager::~CommManager()
{
    if (m_transport)
        m_transport->Close();
}

void CommManager::SelectTransport(std::uint16_t kind)
{
    SetTransport(nullptr);
    // Has to follow SetTransport, which resets the kind. Values 0 to 2 are kept; 3 and above
    // become NoTransport, in line with the default case that creates nothing.
    m_transportKind = kind <= Network ? kind : NoTransport;
    switch (kind) {
    case Ftdi:
        m_transport = std::make_unique<FTDCom>(settings::readTimeoutMs());
        break;
    case ComPort:
        m_transport = std::make_unique<USBCom>(settings::readTimeoutMs());
        break;
    case Network:
        m_transport = std::make_unique<UDP>(std::make_unique<UDPCom>(settings::readTimeoutMs()));
        break;
    default:
        break;
    }
}

void CommManager::SetTransport(std::unique_ptr<Comm> transport)
{
    m_putBack.clear();
    if (m_transport)
        m_transport->Close();
    m_transport = std::move(transport);
    // A transport put in place from outside is of no kind an address was checked on.
    m_transportKind = NoTransport;
}

void CommManager::rememberVerified(const std::string &address)
{
    m_verifiedAddress = address;
    m_verifiedKind = m_transportKind;
}

bool CommManager::ReopenAfterLoss()
{
    if (!m_transport)
        return false;
    if (m_transport->IsOpen())
        return true;
    // NoTransport is tested on its own because m_verifiedKind starts with that value too, so
    // comparing the kinds alone could match for a transport put in place from outside.
    if (!m_reopenAllowed || m_verifiedAddress.empty() || m_transportKind == NoTransport
        || m_verifiedKind != m_transportKind)
        return false;
    if (m_transport->Open(m_verifiedAddress.c_str()) != 0)
        return false;
    // Updated only after the open succeeded, so that savedAddress names the link now in use.
    m_savedAddress = m_verifiedAddress;
    return true;
}

std::uint16_t CommManager::Open(const char *address)
{
    m_putBack.clear();
    // A late datagram still comes to the same port after a reopen of the network link.
    if (m_transportKind != Network)
        ForgetStaleAnswers();
    return m_transport ? m_transport->Open(address) : 1;
}

std::uint32_t CommManager::WriteToConnection(const std::uint8_t *data, std::uint32_t length)
{
    return m_transport ? m_transport->Write(data, length) : 0;
}

std::uint32_t CommManager::ReadFromConnection(std::uint8_t *buffer, std::uint32_t length)
{
    if (!m_transport || !buffer || length == 0)
        return 0;
    // An answer that came with the one before it is read from there alone: a reply of no fixed
    // length must not wait for more.
    if (!m_putBack.empty()) {
        // With 3 bytes put back and 8 asked for, this returns 3; with 10 put back, it returns 8
        // and the other 2 wait for the next read.
        const auto taken
                = static_cast<std::uint32_t>(std::min<std::size_t>(m_putBack.size(), length));
        std::copy_n(m_putBack.begin(), taken, buffer);
        m_putBack.erase(m_putBack.begin(), m_putBack.begin() + taken);
        return taken;
    }
    return m_transport->Read(buffer, length);
}

void CommManager::PutBack(const std::uint8_t *data, std::uint32_t length)
{
    // Added at the end, so bytes from several calls are read in the order they were put back.
    m_putBack.insert(m_putBack.end(), data, data + length);
}

bool CommManager::DropPutBack()
{
    const bool any = !m_putBack.empty();
    m_putBack.clear();
    return any;
}

void CommManager::Close()
{
    m_putBack.clear();
    if (m_transport)
        m_transport->Close();
}

std::uint16_t WriteAll(const std::uint8_t *data, std::uint32_t length)
{
    if (length == 0)
        return 0;
    // A partial write counts as a failure: 4 of 6 bytes gives 1.
    return CommManager::instance().WriteToConnection(data, length) == length ? 0 : 1;
}

std::uint16_t WriteAllUrgent(const std::uint8_t *data, std::uint32_t length)
{
    if (length == 0)
        return 0;
    const UrgentWrite urgent;
    Comm *transport = CommManager::instance().Transport();
    return transport && transport->WriteUrgent(data, length) == length ? 0 : 1;
}

std::uint16_t CountFtdiDevices(std::uint16_t *count)
{
    std::vector<std::string> serialNumbers;
    const bool listed = ftdi::backend().listSerialNumbers(&serialNumbers);
    if (!listed || serialNumbers.empty()) {
        if (count)
            *count = 0;
        return 1;
    }
    // Capped because the cast alone would wrap: 65536 devices would be reported as 0.
    if (count)
        *count = static_cast<std::uint16_t>(std::min<std::size_t>(serialNumbers.size(), 0xFFFF));
    return 0;
}

std::uint16_t FtdiSerialNumber(std::uint16_t index, char *destination)
{
    std::vector<std::string> serialNumbers;
    if (!destination || !ftdi::backend().listSerialNumbers(&serialNumbers)
        || index >= serialNumbers.size())
        return 1;
    const std::string &serial = serialNumbers[index];
    const std::size_t n = std::min(serial.size(), ftdi::SerialNumberSize - 1);
    std::memcpy(destination, serial.data(), n);
    destination[n] = '\0';
    return 0;
}

} // namespace vexmo
