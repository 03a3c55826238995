#pragma once

#include "includes/includes.h"

class MainComponent;

// The program's one top-level window; its only content is MainComponent.
class MainWindow : public juce::ResizableWindow
{
public:
    MainWindow();
    ~MainWindow() override;

private:
    MainComponent* m_pMainComponent = nullptr;
};
