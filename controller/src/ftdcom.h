#pragma once

#include "comm.h"
#include "ftdilayer.h"

#include <memory>

namespace vexmo {

// A board on FTDI USB. The address is the device index in decimal. Reads poll the queue every
// 10 ms and take what has come; a read that times out leaves the device open.
class FTDCom final : public Comm
{
public:
    using Comm::Comm;
    ~FTDCom() override;

    std::uint16_t Open(const char *address) override;
    std::uint32_t Write(const std::uint8_t *data, std::uint32_t length) override;
    std::uint32_t Read(std::uint8_t *buffer, std::uint32_t length) override;
    std::uint32_t WriteUrgent(const std::uint8_t *data, std::uint32_t length) override;
    void Close() override;
    bool IsOpen() const override { return m_device != nullptr; }

    std::string LinkName() const override { return "ftdi:" + m_index; }
    bool DropWaiting() override;
    std::uint32_t ReadAny(std::uint8_t *buffer, std::uint32_t length,
                          std::chrono::steady_clock::time_point deadline) override;

protected:
    Drop DropReply(std::uint32_t length, Clock::time_point deadline) override;

private:
    std::uint32_t write(const std::uint8_t *data, std::uint32_t length);

    std::unique_ptr<ftdi::Device> m_device;
    std::string m_index;
};

} // namespace vexmo
