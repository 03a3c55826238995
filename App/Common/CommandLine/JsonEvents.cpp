/*
 * Turns each report into a JSON object and writes it to standard output as one line. The public
 * methods share one path: event() creates the object with its name, the method adds its own
 * properties, and write() takes the object over and prints it.
 */
#include "CommandLine/JsonEvents.h"

JsonEvents::JsonEvents(Console& console) : m_console(console)
{
}

juce::String JsonEvents::versionText(int version)
{
    // 105 gives 1 and 5, padded to "1.05"; without the padding it would read "1.5", the same as
    // 150 shortened.
    return juce::String(version / 100) + "." + juce::String(version % 100).paddedLeft('0', 2);
}

juce::var JsonEvents::versionOrNull(int version)
{
    // A void var is written as null, so the key stays present when the version is unknown.
    return version >= 0 ? juce::var(versionText(version)) : juce::var();
}

juce::DynamicObject* JsonEvents::event(const char* name)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("event", name);
    return object;
}

void JsonEvents::file(const juce::String& path, bool valid, int version, juce::int64 size)
{
    auto* object = event("file");
    object->setProperty("path", path);
    object->setProperty("valid", valid);
    object->setProperty("version", versionOrNull(version));
    object->setProperty("size", size >= 0 ? juce::var(size) : juce::var());
    write(object);
}

void JsonEvents::device(const juce::String& path, int version, std::optional<bool> access)
{
    auto* object = event("device");
    object->setProperty("path", path);
    object->setProperty("version", versionOrNull(version));
    // Unlike an unknown version, an unknown access leaves its key out altogether.
    if (access.has_value())
        object->setProperty("access", *access);
    write(object);
}

void JsonEvents::progress(int percent, juce::int64 bytes, juce::int64 total)
{
    auto* object = event("progress");
    object->setProperty("percent", percent);
    object->setProperty("bytes", bytes);
    object->setProperty("total", total);
    write(object);
}

void JsonEvents::result(Outcome::Kind outcome, const juce::String& failure)
{
    auto* object = event("result");
    object->setProperty("exit", Outcome::exitStatus(outcome));
    object->setProperty("reason", Outcome::reason(outcome));
    if (failure.isNotEmpty())
        object->setProperty("failure", failure);
    write(object);
}

// JUCE writes every character outside printable ASCII as a \u escape, so a
// line holds nothing but ASCII whatever the paths hold.
void JsonEvents::write(juce::DynamicObject* object)
{
    // The var holds a counted reference, so the object is deleted on return; callers must not use
    // it afterwards.
    const juce::var value(object);
    m_console.write(Console::Stream::output, juce::JSON::toString(value, true) + "\n");
}
