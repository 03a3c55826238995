#pragma once

#include "includes/includes.h"

namespace Platform
{
// The user's preferred languages, most preferred first, as locale
// identifiers with hyphens: "fr-CA", "en", "zh-Hans-CN".  Chinese identifiers
// always carry their script subtag (Hans or Hant), by which the program tells
// its two Chinese languages apart.  Empty when the system names none.
juce::StringArray getPreferredLanguages();
} // namespace Platform
