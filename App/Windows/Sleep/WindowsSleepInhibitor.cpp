#include "Platform/SleepInhibitor.h"

namespace
{
class NoSleepInhibitor : public SleepInhibitor
{
};
} // namespace

std::unique_ptr<SleepInhibitor> SleepInhibitor::create(const juce::String&)
{
    return std::make_unique<NoSleepInhibitor>();
}
