#pragma once

#include "includes/includes.h"
#include "CommandLine/Outcome.h"
#include "Platform/Console.h"

#include <optional>

// The command-line updater's output for programs: one JSON object per line
// on standard output, each with the key "event" first.  Keys and words are
// English and never translated.
//
//   {"event": "file", "path": ..., "valid": true, "version": "1.23", "size": 4711}
//   {"event": "device", "path": ..., "version": "1.05"}          ("access" too in a list, where known)
//   {"event": "progress", "percent": 40, "bytes": 1860, "total": 4371}
//   {"event": "result", "exit": 0, "reason": "complete"}         ("failure": the failure line, if any)
class JsonEvents
{
public:
    explicit JsonEvents(Console& console);

    // `version` in hundredths (123 for "1.23"), -1 when unknown; `size` in
    // bytes, -1 when unknown.
    void file(const juce::String& path, bool valid, int version, juce::int64 size);
    void device(const juce::String& path, int version, std::optional<bool> access = std::nullopt);
    void progress(int percent, juce::int64 bytes, juce::int64 total);
    void result(Outcome::Kind outcome, const juce::String& failure = {});

    // A version in hundredths as the screens show it: 105 gives "1.05".
    static juce::String versionText(int version);

private:
    void write(juce::DynamicObject* event);
    static juce::DynamicObject* event(const char* name);
    static juce::var versionOrNull(int version);

    Console& m_console;
};
