/*
 * Drives real FTDI chips through libftdi1. UsbBackend lists or opens devices with a fresh Context
 * per call, and a successful open moves the libftdi1 context out of it into a UsbDevice, which
 * later closes and frees it. Bytes that queueStatus() pulls from the chip wait in m_ahead; read()
 * hands those out before asking the chip for more, so their order is kept. read() and write() each
 * count down one deadline per call and put the context's own time-out back before they return.
 */
#include "ftdilayer.h"

#include "abort.h"

#include <ftdi.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

namespace vexmo::ftdi {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds: 1.7 ms left gives 1, while 0.4 ms left or a deadline already
// past gives 0, which callers take as time over.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                              .count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// A libftdi1 context with its device list, freed together.
class Context
{
public:
    Context()
        : m_context(ftdi_new())
    {}
    ~Context()
    {
        if (m_list)
            ftdi_list_free(&m_list);
        if (m_context)
            ftdi_free(m_context);
    }
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    ftdi_context *get() const { return m_context; }
    // Hands the context to the caller, who must free it. The list goes first, and both pointers
    // end up null, so the destructor has nothing left to free.
    ftdi_context *release()
    {
        if (m_list)
            ftdi_list_free(&m_list);
        return std::exchange(m_context, nullptr);
    }

    // The attached devices of the standard FTDI vendor and product ids.
    bool findAll()
    {
        if (!m_context)
            return false;
        // The call returns the number of devices found, so an empty bus (0) is a success with a
        // null list; negative values are errors.
        return ftdi_usb_find_all(m_context, &m_list, 0, 0) >= 0;
    }
    ftdi_device_list *list() const { return m_list; }

private:
    ftdi_context *m_context = nullptr;
    ftdi_device_list *m_list = nullptr;
};

class UsbDevice final : public Device
{
public:
    // Takes ownership of a context whose USB device is already open.
    explicit UsbDevice(ftdi_context *context)
        : m_context(context)
    {}
    ~UsbDevice() override
    {
        ftdi_usb_close(m_context);
        ftdi_free(m_context);
    }

    bool reset() override
    {
        // Bytes fetched before the reset would otherwise still be handed out by the next read().
        m_ahead.clear();
        return ftdi_usb_reset(m_context) == 0;
    }
    bool setDataCharacteristics(DataBits bits, StopBits stop, Parity parity) override
    {
        const ftdi_bits_type b = bits == DataBits::Seven ? BITS_7 : BITS_8;
        const ftdi_stopbits_type s = stop == StopBits::Two ? STOP_BIT_2 : STOP_BIT_1;
        const ftdi_parity_type p = parity == Parity::Odd    ? ODD
                                   : parity == Parity::Even ? EVEN
                                                            : NONE;
        return ftdi_set_line_property(m_context, b, s, p) == 0;
    }
    bool setUsbParameters(std::uint32_t inSize, std::uint32_t outSize) override
    {
        // At least 1, since a chunk of 0 would make write() send nothing over and over until its
        // time-out.
        m_writeChunk = std::max<std::uint32_t>(outSize, 1);
        return ftdi_read_data_set_chunksize(m_context, inSize) == 0
               && ftdi_write_data_set_chunksize(m_context, outSize) == 0;
    }
    bool setTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override
    {
        // The members limit a whole read() or write(); the context fields serve the libftdi1 calls
        // made outside those two.
        m_readMs = readMs;
        m_writeMs = writeMs;
        m_context->usb_read_timeout = static_cast<int>(readMs);
        m_context->usb_write_timeout = static_cast<int>(writeMs);
        return true;
    }
    bool purge(bool receive, bool transmit) override
    {
        bool ok = true;
        if (receive) {
            m_ahead.clear();
            // The flush stands left of the &&, so the transmit flush below still runs after a
            // failure here, and one failure is enough to return false.
            ok = ftdi_tciflush(m_context) == 0 && ok;
        }
        if (transmit)
            ok = ftdi_tcoflush(m_context) == 0 && ok;
        return ok;
    }
    bool setRts(bool on) override { return ftdi_setrts(m_context, on ? 1 : 0) == 0; }
    bool setDtr(bool on) override { return ftdi_setdtr(m_context, on ? 1 : 0) == 0; }
    bool setLatencyTimer(std::uint8_t ms) override
    {
        return ftdi_set_latency_timer(m_context, ms) == 0;
    }

    bool queueStatus(std::uint32_t *queued) override
    {
        if (!queued)
            return false;
        // Whatever the chip has already sent on; a short USB wait keeps this call immediate.
        const int saved = m_context->usb_read_timeout;
        m_context->usb_read_timeout = 1;
        std::uint8_t chunk[4096];
        const int got = ftdi_read_data(m_context, chunk, sizeof chunk);
        m_context->usb_read_timeout = saved;
        if (got < 0)
            return false;
        // New bytes go behind those not yet read, and the count reported is the whole buffer, not
        // just this fetch.
        m_ahead.insert(m_ahead.end(), chunk, chunk + got);
        *queued = static_cast<std::uint32_t>(m_ahead.size());
        return true;
    }

