#pragma once

#include "includes/includes.h"

#include <string>
#include <string_view>

// Text that comes from outside the program (its arguments, the environment,
// file paths, font names, device strings) on its way into a juce::String.
//
// Such bytes are meant to be UTF-8 but need not be.  JUCE's UTF-8 decoding
// of a zero-terminated string (juce::String::fromUTF8 without a length, a
// String made from a CharPointer_UTF8) sizes its buffer by the characters
// it decodes and then copies the bytes as they are: ill-formed input
// overruns the buffer.  Every outside string therefore passes through here,
// where each byte that starts no well-formed UTF-8 sequence (a stray
// continuation byte, an overlong form, a surrogate, a truncated sequence,
// anything above U+10FFFF) becomes U+FFFD.  Well-formed text passes
// unchanged.
class OutsideText
{
public:
    // The bytes as a juce::String; a null pointer gives "".
    static juce::String toString(const char* zeroTerminated);
    static juce::String toString(std::string_view bytes);
    // Wide text as the system gives it: one code point per wchar_t (hidapi
    // on Linux) or UTF-16 (Windows).  A surrogate that is not half of a pair,
    // or a value beyond U+10FFFF, becomes U+FFFD.
    static juce::String toString(const wchar_t* zeroTerminated);

    // The bytes as well-formed UTF-8, for places that hand C strings on.
    static std::string wellFormed(std::string_view bytes);

    static bool isWellFormed(std::string_view bytes);

    // Replaces each ill-formed argument in argv by a well-formed copy that
    // lives as long as the process: JUCE and the C library read argv again
    // long after main has started (JUCE's command line, the dynamic loader's
    // name of the main program).
    static void makeArgumentsWellFormed(int argc, char** argv);

private:
    // Length of the well-formed UTF-8 sequence at the start of bytes, or 0 if
    // its first byte starts none.
    static size_t sequenceLength(std::string_view bytes);
};
