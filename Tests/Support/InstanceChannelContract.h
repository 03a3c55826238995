#pragma once

#include <gtest/gtest.h>

#include "MessageLoop.h"
#include "Platform/InstanceChannel.h"
#include "Platform/InstanceRequest.h"

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

// What every platform's instance channel does toward launches of the same
// user, tested through the platform's own claim.  A platform's test program
// derives a fixture from InstanceChannelFixture for each place where its
// instance can be decided, and instantiates the contract with them:
//
//     INSTANTIATE_TYPED_TEST_SUITE_P(Windows, InstanceChannelContract, ::testing::Types<Fixture>, PlaceName);
//
// where each fixture names its place in a static `place`.
namespace InstanceTesting
{
using Launch = InstanceChannel::Launch;

// Long enough for any machine, never waited for when all is well.
constexpr int answerTimeoutMs = 5000;
constexpr int loopTimeoutMs = 10000;
// A launch that is expected to end unanswered waits this long.
constexpr int shortTimeoutMs = 150;

// What became of a request that a hand-made client sent: answered, closed
// without an answer, no reaction (yet), or no listener reached at all.  The
// values stay clear of 0 and 1, as a child process reports them as its exit
// status.
enum class Reaction { answered = 10, closedUnanswered, none, unreachable };

class InstanceChannelFixture : public ::testing::Test
{
protected:
    // The platform's claim for programName.
    virtual InstanceChannel::Claim claim(const juce::String& commandLine = {}, int timeoutMs = answerTimeoutMs) const = 0;

    // Sends packet to the listening instance as a foreign or broken program
    // would, without the checks of the real sender, and waits for its
    // reaction.  Runs on a thread of its own while the instance's event loop
    // runs.
    virtual Reaction sendByHand(const std::string& packet) const = 0;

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

    static inline int testCount = 0;

    // A name of this test's own, so that neither a running program nor
    // another test run answers in its place; short, as a socket's path must
    // fit a socket address.
    const juce::String programName = "KVQShellTest." + juce::String(juce::Time::currentTimeMillis() % 100000000)
                                   + "." + juce::String(juce::Random::getSystemRandom().nextInt(1000000)) + "."
                                   + juce::String(++testCount);

    std::vector<juce::String> requests;
    bool handledOnMessageThread = true;

public:
    // How far a wait may fall short of its time-out as the platform's clock
    // measures it (a fixture may say more).
    static constexpr int clockSlackMs = 1;
};

template <typename Place>
class InstanceChannelContract : public Place
{
};

TYPED_TEST_SUITE_P(InstanceChannelContract);

TYPED_TEST_P(InstanceChannelContract, CommandLineArrivesIntactOnTheMessageThread)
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
        { "arguments with quotes", "--verbose \"/home/u/My Files/KVQ-T5_UP.upd\" \"C:\\Users\\u\\My Files\"",
          "--verbose \"/home/u/My Files/KVQ-T5_UP.upd\" \"C:\\Users\\u\\My Files\"" },
        // Beyond the Basic Multilingual Plane too: two UTF-16 units on Windows.
        { "non-ASCII", "\xc3\x9c" "berpr\xc3\xbc" "fung \xe6\x97\xa5\xe6\x9c\xac \xe2\x9c\x93 \xf0\x9d\x84\x9e",
          "\xc3\x9c" "berpr\xc3\xbc" "fung \xe6\x97\xa5\xe6\x9c\xac \xe2\x9c\x93 \xf0\x9d\x84\x9e" },
        { "exactly the limit", longest, longest },
        { "over the limit", longest + "tail", longest },
        { "over the limit inside a character", cutBeforeTwoByteCharacter, std::string(limit - 1, 'b') },
    };

    const auto instance = this->startInstance();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        this->requests.clear();
        EXPECT_EQ(this->launchWhilePumping(juce::String::fromUTF8(c.sent.data(), static_cast<int>(c.sent.size()))),
                  Launch::handedOver);
        ASSERT_EQ(this->requests.size(), 1u);
        EXPECT_EQ(this->requests.front().toStdString(), c.arrives);
    }
    EXPECT_TRUE(this->handledOnMessageThread);
}

