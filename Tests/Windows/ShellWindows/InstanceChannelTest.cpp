#include <gtest/gtest.h>

#include "ChildRun.h"
#include "Instance/WindowsInstanceChannel.h"
#include "Platform/InstanceRequest.h"
#include "MessageLoop.h"

#include <chrono>
#include <future>
#include <sddl.h>
#include <thread>

// One instance per user session: the mutex that decides it, the pipe that
// carries a later launch's command line to it, and other users' objects
// under either name.

namespace
{
using Launch = InstanceChannel::Launch;

// Long enough for any machine, never waited for when all is well.
constexpr int answerTimeoutMs = 5000;
constexpr int loopTimeoutMs = 10000;
// A launch that is expected to end unanswered waits this long.
constexpr int shortTimeoutMs = 150;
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

// What became of a request that a hand-made client sent.
enum class Reaction { answered, closedUnanswered, unreachable };

class InstanceChannelTest : public ::testing::Test
{
protected:
    static inline int testCount = 0;

    // A name of this test's own, so that neither a running program nor
    // another test run answers in its place.
    const juce::String programName = "KVQShellTest." + juce::String(static_cast<int>(::GetCurrentProcessId())) + "."
                                   + juce::String(++testCount);
    const WindowsInstanceChannel::Options options = quickOptions();
    const SessionUser user = *SessionUser::ofThisProcess();
    const std::wstring pipeName = WindowsInstanceChannel::pipeNameFor(programName, user);

    std::vector<juce::String> requests;
    bool handledOnMessageThread = true;

    InstanceChannel::Claim claim(const juce::String& commandLine = {}, int timeoutMs = answerTimeoutMs) const
    {
        return WindowsInstanceChannel::claimWith(programName, commandLine, timeoutMs, options);
    }

    // The first launch: claims and listens, recording what it hears.
    std::unique_ptr<InstanceChannel> startInstance()
    {
        auto first = claim();
        EXPECT_EQ(first.launch, Launch::first);
        EXPECT_NE(first.channel, nullptr);
        if (first.channel != nullptr)
        {
            EXPECT_TRUE(first.channel->listen([this](const juce::String& commandLine) {
                handledOnMessageThread = handledOnMessageThread
                                      && juce::MessageManager::getInstance()->isThisTheMessageThread();
                requests.push_back(commandLine);
            }));
        }
        return std::move(first.channel);
    }

