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

    // The command-line updater (kvq-t5-update).  The help's descriptions:
    STR_CLI_USAGE = 30,
    STR_CLI_SUMMARY = 31,       // %s device name
    STR_CLI_COMMANDS = 32,
    STR_CLI_HELP_STATUS = 33,
    STR_CLI_HELP_UPDATE = 34,
    STR_CLI_HELP_LIST = 35,     // %s device name
    STR_CLI_OPTIONS = 36,
    STR_CLI_HELP_FILE = 37,     // %s the update file's name
    STR_CLI_HELP_DEVICE = 38,
    STR_CLI_HELP_WAIT = 39,
    STR_CLI_HELP_YES = 40,
    STR_CLI_HELP_JSON = 41,
    STR_CLI_HELP_HELP = 42,
    STR_CLI_HELP_VERSION = 43,
    STR_CLI_EXIT_STATUS = 44,
    // Its messages:
    STR_CLI_UNKNOWN_OPTION = 45,    // %s the option
    STR_CLI_UNKNOWN_COMMAND = 46,   // %s the command
    STR_CLI_MISSING_VALUE = 47,     // %s the option
    STR_CLI_INVALID_VALUE = 48,     // %s the argument
    STR_CLI_SEE_HELP = 49,          // %s the program's name
    STR_CLI_FILE_MISSING = 50,      // %s path
    STR_CLI_FILE_NOT_REGULAR = 51,  // %s path
    STR_CLI_NOT_A_CONTROLLER = 52,  // %s path, then %s device name, in this order
    STR_CLI_WAITING = 53,           // %s device name
    STR_CLI_CONFIRM = 54,           // the question before the transfer, answered y or n
    STR_CLI_NEEDS_YES = 55,
    STR_CLI_DECLINED = 56,
    STR_CLI_INTERRUPTED = 57,
    STR_CLI_NO_ACCESS = 58,         // a listed controller this user may not open
    STR_CLI_BYTES = 59,             // %s bytes sent, then %s of the total, in this order
    STR_CLI_TIME_LEFT = 60,         // %s a duration such as 1:15
};

// Number of string ids, the texts each language resource holds.
constexpr int STR_COUNT = 61;
