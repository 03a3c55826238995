#pragma once

#include <string>

// The device rule's path as the access screen should show it, found without
// the program's own code: beside the running test program on Linux, where
// the kernel gives that program's path; nothing on Windows, which opens HID
// devices to every user and has no rule.
std::string expectedDeviceRulePath();
