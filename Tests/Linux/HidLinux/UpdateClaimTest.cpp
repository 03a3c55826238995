#include <gtest/gtest.h>

#include "Hid/LinuxHidDevice.h"

#include "TemporaryDirectory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The claim a transfer takes on a hidraw node, over a FIFO that stands in
// for the node: flock works on any node alike, and a FIFO can be opened for
// reading and writing without a device.
namespace
{
class LinuxUpdateClaim : public ::testing::Test
{
protected:
    LinuxUpdateClaim() { ::mkfifo(node.c_str(), 0600); }
    ~LinuxUpdateClaim() override { directory.deleteRecursively(); }

    std::shared_ptr<LinuxHidDevice> openDevice()
    {
        auto device = std::make_shared<LinuxHidDevice>(node, 0xBF19, 4, 0x0105, std::vector<HidCollection> {});
        EXPECT_EQ(device->open(), HidOpenResult::opened);
        return device;
    }

    juce::File directory = TemporaryDirectory::create("kvq-claim");
    std::string node = directory.getChildFile("hidraw0").getFullPathName().toStdString();
};
} // namespace

TEST_F(LinuxUpdateClaim, OneHolderAtATimeUntilReleasedOrClosed)
{
    auto first = openDevice();
    auto second = openDevice();
    EXPECT_EQ(first->claimForUpdate(), HidClaim::taken);
    EXPECT_EQ(second->claimForUpdate(), HidClaim::busy);

    first->releaseUpdateClaim();
    EXPECT_EQ(second->claimForUpdate(), HidClaim::taken);

    // Letting the device go ends its claim with the descriptor.
    second->close();
    EXPECT_EQ(first->claimForUpdate(), HidClaim::taken);
}

TEST_F(LinuxUpdateClaim, AnotherProcessHoldingTheNodeMakesItBusy)
{
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::close(done[1]);
        const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
        [[maybe_unused]] auto written = ::write(ready[1], &ok, 1);
        char end;
        [[maybe_unused]] auto read = ::read(done[0], &end, 1);
        ::_exit(0);
    }

    ::close(done[0]);
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 1);
    auto device = openDevice();
    EXPECT_EQ(device->claimForUpdate(), HidClaim::busy);

    // The holder ends (here, as after a crash, without unlocking).
    ::close(done[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(device->claimForUpdate(), HidClaim::taken);
    ::close(ready[0]);
}

TEST_F(LinuxUpdateClaim, ADeviceNotOpenCannotBeClaimed)
{
    LinuxHidDevice device(node, 0xBF19, 4, 0x0105, std::vector<HidCollection> {});
    EXPECT_EQ(device.claimForUpdate(), HidClaim::failed);
}
