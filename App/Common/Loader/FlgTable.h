#pragma once

// Which section of a text resource a parse collects.
enum FlgTable
{
    FLG_NONE = 0,      // no section: before the first header and after an unknown one
    FLG_FONT_WIN = 1,  // Windows font names by language index (language.txt)
    FLG_FONT_MAC = 2,  // Mac font names by language index (language.txt)
    FLG_LANG = 3,      // language names in their own script (language.txt)
    FLG_STR = 4,       // the texts of one language, by string id
};
