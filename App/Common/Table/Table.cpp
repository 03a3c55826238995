#include "Table/Table.h"

#include "Binary.h"

// The twelve text resources, in language-index order.
static const ResourceEntry textList[LANGUAGE_COUNT] = {
    { &english_txt_pointer, &english_txt_length },
    { &french_txt_pointer, &french_txt_length },
    { &german_txt_pointer, &german_txt_length },
    { &spanish_txt_pointer, &spanish_txt_length },
    { &italian_txt_pointer, &italian_txt_length },
    { &dutch_txt_pointer, &dutch_txt_length },
    { &russian_txt_pointer, &russian_txt_length },
    { &portuguese_txt_pointer, &portuguese_txt_length },
    { &simplified_chinese_txt_pointer, &simplified_chinese_txt_length },
    { &traditional_chinese_txt_pointer, &traditional_chinese_txt_length },
    { &korean_txt_pointer, &korean_txt_length },
    { &japanese_txt_pointer, &japanese_txt_length },
};

static const ResourceEntry imageList[IMAGE_COUNT] = {
    { &warning_png_pointer, &warning_png_length },
};

// Locale codes in language-index order.  No code is a prefix of another, so
// an identifier never matches two of them.  Chinese is told apart by script,
// not by region.
static const LangList langList[LANGUAGE_COUNT] = {
    { L"en" }, { L"fr" }, { L"de" }, { L"es" }, { L"it" }, { L"nl" },
    { L"ru" }, { L"pt" }, { L"zh-Hans" }, { L"zh-Hant" }, { L"ko" }, { L"ja" },
};

const ResourceEntry* const ptextList = textList;
const ResourceEntry* const pimageList = imageList;
const LangList* const plangList = langList;
