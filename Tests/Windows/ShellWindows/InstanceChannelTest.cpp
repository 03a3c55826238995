#include <gtest/gtest.h>

#include "ChildRun.h"
#include "Instance/WindowsInstanceChannel.h"
#include "InstanceChannelContract.h"

#include <chrono>
#include <future>
#include <sddl.h>
#include <thread>

// One instance per user session: the mutex that decides it, the pipe that
// carries a later launch's command line to it, and other users' objects
// under either name.

using namespace InstanceTesting;

namespace
{
// Another user, as whom objects are made where the test may do so.
constexpr const wchar_t* otherUser = L"S-1-5-18";

WindowsInstanceChannel::Options quickOptions()
{
    WindowsInstanceChannel::Options options;
    options.retryIntervalMs = 5;
    options.pipeGraceMs = 50;
    options.pipeTiming.requestTimeoutMs = 200;
    return options;
}

struct Closer
{
    void operator()(HANDLE handle) const
    {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, Closer>;

// A security descriptor in SDDL, for objects made as someone else.
class Descriptor
{
public:
    explicit Descriptor(const std::wstring& sddl)
    {
        ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &m_descriptor, nullptr);
        m_attributes = { sizeof(SECURITY_ATTRIBUTES), m_descriptor, FALSE };
    }
    ~Descriptor() { ::LocalFree(m_descriptor); }
    SECURITY_ATTRIBUTES* get() { return &m_attributes; }

private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes {};
};

class InstanceChannelTest : public InstanceChannelFixture
{
public:
    static constexpr const char* place = "SessionMutexAndPipe";
    // Windows' tick count moves in steps of up to 16 ms.
    static constexpr int clockSlackMs = 20;

protected:
    const WindowsInstanceChannel::Options options = quickOptions();
    const SessionUser user = *SessionUser::ofThisProcess();
    const std::wstring pipeName = WindowsInstanceChannel::pipeNameFor(programName, user);

    InstanceChannel::Claim claim(const juce::String& commandLine = {}, int timeoutMs = answerTimeoutMs) const override
    {
        return WindowsInstanceChannel::claimWith(programName, commandLine, timeoutMs, options);
    }