    // Runs work on another thread, as another process would, while this
    // thread runs the instance's event loop.
    template <typename Work>
    auto whilePumping(Work work)
    {
        auto running = std::async(std::launch::async, work);
        EXPECT_TRUE(MessageLoop::runUntil(
            [&] { return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, loopTimeoutMs));
        return running.get();
    }

    Launch launchWhilePumping(const juce::String& commandLine = {})
    {
        return whilePumping([this, commandLine] { return claim(commandLine).launch; });
    }

    // A client that speaks the pipe's format by hand, without the checks of
    // the real sender, as a foreign or broken program would.
    Reaction sendByHand(const std::string& packet) const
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

TEST_F(InstanceChannelTest, CommandLineArrivesIntactOnTheMessageThread)
{
    const auto limit = static_cast<size_t>(InstanceChannel::maxCommandLineBytes);
    const std::string longest(limit, 'a');
    const std::string cutBeforeTwoByteCharacter = std::string(limit - 1, 'b') + "\xc3\xa9"; // ends in é

    struct Case
    {
        const char* what;
        std::string sent;
        std::string arrives;
    };
    const std::vector<Case> cases {
        { "empty", "", "" },
        { "arguments with quotes", "--verbose \"C:\\Users\\u\\My Files\\KVQ-T5_UP.upd\"",
          "--verbose \"C:\\Users\\u\\My Files\\KVQ-T5_UP.upd\"" },
        { "non-ASCII", "\xc3\x9c" "berpr\xc3\xbc" "fung \xe6\x97\xa5\xe6\x9c\xac \xf0\x9d\x84\x9e",
          "\xc3\x9c" "berpr\xc3\xbc" "fung \xe6\x97\xa5\xe6\x9c\xac \xf0\x9d\x84\x9e" },
        { "exactly the limit", longest, longest },
        { "over the limit", longest + "tail", longest },
        { "over the limit inside a character", cutBeforeTwoByteCharacter, std::string(limit - 1, 'b') },
    };

    const auto instance = startInstance();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        requests.clear();
        EXPECT_EQ(launchWhilePumping(juce::String::fromUTF8(c.sent.data(), static_cast<int>(c.sent.size()))),
                  Launch::handedOver);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests.front().toStdString(), c.arrives);
    }
    EXPECT_TRUE(handledOnMessageThread);
}

TEST_F(InstanceChannelTest, LaunchesAtTheSameInstantGiveOneInstance)
{
    constexpr int launches = 4;
    std::vector<std::future<InstanceChannel::Claim>> running;
    for (int i = 0; i < launches; ++i)
        running.push_back(std::async(std::launch::async, [this, i] { return claim("launch " + juce::String(i)); }));

    // Exactly one of them gets the instance at once, on a thread that then
    // ends: the instance is not the thread's but the channel's.  The others
    // wait for it to listen.
    std::unique_ptr<InstanceChannel> instance;
    const auto oneIsFirst = [&] {
        for (auto& r : running)
            if (r.valid() && r.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            {
                auto result = r.get();
                EXPECT_EQ(result.launch, Launch::first);
                instance = std::move(result.channel);
                return true;
            }
        return false;
    };
    ASSERT_TRUE(MessageLoop::runUntil(oneIsFirst, loopTimeoutMs));
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->listen([this](const juce::String& commandLine) { requests.push_back(commandLine); }));

    const auto allFinished = [&] {
        for (auto& r : running)
            if (r.valid() && r.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                return false;
        return true;
    };
    ASSERT_TRUE(MessageLoop::runUntil(allFinished, loopTimeoutMs));
    for (auto& r : running)
    {
        if (r.valid())
        {
            EXPECT_EQ(r.get().launch, Launch::handedOver);
        }
    }
    EXPECT_EQ(requests.size(), static_cast<size_t>(launches - 1));
}

TEST_F(InstanceChannelTest, TheInstanceEndsWithItsChannel)
{
    auto first = claim();
    ASSERT_EQ(first.launch, Launch::first);
    first.channel.reset();

    const auto next = claim({}, shortTimeoutMs);
    EXPECT_EQ(next.launch, Launch::first);
    EXPECT_NE(next.channel, nullptr);
}

TEST_F(InstanceChannelTest, AnInstanceThatNeverListensLeavesLaterLaunchesUnanswered)
{
    const auto first = claim();
    ASSERT_EQ(first.launch, Launch::first);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(claim({}, shortTimeoutMs).launch, Launch::unanswered);
    // It waited for the instance to listen before it gave up.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(shortTimeoutMs - 20));
}

TEST_F(InstanceChannelTest, AnEndingInstanceKeepsItsPlaceUntilItsChannelGoes)
{
    auto first = claim();
    ASSERT_EQ(first.launch, Launch::first);
    ASSERT_TRUE(first.channel->listen(nullptr));

    // A launch that is waiting for its answer when the instance stops
    // listening, as the application's shutdown does while the process still
    // closes the controller: neither it nor a new launch becomes the
    // instance.
    auto waiting = std::async(std::launch::async, [this] { return claim(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first.channel->stopListening();
    EXPECT_EQ(claim({}, shortTimeoutMs).launch, Launch::unanswered);
    EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    first.channel.reset();
    const auto next = waiting.get();
    EXPECT_EQ(next.launch, Launch::first);
    EXPECT_NE(next.channel, nullptr);
}

TEST_F(InstanceChannelTest, ListensOnceAndNotAfterStopping)
{
    auto first = claim();
    ASSERT_NE(first.channel, nullptr);
    EXPECT_TRUE(first.channel->listen(nullptr));
    EXPECT_FALSE(first.channel->listen(nullptr));
    first.channel->stopListening();
    EXPECT_FALSE(first.channel->listen(nullptr));
}

TEST_F(InstanceChannelTest, MalformedRequestsGetNoAnswerAndNoAction)
{
    auto invalidUtf8 = InstanceRequest::encode(programName, "");
    invalidUtf8 += "\xff\xfe";
    auto overlongForm = InstanceRequest::encode(programName, "");
    overlongForm += "\xc0\x80";
    const auto overlong = InstanceRequest::encode(programName, "")
                        + std::string(static_cast<size_t>(InstanceChannel::maxCommandLineBytes) + 1, 'c');

    struct Case
    {
        const char* what;
        std::string packet;
    };
    const std::vector<Case> cases {
        { "another program's name", InstanceRequest::encode("OtherProgram", "x") },
        { "name without its terminator", programName.toStdString() },
        { "empty message", "" },
        { "invalid UTF-8", invalidUtf8 },
        { "overlong UTF-8 form", overlongForm },
        { "longer than the limit", overlong },
    };

    const auto instance = startInstance();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(whilePumping([&] { return sendByHand(c.packet); }), Reaction::closedUnanswered);
    }
    EXPECT_TRUE(requests.empty());
    // The instance still serves its user.
    EXPECT_EQ(launchWhilePumping("after them"), Launch::handedOver);
    EXPECT_EQ(requests.size(), 1u);
}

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

TEST_F(AnotherUsersObject, NeitherStopsTheLaunchNorHearsIt)
{
    for (const auto kind : { Squat::mutexClosedToAll, Squat::mutexOpenToAll, Squat::eventOfMutexName,
                             Squat::pipeBeforeInstance })
    {
        SCOPED_TRACE(nameOf(kind));
        const auto squatter = squat(kind);
        if (squatter == nullptr)
            GTEST_SKIP() << "this process may not make another user an object's owner";

        auto launch = claim("secret", answerTimeoutMs);
        EXPECT_EQ(launch.launch, Launch::first);
        if (kind == Squat::pipeBeforeInstance)
        {
            // It holds the instance, but cannot listen.
            ASSERT_NE(launch.channel, nullptr);
            EXPECT_FALSE(launch.channel->listen(nullptr));
            EXPECT_FALSE(heardAnything(squatter.get()));
        }
        else
        {
            EXPECT_EQ(launch.channel, nullptr);
        }
    }
}

// This user's instance holds the mutex, but another user took the pipe's
// name first: a later launch starts too, and tells the squatter nothing.
TEST_F(AnotherUsersObject, APipeTakenFromTheInstanceGetsNoRequest)
{
    const auto squatter = squat(Squat::pipeBeforeInstance);
    if (squatter == nullptr)
        GTEST_SKIP() << "this process may not make another user an object's owner";
    auto instance = claim();
    ASSERT_EQ(instance.launch, Launch::first);
    ASSERT_NE(instance.channel, nullptr);

    const auto started = std::chrono::steady_clock::now();
    const auto later = claim("secret", answerTimeoutMs);
    EXPECT_EQ(later.launch, Launch::first);
    EXPECT_EQ(later.channel, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(answerTimeoutMs / 2));
    EXPECT_FALSE(heardAnything(squatter.get()));
}

TEST_F(AnotherUsersObject, TheLaunchSaysWhyItHearsNoLaterLaunches)
{
    const auto squatter = squat(Squat::mutexClosedToAll);
    if (squatter == nullptr)
        GTEST_SKIP() << "this process may not make another user an object's owner";

    ChildRun::Process launch("ChildLaunch.ClaimsAndEnds", { { L"KVQ_PROGRAM_NAME", programName.toWideCharPointer() } });
    ASSERT_TRUE(launch.started());
    EXPECT_EQ(launch.waitForExit(), 0u);
    const auto line = programName.toStdString()
                    + ": another user holds the name of this user's instance; starting without hearing later launches\n";
    EXPECT_NE(launch.output().find(line), std::string::npos) << launch.output();
    EXPECT_NE(launch.output().find("launch: first, unheard"), std::string::npos) << launch.output();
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
        GTEST_SKIP() << "runs as a child of TheLaunchSaysWhyItHearsNoLaterLaunches";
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
