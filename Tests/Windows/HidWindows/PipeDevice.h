#pragma once

#include "Hid/WindowsHidDevice.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// A WindowsHidDevice whose far end is a named pipe instead of a HID device:
// the test plays the device at the pipe's server end.  A message-mode pipe
// keeps each report whole, as HID does; a pipe without buffer space holds a
// write until the far end reads it, as a device that takes no report.
class PipeDevice
{
public:
    static constexpr size_t REPORT_LENGTH = 65; // the controller's, with the ID byte

    // The device on the pipe's client end: opening it starts the exchange
    // there, and it may play a driver that never ends a cancelled I/O.
    class StandIn : public WindowsHidDevice
    {
    public:
        StandIn(HANDLE client, const HidCollection& collection)
            : WindowsHidDevice(L"\\\\?\\hid#vid_bf19&pid_0004#test", 0xBF19, 4, 0x0105, { collection }),
              m_client(client)
        {
        }

        ~StandIn() override
        {
            if (m_client != INVALID_HANDLE_VALUE)
                ::CloseHandle(m_client);
        }

        // Once: the pipe's end closes with the device.
        HidOpenResult open() override
        {
            const HANDLE client = m_client;
            m_client = INVALID_HANDLE_VALUE;
            return client != INVALID_HANDLE_VALUE && start(client, REPORT_LENGTH, REPORT_LENGTH)
                       ? HidOpenResult::opened
                       : HidOpenResult::failed;
        }

        std::atomic<bool> ignoresCancellations { false };

    protected:
        void cancel(OverlappedIo& io) override
        {
            if (!ignoresCancellations)
                WindowsHidDevice::cancel(io);
        }

    private:
        HANDLE m_client;
    };

    // The controller's interface: vendor-defined, 64-byte reports.
    static constexpr HidCollection CONTROLLER { 0xFF00, 0x01, 64, 64, false };

    explicit PipeDevice(DWORD bufferSize = 4096, const HidCollection& collection = CONTROLLER)
    {
        static int count = 0;
        const std::wstring name = L"\\\\.\\pipe\\kvq-hid-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-"
                                  + std::to_wstring(++count);
        m_server = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, bufferSize,
                                      bufferSize, 0, nullptr);
        const HANDLE client = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_OVERLAPPED, nullptr);
        device = std::make_shared<StandIn>(client, collection);
    }

    ~PipeDevice()
    {
        device->close();
        disconnect();
    }

    // Hands the client end to the device, as open() hands it the device's.
    bool start() { return m_server != INVALID_HANDLE_VALUE && device->open() == HidOpenResult::opened; }

    // What the device sent next (one whole report), empty after the time-out.
    std::vector<uint8_t> received(DWORD timeoutMs = 5000)
    {
        std::vector<uint8_t> report(256);
        OVERLAPPED overlapped {};
        overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        const bool started = ::ReadFile(m_server, report.data(), (DWORD) report.size(), nullptr, &overlapped)
                             || ::GetLastError() == ERROR_IO_PENDING;
        if (started && ::WaitForSingleObject(overlapped.hEvent, timeoutMs) != WAIT_OBJECT_0)
            ::CancelIoEx(m_server, &overlapped);
        DWORD length = 0;
        const bool read = started && ::GetOverlappedResult(m_server, &overlapped, &length, TRUE);
        ::CloseHandle(overlapped.hEvent);
        report.resize(read ? length : 0);
        return report;
    }

    // The device reports `report` (the ID byte first).
    bool send(const std::vector<uint8_t>& report)
    {
        OVERLAPPED overlapped {};
        overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DWORD written = 0;
        const bool sent = (::WriteFile(m_server, report.data(), (DWORD) report.size(), nullptr, &overlapped)
                           || ::GetLastError() == ERROR_IO_PENDING)
                          && ::GetOverlappedResult(m_server, &overlapped, &written, TRUE)
                          && written == report.size();
        ::CloseHandle(overlapped.hEvent);
        return sent;
    }

    // Whether a write of the device waits in the pipe, not yet read.
    bool writeWaiting()
    {
        DWORD available = 0;
        return ::PeekNamedPipe(m_server, nullptr, 0, nullptr, &available, nullptr) && available > 0;
    }

    // Waits (a few seconds at most) until a write of the device waits in the pipe.
    bool awaitWaitingWrite()
    {
        for (int i = 0; i < 5000 && !writeWaiting(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return writeWaiting();
    }

    // The device goes: its pending read fails, as a HID read when the device
    // is unplugged.
    void disconnect()
    {
        if (m_server != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_server);
        m_server = INVALID_HANDLE_VALUE;
    }

    std::shared_ptr<StandIn> device;

private:
    HANDLE m_server = INVALID_HANDLE_VALUE;
};
