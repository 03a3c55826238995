#include <gtest/gtest.h>

#include "Hid/NodeAccessWatch.h"

#include "MessageLoop.h"
#include "TemporaryDirectory.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

// The watch of device nodes' access rights, over files of a folder of the
// test's own: a new mode is what udev's rules, logind's ACLs and a manual
// chmod or setfacl have in common.
namespace
{
// For the calls made in its scope, files are opened and watched as by an
// ordinary user, also when the tests run as root (the file-system user is
// per thread, and leaving 0 drops root's file capabilities with it).
class AsOrdinaryUser
{
public:
    AsOrdinaryUser()
    {
        if (m_root)
            setfsuid(65534);
    }
    ~AsOrdinaryUser()
    {
        if (m_root)
            setfsuid(0);
    }

private:
    const bool m_root = geteuid() == 0;
};

class NodeAccessWatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_directory = TemporaryDirectory::create("kvq-nodes-");
        // Anyone may look into it, as into /dev.
        ASSERT_EQ(chmod(m_directory.getFullPathName().toRawUTF8(), 0755), 0);
    }

    void TearDown() override { m_directory.deleteRecursively(); }

    std::string node(const char* name, mode_t mode)
    {
        const auto file = m_directory.getChildFile(name);
        EXPECT_TRUE(file.create().wasOk());
        const std::string path = file.getFullPathName().toStdString();
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path;
    }

    // inotify reports in order: once the last change is seen, any earlier
    // one that was to be reported has been.
    bool reportedUpTo(size_t count) { return MessageLoop::runUntil([&] { return m_changes.size() >= count; }, 5000); }

    juce::File m_directory;
    std::vector<std::string> m_changes;
    NodeAccessWatch m_watch { [this](const std::string& path) { m_changes.push_back(path); } };
};
} // namespace

TEST_F(NodeAccessWatchTest, ReportsAChangeOfTheWatchedNodesOnly)
{
    const auto a = node("hidraw1", 0600);
    const auto b = node("hidraw2", 0600);
    const auto other = node("hidraw3", 0600);
    ASSERT_TRUE(m_watch.watch(a));
    ASSERT_TRUE(m_watch.watch(b));
    ASSERT_TRUE(m_watch.watch(b)); // twice: still one report per change

    chmod(other.c_str(), 0666);
    chmod(b.c_str(), 0666);
    chmod(a.c_str(), 0666);
    ASSERT_TRUE(reportedUpTo(2));
    EXPECT_EQ(m_changes, (std::vector<std::string> { b, a }));

    // Unwatching one node of a folder keeps the other's watch.
    m_watch.unwatch(b);
    chmod(b.c_str(), 0600);
    chmod(a.c_str(), 0600);
    ASSERT_TRUE(reportedUpTo(3));
    EXPECT_EQ(m_changes, (std::vector<std::string> { b, a, a }));
}

// The node of a controller this user may not open is what must be watched;
// inotify refuses to watch a file its user may not read.
TEST_F(NodeAccessWatchTest, WatchesANodeThisUserMayNotRead)
{
    const auto controller = node("hidraw0", 0000);
    {
        const AsOrdinaryUser user;
        const int fd = open(controller.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_LT(fd, 0) << "the test cannot act as a user without access";
        if (fd >= 0)
            close(fd);
        ASSERT_TRUE(m_watch.watch(controller));
    }

    chmod(controller.c_str(), 0666);
    ASSERT_TRUE(reportedUpTo(1));
    EXPECT_EQ(m_changes, std::vector<std::string> { controller });
}
