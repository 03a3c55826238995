#include "InstanceFixture.h"

#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/file.h>
#include <thread>

using namespace InstanceTesting;

namespace
{
class InstanceChannelTest : public InstanceFixture
{
};

// Both places where an instance can be decided behave alike toward the
// same user, and as on every platform.
class AtRuntimeFolder : public InstanceFixture
{
public:
    static constexpr const char* place = "RuntimeFolder";
};

class AtAbstractName : public InstanceFixture
{
public:
    static constexpr const char* place = "AbstractName";
    AtAbstractName() { runtimeFolders.clear(); }
};

class EitherPlace : public InstanceFixture, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        if (!GetParam())
            runtimeFolders.clear();
    }
};

std::string placeName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "RuntimeFolder" : "AbstractName";
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Places, EitherPlace, ::testing::Bool(), placeName);
using BothPlaces = ::testing::Types<AtRuntimeFolder, AtAbstractName>;
INSTANTIATE_TYPED_TEST_SUITE_P(Linux, InstanceChannelContract, BothPlaces, PlaceName);

TEST_P(EitherPlace, SilentClientsNeitherBlockNorPileUp)
{
    const auto instance = startInstance();
    std::vector<int> silent;
    for (int i = 0; i < LinuxInstanceChannel::maxPendingConnections; ++i)
    {
        silent.push_back(connectTo(listenerAddress()));
        ASSERT_GE(silent.back(), 0);
    }
    // Let the listener take them all in before the real request arrives.
    MessageLoop::runFor(50);

    EXPECT_EQ(launchWhilePumping("while others wait"), Launch::handedOver);
    ASSERT_EQ(requests.size(), 1u);

    // Making room for the request dropped the oldest silent client only.
    EXPECT_EQ(reactionOn(silent.front()), Reaction::closedUnanswered);
    for (size_t i = 1; i < silent.size(); ++i)
        EXPECT_EQ(reactionOn(silent[i]), Reaction::none) << "silent client " << i;
    for (const auto fd : silent)
        ::close(fd);
}

TEST_F(InstanceChannelTest, TheInstanceLivesInTheRuntimeFolderAndNowhereElse)
{
    const auto instance = startInstance();
    const auto folder = runtime / programName.toStdString();

    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(socketPath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));

    // The lock is held: another open description of the file cannot take it.
    const auto lock = ::open((folder + "/" + LinuxInstanceChannel::lockFileName).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    EXPECT_NE(::flock(lock, LOCK_EX | LOCK_NB), 0);
    ::close(lock);

    // No abstract name stands in for it.
    EXPECT_LT(connectTo(abstractName), 0);
}

TEST_F(InstanceChannelTest, ACrashedInstanceLeavesNothingInTheWay)
{
    // A process that claims and dies without a word: the kernel drops its
    // lock, and its socket stays behind in the folder.
    const auto child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        auto crashed = claim();
        ::_exit(crashed.launch == Launch::first ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat info {};
    ASSERT_EQ(::stat(socketPath.c_str(), &info), 0) << "the crashed instance's socket should be left over";

    const auto started = std::chrono::steady_clock::now();
    const auto instance = startInstance();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(answerTimeoutMs / 2));
    EXPECT_EQ(launchWhilePumping("after the crash"), Launch::handedOver);
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(InstanceChannelTest, AnUnusableRuntimeFolderGivesWayToTheNextOne)
{
    ScratchFolder open;
    ::chmod(open.path().c_str(), 0755);
    runtimeFolders = { "", "relative/folder", open.path(), runtime.path() };

    const auto instance = startInstance();
    struct stat info {};
    EXPECT_EQ(::stat(socketPath.c_str(), &info), 0);
    EXPECT_NE(::stat((open / programName.toStdString()).c_str(), &info), 0) << "nothing may be made in a shared folder";
}

TEST_F(InstanceChannelTest, AFolderThatCannotHoldTheLockGivesWayToTheAbstractName)
{
    const auto folder = runtime / programName.toStdString();
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((folder + "/" + LinuxInstanceChannel::lockFileName).c_str(), 0700), 0);

    const auto instance = startInstance();
    const auto fd = connectTo(abstractName);
    EXPECT_GE(fd, 0) << "the instance does not listen at the abstract name";
    ::close(fd);
    EXPECT_EQ(launchWhilePumping("next"), Launch::handedOver);
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(InstanceChannelTest, AtTheAbstractNameThisUsersInstanceWithAFullQueueIsWaitedFor)
{
    runtimeFolders.clear();
    const auto first = claim();
    ASSERT_EQ(first.launch, Launch::first);
    // Launches that its event loop has not taken in yet fill its queue.
    const auto [address, length] = addressOf(abstractName);
    std::vector<int> queued;
    while (queued.size() < 64)
    {
        queued.push_back(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (::connect(queued.back(), reinterpret_cast<const sockaddr*>(&address), length) != 0)
            break;
    }
    ASSERT_EQ(errno, EAGAIN) << "the queue never filled";

    EXPECT_EQ(claim({}, shortTimeoutMs).launch, Launch::unanswered);
    for (const auto fd : queued)
        ::close(fd);
}

TEST(AbstractSocketOwner, NamesTheUserWhoseSocketIsBoundToTheName)
{
    const std::string name = "KVQOwnerTest." + std::to_string(::getpid());
    EXPECT_EQ(AbstractSocketOwner::uidOf(name), std::nullopt) << "a free name has no owner";

    const auto [address, length] = addressOf("@" + name);
    const auto listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), length), 0);
    EXPECT_EQ(AbstractSocketOwner::uidOf(name), ::geteuid()) << "bound, not listening";
    ASSERT_EQ(::listen(listener, 4), 0);
    const auto client = connectTo("@" + name);
    ASSERT_GE(client, 0);
    EXPECT_EQ(AbstractSocketOwner::uidOf(name), ::geteuid()) << "listening, a connection queued";

    // An accepted connection shows its listener's name but is not bound to
    // it: once the listener is gone, the name is free.
    const auto accepted = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    ::close(listener);
    EXPECT_EQ(AbstractSocketOwner::uidOf(name), std::nullopt);
    ::close(accepted);
    ::close(client);
}

