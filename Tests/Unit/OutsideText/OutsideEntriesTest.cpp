// Every place where text from outside enters the program, fed ill-formed
// UTF-8.  JUCE's unchecked decoding overruns a heap buffer on such input;
// run under AddressSanitizer (scripts/test-sanitizers.sh), these tests fail
// on any path that still hands the bytes to JUCE as they are.
#include <gtest/gtest.h>

#include "Fonts/FontFaceTypeface.h"
#include "Fonts/FontconfigResolver.h"
#include "Formatted/Formatted.h"
#include "Loader/TxtLoader.h"
#include "OutsideText/OutsideText.h"
#include "Platform/ExecutableFile.h"
#include "Platform/PreferredLanguages.h"
#include "ScopedLocaleEnvironment.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace juce
{
// Where JUCEApplicationBase::main keeps the arguments that JUCE reads
// later (juce_core).
extern const char* const* juce_argv;
extern int juce_argc;
} // namespace juce

namespace
{
const std::string replacement = "\xEF\xBF\xBD";

std::string utf8(const juce::String& text)
{
    return text.toStdString();
}

// A folder of the test's own beside the test program (the same file system,
// so that the program can be linked into it).
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string& name)
        : m_path(utf8(Platform::getExecutableFile().getParentDirectory().getFullPathName()) + "/" + name + "."
                 + std::to_string(::getpid()))
    {
        ::mkdir(m_path.c_str(), 0700);
    }
    ~ScratchFolder() { std::system(("rm -rf '" + m_path + "'").c_str()); }

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

bool copyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in.good() && out.good();
}
} // namespace

TEST(OutsideEntries, TheCommandLineReachesJuceWellFormed)
{
    std::string program = "/opt/\xC0\x80/KVQUpdateProgram";
    std::string latin1 = "--file=Fran\xE7" "ais.upd";
    std::string truncated = "x\xE6\x97";
    std::vector<char*> argv { program.data(), latin1.data(), truncated.data(), nullptr };
    OutsideText::makeArgumentsWellFormed(3, argv.data());

    // What JUCE itself makes of them once the application runs: the
    // command line it passes to initialise, and the invoked executable.
    const auto savedArgv = juce::juce_argv;
    const auto savedArgc = juce::juce_argc;
    juce::juce_argv = argv.data();
    juce::juce_argc = 3;
    const auto parameters = juce::JUCEApplicationBase::getCommandLineParameters();
    const auto invoked = juce::File::getSpecialLocation(juce::File::invokedExecutableFile);
    juce::juce_argv = savedArgv;
    juce::juce_argc = savedArgc;

    EXPECT_EQ(utf8(parameters), "--file=Fran" + replacement + "ais.upd x" + replacement + replacement);
    EXPECT_EQ(utf8(invoked.getFullPathName()), "/opt/" + replacement + replacement + "/KVQUpdateProgram");
}

