#pragma once

#include "includes/includes.h"
#include "Table/Table.h"

// The images that the screens draw, made once from the image resources
// compiled into the program.  One instance per process, created with the
// main component; message thread only.
class ImageLoader
{
public:
    // Creates the instance, and with it every image, if there is none.
    static void createInstance();
    // The instance, created first if there is none.
    static ImageLoader* getInstance();
    // Deletes the instance if there is one; its images become invalid.
    static void releaseInstance();

    virtual ~ImageLoader();

    // Image `index` of the image resources (0: the warning icon), or null when
    // the index is out of range or its data could not be read.
    juce::Image* getImage(unsigned int index);

    // Makes an image from PNG, JPEG or GIF data, or from an uncompressed
    // 24- or 32-bit Windows bitmap; an invalid image when the data is none of
    // these.  JUCE's image cache keeps decoded images by the data's address
    // for a few seconds, so `data` must not be another image's recently freed
    // memory: the compiled-in resources never move.
    static juce::Image makeImage(const char* data, int length);

private:
    ImageLoader();
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    // Makes the image of pimageList entry `index` and stores it, or null, in *out.
    void Load(unsigned int index, juce::Image** out);

    juce::Image* m_pImage[IMAGE_COUNT];

    static ImageLoader* m_pinstance;
};
