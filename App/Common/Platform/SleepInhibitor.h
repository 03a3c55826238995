#pragma once

#include "includes/includes.h"

#include <functional>
#include <memory>

// Keeps the computer awake for as long as an object of it lives: the system
// neither suspends nor runs its idle action, and the screen saver stays off.
// A firmware transfer that the computer's sleep cuts short leaves the
// controller without working firmware, so the updater holds one while it
// writes.
//
// It is a request, not a guarantee: where the system offers no such lock, or
// refuses it, the object holds nothing, and says nothing either, since the
// update is better done unprotected than not at all.
//
// Created and destroyed on the message thread.  Neither ever keeps that
// thread waiting on the system for long.
class SleepInhibitor
{
public:
    using Factory = std::function<std::unique_ptr<SleepInhibitor>()>;

    // Destruction releases whatever was held.
    virtual ~SleepInhibitor() = default;

    // The platform's inhibitor, asking for its locks at once.  `reason` is
    // what the system may show the user who tries to shut it down meanwhile,
    // in the program's language (Windows shows it; logind is given a fixed
    // text of its own).
    static std::unique_ptr<SleepInhibitor> create(const juce::String& reason);
    // The same for a program without a window, which never opens a
    // connection to the display for it.
    static std::unique_ptr<SleepInhibitor> createForConsole(const juce::String& reason);

    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

protected:
    SleepInhibitor() = default;
};
