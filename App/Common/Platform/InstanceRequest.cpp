/*
 * Builds and parses the request as one byte string. Both directions use the same prefix, so encode
 * and decode agree on where the command line starts. Decoding checks size and prefix before
 * looking at the text.
 */
#include "Platform/InstanceRequest.h"
#include "OutsideText/OutsideText.h"
#include "Platform/InstanceChannel.h"

namespace
{
std::string prefixOf(const juce::String& programName)
{
    // The zero byte ends the name, so a request from "App2" does not match the prefix of "App".
    return programName.toStdString() + '\0';
}

// Cuts UTF-8 text to at most maxBytes without splitting a character.
std::string cutAtCharacter(std::string text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    auto end = maxBytes;
    // text[end] is the first byte dropped; a continuation byte there means the cut splits a
    // character. With a two-byte character at 4095 and 4096, end moves from 4096 to 4095.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}
} // namespace

std::string InstanceRequest::encode(const juce::String& programName, const juce::String& commandLine)
{
    return prefixOf(programName)
         + cutAtCharacter(commandLine.toStdString(), static_cast<size_t>(InstanceChannel::maxCommandLineBytes));
}

size_t InstanceRequest::maxBytes(const juce::String& programName)
{
    return prefixOf(programName).size() + static_cast<size_t>(InstanceChannel::maxCommandLineBytes);
}

std::optional<juce::String> InstanceRequest::decode(const juce::String& programName, std::string_view received)
{
    const auto prefix = prefixOf(programName);
    if (received.size() < prefix.size() || received.size() > maxBytes(programName)
        || received.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    const auto text = received.substr(prefix.size());
    if (!OutsideText::isWellFormed(text))
        return std::nullopt;
    return OutsideText::toString(text);
}