// ---- Another user -----------------------------------------------------------
// These need root, to act as another user in a fork()ed child that uses only
// system calls and the channel, which needs no message loop.

TEST_F(InstanceChannelTest, AnotherUsersRunningInstanceNeitherStopsNorHearsThisUsersLaunch)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";

    // The other user's own runtime folder, as a session of theirs has.
    ScratchFolder theirs;
    ASSERT_EQ(::chown(theirs.path().c_str(), otherUser, otherUser), 0);

    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const auto child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::close(ready[0]);
        ::close(done[1]);
        if (!becomeUser(otherUser))
            ::_exit(2);
        // Their instance under the same program name, holding its lock and
        // listening socket; and a squatter on this user's abstract name.
        auto instance = LinuxInstanceChannel::claimAt({ theirs.path() }, programName, {}, answerTimeoutMs);
        if (instance.launch != Launch::first)
            ::_exit(3);
        const auto [address, length] = addressOf(abstractName);
        const auto squatter = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0);
        if (::bind(squatter, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(squatter, 4) != 0)
            ::_exit(4);
        ::write(ready[1], "r", 1);
        char ignored;
        ::read(done[0], &ignored, 1);
        // Whatever reached the squatter must not have come from this user.
        const auto connection = ::accept4(squatter, nullptr, nullptr, SOCK_NONBLOCK);
        char request[64];
        const bool heard = connection >= 0 && isReadable(connection, 0) && ::recv(connection, request, sizeof request, 0) > 0;
        ::_exit(heard ? 5 : 0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char ignored;
    ASSERT_EQ(::read(ready[0], &ignored, 1), 1) << "the other user's instance did not start";
    ::close(ready[0]);

    // In this user's runtime folder: an instance of this user's own.
    auto mine = claim({}, shortTimeoutMs);
    EXPECT_EQ(mine.launch, Launch::first);
    EXPECT_NE(mine.channel, nullptr);
    mine.channel.reset();

    // Without one, at the abstract name that the other user has taken: this
    // user's program still starts, and tells the squatter nothing.
    runtimeFolders.clear();
    auto unguarded = claim("secret", shortTimeoutMs);
    EXPECT_EQ(unguarded.launch, Launch::first);
    EXPECT_EQ(unguarded.channel, nullptr);

    ::write(done[1], "d", 1);
    ::close(done[1]);
    EXPECT_EQ(exitStatusWhilePumping(child), 0);
}

namespace
{
// Another user's socket on this user's abstract name, held by a child
// process until the squatter is deleted.
class OtherUsersSquatter
{
public:
    enum class Kind { bindOnly, listening, fullQueue };

    OtherUsersSquatter(const std::string& name, Kind kind)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(m_done) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0)
        {
            ::close(ready[0]);
            ::close(m_done[1]);
            ::_exit(squat(name, kind, ready[1], m_done[0]));
        }
        ::close(ready[1]);
        ::close(m_done[0]);
        char signal = 0;
        m_ready = ::read(ready[0], &signal, 1) == 1;
        ::close(ready[0]);
    }

    ~OtherUsersSquatter()
    {
        ::close(m_done[1]);
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
    }

    bool isReady() const { return m_ready; }

    static const char* name(Kind kind)
    {
        return kind == Kind::bindOnly ? "bound only" : kind == Kind::listening ? "listening" : "full queue";
    }

private:
    // In the child: system calls only.
    static int squat(const std::string& name, Kind kind, int ready, int done)
    {
        if (!becomeUser(otherUser))
            return 2;
        const auto [address, length] = addressOf(name);
        const auto squatter = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (::bind(squatter, reinterpret_cast<const sockaddr*>(&address), length) != 0)
            return 3;
        if (kind != Kind::bindOnly && ::listen(squatter, kind == Kind::fullQueue ? 0 : 4) != 0)
            return 4;
        // Its own connections fill the queue, which it never empties.
        for (int filled = 0; kind == Kind::fullQueue && filled < 64; ++filled)
        {
            const auto fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0)
                break;
        }
        ::write(ready, "r", 1);
        char ignored;
        ::read(done, &ignored, 1);
        return 0;
    }

    pid_t m_child = -1;
    int m_done[2] { -1, -1 };
    bool m_ready = false;
};
} // namespace

