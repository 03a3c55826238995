#pragma once

#include "PrivateSystemBus.h"

#include <gtest/gtest.h>
#include <memory>

// Tests that talk to logind, on a bus of their own: skipped where the bus
// daemon or python3-dbusmock is not installed.
class SleepBusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto missing = PrivateSystemBus::missingTools();
        if (missing.isNotEmpty())
            GTEST_SKIP() << "needs " << missing;

        m_bus = std::make_unique<PrivateSystemBus>();
        ASSERT_TRUE(m_bus->isRunning()) << "dbus-daemon did not start";
    }

    PrivateSystemBus& bus() { return *m_bus; }

private:
    std::unique_ptr<PrivateSystemBus> m_bus;
};
