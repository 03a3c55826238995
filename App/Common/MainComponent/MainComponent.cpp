#include "MainComponent/MainComponent.h"

#include <algorithm>

MainComponent::MainComponent()
{
    loadUpdateFile(UpdateFile::UPDATE_FILE_NAME);
    setSize(420, 170);
}

MainComponent::~MainComponent() = default;

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(234, 234, 234));
}

int MainComponent::checkUPD(const juce::String& name, const unsigned char* id, int* version)
{
    UpdateFile::Segments segments;
    const int size = UpdateFile::check(UpdateFile::locate(name), id, version, segments);
    std::copy(std::begin(segments.size), std::end(segments.size), m_segmentSize);
    std::copy(std::begin(segments.crc), std::end(segments.crc), m_segmentCrc);
    std::copy(std::begin(segments.write), std::end(segments.write), m_segmentWrite);
    return size;
}

uint16_t MainComponent::calcCRC(const unsigned char* data, int length)
{
    return UpdateFile::calcCRC(data, length);
}

void MainComponent::loadUpdateFile(const juce::String& name)
{
    int version = -1;
    const int size = checkUPD(name, UpdateFile::MODEL_ID, &version);
    const bool valid = size > 0 && version > 0;
    m_deviceType = valid ? 1 : 0;
    m_updateVersion = valid ? version : -1;
    m_totalSize = valid ? size : 0;
}
