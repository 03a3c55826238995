#pragma once

#include "includes/includes.h"

#include <string>

namespace Platform
{
// A module's path as the loader gives it (GetModuleFileNameW) as a file that
// every file function opens whole, also the files beside it: a path of
// MAX_PATH characters or more gets the prefix that lifts that limit
// ("\\?\C:\…", "\\?\UNC\server\share\…").
juce::File fileFromModulePath(const std::wstring& path);
} // namespace Platform
