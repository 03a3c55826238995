// The idle benchmark's reference: a bare JUCE window of the program's size
// (a ResizableWindow with the native title bar around a 420 x 170 grey
// component) that does nothing.  It is built from Debian's JUCE modules as
// they are, without the patch that kvq_juce carries, so that it shows what
// any JUCE 7 window costs while it waits.
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class Content : public juce::Component
{
public:
    Content() { setSize(420, 170); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xFFEAEAEA)); }
};

class Window : public juce::ResizableWindow
{
public:
    Window() : juce::ResizableWindow("Bare JUCE window", true)
    {
        setContentOwned(new Content(), true);
        centreWithSize(getWidth(), getHeight());
        setVisible(true);
        setUsingNativeTitleBar(true);
    }
};

class BareApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "BareJuceWindow"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String&) override { m_window = std::make_unique<Window>(); }
    void shutdown() override { m_window = nullptr; }

private:
    std::unique_ptr<Window> m_window;
};
} // namespace

START_JUCE_APPLICATION(BareApplication)
