#include "Main/Application.h"

int main(int argc, char* argv[])
{
    // A launch while the program runs only brings the running window to the
    // front: it ends here, before JUCE opens the display or a window.
    if (Application::handOverToRunningInstance(argc, argv))
        return 0;

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new Application(); };
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
