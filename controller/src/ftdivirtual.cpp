/*
 * Presents Unix stream sockets as FTDI devices. Listing and opening both parse the setting again
 * and keep the entries whose socket exists, so an index counts the devices present at that moment.
 * open() connects and gives the descriptor to a VirtualDevice, which closes it when destroyed.
 * Transfers first try the socket without blocking, and wait in poll() only when it cannot go on,
 * until the call's deadline has passed.
 */
#include "ftdilayer.h"

#include "abort.h"
#include "settings.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vexmo::ftdi {

namespace {

using Clock = std::chrono::steady_clock;

struct VirtualEntry
{
    std::string serialNumber;
    std::string path;
};

bool isSocket(const std::string &path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The devices that are plugged in: listed and with their socket present.
std::vector<VirtualEntry> attachedDevices()
{
    std::vector<VirtualEntry> devices;
    const auto list = settings::ftdiVirtualDevices();
    if (!list)
        return devices;
    std::size_t start = 0;
    // For "A=/a;B=/b" (9 characters) the first entry ends at 4 and the second starts at 5 and ends
    // at 9; start then becomes 10, which ends the loop.
    while (start <= list->size()) {
        auto end = list->find(';', start);
        if (end == std::string::npos)
            end = list->size();
        const std::string entry = list->substr(start, end - start);
        // The first equals sign splits the entry, so a path may contain more of them. Entries
        // without one, empty ones included, are skipped.
        const auto equals = entry.find('=');
        if (equals != std::string::npos) {
            VirtualEntry device{entry.substr(0, equals), entry.substr(equals + 1)};
            // A device whose socket is missing takes no index, so those listed after it move down
            // by one.
            if (isSocket(device.path))
                devices.push_back(std::move(device));
        }
        start = end + 1;
    }
    return devices;
}

// Never negative, because poll() would take a negative time-out as a wait without end.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                              .count();
    return left < 0 ? 0 : static_cast<int>(left);
}

class VirtualDevice final : public Device
{
public:
    explicit VirtualDevice(int fd)
        : m_fd(fd)
    {}
    ~VirtualDevice() override { ::close(m_fd); }

    bool reset() override { return purge(true, true); }
    bool setDataCharacteristics(DataBits, StopBits, Parity) override { return alive(); }
    bool setUsbParameters(std::uint32_t, std::uint32_t) override { return alive(); }
    bool setTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override
    {
        m_readMs = readMs;
        m_writeMs = writeMs;
        return alive();
    }
    // Only the receive side is emptied; the transmit flag changes nothing here.
    bool purge(bool receive, bool) override
    {
        if (!alive())
            return false;
        if (receive) {
            std::uint8_t scratch[4096];
            while (::recv(m_fd, scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
            }
        }
        return true;
    }
    bool setRts(bool) override { return alive(); }
    bool setDtr(bool) override { return alive(); }
    bool setLatencyTimer(std::uint8_t) override { return alive(); }

    bool queueStatus(std::uint32_t *queued) override
    {
        if (!queued || !alive())
            return false;
        int count = 0;
        // The kernel counts the bytes waiting in the socket, so no read-ahead buffer is needed
        // here.
        if (::ioctl(m_fd, FIONREAD, &count) != 0)
            return false;
        *queued = static_cast<std::uint32_t>(count);
        return true;
    }

    bool read(std::uint8_t *buffer, std::uint32_t length, std::uint32_t *count) override
    {
        if (!buffer || !count)
            return false;
        *count = 0;
        const auto deadline = Clock::now() + std::chrono::milliseconds(m_readMs);
        while (*count < length) {
            // Tried before any waiting, so even a read time-out of 0 collects what has already
            // come.
            const ssize_t got = ::recv(m_fd, buffer + *count, length - *count, MSG_DONTWAIT);
            if (got > 0) {
                *count += static_cast<std::uint32_t>(got);
                continue;
            }
            // A result of 0 means the peer closed the connection. Bytes already collected are
            // still reported as a success; with none the read fails.
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return *count > 0; // the board went away
            const int wait = remainingMs(deadline);
            if (wait == 0)
                break;
            pollfd p{m_fd, POLLIN, 0};
            ::poll(&p, 1, wait);
        }
        return true;
    }

    bool write(const std::uint8_t *data, std::uint32_t length, std::uint32_t *count) override
    {
        if (!data || !count)
            return false;
        *count = 0;
        const auto deadline = Clock::now() + std::chrono::milliseconds(m_writeMs);
        while (*count < length) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a
            // SIGPIPE, which would by default end the process.
            const ssize_t sent
                    = ::send(m_fd, data + *count, length - *count, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent > 0) {
                *count += static_cast<std::uint32_t>(sent);
                continue;
            }
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return *count > 0;
            const int wait = remainingMs(deadline);
            // Reached only when the socket takes no more for now; while it keeps accepting data,
            // neither the deadline nor the abort flag is looked at.
            if (wait == 0 || WritesAborted())
                break;
            // Waits in slices of at most AbortSliceMs, so an abort is noticed before the full
            // write time-out is over.
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, std::min(wait, static_cast<int>(AbortSliceMs)));
        }
        return true;
    }

private:
    // The board still holds its end.
    bool alive() const
    {
        pollfd p{m_fd, POLLIN, 0};
        // Nothing to report counts as alive. A hang-up counts as gone even if unread bytes remain.
        if (::poll(&p, 1, 0) <= 0)
            return true;
        if (p.revents & (POLLHUP | POLLERR))
            return false;
        std::uint8_t probe = 0;
        // A closed peer can also show up as readable with 0 bytes. MSG_PEEK leaves a real byte in
        // place for the next read().
        return ::recv(m_fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) != 0;
    }

    int m_fd;
    // Until setTimeouts() is called, reads and writes do not wait at all.
    std::uint32_t m_readMs = 0;
    std::uint32_t m_writeMs = 0;
};

class VirtualBackend final : public Backend
{
public:
    bool listSerialNumbers(std::vector<std::string> *serialNumbers) override
    {
        serialNumbers->clear();
        for (const auto &device : attachedDevices())
            serialNumbers->push_back(device.serialNumber);
        return true;
    }

    std::unique_ptr<Device> open(std::uint32_t index) override
    {
        const auto devices = attachedDevices();
        if (index >= devices.size())
            return nullptr;
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const std::string &path = devices[index].path;
        // Leaves room for the terminating zero, which the copy below includes.
        if (path.size() >= sizeof address.sun_path)
            return nullptr;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return nullptr;
        // A small transmit buffer, like the chip's, so a board that stops reading is noticed.
        const int sendBuffer = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        // No device owns the descriptor yet, so a failed connect has to close it here.
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<VirtualDevice>(fd);
    }
};

} // namespace

std::unique_ptr<Backend> makeVirtualBackend()
{
    return std::make_unique<VirtualBackend>();
}

} // namespace vexmo::ftdi