    // A client that speaks the pipe's format by hand, without the checks of
    // the real sender, as a foreign or broken program would.
    Reaction sendByHand(const std::string& packet) const override
    {
        Handle pipe;
        for (int tries = 0; tries < 200 && pipe == nullptr; ++tries)
        {
            pipe.reset(::CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            if (pipe.get() == INVALID_HANDLE_VALUE)
            {
                pipe.release();
                ::Sleep(5);
            }
        }
        if (pipe == nullptr)
            return Reaction::unreachable;
        DWORD mode = PIPE_READMODE_MESSAGE;
        ::SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr);
        DWORD done = 0;
        if (!::WriteFile(pipe.get(), packet.data(), static_cast<DWORD>(packet.size()), &done, nullptr))
            return Reaction::closedUnanswered;
        char answer = 0;
        return ::ReadFile(pipe.get(), &answer, 1, &done, nullptr) && done == 1 ? Reaction::answered
                                                                             : Reaction::closedUnanswered;
    }
};
} // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Windows, InstanceChannelContract, ::testing::Types<InstanceChannelTest>, PlaceName);

TEST_F(InstanceChannelTest, ASilentClientHoldsUpALaunchOnlyForTheRequestTimeOut)
{
    const auto instance = startInstance();
    Handle silent(::CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(silent.get(), INVALID_HANDLE_VALUE);

    EXPECT_EQ(launchWhilePumping("after the silent one"), Launch::handedOver);
    EXPECT_EQ(requests.size(), 1u);
    char answer = 0;
    DWORD got = 0;
    EXPECT_FALSE(::ReadFile(silent.get(), &answer, 1, &got, nullptr)) << "the silent client was answered";
}

// A process that claims and ends without a word: the kernel abandons its
// mutex and closes its pipe.
TEST_F(InstanceChannelTest, ACrashedInstanceLeavesNothingInTheWay)
{
    ChildRun::Process crashing("ChildLaunch.ClaimsAndEndsAbruptly",
                               { { L"KVQ_PROGRAM_NAME", programName.toWideCharPointer() } });
    ASSERT_TRUE(crashing.started());
    ASSERT_EQ(crashing.waitForExit(), 0u) << crashing.output();

    const auto started = std::chrono::steady_clock::now();
    const auto instance = startInstance();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(answerTimeoutMs / 2));
    EXPECT_EQ(launchWhilePumping("after the crash"), Launch::handedOver);
    EXPECT_EQ(requests.size(), 1u);
}

// Two processes started at the same instant: one becomes the instance and
// hears the other, which ends.
TEST_F(InstanceChannelTest, TwoProcessesLaunchedAtOnceGiveOneInstance)
{
    const ChildRun::Process::Variables name { { L"KVQ_PROGRAM_NAME", programName.toWideCharPointer() } };
    ChildRun::Process a("ChildLaunch.ClaimsAndServesOneLaunch", name);
    ChildRun::Process b("ChildLaunch.ClaimsAndServesOneLaunch", name);
    ASSERT_TRUE(a.started() && b.started());

    // The one handed over ends by itself; then the instance is let go.
    ChildRun::Process* handedOver = nullptr;
    for (int i = 0; i < loopTimeoutMs / 10 && handedOver == nullptr; ++i, ::Sleep(10))
        handedOver = a.hasExited() ? &a : b.hasExited() ? &b : nullptr;
    ASSERT_NE(handedOver, nullptr) << "neither launch ended:\n" << a.output() << "\n" << b.output();
    EXPECT_EQ(handedOver->waitForExit(), 0u) << handedOver->output();
    EXPECT_NE(handedOver->output().find("launch: handed over"), std::string::npos) << handedOver->output();

    auto* instance = handedOver == &a ? &b : &a;
    instance->closeInput();
    EXPECT_EQ(instance->waitForExit(), 0u) << instance->output();
    EXPECT_NE(instance->output().find("launch: first, heard \"from a launch\""), std::string::npos) << instance->output();
}

// ---- Another user's objects under the instance's names -----------------------
// Windows lets nobody but the privileged make another user an object's
// owner; Wine lets everyone.

namespace
{
enum class Squat
{
    mutexClosedToAll,  // the mutex's name, another user's, for them alone
    mutexOpenToAll,    // the mutex's name, another user's, open to everyone
    eventOfMutexName,  // another kind of object under the mutex's name
    pipeBeforeInstance // the pipe's name, another user's, before the instance starts
};

const char* nameOf(Squat squat)
{
    switch (squat)
    {
        case Squat::mutexClosedToAll: return "mutex closed to all";
        case Squat::mutexOpenToAll: return "mutex open to all";
        case Squat::eventOfMutexName: return "event under the mutex's name";
        case Squat::pipeBeforeInstance: return "pipe before the instance";
    }
    return "";
}
} // namespace

class AnotherUsersObject : public InstanceChannelTest
{
protected:
    // Another user's object under one of the names; null (and the test
    // skipped) where the system does not let this process make one.
    Handle squat(Squat kind)
    {
        const std::wstring them(otherUser);
        Descriptor theirsAlone(L"O:" + them + L"D:P(A;;GA;;;" + them + L")");
        Descriptor openToAll(L"O:" + them + L"D:P(A;;GA;;;WD)");
        const auto mutexName = WindowsInstanceChannel::mutexNameFor(programName, user);
        HANDLE made = nullptr;
        switch (kind)
        {
            case Squat::mutexClosedToAll: made = ::CreateMutexW(theirsAlone.get(), FALSE, mutexName.c_str()); break;
            case Squat::mutexOpenToAll: made = ::CreateMutexW(openToAll.get(), FALSE, mutexName.c_str()); break;
            case Squat::eventOfMutexName: made = ::CreateEventW(openToAll.get(), TRUE, FALSE, mutexName.c_str()); break;
            case Squat::pipeBeforeInstance:
                made = ::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_NOWAIT, 1, 4096,
                                          4096, 0, openToAll.get());
                if (made == INVALID_HANDLE_VALUE)
                    made = nullptr;
                break;
        }
        return Handle(made);
    }

    // Whether the squatting pipe has been sent anything.
    static bool heardAnything(HANDLE squatter)
    {
        DWORD available = 0;
        return ::PeekNamedPipe(squatter, nullptr, 0, nullptr, &available, nullptr) && available > 0;
    }
};

// Without the instance's mutex a launch cannot tell whether this user's
// instance runs: it ends, so that two instances never hold the controller.
TEST_F(AnotherUsersObject, UnderTheMutexsNameEndsTheLaunch)
{
    for (const auto kind : { Squat::mutexClosedToAll, Squat::mutexOpenToAll, Squat::eventOfMutexName })
    {
        SCOPED_TRACE(nameOf(kind));
        const auto squatter = squat(kind);
        if (squatter == nullptr)
            GTEST_SKIP() << "this process may not make another user an object's owner";

        const auto launch = claim("secret", answerTimeoutMs);
        EXPECT_EQ(launch.launch, Launch::unanswered);
        EXPECT_EQ(launch.channel, nullptr);
    }
}

