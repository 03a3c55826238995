#include <gtest/gtest.h>

#include "Hid/UpdateClaim.h"

#include <future>
#include <thread>

// The claim a transfer takes on a controller, as the machine's programs meet
// it: each claim below stands for another program, on a thread of its own
// (a mutex belongs to the thread that takes it).
namespace
{
const std::wstring path = L"\\\\?\\hid#vid_bf19&pid_0004#7&2f0a1b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

// Runs `work` on a new thread and waits for its result.
template <typename Work>
auto onAnotherThread(Work work)
{
    return std::async(std::launch::async, work).get();
}

std::wstring upperCase(std::wstring text)
{
    ::CharUpperBuffW(text.data(), (DWORD) text.size());
    return text;
}
} // namespace

TEST(WindowsUpdateClaim, OneHolderAtATimeWhateverThePathsCase)
{
    UpdateClaim first, second;
    EXPECT_EQ(first.take(path), HidClaim::taken);
    EXPECT_EQ(onAnotherThread([&] { return second.take(upperCase(path)); }), HidClaim::busy);

    first.release();
    std::promise<void> release;
    std::thread holder([&] {
        EXPECT_EQ(second.take(path), HidClaim::taken);
        release.get_future().wait();
        second.release();
    });
    UpdateClaim third;
    EXPECT_EQ(onAnotherThread([&] { return third.take(path); }), HidClaim::busy);
    release.set_value();
    holder.join();
    EXPECT_EQ(onAnotherThread([&] { auto claim = third.take(path); third.release(); return claim; }), HidClaim::taken);
}

// A holder that ended without releasing it (a crash) is in nobody's way.
TEST(WindowsUpdateClaim, AnAbandonedClaimIsFree)
{
    UpdateClaim crashed;
    EXPECT_EQ(onAnotherThread([&] { return crashed.take(path); }), HidClaim::taken);
    UpdateClaim next;
    EXPECT_EQ(next.take(path), HidClaim::taken);
    next.release();
}

TEST(WindowsUpdateClaim, AnotherKindOfObjectUnderTheNameCountsAsHeld)
{
    const HANDLE squatter = ::CreateEventW(nullptr, TRUE, FALSE, UpdateClaim::nameFor(path).c_str());
    ASSERT_NE(squatter, nullptr);
    UpdateClaim claim;
    EXPECT_EQ(claim.take(path), HidClaim::busy);
    ::CloseHandle(squatter);
    EXPECT_EQ(claim.take(path), HidClaim::taken);
    claim.release();
}

TEST(WindowsUpdateClaim, NamedInTheMachinesNamespaceForEveryPath)
{
    const auto name = UpdateClaim::nameFor(path);
    EXPECT_EQ(name.rfind(L"Global\\", 0), 0u);
    EXPECT_EQ(name, UpdateClaim::nameFor(upperCase(path)));
    EXPECT_NE(name, UpdateClaim::nameFor(path + L"x"));
    EXPECT_EQ(UpdateClaim::nameFor(std::wstring(40000, L'a')).size(), name.size());
}
