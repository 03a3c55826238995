/*
 * Carries a signal from the handler, where little is allowed, to the message thread. onSignal sets
 * a flag and writes to a pipe; the event loop then runs drain(), which calls the handler.
 * wasRequested() reads the flag directly, so it can be true before the handler has run.
 */
#include "Process/SignalInterruption.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// The pipe's writing end, for the signal handler: one object at a time.
std::atomic<int> signalPipe { -1 };
std::atomic<bool> signalled { false };
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");
} // namespace

std::unique_ptr<Interruption> Interruption::install(Handler handler)
{
    return std::make_unique<SignalInterruption>(std::move(handler));
}

SignalInterruption::SignalInterruption(Handler handler) : m_handler(std::move(handler))
{
    // On failure both ends stay -1 and the signals keep their former actions; the destructor takes
    // that -1 as nothing to undo.
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    signalled = false;
    // Set before sigaction, so that the first signal already finds the pipe.
    signalPipe = m_pipe[1];
    juce::LinuxEventLoop::registerFdCallback(m_pipe[0], [this](int) { drain(); });

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(SIGNALS); ++i)
        ::sigaction(SIGNALS[i], &action, &m_previous[i]);
}

SignalInterruption::~SignalInterruption()
{
    if (m_pipe[0] < 0)
        return;
    // The former actions return before the pipe closes, so later signals go where they went
    // before.
    for (size_t i = 0; i < std::size(SIGNALS); ++i)
        ::sigaction(SIGNALS[i], &m_previous[i], nullptr);
    signalPipe = -1;
    juce::LinuxEventLoop::unregisterFdCallback(m_pipe[0]);
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

bool SignalInterruption::wasRequested() const
{
    return signalled.load();
}

// Async-signal-safe: a lock-free store and write() only, and errno as it was.
void SignalInterruption::onSignal(int)
{
    const int savedErrno = errno;
    signalled = true;
    const char byte = 1;
    const int fd = signalPipe.load();
    if (fd >= 0)
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    errno = savedErrno;
}

// Signals that came close together are one request.
void SignalInterruption::drain()
{
    char bytes[64];
    bool requested = false;
    // Reads until the non-blocking pipe is empty: three waiting bytes give one handler call.
    while (::read(m_pipe[0], bytes, sizeof bytes) > 0)
        requested = true;
    if (requested && m_handler)
        m_handler();
}
