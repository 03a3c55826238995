#include "Hid/LinuxHidDevice.h"

#include "OutsideText/OutsideText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

namespace
{
// A descriptor that closes itself when its last holder lets go of it.
std::shared_ptr<const int> shareFd(int fd)
{
    return std::shared_ptr<const int>(new int(fd), [](const int* shared) {
        ::close(*shared);
        delete shared;
    });
}

// hidraw's answer to a write to a device that has gone (or is going).
bool isGone(int error)
{
    return error == ENODEV || error == ESHUTDOWN;
}
} // namespace

LinuxHidDevice::LinuxHidDevice(std::string path, int32_t vendorID, int32_t productID, int32_t versionNumber,
                               std::vector<HidCollection> collections)
    : HidDevice(vendorID, productID, versionNumber, std::move(collections)), m_path(std::move(path))
{
}

LinuxHidDevice::~LinuxHidDevice()
{
    close();
}

std::vector<HidCollection> LinuxHidDevice::readCollections(const std::string& path, const std::string& sysfsClass)
{
    const auto name = path.substr(path.find_last_of('/') + 1);
    if (name.empty() || name == "." || name == "..")
        return {};
    // The kernel keeps descriptors of up to 4096 bytes (HID_MAX_DESCRIPTOR_SIZE).
    std::ifstream file(sysfsClass + "/" + name + "/device/report_descriptor", std::ios::binary);
    std::vector<uint8_t> descriptor;
    descriptor.reserve(4096);
    char byte;
    while (descriptor.size() < 4096 && file.get(byte))
        descriptor.push_back(static_cast<uint8_t>(byte));
    return HidReportDescriptor::topLevelCollections(descriptor.data(), descriptor.size());
}

juce::String LinuxHidDevice::getPathText() const
{
    return OutsideText::toString(m_path);
}

bool LinuxHidDevice::isAtPath(const juce::String& path) const
{
    if (path.isEmpty())
        return false;
    char resolved[PATH_MAX];
    const bool exists = ::realpath(path.toRawUTF8(), resolved) != nullptr;
    return path == getPathText() || (exists && m_path == resolved);
}

// As open() asks: reading and writing.  access() judges by the same mode
// bits and access lists as open, for the user who runs the program.
std::optional<bool> LinuxHidDevice::userMayOpen() const
{
    return ::access(m_path.c_str(), R_OK | W_OK) == 0;
}

HidOpenResult LinuxHidDevice::open()
{
    {
        const std::lock_guard<std::mutex> lock(m_fdLock);
        if (m_fd != nullptr)
            return HidOpenResult::opened;
    }

    // Read and write, as the exchange needs: a node this user may read but
    // not write is as closed to the program as one it may not read.
    const int fd = ::open(m_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES || errno == EPERM ? HidOpenResult::denied : HidOpenResult::failed;

    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0)
    {
        ::close(fd);
        return HidOpenResult::failed;
    }

    auto shared = shareFd(fd);
    {
        const std::lock_guard<std::mutex> lock(m_fdLock);
        m_fd = shared;
    }
    const uint64_t session = beginSession();
    m_reader = std::thread([this, session, shared] { readReports(session, *shared); });
    return HidOpenResult::opened;
}

void LinuxHidDevice::close()
{
    endSession();

    if (m_reader.joinable())
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_stopFd, &one, sizeof(one));
        m_reader.join();
    }
    if (m_stopFd >= 0)
    {
        ::close(m_stopFd);
        m_stopFd = -1;
    }

    const std::lock_guard<std::mutex> lock(m_fdLock);
    m_fd.reset();
}

void LinuxHidDevice::readReports(uint64_t session, int fd)
{
    std::vector<unsigned char> buffer(READ_BUFFER_SIZE);
    pollfd watched[2] = { { fd, POLLIN, 0 }, { m_stopFd, POLLIN, 0 } };

    for (;;)
    {
        if (::poll(watched, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            postRemoval(session);
            return;
        }
        if (watched[1].revents != 0)
            return;
        // One report per wake: poll wakes again at once while more are queued,
        // which costs no more than reading until the queue is empty.  Reports
        // still queued are read before a hang-up counts.
        if ((watched[0].revents & POLLIN) != 0)
        {
            if (!readOne(session, fd, buffer.data()))
                return;
            continue;
        }
        if ((watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
        {
            // hidraw reports the device's departure this way at once.
            postRemoval(session);
            return;
        }
    }
}

// Reads the report that poll announced; false when the device has gone.
bool LinuxHidDevice::readOne(uint64_t session, int fd, unsigned char* buffer)
{
    ssize_t length;
    do
        length = ::read(fd, buffer, READ_BUFFER_SIZE);
    while (length < 0 && errno == EINTR);

    if (length > 0)
        postInputReport(session, buffer, static_cast<size_t>(length));
    if (length > 0 || (length < 0 && errno == EAGAIN))
        return true;
    postRemoval(session);
    return false;
}

int LinuxHidDevice::write(uint32_t reportID, const uint8_t* data, size_t length, const HidWriteBound&)
{
    // hidraw takes the report ID first (0 for a device without numbered
    // reports, which usbhid then leaves out).
    std::vector<unsigned char> report(length + 1);
    report[0] = static_cast<unsigned char>(reportID);
    std::copy_n(data, length, report.begin() + 1);

    std::shared_ptr<const int> fd;
    {
        const std::lock_guard<std::mutex> lock(m_fdLock);
        fd = m_fd;
        if (fd == nullptr)
            return HID_RESULT_GONE;
        replySlot().arm();
    }

    ssize_t written;
    do
        written = ::write(*fd, report.data(), report.size());
    while (written < 0 && errno == EINTR);

    if (written != static_cast<ssize_t>(report.size()))
    {
        const int error = errno;
        replySlot().disarm();
        return written < 0 && isGone(error) ? HID_RESULT_GONE : HID_RESULT_ERROR;
    }
    return HID_RESULT_SUCCESS;
}

HidClaim LinuxHidDevice::claimForUpdate()
{
    const std::lock_guard<std::mutex> lock(m_fdLock);
    if (m_fd == nullptr)
        return HidClaim::failed;
    if (::flock(*m_fd, LOCK_EX | LOCK_NB) == 0)
        return HidClaim::taken;
    return errno == EWOULDBLOCK ? HidClaim::busy : HidClaim::failed;
}

void LinuxHidDevice::releaseUpdateClaim()
{
    const std::lock_guard<std::mutex> lock(m_fdLock);
    if (m_fd != nullptr)
        ::flock(*m_fd, LOCK_UN);
}
