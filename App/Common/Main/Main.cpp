/*
 * Gives Application::main a factory that stays uncalled when a running instance takes over.
 */
#include "Main/Application.h"

int main(int argc, char* argv[])
{
    return Application::main(argc, argv, Application::programName,
                             []() -> juce::JUCEApplicationBase* { return new Application(); });
}
