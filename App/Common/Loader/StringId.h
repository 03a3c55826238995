#pragma once

// The numbers by which the screens fetch their texts from TxtLoader::getString:
// the position of each value in the STR section of every language resource.
enum StringId
{
    STR_EMPTY = 0,
    STR_FAMILY = 1,           // device name when the update file is not valid
    STR_MODEL = 2,            // device name when it is
    STR_TITLE = 3,
    STR_OK = 4,
    STR_START = 5,
    STR_CANCEL = 6,
    STR_CLOSE = 7,
    STR_LANG_TITLE = 8,
    STR_SELECT_LANG = 9,
    STR_FILE_ERROR = 10,
    STR_NOT_CONNECTED = 11,   // %s device name
    STR_UPDATES_VERSION = 12, // %s device name
    STR_CURRENT_VERSION = 13, // %d.%02d
    STR_UPDATE_VERSION = 14,  // %d.%02d
    STR_UPDATING = 15,        // %s device name
    STR_PLEASE_WAIT = 16,
    STR_COMPLETE = 17,        // %s device name (none in some languages)
    STR_ERROR = 18,
    STR_NOT_UPDATED = 19,
    STR_NOT_RECOGNIZED = 20,  // %s device name
    STR_HOWTO_CONNECT = 21,   // %s device name
    STR_HOWTO_UPDATE_MODE = 22, // three %s: device and two buttons, order per language
    STR_HOWTO_RESTART = 23,
    STR_START_UPDATE_MODE = 24, // three %s, as STR_HOWTO_UPDATE_MODE
    STR_NO_ACCESS = 25,       // %s device name: connected, but this user may not open it
    STR_HOWTO_ALLOW = 26,     // install the device rule whose path is shown below it
    STR_SHUTDOWN_REASON = 27, // %s device name: why the system may not shut down during an update
    STR_BUSY = 28,            // %s device name: another program is updating it
    STR_BUSY_RETRY = 29,      // press Start again once that update has ended
};

// Number of string ids, the texts each language resource holds.
constexpr int STR_COUNT = 30;
