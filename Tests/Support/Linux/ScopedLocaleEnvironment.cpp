/*
 * Saves, replaces and later restores four environment variables, pairing names, new values and
 * saved values by index.
 */
#include "ScopedLocaleEnvironment.h"

#include <cstdlib>

namespace
{
// The order must match the values array in the constructor, and the count VARIABLE_COUNT.
const char* const variableNames[] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };

void assign(const char* name, const std::optional<std::string>& value)
{
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}
} // namespace

ScopedLocaleEnvironment::ScopedLocaleEnvironment(const std::string& language, const std::string& lcAll,
                                                 const std::string& lcMessages, const std::string& lang)
{
    const std::string* values[VARIABLE_COUNT] = { &language, &lcAll, &lcMessages, &lang };
    for (int i = 0; i < VARIABLE_COUNT; ++i)
    {
        // The old value is copied before assign, which may invalidate getenv's pointer. A variable
        // that was not set stays nullopt and is unset again at the end.
        if (const char* old = std::getenv(variableNames[i]))
            m_saved[i] = old;
        assign(variableNames[i], values[i]->empty() ? std::nullopt : std::optional<std::string>(*values[i]));
    }
}

ScopedLocaleEnvironment::~ScopedLocaleEnvironment()
{
    for (int i = 0; i < VARIABLE_COUNT; ++i)
        assign(variableNames[i], m_saved[i]);
}
