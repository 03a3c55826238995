#include "Loader/TxtLoader.h"

#include "Binary.h"
#include "OutsideText/OutsideText.h"
#include "Platform/FontResolver.h"
#include "Platform/PreferredLanguages.h"

#include <algorithm>

TxtLoader* TxtLoader::m_pinstance = nullptr;

namespace
{
// Finds one line-end byte from a position onwards, stopping at the zero byte
// that ends a resource or at its end.  The first CR and the first LF after the
// position decide where a line ends, and a resource without one kind would
// otherwise be scanned to its end for every line: the last scan is kept and
// reused while the position has not passed the point where it stopped.
class LineEndSearch
{
public:
    LineEndSearch(char wanted, const char* end) : m_wanted(wanted), m_end(end) {}

    // The first wanted byte at or after `from`, or nullptr.
    const char* find(const char* from)
    {
        if (m_pstop == nullptr || from > m_pstop)
        {
            const char* p = from;
            while (p < m_end && *p != 0 && *p != m_wanted)
                ++p;
            m_pstop = p;
        }
        return (m_pstop < m_end && *m_pstop == m_wanted) ? m_pstop : nullptr;
    }

    // Where the last search stopped: the byte found, or the zero byte or end.
    const char* stop() const { return m_pstop; }

private:
    const char m_wanted;
    const char* const m_end;
    const char* m_pstop = nullptr;
};

// Cuts the line that starts at `position` into `line` (at most
// TxtLoader::LINE_SIZE - 1 bytes, the rest of a longer line is dropped) and
// returns the position after its end character.
//
// With both a CR and an LF ahead, the line ends at the later of the two and
// the byte before it is dropped: the CR of a CR LF pair.  With only one of
// them, the line ends there; with neither, at the zero byte.
const char* cutLine(const char* position, LineEndSearch& crSearch, LineEndSearch& lfSearch, char* line)
{
    const char* cr = crSearch.find(position);
    const char* lf = lfSearch.find(position);
    const char* lineEnd;
    const char* contentEnd;
    if (cr != nullptr && lf != nullptr)
    {
        lineEnd = std::max(cr, lf);
        contentEnd = lineEnd - 1;
    }
    else
    {
        lineEnd = cr != nullptr ? cr : (lf != nullptr ? lf : crSearch.stop());
        contentEnd = lineEnd;
    }
    const auto length = std::min<std::ptrdiff_t>(contentEnd - position, TxtLoader::LINE_SIZE - 1);
    std::memcpy(line, position, (size_t) length);
    line[length] = 0;
    return lineEnd + 1;
}

bool isSkipped(const char* line)
{
    return line[0] == 0 || line[0] == '\r' || line[0] == '\n' || line[0] == '#';
}

// The section a header line opens.  The names are searched as substrings in
// this order, so a header holding both LANG and STR opens LANG.
FlgTable sectionOf(const char* header)
{
    if (std::strstr(header, "FONT_WIN") != nullptr)
        return FLG_FONT_WIN;
    if (std::strstr(header, "FONT_MAC") != nullptr)
        return FLG_FONT_MAC;
    if (std::strstr(header, "LANG") != nullptr)
        return FLG_LANG;
    if (std::strstr(header, "STR") != nullptr)
        return FLG_STR;
    return FLG_NONE;
}

// The character that `\c` stands for, or 0 when c starts no escape.
char unescaped(char c)
{
    switch (c)
    {
        case 'r': return '\r';
        case 'n': return '\n';
        case 't': return '\t';
        case '"': return '"';
        case '\\': return '\\';
        default: return 0;
    }
}
} // namespace

void TxtLoader::Load(const char** text, const int* length, FlgTable flag, juce::String* out, int max)
{
    const char* const end = *text + std::max(*length, 0);
    LineEndSearch crSearch('\r', end);
    LineEndSearch lfSearch('\n', end);
    FlgTable section = FLG_NONE;
    int count = 0;
    char line[LINE_SIZE];
    char value[LINE_SIZE];

    for (const char* position = *text; position <= end;)
    {
        position = cutLine(position, crSearch, lfSearch, line);
        if (isSkipped(line))
            continue;
        if (line[0] == ':')
        {
            if (std::strstr(line, "EOF") != nullptr)
                return;
            section = sectionOf(line);
            continue;
        }
        if (flag != FLG_NONE && section == flag && count < max)
        {
            Read(line, value);
            // The compiled-in resources are well-formed; anything else is
            // made so before JUCE decodes it.
            out[count++] = OutsideText::toString(value);
        }
    }
}

void TxtLoader::Load(unsigned int index, FlgTable flag, juce::String* out, int max)
{
    if (index < LANGUAGE_COUNT)
        Load(ptextList[index].m_ppointer, ptextList[index].m_plength, flag, out, max);
}

// A value line without any double quote holds an empty value: it still takes
// its id, so the values after it keep theirs.
void TxtLoader::Read(char* line, char* value)
{
    const char* p = std::strchr(line, '"');
    char* v = value;
    if (p != nullptr)
    {
        for (++p; *p != 0 && *p != '"';)
        {
            const char escaped = *p == '\\' ? unescaped(p[1]) : 0;
            if (escaped != 0)
            {
                *v++ = escaped;
                p += 2;
            }
            else
            {
                *v++ = *p++;
            }
        }
    }
    *v = 0;
}

TxtLoader::TxtLoader() : m_locale(-1)
{
    std::fill(std::begin(m_isLocale), std::end(m_isLocale), false);
    Load(&language_txt_pointer, &language_txt_length, FontResolver::fontNameSection(), m_font, LANGUAGE_COUNT);
    Load(&language_txt_pointer, &language_txt_length, FLG_LANG, m_lang, LANGUAGE_COUNT);
}

TxtLoader::~TxtLoader() = default;

void TxtLoader::createInstance()
{
    if (m_pinstance != nullptr)
        return;
    m_pinstance = new TxtLoader();
    m_pinstance->setLocale(m_pinstance->chkLocale());
}

TxtLoader* TxtLoader::getInstance()
{
    if (m_pinstance == nullptr)
        createInstance();
    return m_pinstance;
}

void TxtLoader::releaseInstance()
{
    delete m_pinstance;
    m_pinstance = nullptr;
}

void TxtLoader::setLocale(unsigned int index)
{
    if (index >= LANGUAGE_COUNT || (int) index == m_locale)
        return;
    m_locale = (int) index;
    Load(index, FLG_STR, m_string, STR_COUNT);
}

juce::String& TxtLoader::getString(unsigned int id)
{
    return id < STR_COUNT ? m_string[id] : m_empty;
}

juce::String& TxtLoader::getFont()
{
    return getFont((unsigned int) m_locale);
}

juce::String& TxtLoader::getFont(unsigned int index)
{
    return index < LANGUAGE_COUNT ? m_font[index] : m_empty;
}

juce::String& TxtLoader::getLang(unsigned int index)
{
    return index < LANGUAGE_COUNT ? m_lang[index] : m_empty;
}

unsigned int TxtLoader::chkLocale()
{
    std::fill(std::begin(m_isLocale), std::end(m_isLocale), true);
    return matchLocale(Platform::getPreferredLanguages());
}

unsigned int TxtLoader::matchLocale(const juce::StringArray& preferred)
{
    for (const auto& identifier : preferred)
        for (unsigned int index = 0; index < LANGUAGE_COUNT; ++index)
            if (identifier.startsWithIgnoreCase(plangList[index].m_code))
                return index;
    return 0;
}
