/*
 * Gives the hid.dll functions listed here a slot and a jump stub each, and registers them for
 * SystemLibraries::loadAll(). A listed name that the DLL does not export makes loadAll() fail, and
 * the program then refuses to start.
 */
#include "Process/SystemLibraryTable.h"

// The HID class driver's interface: the devices' attributes and reports.
#define KVQ_HID_FUNCTIONS(F)                                                                                          \
    F(HidD_FreePreparsedData)                                                                                         \
    F(HidD_GetAttributes)                                                                                             \
    F(HidD_GetHidGuid)                                                                                                \
    F(HidD_GetPreparsedData)                                                                                          \
    F(HidP_GetCaps)

KVQ_SYSTEM_LIBRARY(L"hid.dll", hid, KVQ_HID_FUNCTIONS)