    bool read(std::uint8_t *buffer, std::uint32_t length, std::uint32_t *count) override
    {
        if (!buffer || !count)
            return false;
        *count = takeAhead(buffer, length);
        const auto deadline = Clock::now() + std::chrono::milliseconds(m_readMs);
        const int saved = m_context->usb_read_timeout;
        bool ok = true;
        // Each USB wait takes only what is left of the read's own time-out.
        while (*count < length) {
            const int left = remainingMs(deadline);
            // Must stop here: libusb takes a time-out of 0 as no limit, so passing it on could
            // block for good.
            if (left == 0)
                break;
            m_context->usb_read_timeout = left;
            const int got
                    = ftdi_read_data(m_context, buffer + *count, static_cast<int>(length - *count));
            if (got < 0) {
                // An error after some bytes have arrived still counts as success with a short
                // count, so the caller gets those bytes; with none it fails.
                ok = *count > 0;
                break;
            }
            *count += static_cast<std::uint32_t>(got);
        }
        m_context->usb_read_timeout = saved;
        return ok;
    }

    bool write(const std::uint8_t *data, std::uint32_t length, std::uint32_t *count) override
    {
        if (!data || !count)
            return false;
        *count = 0;
        const auto deadline = Clock::now() + std::chrono::milliseconds(m_writeMs);
        const int saved = m_context->usb_write_timeout;
        bool ok = true;
        // One transfer size at a time, so that the whole write keeps to the write time-out.
        while (*count < length) {
            const int left = remainingMs(deadline);
            // The abort flag is looked at between chunks, so a chunk already under way is finished
            // or times out first.
            if (left == 0 || WritesAborted())
                break;
            m_context->usb_write_timeout = left;
            // With a chunk of 4096, a write of 10000 bytes goes out as 4096, 4096 and 1808.
            const auto n = std::min(length - *count, m_writeChunk);
            const int sent = ftdi_write_data(m_context, data + *count, static_cast<int>(n));
            if (sent < 0) {
                ok = *count > 0;
                break;
            }
            *count += static_cast<std::uint32_t>(sent);
            // A chunk that went out only in part ends the write; the caller learns from *count how
            // far it got.
            if (static_cast<std::uint32_t>(sent) < n)
                break;
        }
        m_context->usb_write_timeout = saved;
        return ok;
    }

private:
    // Moves up to length of the oldest bytes out of m_ahead. With 3 waiting and 10 asked for, it
    // returns 3 and leaves the buffer empty.
    std::uint32_t takeAhead(std::uint8_t *buffer, std::uint32_t length)
    {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(length, m_ahead.size()));
        std::copy_n(m_ahead.begin(), n, buffer);
        m_ahead.erase(m_ahead.begin(), m_ahead.begin() + n);
        return n;
    }

    ftdi_context *m_context;
    std::vector<std::uint8_t> m_ahead;
    // These limits hold until setTimeouts() is called.
    std::uint32_t m_readMs = 5000;
    std::uint32_t m_writeMs = 1000;
    std::uint32_t m_writeChunk = 4096;
};

class UsbBackend final : public Backend
{
public:
    bool listSerialNumbers(std::vector<std::string> *serialNumbers) override
    {
        serialNumbers->clear();
        Context context;
        if (!context.findAll())
            return false;
        for (auto *entry = context.list(); entry; entry = entry->next) {
            char serial[SerialNumberSize] = {};
            // A device whose strings cannot be read keeps its place with an empty serial number;
            // skipping it would shift the later entries away from the indexes that open() counts.
            if (ftdi_usb_get_strings(context.get(), entry->dev, nullptr, 0, nullptr, 0, serial,
                                     sizeof serial)
                < 0)
                serial[0] = '\0';
            serial[sizeof serial - 1] = '\0';
            serialNumbers->push_back(serial);
        }
        return true;
    }

    std::unique_ptr<Device> open(std::uint32_t index) override
    {
        Context context;
        if (!context.findAll())
            return nullptr;
        auto *entry = context.list();
        // Walks the list afresh, so the index refers to the devices attached now; one past the end
        // leaves entry null and the open fails.
        for (std::uint32_t i = 0; entry && i < index; ++i)
            entry = entry->next;
        if (!entry || ftdi_usb_open_dev(context.get(), entry->dev) != 0)
            return nullptr;
        // Ownership moves only once the device is open; on the earlier returns Context frees
        // everything.
        return std::make_unique<UsbDevice>(context.release());
    }
};

} // namespace

std::unique_ptr<Backend> makeUsbBackend()
{
    return std::make_unique<UsbBackend>();
}

} // namespace vexmo::ftdi
