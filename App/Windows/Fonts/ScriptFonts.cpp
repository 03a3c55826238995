/*
 * Maps a locale code to the script whose character set, sample characters and preferred font
 * families a caller should use. One builder per script fills a record in the order charset,
 * samples, families. The two public lookups build those records on first use, keep them for the
 * life of the process and hand out references, so callers may hold on to them. A code that matches
 * no listed language falls through to the Latin record.
 */
#include "Fonts/ScriptFonts.h"

namespace
{
// The sample literals are UTF-8 bytes written as escapes, so they must be decoded as UTF-8
// explicitly; juce::String's plain char constructor expects ASCII.
juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

// Windows' interface and web fonts for Latin and Cyrillic; then the fonts
// that Linux desktops install in their place.
std::vector<juce::String> europeanFamilies()
{
    return { "Arial", "Segoe UI", "Tahoma", "Verdana", "Microsoft Sans Serif",
             "Liberation Sans", "Arimo", "DejaVu Sans", "Noto Sans" };
}

ScriptFonts makeLatin()
{
    // Letters of the Western European languages beyond ASCII.
    return { ANSI_CHARSET, utf8("Az\xc3\xa0\xc3\xa7\xc3\xa9\xc3\xb1\xc3\xb5\xc3\x9f\xc3\xbc"), europeanFamilies() };
}

ScriptFonts makeCyrillic()
{
    return { RUSSIAN_CHARSET, utf8("\xd0\x90\xd0\xaf\xd0\xb0\xd1\x8f\xd1\x91"), europeanFamilies() };
}

ScriptFonts makeSimplifiedChinese()
{
    // Simplified forms: 简体语选择
    return { GB2312_CHARSET, utf8("\xe7\xae\x80\xe4\xbd\x93\xe8\xaf\xad\xe9\x80\x89\xe6\x8b\xa9"),
             { "Microsoft YaHei", "Microsoft YaHei UI", "DengXian", "SimHei", "SimSun", "NSimSun",
               "Noto Sans CJK SC", "Noto Sans SC", "Source Han Sans SC", "Source Han Sans CN" } };
}

ScriptFonts makeTraditionalChinese()
{
    // Traditional forms: 繁體語選擇
    return { CHINESEBIG5_CHARSET, utf8("\xe7\xb9\x81\xe9\xab\x94\xe8\xaa\x9e\xe9\x81\xb8\xe6\x93\x87"),
             { "Microsoft JhengHei", "Microsoft JhengHei UI", "PMingLiU", "MingLiU",
               "Noto Sans CJK TC", "Noto Sans TC", "Source Han Sans TC", "Source Han Sans TW",
               "Noto Sans CJK HK" } };
}

ScriptFonts makeKorean()
{
    // Hangul: 한국어 선택
    return { HANGUL_CHARSET, utf8("\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4\xec\x84\xa0\xed\x83\x9d"),
             { "Malgun Gothic", "Gulim", "Dotum", "Batang", "Noto Sans CJK KR", "Noto Sans KR",
               "Source Han Sans KR", "Source Han Sans K" } };
}

ScriptFonts makeJapanese()
{
    // Kana and kanji: 日本語あアン
    return { SHIFTJIS_CHARSET,
             utf8("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\x82\xe3\x82\xa2\xe3\x83\xb3"),
             { "MS UI Gothic", "Yu Gothic UI", "Yu Gothic", "Meiryo UI", "Meiryo", "MS PGothic", "MS Gothic",
               "Noto Sans CJK JP", "Noto Sans JP", "Source Han Sans JP", "Source Han Sans" } };
}
} // namespace

const ScriptFonts& ScriptFonts::latin()
{
    static const ScriptFonts fonts = makeLatin();
    return fonts;
}

const ScriptFonts& ScriptFonts::forLanguage(const juce::String& localeCode)
{
    // All five records are built on the first call, whatever language it asks for; later calls
    // only choose between them.
    static const ScriptFonts cyrillic = makeCyrillic();
    static const ScriptFonts simplifiedChinese = makeSimplifiedChinese();
    static const ScriptFonts traditionalChinese = makeTraditionalChinese();
    static const ScriptFonts korean = makeKorean();
    static const ScriptFonts japanese = makeJapanese();

    // "zh-Hant-TW" and "zh_Hant_TW" both split into zh, Hant and TW.
    const auto subtags = juce::StringArray::fromTokens(localeCode, "-_", {});
    // An empty code has no first token; JUCE then gives an empty string, which ends at Latin.
    const auto language = subtags[0].toLowerCase();
    if (language == "ru")
        return cyrillic;
    if (language == "ko")
        return korean;
    if (language == "ja")
        return japanese;
    // The script subtag alone decides, in any letter case: "zh-hant" gives the traditional record,
    // "zh" or "zh-TW" the simplified one.
    if (language == "zh")
        return subtags.contains("Hant", true) ? traditionalChinese : simplifiedChinese;
    return latin();
}
