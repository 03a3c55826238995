#include "Platform/InstanceChannel.h"

InstanceChannel::Claim InstanceChannel::claim(const juce::String&, const juce::String&, int)
{
    return { Launch::first, nullptr };
}
