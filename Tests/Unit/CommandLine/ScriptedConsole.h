#pragma once

#include "Platform/Console.h"

#include <mutex>

// A console that the test sets up and reads: terminals or not, a width, an
// answer for the question, and everything written, stream by stream.
class ScriptedConsole : public Console
{
public:
    bool outputIsTerminal = false;
    bool errorIsTerminal = false;
    bool inputTerminal = false;
    int width = 80;
    juce::String answer;        // the line the person types, once `typed` is signalled
    bool inputEnded = false;    // no line at all
    juce::WaitableEvent typed { true };

    bool isTerminal(Stream stream) const override
    {
        return stream == Stream::output ? outputIsTerminal : errorIsTerminal;
    }
    bool inputIsTerminal() const override { return inputTerminal; }
    int columns(Stream) const override { return width; }

    void write(Stream stream, const juce::String& text) override
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        (stream == Stream::output ? m_output : m_error) += text;
    }

    // On the reader's thread, which the updater does not wait for: the
    // console must outlive it (see allAnswered).
    bool readLine(juce::String& line) override
    {
        typed.wait(10000);
        line = answer;
        const bool got = ! inputEnded;
        ++m_linesGiven;
        return got;
    }

    // Every question asked so far, on either stream, has had its answer read.
    bool allAnswered() const
    {
        const juce::String question = "[y/N]";
        const auto text = output() + error();
        return m_linesGiven == (text.length() - text.replace(question, "").length()) / question.length();
    }

    juce::String output() const
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_output;
    }
    juce::String error() const
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_error;
    }

private:
    std::atomic<int> m_linesGiven { 0 };
    mutable std::mutex m_lock;
    juce::String m_output;
    juce::String m_error;
};