TYPED_TEST_P(InstanceChannelContract, LaunchesAtTheSameInstantGiveOneInstance)
{
    constexpr int launches = 4;
    std::vector<std::future<InstanceChannel::Claim>> running;
    for (int i = 0; i < launches; ++i)
        running.push_back(std::async(std::launch::async, [this, i] { return this->claim("launch " + juce::String(i)); }));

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
    ASSERT_TRUE(instance->listen([this](const juce::String& commandLine) { this->requests.push_back(commandLine); }));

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
    EXPECT_EQ(this->requests.size(), static_cast<size_t>(launches - 1));
}

TYPED_TEST_P(InstanceChannelContract, TheInstanceEndsWithItsChannel)
{
    auto first = this->claim();
    ASSERT_EQ(first.launch, Launch::first);
    first.channel.reset();

    const auto next = this->claim({}, shortTimeoutMs);
    EXPECT_EQ(next.launch, Launch::first);
    EXPECT_NE(next.channel, nullptr);
}

TYPED_TEST_P(InstanceChannelContract, AnInstanceThatNeverListensLeavesLaterLaunchesUnanswered)
{
    const auto first = this->claim();
    ASSERT_EQ(first.launch, Launch::first);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(this->claim({}, shortTimeoutMs).launch, Launch::unanswered);
    // It waited for the instance to listen before it gave up.
    EXPECT_GE(std::chrono::steady_clock::now() - started,
              std::chrono::milliseconds(shortTimeoutMs - TypeParam::clockSlackMs));
}

TYPED_TEST_P(InstanceChannelContract, AnEndingInstanceKeepsItsPlaceUntilItsChannelGoes)
{
    auto first = this->claim();
    ASSERT_EQ(first.launch, Launch::first);
    ASSERT_TRUE(first.channel->listen(nullptr));

    // A launch that is waiting for its answer when the instance stops
    // listening, as the application's shutdown does while the process still
    // closes the controller: neither it nor a new launch becomes the
    // instance.
    auto waiting = std::async(std::launch::async, [this] { return this->claim(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first.channel->stopListening();
    EXPECT_EQ(this->claim({}, shortTimeoutMs).launch, Launch::unanswered);
    EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    first.channel.reset();
    const auto next = waiting.get();
    EXPECT_EQ(next.launch, Launch::first);
    EXPECT_NE(next.channel, nullptr);
}

TYPED_TEST_P(InstanceChannelContract, ListensOnceAndNotAfterStopping)
{
    auto first = this->claim();
    ASSERT_NE(first.channel, nullptr);
    EXPECT_TRUE(first.channel->listen(nullptr));
    EXPECT_FALSE(first.channel->listen(nullptr));
    first.channel->stopListening();
    EXPECT_FALSE(first.channel->listen(nullptr));
}

TYPED_TEST_P(InstanceChannelContract, MalformedRequestsGetNoAnswerAndNoAction)
{
    const auto& program = this->programName;
    const auto overlong = InstanceRequest::encode(program, "")
                        + std::string(static_cast<size_t>(InstanceChannel::maxCommandLineBytes) + 1, 'c');

    struct Case
    {
        const char* what;
        std::string packet;
    };
    const std::vector<Case> cases {
        { "another program's name", InstanceRequest::encode("OtherProgram", "x") },
        { "name without its terminator", program.toStdString() },
        { "empty packet", "" },
        { "invalid UTF-8", InstanceRequest::encode(program, "") + "\xff\xfe" },
        { "overlong UTF-8 form", InstanceRequest::encode(program, "") + "\xc0\x80" },
        { "longer than the limit", overlong },
    };

    const auto instance = this->startInstance();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(this->whilePumping([&] { return this->sendByHand(c.packet); }), Reaction::closedUnanswered);
    }
    EXPECT_TRUE(this->requests.empty());
    // The instance still serves its user.
    EXPECT_EQ(this->launchWhilePumping("after them"), Launch::handedOver);
    EXPECT_EQ(this->requests.size(), 1u);
}

REGISTER_TYPED_TEST_SUITE_P(InstanceChannelContract, CommandLineArrivesIntactOnTheMessageThread,
                            LaunchesAtTheSameInstantGiveOneInstance, TheInstanceEndsWithItsChannel,
                            AnInstanceThatNeverListensLeavesLaterLaunchesUnanswered,
                            AnEndingInstanceKeepsItsPlaceUntilItsChannelGoes, ListensOnceAndNotAfterStopping,
                            MalformedRequestsGetNoAnswerAndNoAction);

// Names the instantiations after their places (Place::place) in the tests' names.
struct PlaceName
{
    template <typename Place>
    static std::string GetName(int)
    {
        return Place::place;
    }
};
} // namespace InstanceTesting