// Without a private runtime folder, another user who takes this user's name
// first cannot stop the launch, whatever the socket there does.
TEST_F(InstanceChannelTest, BesideAnotherUsersSquatterTheLaunchStartsAtOnce)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    runtimeFolders.clear();

    // As the kernel tells whose socket it is (the grace never runs out), and
    // where it cannot tell.
    LinuxInstanceChannel::Squatting kernelTells;
    kernelTells.graceMs = std::numeric_limits<int>::max();
    LinuxInstanceChannel::Squatting kernelCannotTell;
    kernelCannotTell.ownerOf = [](const std::string&) { return std::optional<uid_t>(); };
    kernelCannotTell.graceMs = 50;

    for (const auto kind : { OtherUsersSquatter::Kind::bindOnly, OtherUsersSquatter::Kind::listening,
                              OtherUsersSquatter::Kind::fullQueue })
    {
        for (const auto* rules : { &kernelTells, &kernelCannotTell })
        {
            SCOPED_TRACE(std::string(OtherUsersSquatter::name(kind))
                         + (rules == &kernelTells ? ", the kernel tells" : ", the kernel cannot tell"));
            const OtherUsersSquatter squatter(abstractName, kind);
            ASSERT_TRUE(squatter.isReady());

            const auto launch = LinuxInstanceChannel::claimAt(runtimeFolders, programName, {}, answerTimeoutMs, *rules);
            EXPECT_EQ(launch.launch, Launch::first);
            EXPECT_EQ(launch.channel, nullptr);
        }
    }
}

TEST_F(InstanceChannelTest, AnotherUserCanNeitherReachNorJoinThisUsersInstance)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";

    const auto instance = startInstance();
    const auto folders = runtimeFolders;
    const auto child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (!becomeUser(otherUser))
            ::_exit(2);
        // The socket lies in a folder that only its user may enter.
        if (connectTo(socketPath) >= 0)
            ::_exit(3);
        // Pointed at this user's runtime folder (XDG_RUNTIME_DIR kept across
        // su, say), the other user refuses it and decides at their own name.
        auto theirs = LinuxInstanceChannel::claimAt(folders, programName, "from another user", shortTimeoutMs);
        ::_exit(theirs.launch == Launch::first ? 0 : 4);
    }
    EXPECT_EQ(exitStatusWhilePumping(child), 0);
    EXPECT_TRUE(requests.empty());
}

TEST_F(InstanceChannelTest, AtTheAbstractNameAnotherUsersConnectionIsClosedUnheard)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";

    runtimeFolders.clear();
    const auto instance = startInstance();
    const auto request = InstanceRequest::encode(programName, "from another user");
    const auto child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (!becomeUser(otherUser))
            ::_exit(2);
        const auto fd = connectTo(abstractName);
        if (fd < 0)
            ::_exit(3);
        // The listener may close the connection before the request is even
        // sent: that too is closed unheard.
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            ::_exit(static_cast<int>(Reaction::closedUnanswered));
        isReadable(fd, answerTimeoutMs);
        ::_exit(static_cast<int>(reactionOn(fd)));
    }

    EXPECT_EQ(exitStatusWhilePumping(child), static_cast<int>(Reaction::closedUnanswered));
    EXPECT_TRUE(requests.empty());

    // The listener still serves its own user.
    EXPECT_EQ(launchWhilePumping("own user"), Launch::handedOver);
    EXPECT_EQ(requests.size(), 1u);
}
