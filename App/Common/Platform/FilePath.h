#pragma once

#include "includes/includes.h"

#include <string>

// A file's path in the form the system's file functions take: bytes on
// Linux, UTF-16 on Windows.  A path that the system gave (the program's own)
// keeps every unit it had, also those that no juce::String can hold: a
// Linux folder's name may be any bytes, a Windows one may hold a UTF-16
// surrogate that is not half of a pair.  Such a folder's files are found
// only through this form.
class FilePath
{
public:
#if JUCE_WINDOWS
    using Native = std::wstring;
#else
    using Native = std::string;
#endif

    FilePath() = default;
    explicit FilePath(Native native) : m_native(std::move(native)) {}
    // The path that JUCE names; every juce::File is one.  (This and the two
    // below are defined by the platform folder.)
    FilePath(const juce::File& file);

    // The file of that name in the same folder; empty when this path is.
    FilePath sibling(const juce::String& name) const;
    // As JUCE names it, for showing and for JUCE's own file functions: what
    // a juce::String cannot hold becomes U+FFFD.
    juce::File toFile() const;

    const Native& native() const noexcept { return m_native; }
    bool isEmpty() const noexcept { return m_native.empty(); }

    friend bool operator==(const FilePath& a, const FilePath& b) { return a.m_native == b.m_native; }
    friend bool operator!=(const FilePath& a, const FilePath& b) { return !(a == b); }

private:
    Native m_native;
};
