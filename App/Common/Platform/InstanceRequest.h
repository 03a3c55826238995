#pragma once

#include "includes/includes.h"

#include <optional>
#include <string>
#include <string_view>

// What a later launch hands to the running instance (InstanceChannel), the
// same on every platform: the program's name, a zero byte, then the command
// line in UTF-8, cut to InstanceChannel::maxCommandLineBytes at a character
// boundary.  The name keeps another program's launches out; a listener never
// reads more than maxBytes, and takes only a well-formed request.
class InstanceRequest
{
public:
    static std::string encode(const juce::String& programName, const juce::String& commandLine);

    // The most bytes a request of programName can have.
    static size_t maxBytes(const juce::String& programName);

    // The command line of a well-formed request of programName, else nothing.
    static std::optional<juce::String> decode(const juce::String& programName, std::string_view received);
};
