#pragma once

#include "Platform/Interruption.h"

#include <windows.h>

// Ctrl+C, Ctrl+Break and the console's closing while it lives, through the
// console's control handler, which Windows calls on a thread of its own: it
// hands the request to the message thread.  After a close Windows ends the
// program as soon as the handler returns, so the handler waits there until
// the object is destroyed: until the program has stopped its own way, or
// for as long as Windows grants (5 s).
class ConsoleInterruption : public Interruption
{
public:
    explicit ConsoleInterruption(Handler handler);
    ~ConsoleInterruption() override;

    bool wasRequested() const override;

private:
    static BOOL WINAPI onControl(DWORD type);
};
