#pragma once

#include "includes/includes.h"

class MainComponent;

// The program's one top-level window; its only content is MainComponent.
class MainWindow : public juce::ResizableWindow
{
public:
    MainWindow();
    ~MainWindow() override;

    // The window manager's close request (the title bar's close button,
    // Alt+F4, a taskbar's Close) is the application's Quit command.
    void userTriedToCloseWindow() override;
    // Return, Escape and Ctrl+Q, for the screen.
    bool keyPressed(const juce::KeyPress& key) override;

private:
    MainComponent* m_pMainComponent = nullptr;
};
