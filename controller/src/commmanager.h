#pragma once

#include "comm.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexmo {

// The one connection of the process: the current transport, how it was last opened and the
// address that reconnecting reuses. With no transport, opens fail with 1 and reads and writes
// return 0.
class CommManager
{
public:
    enum TransportKind : std::uint16_t { Ftdi = 0, ComPort = 1, Network = 2 };

    static CommManager &instance();

    ~CommManager();

    // Closes and deletes the current transport and creates one of kind; any other value leaves
    // none.
    void SelectTransport(std::uint16_t kind);
    // Puts transport in place of the current one.
    void SetTransport(std::unique_ptr<Comm> transport);
    Comm *Transport() const { return m_transport.get(); }
    // Of TransportKind, or none when no transport or one put in place from outside.
    std::uint16_t transportKind() const { return m_transportKind; }

    std::uint16_t Open(const char *address);
    std::uint32_t WriteToConnection(const std::uint8_t *data, std::uint32_t length);
    // Bytes put back come first, alone.
    std::uint32_t ReadFromConnection(std::uint8_t *buffer, std::uint32_t length);
    void Close();
    // Bytes read with an earlier answer that belong to the next one.
    void PutBack(const std::uint8_t *data, std::uint32_t length);
    // Drops the bytes put back; whether there were any.
    bool DropPutBack();

    // What VX_Open was given: kind 0 USB (FTDI or COM port), 1 network.
    std::uint16_t kind() const { return m_kind; }
    void setKind(std::uint16_t kind) { m_kind = kind; }
    std::uint16_t port() const { return m_port; }
    void setPort(std::uint16_t port) { m_port = port; }
    bool boardCheck() const { return m_boardCheck; }
    void setBoardCheck(bool on) { m_boardCheck = on; }
    const std::string &savedAddress() const { return m_savedAddress; }
    void setSavedAddress(std::string address) { m_savedAddress = std::move(address); }

    // An open at address passed the board check (or had none to pass) on the current transport.
    void rememberVerified(const std::string &address);
    // The model word the board answered at the last open's board check; none when the check was
    // off or failed.
    const std::optional<std::int32_t> &checkedModelWord() const { return m_checkedModelWord; }
    void setCheckedModelWord(std::optional<std::int32_t> word) { m_checkedModelWord = word; }
    // Whether a job-control command may open the connection again when it finds it closed: set
    // by every open attempt, cleared by the program's own close.
    void setReopenAllowed(bool allowed) { m_reopenAllowed = allowed; }
    // Opens the current transport again at the address that last passed the board check, when
    // the connection was lost rather than closed by the program (a read that timed out, or a
    // reconnection that failed or was cut short) and the transport is of the same kind. true
    // when the transport is open afterwards.
    bool ReopenAfterLoss();

private:
    CommManager() = default;

    std::uint16_t m_kind = 0;
    std::uint16_t m_port = 0;
    bool m_boardCheck = true;
    std::string m_savedAddress;
    std::unique_ptr<Comm> m_transport;
    static constexpr std::uint16_t NoTransport = 0xFFFF;
    std::uint16_t m_transportKind = NoTransport;
    std::string m_verifiedAddress;
    std::uint16_t m_verifiedKind = NoTransport;
    std::optional<std::int32_t> m_checkedModelWord;
    bool m_reopenAllowed = false;
    std::vector<std::uint8_t> m_putBack;
};

// One write of the whole buffer: 0 when every byte went out (or there was none), else 1.
std::uint16_t WriteAll(const std::uint8_t *data, std::uint32_t length);
// WriteAll for a command that must go at once or not at all (Comm::WriteUrgent).
std::uint16_t WriteAllUrgent(const std::uint8_t *data, std::uint32_t length);

// Attached FTDI devices: 0 and the count when there is at least one, else 1 and 0.
std::uint16_t CountFtdiDevices(std::uint16_t *count);
// Serial number of the device at index with its terminating zero, into a destination of at
// least ftdi::SerialNumberSize bytes; 0, or 1 when there is no such device.
std::uint16_t FtdiSerialNumber(std::uint16_t index, char *destination);

} // namespace vexmo
