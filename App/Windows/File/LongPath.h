#pragma once

#include <string>

namespace LongPath
{
// An absolute path in the form that file functions open whatever its
// length: one of MAX_PATH characters or more, normalised as Windows would
// (the prefix turns that off), gets the prefix that lifts the classic limit
// ("\\?\C:\…", "\\?\UNC\server\share\…").  A path with a prefix already, a
// device's and a relative one stay as they are.
std::wstring openable(const std::wstring& path);
} // namespace LongPath
