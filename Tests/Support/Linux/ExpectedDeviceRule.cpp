/*
 * Resolves the running executable's own path and names the rule file beside it.
 */
#include "ExpectedDeviceRule.h"

#include <filesystem>

std::string expectedDeviceRulePath()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/70-kvq-t5.rules";
}
