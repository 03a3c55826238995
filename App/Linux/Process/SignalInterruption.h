#pragma once

#include "Platform/Interruption.h"

#include <csignal>

// SIGINT, SIGTERM and SIGHUP while it lives: the signal handler only writes
// a byte into a pipe, whose other end JUCE's event loop watches, and the
// handler runs there, on the message thread.
class SignalInterruption : public Interruption
{
public:
    explicit SignalInterruption(Handler handler);
    ~SignalInterruption() override;

    bool wasRequested() const override;

private:
    static void onSignal(int signal);
    void drain();

    static constexpr int SIGNALS[] = { SIGINT, SIGTERM, SIGHUP };

    Handler m_handler;
    int m_pipe[2] = { -1, -1 };
    struct sigaction m_previous[3] {};
};
