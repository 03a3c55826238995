/*
 * Leaves the user's language as it is: both constructor arguments are ignored, and m_language
 * becomes what TxtLoader matches to the preferred languages.
 */
#include "ScopedUserLanguage.h"

#include "Loader/TxtLoader.h"
#include "Platform/PreferredLanguages.h"

struct ScopedUserLanguage::Saved
{
};

ScopedUserLanguage::ScopedUserLanguage(const char*, unsigned int)
    : m_language(TxtLoader::matchLocale(Platform::getPreferredLanguages()))
{
}

ScopedUserLanguage::~ScopedUserLanguage() = default;
