#include "Sleep/LogindInhibitLock.h"

#include <chrono>
#include <fcntl.h>
#include <memory>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace
{
struct BusCloser
{
    void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusCloser>;

struct InhibitCall
{
    bool answered = false;
    int fd = -1;
};

int onInhibitReply(sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    auto& call = *static_cast<InhibitCall*>(userdata);
    call.answered = true;

    int fd = -1;
    if (! sd_bus_message_is_method_error(reply, nullptr) && sd_bus_message_read(reply, "h", &fd) > 0)
        call.fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);   // the message closes its own copy when it goes
    return 0;
}

uint64_t microsecondsNow()
{
    using namespace std::chrono;
    return (uint64_t) duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

LogindInhibitLock::LogindInhibitLock(int timeoutMs) : m_request(std::async(std::launch::async, &requestLock, timeoutMs))
{
}

LogindInhibitLock::~LogindInhibitLock()
{
    if (settle() >= 0)
        ::close(m_fd);
}

bool LogindInhibitLock::isHeld()
{
    return settle() >= 0;
}

int LogindInhibitLock::settle()
{
    if (m_request.valid())
        m_fd = m_request.get();
    return m_fd;
}

// The call is made asynchronously and the bus driven by hand until a deadline:
// a blocking sd_bus_call bounds only the wait for the reply, not the
// connection's authentication before it, which a wedged bus daemon can drag
// out for its own 25 seconds.
int LogindInhibitLock::requestLock(int timeoutMs)
{
    const uint64_t deadline = microsecondsNow() + (uint64_t) timeoutMs * 1000;
    InhibitCall call;   // outlives the bus, which owns the reply's handler

    sd_bus* rawBus = nullptr;
    if (sd_bus_open_system(&rawBus) < 0)
        return -1;
    const BusPtr bus(rawBus);

    if (sd_bus_call_method_async(bus.get(), nullptr, "org.freedesktop.login1", "/org/freedesktop/login1",
                                 "org.freedesktop.login1.Manager", "Inhibit", onInhibitReply, &call, "ssss", WHAT,
                                 WHO, WHY, MODE)
        < 0)
        return -1;

    while (! call.answered)
    {
        const int processed = sd_bus_process(bus.get(), nullptr);
        if (processed < 0)
            break;   // the connection failed or closed
        if (processed > 0)
            continue;

        const uint64_t now = microsecondsNow();
        if (now >= deadline || sd_bus_wait(bus.get(), deadline - now) < 0)
            break;
    }
    return call.fd;
}
