/*
 * Deletes the old file first, because juce::FileOutputStream would otherwise append to it.
 */
#include "PngFile.h"

bool writePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(image, stream);
}
