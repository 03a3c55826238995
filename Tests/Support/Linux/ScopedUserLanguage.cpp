/*
 * Hands the POSIX locale to a ScopedLocaleEnvironment as its LANG value and keeps the language
 * number beside it.
 */
#include "ScopedUserLanguage.h"
#include "ScopedLocaleEnvironment.h"

struct ScopedUserLanguage::Saved
{
    ScopedLocaleEnvironment environment;
};

ScopedUserLanguage::ScopedUserLanguage(const char* posixLocale, unsigned int language)
    : m_saved(new Saved { { "", "", "", posixLocale } }), m_language(language)
{
}

ScopedUserLanguage::~ScopedUserLanguage() = default;
