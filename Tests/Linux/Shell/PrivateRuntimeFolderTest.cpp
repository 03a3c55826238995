/*
 * Tries PrivateRuntimeFolder::open on a table of runtime folders, each set up in a new scratch
 * folder, and compares whether a descriptor comes back with what the row says. When one does, the
 * folder behind it must be private, have mode 0700 and be reachable by its path. A second test
 * keeps the runtime folder good and varies the program's name instead.
 */
#include "InstanceFixture.h"
#include "Instance/PrivateRuntimeFolder.h"

#include <fcntl.h>
#include <functional>

using namespace InstanceTesting;

namespace
{
constexpr const char* folderName = "KVQUpdateProgram";

struct FolderCase
{
    const char* what;
    // Rows that give a folder to another user set this, because chown to someone else takes root.
    bool needsRoot;
    // Prepares the scratch folder; returns the runtime folder to try.
    std::function<std::string(const ScratchFolder&)> prepare;
    bool accepted;
};

// Uses chmod, which the umask does not alter, and returns the path so that a row fits in one
// expression.
std::string withMode(const ScratchFolder& scratch, mode_t mode)
{
    ::chmod(scratch.path().c_str(), mode);
    return scratch.path();
}

const std::vector<FolderCase> folderCases {
    { "this user's, 0700", false, [](const ScratchFolder& s) { return s.path(); }, true },
    { "readable by the group", false, [](const ScratchFolder& s) { return withMode(s, 0750); }, false },
    { "open to others", false, [](const ScratchFolder& s) { return withMode(s, 0705); }, false },
    { "others may pass through", false, [](const ScratchFolder& s) { return withMode(s, 0701); }, false },
    { "relative", false, [](const ScratchFolder&) { return std::string("tmp"); }, false },
    { "missing", false, [](const ScratchFolder& s) { return s / "missing"; }, false },
    { "a file", false,
      [](const ScratchFolder& s) {
          ::close(::open((s / "file").c_str(), O_CREAT | O_WRONLY, 0700));
          return s / "file";
      },
      false },
    { "a link to a private folder", false,
      [](const ScratchFolder& s) {
          ::symlink(s.path().c_str(), (s / "link").c_str());
          // The runtime folder itself may be reached through a link, unlike the program's folder
          // inside it, which a later row refuses as a link.
          return s / "link";
      },
      true },
    { "the program's folder is ours but open", false,
      [](const ScratchFolder& s) {
          ::mkdir((s / folderName).c_str(), 0755);
          ::chmod((s / folderName).c_str(), 0755);
          // mkdir's mode is cut by the umask: under 077 the folder would start out as 0700, so
          // chmod sets 0755 again. The test's mode check then passes only if open has narrowed the
          // folder.
          return s.path();
      },
      true },
    { "the program's folder is a link", false,
      [](const ScratchFolder& s) {
          ::mkdir((s / "elsewhere").c_str(), 0700);
          ::symlink((s / "elsewhere").c_str(), (s / folderName).c_str());
          return s.path();
      },
      false },
    { "the program's name is a file", false,
      [](const ScratchFolder& s) {
          ::close(::open((s / folderName).c_str(), O_CREAT | O_WRONLY, 0600));
          return s.path();
      },
      false },
    { "another user's (XDG_RUNTIME_DIR kept across su)", true,
      [](const ScratchFolder& s) {
          ::chown(s.path().c_str(), otherUser, otherUser);
          // The mode stays 0700, so the owner alone sets this row apart.
          return s.path();
      },
      false },
    { "the program's folder is another user's", true,
      [](const ScratchFolder& s) {
          ::mkdir((s / folderName).c_str(), 0700);
          ::chown((s / folderName).c_str(), otherUser, otherUser);
          return s.path();
      },
      false },
};
} // namespace

TEST(PrivateRuntimeFolder, OnlyAFolderPrivateToThisUserIsUsed)
{
    for (const auto& c : folderCases)
    {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        const ScratchFolder scratch;
        const auto runtimeFolder = c.prepare(scratch);
        const auto folder = PrivateRuntimeFolder::open(runtimeFolder, folderName);
        EXPECT_EQ(folder >= 0, c.accepted);
        if (folder < 0)
            continue;
        EXPECT_TRUE(PrivateRuntimeFolder::isPrivate(folder));
        struct stat info {};
        EXPECT_EQ(::fstat(folder, &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        // The checks above go through the descriptor; this one needs the folder to be found by
        // name too.
        EXPECT_EQ(::stat((runtimeFolder + "/" + folderName).c_str(), &info), 0);
        ::close(folder);
    }
}

TEST(PrivateRuntimeFolder, TheProgramsNameMustBeOneFolder)
{
    const ScratchFolder scratch;
    // The scratch folder is one the table accepts, so a refusal here comes from the name.
    for (const auto* name : { "", ".", "..", "a/b", "../KVQUpdateProgram" })
        EXPECT_LT(PrivateRuntimeFolder::open(scratch.path(), name), 0) << name;
}