TEST_F(AnotherUsersObject, UnderThePipesNameNeitherStopsTheLaunchNorHearsIt)
{
    const auto squatter = squat(Squat::pipeBeforeInstance);
    if (squatter == nullptr)
        GTEST_SKIP() << "this process may not make another user an object's owner";

    auto launch = claim("secret", answerTimeoutMs);
    EXPECT_EQ(launch.launch, Launch::first);
    // It holds the instance, but cannot listen.
    ASSERT_NE(launch.channel, nullptr);
    EXPECT_FALSE(launch.channel->listen(nullptr));
    EXPECT_FALSE(heardAnything(squatter.get()));
}

// This user's instance holds the mutex, but another user took the pipe's
// name first: a later launch tells the squatter nothing, and does not become
// a second instance of this user beside the first (both would hold the
// controller); it ends unanswered.
TEST_F(AnotherUsersObject, APipeTakenFromTheInstanceGetsNoRequestAndMakesNoSecondInstance)
{
    const auto squatter = squat(Squat::pipeBeforeInstance);
    if (squatter == nullptr)
        GTEST_SKIP() << "this process may not make another user an object's owner";
    auto instance = claim();
    ASSERT_EQ(instance.launch, Launch::first);
    ASSERT_NE(instance.channel, nullptr);

    const auto later = claim("secret", shortTimeoutMs);
    EXPECT_EQ(later.launch, Launch::unanswered);
    EXPECT_EQ(later.channel, nullptr);
    EXPECT_FALSE(heardAnything(squatter.get()));

    // Once that instance has ended, the next launch is the instance.
    instance.channel.reset();
    EXPECT_EQ(claim({}, shortTimeoutMs).launch, Launch::first);
}

TEST_F(AnotherUsersObject, TheLaunchSaysWhyItEnds)
{
    const auto squatter = squat(Squat::mutexClosedToAll);
    if (squatter == nullptr)
        GTEST_SKIP() << "this process may not make another user an object's owner";

    ChildRun::Process launch("ChildLaunch.ClaimsAndEnds", { { L"KVQ_PROGRAM_NAME", programName.toWideCharPointer() } });
    ASSERT_TRUE(launch.started());
    EXPECT_EQ(launch.waitForExit(), 0u);
    const auto line = programName.toStdString()
                    + ": another user holds the name of this user's instance; ending, so that two instances never "
                      "hold the controller\n";
    EXPECT_NE(launch.output().find(line), std::string::npos) << launch.output();
    EXPECT_NE(launch.output().find("launch: not first"), std::string::npos) << launch.output();
}

// ---- The children ---------------------------------------------------------------
// Each runs only as a child of one of the tests above.

namespace
{
juce::String childProgramName()
{
    return juce::String(ChildRun::variable(L"KVQ_PROGRAM_NAME").c_str());
}

void report(const char* what)
{
    std::printf("launch: %s\n", what);
    std::fflush(stdout);
}
} // namespace

TEST(ChildLaunch, ClaimsAndEndsAbruptly)
{
    if (!ChildRun::isChild())
        GTEST_SKIP() << "runs as a child of ACrashedInstanceLeavesNothingInTheWay";
    auto claimed = InstanceChannel::claim(childProgramName(), {}, answerTimeoutMs);
    report(claimed.launch == Launch::first && claimed.channel != nullptr ? "first" : "not first");
    // No destructor runs, nothing is released.
    ::TerminateProcess(::GetCurrentProcess(), claimed.launch == Launch::first ? 0 : 1);
}

TEST(ChildLaunch, ClaimsAndEnds)
{
    if (!ChildRun::isChild())
        GTEST_SKIP() << "runs as a child of TheLaunchSaysWhyItEnds";
    const auto claimed = InstanceChannel::claim(childProgramName(), {}, answerTimeoutMs);
    report(claimed.launch == Launch::first ? (claimed.channel != nullptr ? "first" : "first, unheard") : "not first");
}

TEST(ChildLaunch, ClaimsAndServesOneLaunch)
{
    if (!ChildRun::isChild())
        GTEST_SKIP() << "runs as a child of TwoProcessesLaunchedAtOnceGiveOneInstance";
    auto claimed = InstanceChannel::claim(childProgramName(), "from a launch", answerTimeoutMs);
    if (claimed.launch == Launch::handedOver)
    {
        report("handed over");
        return;
    }
    ASSERT_EQ(claimed.launch, Launch::first);
    ASSERT_NE(claimed.channel, nullptr);
    juce::String heard;
    ASSERT_TRUE(claimed.channel->listen([&](const juce::String& commandLine) { heard = commandLine; }));
    ASSERT_TRUE(MessageLoop::runUntil([&] { return heard.isNotEmpty(); }, loopTimeoutMs));
    report(("first, heard \"" + heard + "\"").toRawUTF8());
    // The other launch takes its answer meanwhile.
    ChildRun::waitForParent();
}
