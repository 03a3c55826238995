#pragma once

#include "includes/includes.h"
#include "Loader/FlgTable.h"
#include "Loader/StringId.h"
#include "Table/Table.h"

// The program's texts, font names and language names, parsed from the text
// resources compiled into it.  One instance per process: created with the
// main component, it reads the font and language names of all languages,
// detects the user's language and loads that language's texts.  Message
// thread only.
//
// Text resources are UTF-8, one value per line, written "text" with the
// escapes \r \n \t \" and \\, in sections opened by ":NAME" header lines; a
// value's id is its position among the values of its section.
class TxtLoader
{
public:
    // Creates the instance if there is none, detects the language and loads
    // its texts.
    static void createInstance();
    // The instance, created first if there is none.
    static TxtLoader* getInstance();
    // Deletes the instance if there is one.  References returned by the
    // getters become invalid.
    static void releaseInstance();

    virtual ~TxtLoader();

    // Switches to language `index` (below LANGUAGE_COUNT) and loads its texts;
    // does nothing for the current language or an index out of range.
    void setLocale(unsigned int index);
    int getLocale() { return m_locale; }
    // Whether language `index` is offered in the language menu.
    bool isLocale(unsigned int index) { return index < LANGUAGE_COUNT && m_isLocale[index]; }

    // Text `id` (a StringId) of the current language, or "" out of range.
    juce::String& getString(unsigned int id);
    // Font name of the current language, or "" before a language is loaded.
    juce::String& getFont();
    // Font name of language `index`, or "" out of range.
    juce::String& getFont(unsigned int index);
    // Name of language `index` in its own script, or "" out of range.
    juce::String& getLang(unsigned int index);

    // Offers every language and returns the index of the user's preferred one
    // (English when none of theirs is among ours).
    unsigned int chkLocale();
    // The language index of the first identifier in `preferred` (in order of
    // preference) that starts with one of the locale codes, or 0.
    static unsigned int matchLocale(const juce::StringArray& preferred);

    // Parses the text resource at *text, *length bytes followed by a zero byte,
    // and stores the values of the section `flag` into out[0 .. max-1] by id.
    // Entries beyond the values found keep what they held.  FLG_NONE collects
    // nothing.
    static void Load(const char** text, const int* length, FlgTable flag, juce::String* out, int max);
    // The same on text resource `index` (a language index).
    static void Load(unsigned int index, FlgTable flag, juce::String* out, int max);
    // Copies the quoted value of `line` into `value`, resolving escapes.
    // `value` needs room for the line's length plus one.
    static void Read(char* line, char* value);

    // Size of the line and value buffers, terminator included: longer lines
    // are cut to LINE_SIZE - 1 bytes.
    static constexpr int LINE_SIZE = 2048;

private:
    TxtLoader();
    TxtLoader(const TxtLoader&) = delete;
    TxtLoader& operator=(const TxtLoader&) = delete;

    int m_locale;                          // language index of m_string, -1 before the first load
    juce::String m_empty;                  // returned for indices out of range
    bool m_isLocale[LANGUAGE_COUNT];       // languages offered in the language menu
    juce::String m_font[LANGUAGE_COUNT];   // font name per language index
    juce::String m_lang[LANGUAGE_COUNT];   // language name per language index
    juce::String m_string[STR_COUNT];      // texts of the current language by string id

    static TxtLoader* m_pinstance;
};
