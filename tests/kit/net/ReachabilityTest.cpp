/*
 * Tests reachability monitors against the simulated network kind set through NetworkStatus. The
 * flags table crosses three kinds with a host name, the any-address, a link-local address and
 * loopback, and each case sets the kind before reading, so flags() reflects the status at the time
 * of the call. Entries under "device.reachability" in the settings pin a target's flags. A started
 * monitor reports changes through a callback posted to the run loop, and the callback runs only
 * when runUntilIdle drives that loop.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <vector>

#include "kit/device/NetworkStatus.h"
#include "kit/net/Reachability.h"
#include "support/TestEnvironment.h"

namespace {

using kit::Reachability;
using Kind = kit::NetworkStatus::Kind;

// inet_pton's result is ignored, so unparsable text leaves the zeroed in_addr and yields 0; the
// value stays in network byte order.
std::uint32_t address(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;  // network order
}

class ReachabilityTest : public testsupport::KitTest {};

TEST_F(ReachabilityTest, FlagsFollowTheSimulatedNetwork) {
    constexpr std::uint32_t R = Reachability::Reachable;
    constexpr std::uint32_t wwan = Reachability::Reachable | Reachability::TransientConnection | Reachability::IsWWAN;
    constexpr std::uint32_t local = Reachability::Reachable | Reachability::IsLocalAddress | Reachability::IsDirect;
    struct Case {
        Kind kind;
        std::shared_ptr<Reachability> monitor;
        std::uint32_t flags;
    };
    auto host = Reachability::forHostName("places.example.com");
    auto any = Reachability::forAddress(address("0.0.0.0"));
    auto linkLocal = Reachability::forAddress(address("169.254.0.0"));
    auto loopback = Reachability::forAddress(address("127.0.0.1"));
    // Loopback reports the local flags on every kind, while link-local loses all flags once Wi-Fi
    // is gone.
    const std::vector<Case> cases = {
        {Kind::WiFi, host, R},
        {Kind::WiFi, any, R},
        {Kind::WiFi, linkLocal, R | Reachability::IsDirect},
        {Kind::WiFi, loopback, local},
        {Kind::WWAN, host, wwan},
        {Kind::WWAN, any, wwan},
        {Kind::WWAN, linkLocal, 0},
        {Kind::WWAN, loopback, local},
        {Kind::None, host, 0},
        {Kind::None, linkLocal, 0},
        {Kind::None, loopback, local},
    };
    for (const auto& c : cases) {
        kit::NetworkStatus::set(c.kind);
        EXPECT_EQ(c.monitor->flags(), c.flags)
            << c.monitor->target() << " on " << kit::NetworkStatus::name(c.kind);
    }
}

TEST_F(ReachabilityTest, TargetsAndPinnedFlags) {
    EXPECT_EQ(Reachability::forHostName(""), nullptr);
    EXPECT_EQ(Reachability::forAddress(address("169.254.0.0"))->target(), "169.254.0.0");
    EXPECT_EQ(Reachability::addressText(address("10.1.2.3")), "10.1.2.3");
    EXPECT_TRUE(Reachability::forHostName("h")->isHostName());

    // An integer entry pins that target's flags, a null entry makes flags() return nullopt, and
    // unlisted targets still follow the simulated network.
    settings().set("device.reachability", kit::Dictionary{{"pinned.example", 7}, {"10.0.0.1", kit::Value()}});
    EXPECT_EQ(Reachability::forHostName("pinned.example")->flags(), 7u);
    EXPECT_EQ(Reachability::forAddress(address("10.0.0.1"))->flags(), std::nullopt) << "unreadable";
    EXPECT_EQ(Reachability::forHostName("other.example")->flags(), std::uint32_t(Reachability::Reachable));
}

TEST_F(ReachabilityTest, ReportsChangesOnTheRunLoopUntilStopped) {
    auto monitor = Reachability::forHostName("own.example");
    std::vector<std::uint32_t> seen;
    // A null callback is refused, and so is a second start on a running monitor.
    EXPECT_FALSE(monitor->start(nullptr));
    ASSERT_TRUE(monitor->start([&](std::uint32_t f) { seen.push_back(f); }));
    EXPECT_FALSE(monitor->start([](std::uint32_t) {})) << "already started";

    kit::NetworkStatus::set(Kind::WWAN);
    EXPECT_TRUE(seen.empty()) << "posted, not called inside set()";
    runUntilIdle();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0] & Reachability::IsWWAN);

    // Repeating the current kind posts nothing, so only the switch to None adds a report, with
    // flags 0.
    kit::NetworkStatus::set(Kind::WWAN);  // no change, no call
    kit::NetworkStatus::set(Kind::None);
    runUntilIdle();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], 0u);

    // A change whose report is still queued when the monitor stops is dropped.
    kit::NetworkStatus::set(Kind::WiFi);
    // Stopping after set() but before the loop runs discards the report already queued.
    monitor->stop();
    runUntilIdle();
    EXPECT_EQ(seen.size(), 2u);

    // A monitor that went away is simply forgotten.
    auto shortLived = Reachability::forHostName("gone.example");
    int calls = 0;
    shortLived->start([&](std::uint32_t) { ++calls; });
    kit::NetworkStatus::set(Kind::None);
    // Releasing the last owner before the loop runs drops the queued report, so the callback never
    // fires.
    shortLived.reset();
    runUntilIdle();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(settings().find("device.network"), nullptr) << "run-time state stays out of the settings";
}

}  // namespace
