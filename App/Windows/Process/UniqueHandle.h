#pragma once

#include <windows.h>

#include <memory>

// A kernel object's handle that closes itself.  Null and
// INVALID_HANDLE_VALUE (what CreateFileW returns on failure) hold nothing.
struct HandleCloser
{
    void operator()(HANDLE handle) const
    {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
};

using UniqueHandle = std::unique_ptr<void, HandleCloser>;
