#pragma once

#include <memory>

// The user's language as the program's platform layer finds it, for the
// tests of the language detection.  Linux finds it in the POSIX locale
// environment, which a process may set for itself: for its lifetime the
// object names `posixLocale` there (in LANG, with LANGUAGE, LC_ALL and
// LC_MESSAGES unset), which is language `language` of the table.  Windows
// takes it from the user's settings, which no process can change for itself:
// there the object leaves them as they are, and language() is the one the
// settings name.
class ScopedUserLanguage
{
public:
    ScopedUserLanguage(const char* posixLocale, unsigned int language);
    ~ScopedUserLanguage();

    ScopedUserLanguage(const ScopedUserLanguage&) = delete;
    ScopedUserLanguage& operator=(const ScopedUserLanguage&) = delete;

    // The index of the language the program is to start in now.
    unsigned int language() const { return m_language; }

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
    unsigned int m_language;
};