TEST(OutsideEntries, TheLocaleVariablesChooseALanguageWhateverTheyHold)
{
    struct Case
    {
        const char* what;
        std::string language, lcAll, lcMessages, lang;
        unsigned int index;
    };
    const std::string longTail(300, 'A');
    const std::vector<Case> cases {
        { "overlong NUL ahead of LANGUAGE", "\xC0\x80" "de:" + longTail, "", "", "fr_FR.UTF-8", 1 },
        { "stray byte after a code", "de\xFF:it", "", "", "en_US.UTF-8", 2 },
        { "ill-formed LC_ALL wins over LANG", "", "\xE6\x97", "", "ja_JP.UTF-8", 0 },
        { "ill-formed codeset", "", "", "", "ja_JP.\xFF\xFE", 11 },
        { "ill-formed modifier", "", "", "ko_KR.UTF-8@\xC1\xBF", "", 10 },
        // ICU takes "TW\uFFFD" for no region and supplies China's script.
        { "Latin-1 byte after a Chinese region", "", "", "zh_TW\xE9", "", 8 },
        { "surrogate in every variable", "\xED\xA0\x80", "\xED\xA0\x80", "\xED\xA0\x80", "\xED\xA0\x80", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const ScopedLocaleEnvironment environment(c.language, c.lcAll, c.lcMessages, c.lang);
        const auto preferred = Platform::getPreferredLanguages();
        for (const auto& identifier : preferred)
            EXPECT_TRUE(OutsideText::isWellFormed(utf8(identifier))) << utf8(identifier);
        EXPECT_EQ(TxtLoader::matchLocale(preferred), c.index) << utf8(preferred.joinIntoString(","));
    }
}

// Run twice: as the test, which starts a copy of this program from a folder
// whose name is not UTF-8; and as that copy, which reports what it finds.
TEST(OutsideEntries, TheExecutablesPathInAFolderWhoseNameIsNotUtf8)
{
    if (const char* report = std::getenv("KVQ_EXECUTABLE_REPORT"))
    {
        std::ofstream(report) << utf8(Platform::getExecutableFile().getFullPathName());
        return;
    }

    const ScratchFolder scratch("outside-entries");
    const std::string folder = scratch.path() + "/bin-\xC0\x80\xFF";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string copy = folder + "/tests_outsidetext";
    const auto self = utf8(Platform::getExecutableFile().getFullPathName());
    ASSERT_TRUE(::link(self.c_str(), copy.c_str()) == 0 || copyFile(self, copy));
    ::chmod(copy.c_str(), 0700);

    const std::string report = scratch.path() + "/report";
    const std::string variable = "KVQ_EXECUTABLE_REPORT=" + report;
    std::vector<char*> environment { const_cast<char*>(variable.c_str()) };
    for (auto** e = environ; *e != nullptr; ++e)
        environment.push_back(*e);
    environment.push_back(nullptr);
    std::string filter = "--gtest_filter=OutsideEntries.TheExecutablesPathInAFolderWhoseNameIsNotUtf8";
    char* argv[] = { const_cast<char*>(copy.c_str()), filter.data(), nullptr };

    // The copy's own test output goes to a log, shown if it fails.
    const std::string log = scratch.path() + "/log";
    posix_spawn_file_actions_t output;
    posix_spawn_file_actions_init(&output);
    posix_spawn_file_actions_addopen(&output, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    const auto spawned = ::posix_spawn(&child, copy.c_str(), &output, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&output);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the copy failed (status " << status << "):\n" << std::ifstream(log).rdbuf();

    std::ifstream in(report);
    const std::string found((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(found, OutsideText::wellFormed(copy));
}

TEST(OutsideEntries, FontconfigsFileNamesAndTheFontsOwnNames)
{
    // A Type 1 font: FreeType gives its names as the file holds them
    // (TrueType names come out as ASCII), so they can be anything.
    const std::string original = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
    std::ifstream in(original, std::ios::binary);
    if (!in)
        GTEST_SKIP() << original << " is missing: install fonts-urw-base35";
    std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto patch = [&font](const std::string& from, const std::string& to) {
        const auto at = font.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        font.replace(at, from.size(), to);
    };
    patch("/FullName (Nimbus Sans)", "/FullName (Nimbus\xC0\x80Sans Re\xFFgular)");
    patch("/FamilyName (Nimbus Sans)", "/FamilyName (Nimbus\xC0\x80Sans)");

    const ScratchFolder scratch("outside-fonts");
    const std::string fontFile = scratch.path() + "/\xE6\x97-\xFF.t1";
    std::ofstream(fontFile, std::ios::binary) << font;
    const auto config = juce::File(scratch.path()).getChildFile("fonts.conf");
    ASSERT_TRUE(config.replaceWithText("<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + scratch.path()
                                       + "</dir>\n  <cachedir>" + scratch.path() + "/cache</cachedir>\n</fontconfig>\n"));

    FontconfigResolver resolver(config);
    const auto typeface = resolver.findTypeface("Arial", "Regular", { "en" });
    ASSERT_NE(typeface, nullptr) << "the font whose file name is not UTF-8 was not opened";
    EXPECT_EQ(utf8(typeface->getName()), "Nimbus" + replacement + replacement + "Sans");
    EXPECT_EQ(utf8(typeface->getStyle()), "Re" + replacement + "gular");
    const auto* face = dynamic_cast<FontFaceTypeface*>(typeface.get());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(utf8(face->getFile().getFileName()), replacement + replacement + "-" + replacement + ".t1");

    juce::Path outline;
    EXPECT_TRUE(typeface->getOutlineForGlyph('A', outline));
    EXPECT_FALSE(outline.isEmpty()) << "the face does not draw";
}

TEST(OutsideEntries, TextResourcesAndComposedTexts)
{
    const std::string resource = ":STR\r\n\"\xC0\x80" "a\xE6\x97\"\r\n:EOF";
    const char* text = resource.c_str();
    const int length = static_cast<int>(resource.size());
    juce::String values[1];
    TxtLoader::Load(&text, &length, FLG_STR, values, 1);
    EXPECT_EQ(utf8(values[0]), replacement + replacement + "a" + replacement + replacement);

    // A precision that cuts a character in two.
    EXPECT_EQ(utf8(formatted("%.1s|%s", "\xC3\xA9", "\xC0\x80")), replacement + "|" + replacement + replacement);
}
