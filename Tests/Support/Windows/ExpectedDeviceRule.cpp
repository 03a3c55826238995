/*
 * Gives every caller an empty string as the path on Windows.
 */
#include "ExpectedDeviceRule.h"

std::string expectedDeviceRulePath()
{
    return {};
}
