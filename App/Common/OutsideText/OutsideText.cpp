#include "OutsideText/OutsideText.h"

#include <deque>
#include <mutex>

namespace
{
const std::string_view replacementCharacter = "\xEF\xBF\xBD"; // U+FFFD

bool isContinuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF)
{
    return c >= low && c <= high;
}

// One code point in UTF-8; a surrogate or a value beyond U+10FFFF is no
// character and becomes U+FFFD.
void appendUtf8(std::string& text, uint32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    const auto byte = [&text](uint32_t value) { text += static_cast<char>(value); };
    if (c < 0x80)
    {
        byte(c);
        return;
    }
    if (c < 0x800)
        byte(0xC0 | (c >> 6));
    else if (c < 0x10000)
    {
        byte(0xE0 | (c >> 12));
        byte(0x80 | ((c >> 6) & 0x3F));
    }
    else
    {
        byte(0xF0 | (c >> 18));
        byte(0x80 | ((c >> 12) & 0x3F));
        byte(0x80 | ((c >> 6) & 0x3F));
    }
    byte(0x80 | (c & 0x3F));
}
} // namespace

size_t OutsideText::sequenceLength(std::string_view bytes)
{
    if (bytes.empty())
        return 0;
    // A byte past the end reads as 0, which continues nothing.
    const auto at = [&bytes](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0; };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return 1;
    // The second byte's range excludes overlong forms (E0, F0), surrogates
    // (ED) and code points above U+10FFFF (F4).
    if (lead >= 0xC2 && lead <= 0xDF)
        return isContinuation(at(1)) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF)
        return isContinuation(at(1), lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF) && isContinuation(at(2))
                   ? 3
                   : 0;
    if (lead >= 0xF0 && lead <= 0xF4)
        return isContinuation(at(1), lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF) && isContinuation(at(2))
                       && isContinuation(at(3))
                   ? 4
                   : 0;
    return 0;
}

bool OutsideText::isWellFormed(std::string_view bytes)
{
    while (!bytes.empty())
    {
        const auto length = sequenceLength(bytes);
        if (length == 0)
            return false;
        bytes.remove_prefix(length);
    }
    return true;
}

std::string OutsideText::wellFormed(std::string_view bytes)
{
    std::string result;
    result.reserve(bytes.size());
    while (!bytes.empty())
    {
        const auto length = sequenceLength(bytes);
        if (length > 0)
            result.append(bytes.substr(0, length));
        else
            result.append(replacementCharacter);
        bytes.remove_prefix(length > 0 ? length : 1);
    }
    return result;
}

juce::String OutsideText::toString(std::string_view bytes)
{
    // With a length, JUCE copies exactly the bytes given; they are
    // well-formed by now, so its later character counts agree with them.
    const auto text = wellFormed(bytes);
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

juce::String OutsideText::toString(const char* zeroTerminated)
{
    return zeroTerminated != nullptr ? toString(std::string_view(zeroTerminated)) : juce::String();
}

juce::String OutsideText::toString(const wchar_t* zeroTerminated)
{
    if (zeroTerminated == nullptr)
        return {};
    std::string text;
    for (const auto* c = zeroTerminated; *c != 0; ++c)
    {
        auto value = static_cast<uint32_t>(*c);
        // Where wchar_t holds UTF-16 (Windows), a high surrogate and the low
        // one after it make one character; any other surrogate stays alone
        // and is no character.
        if constexpr (sizeof(wchar_t) == 2)
        {
            const auto next = static_cast<uint32_t>(c[1]);
            if (value >= 0xD800 && value <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF)
            {
                value = 0x10000 + ((value - 0xD800) << 10) + (next - 0xDC00);
                ++c;
            }
        }
        appendUtf8(text, value);
    }
    return toString(std::string_view(text));
}

void OutsideText::makeArgumentsWellFormed(int argc, char** argv)
{
    // Never freed: argv may be read until the process ends.  A deque keeps
    // the copies where they are as more are added.
    static std::mutex lock;
    static std::deque<std::string> copies;

    const std::lock_guard<std::mutex> guard(lock);
    for (int i = 0; i < argc && argv[i] != nullptr; ++i)
    {
        if (isWellFormed(argv[i]))
            continue;
        copies.push_back(wellFormed(argv[i]));
        argv[i] = copies.back().data();
    }
}
