#pragma once

#include "includes/includes.h"

// How a run of the command-line updater ended: its exit status and the
// stable English word that names it for programs (the JSON result's
// "reason").  Scripts rely on both; neither is ever translated.
class Outcome
{
public:
    enum Kind
    {
        complete,        // 0: the firmware was transferred
        ready,           // 0: status: an update could start now
        listed,          // 0: list
        helped,          // 0: --help
        versionShown,    // 0: --version
        failed,          // 1: any other failure
        declined,        // 1: the user answered no
        usage,           // 2: wrong usage
        fileRefused,     // 3: the update file is refused
        notConnected,    // 4: no controller (after the wait)
        notAController,  // 4: the device given is not a controller
        accessDenied,    // 5: the controller is there, this user may not open it
        transferFailed,  // 6
        busy,            // 7: another program is updating that controller
        interrupted      // 130
    };

    static int exitStatus(Kind kind);
    static const char* reason(Kind kind);
};
