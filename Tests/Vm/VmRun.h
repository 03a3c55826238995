#pragma once

#include "includes/includes.h"

#include "MainComponent/MainComponent.h"

#include "MessageLoop.h"
#include "UpdateFileBuilder.h"

#include <cstdio>
#include <functional>
#include <string>

// What the programs that run in the virtual machine share: how their checks
// are reported, the message loop run as the program runs it, MainComponent's
// settings there, and the update file they send to the gadget.
namespace VmRun
{
// The name that starts each line of the report ("vm", "vm-windows").
inline std::string reportName = "vm";
inline int passed = 0;
inline int failed = 0;

// One line per check: NAME: PASS|FAIL what - detail
inline void check(bool ok, const std::string& what, const std::string& detail = {})
{
    (ok ? passed : failed)++;
    std::printf("%s: %s %s%s%s\n", reportName.c_str(), ok ? "PASS" : "FAIL", what.c_str(), detail.empty() ? "" : " - ",
                detail.c_str());
    std::fflush(stdout);
}

// The last line, "NAME: N passed, N failed"; the program's exit status.
inline int reportTotals()
{
    std::printf("%s: %d passed, %d failed\n", reportName.c_str(), passed, failed);
    std::fflush(stdout);
    return failed == 0 && passed > 0 ? 0 : 1;
}

// As the program's own loop runs it (asleep until an event is pending): a
// loop that woke every millisecond would take time from the transfer's
// threads on the guest's one processor.
inline bool runUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return MessageLoop::runAsTheProgram(condition, timeoutMs);
}

// A reply time-out of 2 s and a data time-out of 5 s instead of 10 s and
// 180 s, so that a removal in mid-transfer ends in seconds; the transfer's
// code paths are the same.
inline MainComponent::Settings settingsFor(const juce::File& directory, int& quits)
{
    MainComponent::Settings settings;
    settings.updateFileDirectory = directory;
    settings.replyTimeoutMs = 2000;
    settings.dataTimeoutMs = 5000;
    settings.quit = [&quits] { ++quits; };
    return settings;
}

// Start on the ready screen; whether the update began.
inline bool pressStart(MainComponent& component)
{
    component.getOkButton()->triggerClick();
    return runUntil([&] { return component.getStatus() == MainComponent::STATUS_UPDATING; }, 5000);
}

// The update file both programs send: segments that end on, just past and
// well away from a report boundary, an empty one and one not to be sent.
inline bool writeUpdateFile(const juce::File& file)
{
    UpdateFileBuilder builder;
    const size_t lengths[8] = { 6200, 62, 63, 0, 5001, 1, 3000, 4000 };
    for (int k = 0; k < 8; ++k)
        builder.segment(k, UpdateFileBuilder::randomData(lengths[k], 17u + (unsigned) k), k != 6);
    return builder.writeTo(file);
}
} // namespace VmRun
