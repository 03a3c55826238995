#pragma once

#include "includes/includes.h"

// Writes an image as a PNG file, replacing what was there; false if the file
// cannot be written.  For the tools that render screens and sheets.
bool writePng(const juce::Image& image, const juce::File& file);
