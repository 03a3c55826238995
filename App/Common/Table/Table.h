#pragma once

#include "includes/includes.h"

// The tables through which the loaders reach the resources compiled into the
// program, and the language table that fixes the language index (0 English,
// 1 French, 2 German, 3 Spanish, 4 Italian, 5 Dutch, 6 Russian, 7 Portuguese,
// 8 Simplified Chinese, 9 Traditional Chinese, 10 Korean, 11 Japanese) by
// which the whole program names a language.

// Number of languages: entries of ptextList and plangList.
constexpr int LANGUAGE_COUNT = 12;
// Number of images: entries of pimageList.
constexpr int IMAGE_COUNT = 1;

// One embedded resource.  The entry holds the addresses of the resource's
// pointer and length items rather than their values, so a loader reads both
// at the moment it loads.
struct ResourceEntry
{
    const char** m_ppointer;
    const int* m_plength;
};

// One language-table entry: the locale code that a preferred-language
// identifier must start with to select the language.
struct LangList
{
    juce::String m_code;
};

// The tables are private to their unit; these point at their first entries.
extern const ResourceEntry* const ptextList;   // LANGUAGE_COUNT text resources, by language index
extern const ResourceEntry* const pimageList;  // IMAGE_COUNT images: 0 is the warning icon
extern const LangList* const plangList;        // LANGUAGE_COUNT locale codes, by language index
