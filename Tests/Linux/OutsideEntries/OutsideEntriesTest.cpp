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
#include "Platform/FontResolver.h"
#include "Platform/PreferredLanguages.h"
#include "ScopedLocaleEnvironment.h"
#include "ScreenDriver.h"
#include "UpdateFile/UpdateFile.h"
#include "UpdateFileBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/inotify.h>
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

// Runs this test program again with only the test `name`, the extra
// variables first in its environment (those named in `unset` left out) and
// in `folder` when one is given; its exit status, and its output in `log`.
int runThisTestAgain(const std::string& program, const std::string& name, const std::vector<std::string>& variables,
                     const std::vector<std::string>& unset, const std::string& folder, const std::string& log)
{
    std::vector<char*> environment;
    for (const auto& variable : variables)
        environment.push_back(const_cast<char*>(variable.c_str()));
    for (auto** e = environ; *e != nullptr; ++e)
    {
        const std::string entry = *e;
        const auto named = [&entry](const std::string& variable) { return entry.rfind(variable + "=", 0) == 0; };
        if (std::none_of(unset.begin(), unset.end(), named))
            environment.push_back(*e);
    }
    environment.push_back(nullptr);
    std::string filter = "--gtest_filter=OutsideEntries." + name;
    char* argv[] = { const_cast<char*>(program.c_str()), filter.data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    const auto spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether anything opens a folder while this watches it.
class FolderOpenings
{
public:
    explicit FolderOpenings(const std::string& folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        m_watching = m_fd >= 0 && ::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN) >= 0;
    }
    ~FolderOpenings() { ::close(m_fd); }

    bool seen() const
    {
        alignas(inotify_event) char events[4096];
        return !m_watching || ::read(m_fd, events, sizeof events) > 0;
    }

private:
    int m_fd;
    bool m_watching = false;
};

std::string contentsOf(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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
// whose name is not UTF-8; and as that copy, which reports what it finds:
// its path as JUCE takes it, and the version of the update file beside it.
TEST(OutsideEntries, TheExecutablesPathInAFolderWhoseNameIsNotUtf8)
{
    if (const char* report = std::getenv("KVQ_EXECUTABLE_REPORT"))
    {
        int version = -1;
        UpdateFile::Segments segments;
        UpdateFile::check(UpdateFile::locate(UpdateFile::UPDATE_FILE_NAME), UpdateFile::MODEL_ID, &version, segments);
        std::ofstream(report) << utf8(Platform::getExecutableFile().getFullPathName()) << "\n" << version;
        return;
    }

    const ScratchFolder scratch("outside-entries");
    const std::string folder = scratch.path() + "/bin-\xC0\x80\xFF";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string copy = folder + "/tests_outsidetext";
    const auto self = utf8(Platform::getExecutableFile().getFullPathName());
    ASSERT_TRUE(::link(self.c_str(), copy.c_str()) == 0 || copyFile(self, copy));
    ::chmod(copy.c_str(), 0700);
    const auto updateFile = UpdateFileBuilder::sample().version(123).build();
    std::ofstream(folder + "/" + UpdateFile::UPDATE_FILE_NAME, std::ios::binary)
        .write(reinterpret_cast<const char*>(updateFile.data()), (std::streamsize) updateFile.size());

    const std::string report = scratch.path() + "/report";
    const std::string log = scratch.path() + "/log";
    const auto status = runThisTestAgain(copy, "TheExecutablesPathInAFolderWhoseNameIsNotUtf8",
                                         { "KVQ_EXECUTABLE_REPORT=" + report }, {}, {}, log);
    EXPECT_EQ(status, 0) << "the copy failed:\n" << contentsOf(log);
    EXPECT_EQ(contentsOf(report), OutsideText::wellFormed(copy) + "\n123");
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

// Run as the test, which starts this program again for each case; and as
// such a run, on a machine without fonts, which shows every screen.
//
// Where the platform finds no font, or cannot open the one it names, JUCE's
// own lookup would build its list of font files.  That list decodes, without
// checking, JUCE_FONT_PATH, XDG_DATA_HOME, HOME, the current folder's name
// and the names of the files in the font folders: ill-formed bytes there
// overran the heap.  Under AddressSanitizer every such read fails the run;
// and a font folder named in JUCE_FONT_PATH must never even be opened.
TEST(OutsideEntries, WithoutFontsJucesOwnFontListIsNeverBuilt)
{
    if (std::getenv("KVQ_NO_FONTS_RUN") != nullptr)
    {
        ASSERT_EQ(FontResolver::createForPlatform()->findTypeface("Arial", "Regular", { "en" }), nullptr)
            << "this run was meant to find no fonts";
        ScreenDriver driver;
        for (const int language : { 0, 11 })
            for (const auto screen : ScreenDriver::allScreens)
            {
                ASSERT_TRUE(driver.show(screen, language))
                    << ScreenDriver::name(screen) << " in language " << language << ": " << driver.failure();
                driver.snapshot();
            }
        return;
    }

    const ScratchFolder scratch("no-fonts");
    const auto noFonts = juce::File(scratch.path()).getChildFile("fonts.conf");
    ASSERT_TRUE(noFonts.replaceWithText("<?xml version=\"1.0\"?>\n<fontconfig>\n  <cachedir>" + scratch.path()
                                        + "/cache</cachedir>\n</fontconfig>\n"));
    // A font folder that JUCE's list would read, holding a file whose name
    // is not UTF-8.
    const std::string fontFolder = scratch.path() + "/fonts";
    ASSERT_EQ(::mkdir(fontFolder.c_str(), 0700), 0);
    std::ofstream(fontFolder + "/\xC0\x80" + std::string(200, 'f') + ".ttf") << "not a font";
    const std::string illFormedFolder = scratch.path() + "/\xC0\x80" + std::string(200, 'd');
    ASSERT_EQ(::mkdir(illFormedFolder.c_str(), 0700), 0);

    const std::string illFormed = "\xC0\x80" + std::string(100000, 'a');
    struct Case
    {
        const char* what;
        std::vector<std::string> variables;
        std::string folder;
    };
    // JUCE reads XDG_DATA_HOME only without JUCE_FONT_PATH, and HOME only
    // without either.
    const std::vector<Case> cases {
        { "JUCE_FONT_PATH", { "JUCE_FONT_PATH=" + fontFolder + ";" + illFormed }, {} },
        { "XDG_DATA_HOME", { "XDG_DATA_HOME=" + illFormed }, {} },
        { "HOME", { "HOME=/" + illFormed }, {} },
        { "the current folder and a font file's name", { "JUCE_FONT_PATH=" + fontFolder }, illFormedFolder },
    };
    const auto program = utf8(Platform::getExecutableFile().getFullPathName());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto variables = c.variables;
        variables.push_back("FONTCONFIG_FILE=" + utf8(noFonts.getFullPathName()));
        variables.push_back("KVQ_NO_FONTS_RUN=1");
        const FolderOpenings openings(fontFolder);
        const std::string log = scratch.path() + "/log";
        const auto status = runThisTestAgain(program, "WithoutFontsJucesOwnFontListIsNeverBuilt", variables,
                                             { "JUCE_FONT_PATH", "XDG_DATA_HOME", "HOME", "FONTCONFIG_FILE",
                                               "FONTCONFIG_PATH" },
                                             c.folder, log);
        EXPECT_EQ(status, 0) << contentsOf(log);
        EXPECT_FALSE(openings.seen()) << "the font folder was opened: JUCE built its font list";
    }
}
