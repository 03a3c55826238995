#pragma once

#include "includes/includes.h"
#include "UpdateFile/UpdateFile.h"

// The main window's one component.  Stand-in until the screens exist; it
// already validates the update file at start-up.
class MainComponent : public juce::Component
{
public:
    MainComponent();
    ~MainComponent() override;

    void paint(juce::Graphics& g) override;

    // Validates the update file of that name beside the executable: the
    // payload size, or 0 when it is not valid.  Fills the segment table.
    int checkUPD(const juce::String& name, const unsigned char* id, int* version);
    static uint16_t calcCRC(const unsigned char* data, int length);

    // Validates the named update file and keeps the results: valid only with
    // a size and a version above 0.  The constructor does this with
    // UPDATE_FILE_NAME; tests may use another name.
    void loadUpdateFile(const juce::String& name);

    int getDeviceType() const noexcept { return m_deviceType; }
    int getUpdateVersion() const noexcept { return m_updateVersion; }
    int getTotalSize() const noexcept { return m_totalSize; }

private:
    int m_deviceType = 0;
    int m_updateVersion = -1;
    int m_totalSize = 0;
    uint32_t m_segmentSize[UpdateFile::SEGMENT_COUNT] {};
    uint16_t m_segmentCrc[UpdateFile::SEGMENT_COUNT] {};
    bool m_segmentWrite[UpdateFile::SEGMENT_COUNT] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};
