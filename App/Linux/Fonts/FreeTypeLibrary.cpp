/*
 * Starts a FreeType library and shuts it down when its last shared owner lets go.
 */
#include "Fonts/FreeTypeLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H

std::shared_ptr<FreeTypeLibrary> FreeTypeLibrary::create()
{
    FT_Library library = nullptr;

    if (FT_Init_FreeType(&library) != 0)
        return nullptr;

    // make_shared could not reach the private constructor.
    return std::shared_ptr<FreeTypeLibrary>(new FreeTypeLibrary(library));
}

FreeTypeLibrary::~FreeTypeLibrary()
{
    FT_Done_FreeType(m_library);
}
