#include "Window/XftDpi.h"

#include <charconv>
#include <string_view>

namespace
{
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmedStart(std::string_view text)
{
    while (! text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

// The value of one "name: value" line of the resources if its name is
// Xft.dpi; nothing otherwise.
bool readXftDpiLine(std::string_view line, double& value)
{
    constexpr std::string_view name = "Xft.dpi";
    line = trimmedStart(line);
    if (line.substr(0, name.size()) != name)
        return false;
    line = trimmedStart(line.substr(name.size()));
    if (line.empty() || line.front() != ':')
        return false;
    line = trimmedStart(line.substr(1));
    // from_chars reads the C locale's numbers whatever the program's locale.
    double number = 0.0;
    const auto result = std::from_chars(line.data(), line.data() + line.size(), number);
    if (result.ec != std::errc())
        return false;
    value = number;
    return true;
}
} // namespace

double XftDpi::fromXSettings(int value)
{
    return value > 0 ? value / 1024.0 : 0.0;
}

double XftDpi::fromResources(const char* text, size_t length)
{
    if (text == nullptr)
        return 0.0;
    double dpi = 0.0;
    std::string_view rest(text, length);
    while (! rest.empty())
    {
        const auto end = rest.find('\n');
        double value = 0.0;
        // A later line overrides an earlier one, as in the resource database.
        if (readXftDpiLine(rest.substr(0, end), value))
            dpi = value;
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return dpi > 0.0 ? dpi : 0.0;
}
