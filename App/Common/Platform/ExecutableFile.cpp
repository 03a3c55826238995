/*
 * Derives the JUCE file from the native path, possibly lossily.
 */
#include "Platform/ExecutableFile.h"

juce::File Platform::getExecutableFile()
{
    return getExecutablePath().toFile();
}
