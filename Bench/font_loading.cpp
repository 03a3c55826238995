// What fonts cost the program: JUCE's own scan of the font folders, the
// first CJK typeface (fontconfig starting up, the face opened, glyphs
// loaded), a CJK face once fontconfig runs, the cached lookup that every
// drawn text makes, and the memory that all twelve languages' typefaces take.
//
// The one-off costs run once each and first, in a fresh process; run the
// program without a filter to get them.
#include "includes/includes.h"
#include "CustomLookAndFeel/TypefaceLookAndFeel.h"
#include "Fonts/FontconfigResolver.h"
#include "Loader/TxtLoader.h"
#include "Table/Table.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <unistd.h>

namespace
{
double residentMegabytes()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return (double) resident * (double) sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// Lays out every text of every language in its own font, plain and bold,
// which opens each language's faces and loads the glyphs the screens need.
void layOutAllLanguages()
{
    auto* loader = TxtLoader::getInstance();
    for (unsigned int language = 0; language < LANGUAGE_COUNT; ++language)
    {
        loader->setLocale(language);
        for (const int style : { (int) juce::Font::plain, (int) juce::Font::bold })
        {
            const juce::Font font(loader->getFont(language), 13.0f, style);
            for (unsigned int id = 0; id < STR_COUNT; ++id)
                benchmark::DoNotOptimize(font.getStringWidthFloat(loader->getString(id)));
            benchmark::DoNotOptimize(font.getStringWidthFloat(loader->getLang(language)));
        }
    }
}

// JUCE scans every font file it can read the first time a font is looked
// up by its own means; the program's look-and-feel does not need the scan.
void JuceFontScan(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(juce::Font::findAllTypefaceNames().size());
}

void FirstCjkTypeface(benchmark::State& state)
{
    const auto name = TxtLoader::getInstance()->getLang(8);
    for (auto _ : state)
    {
        FontconfigResolver resolver;
        auto typeface = resolver.findTypeface("Heiti SC", "Regular", { "zh-Hans" });
        benchmark::DoNotOptimize(typeface->getStringWidth(name));
    }
}

void CjkTypefaceOnceFontconfigRuns(benchmark::State& state)
{
    const auto name = TxtLoader::getInstance()->getLang(9);
    for (auto _ : state)
    {
        FontconfigResolver resolver;
        auto typeface = resolver.findTypeface("Heiti TC", "Regular", { "zh-Hant" });
        benchmark::DoNotOptimize(typeface->getStringWidth(name));
    }
}

void AllLanguagesMemory(benchmark::State& state)
{
    TypefaceLookAndFeel lookAndFeel;
    lookAndFeel.makeDefault();
    for (auto _ : state)
    {
        const auto before = residentMegabytes();
        layOutAllLanguages();
        state.counters["rss_growth_MB"] = residentMegabytes() - before;
        state.counters["rss_MB"] = residentMegabytes();
    }
}

// What each drawn text pays once its typeface is known: JUCE's typeface
// cache, and behind it nothing.
void CachedTypefaceLookup(benchmark::State& state)
{
    TypefaceLookAndFeel lookAndFeel;
    lookAndFeel.makeDefault();
    juce::Font::setFallbackFontName("Heiti TC");
    for (auto _ : state)
    {
        const juce::Font font("Heiti TC", 13.0f, juce::Font::plain);
        benchmark::DoNotOptimize(font.getTypefacePtr());
    }
}

void LayOutLanguageMenuItem(benchmark::State& state)
{
    TypefaceLookAndFeel lookAndFeel;
    lookAndFeel.makeDefault();
    const auto name = TxtLoader::getInstance()->getLang(11);
    for (auto _ : state)
    {
        juce::Font::setFallbackFontName("Hiragino Maru Gothic Pro W4");
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText(juce::Font(17.0f), name, 25.0f, 0.0f, 200.0f, 20.0f,
                             juce::Justification::centredLeft, 1, 0.7f);
        juce::Font::setFallbackFontName("Arial");
        benchmark::DoNotOptimize(glyphs.getNumGlyphs());
    }
}
} // namespace

BENCHMARK(JuceFontScan)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstCjkTypeface)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CjkTypefaceOnceFontconfigRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(AllLanguagesMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CachedTypefaceLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(LayOutLanguageMenuItem)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TxtLoader::createInstance();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TxtLoader::releaseInstance();
    return 0;
}
