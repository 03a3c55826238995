#include "Hid/LinuxHidDevice.h"

#include <hidapi.h>

#include <vector>

LinuxHidDevice::LinuxHidDevice(std::string path, int32_t vendorID, int32_t productID, int32_t versionNumber)
    : HidDevice(vendorID, productID, versionNumber), m_path(std::move(path))
{
}

LinuxHidDevice::~LinuxHidDevice()
{
    close();
}

bool LinuxHidDevice::open()
{
    if (m_readHandle != nullptr)
        return true;

    hid_device* reader = hid_open_path(m_path.c_str());
    hid_device* writer = reader != nullptr ? hid_open_path(m_path.c_str()) : nullptr;
    if (writer == nullptr)
    {
        if (reader != nullptr)
            hid_close(reader);
        return false;
    }

    m_readHandle = reader;
    {
        const std::lock_guard<std::mutex> lock(m_writeLock);
        m_writeHandle = writer;
    }

    const uint64_t session = beginSession();
    m_stopReading = false;
    m_reader = std::thread([this, session] { readReports(session); });
    return true;
}

void LinuxHidDevice::close()
{
    endSession();

    m_stopReading = true;
    if (m_reader.joinable())
        m_reader.join();

    if (m_readHandle != nullptr)
    {
        hid_close(m_readHandle);
        m_readHandle = nullptr;
    }

    const std::lock_guard<std::mutex> lock(m_writeLock);
    if (m_writeHandle != nullptr)
    {
        hid_close(m_writeHandle);
        m_writeHandle = nullptr;
    }
}

void LinuxHidDevice::readReports(uint64_t session)
{
    // Larger than any report the controller sends, so that a longer report
    // arrives with its true length (the holder caps it).
    std::vector<unsigned char> report(1024);

    while (!m_stopReading)
    {
        const int length = hid_read_timeout(m_readHandle, report.data(), report.size(), READ_TIMEOUT_MS);
        if (length < 0)
        {
            // hidraw fails every read once the device has gone.
            postRemoval(session);
            return;
        }
        if (length > 0)
            postInputReport(session, report.data(), static_cast<size_t>(length));
    }
}

int LinuxHidDevice::write(uint32_t reportID, const uint8_t* data, size_t length)
{
    std::vector<unsigned char> report(length + 1);
    report[0] = static_cast<unsigned char>(reportID);
    std::copy_n(data, length, report.begin() + 1);

    const std::lock_guard<std::mutex> lock(m_writeLock);
    if (m_writeHandle == nullptr)
        return HID_RESULT_ERROR;

    const int written = hid_write(m_writeHandle, report.data(), report.size());
    return written >= static_cast<int>(report.size()) ? HID_RESULT_SUCCESS : HID_RESULT_ERROR;
}
