#pragma once

#include <optional>
#include <string>

// Sets the POSIX locale variables of this process for the life of the object
// and restores their old values afterwards.  An empty value unsets the
// variable.
class ScopedLocaleEnvironment
{
public:
    ScopedLocaleEnvironment(const std::string& language, const std::string& lcAll,
                            const std::string& lcMessages, const std::string& lang);
    ~ScopedLocaleEnvironment();

    ScopedLocaleEnvironment(const ScopedLocaleEnvironment&) = delete;
    ScopedLocaleEnvironment& operator=(const ScopedLocaleEnvironment&) = delete;

private:
    static constexpr int VARIABLE_COUNT = 4;
    std::optional<std::string> m_saved[VARIABLE_COUNT];
};
