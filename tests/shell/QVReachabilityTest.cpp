/*
 * Tests of QVReachability: how flag words map to a network status (differently for host monitors
 * and the local Wi-Fi monitor), how the factories key and compare monitors, where current flags
 * come from, and when the notifier posts. Monitors come only from the static factories. Flags come
 * from per-host entries under device.reachability in the fixture settings, or otherwise follow
 * kit::NetworkStatus::set. runUntilIdle delivers pending changes, and the observer that watch adds
 * records the object of each posted notification.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "kit/foundation/NotificationCenter.h"
#include "kit/device/NetworkStatus.h"
#include "shell/QVReachability.h"
#include "ShellServicesFixture.h"

namespace {

using Flag = kit::Reachability::Flag;
using Kind = kit::NetworkStatus::Kind;

// Builds an IPv4 socket address from dotted text with the port left at zero; inet_pton writes
// sin_addr in network byte order, so makeAddressKey receives s_addr exactly as a socket would
// carry it.
sockaddr_in address(const char* dotted) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, dotted, &a.sin_addr);
    return a;
}

class QVReachabilityTest : public shelltest::ShellServicesTest {
protected:
    // Observers are cancelled before the base teardown because their lambdas capture this; a
    // notification posted during teardown must not append to posted_ of a fixture being destroyed.
    void TearDown() override {
        observers_.cancelAll();
        ShellServicesTest::TearDown();
    }
    // Objects of the change notifications posted from now on.
    std::vector<const void*>& watch() {
        // Each call adds one more observer, so calling watch twice in a test would record every
        // notification twice.
        observers_ += kit::NotificationCenter::defaultCenter().addObserver(
            "QVNetworkReachabilityChangedNotification",
            [this](const kit::Notification& n) { posted_.push_back(n.object); });
        return posted_;
    }
    // Raw pointers of the posting monitors, only ever compared with host.get() and never
    // dereferenced.
    std::vector<const void*> posted_;
    kit::Cancellables observers_;
};

TEST_F(QVReachabilityTest, StatusFromFlags) {
    auto host = QVReachability::reachabilityWithHostName("example.com");
    auto wifi = QVReachability::reachabilityForLocalWiFi();
    ASSERT_TRUE(host && wifi);
    struct Case {
        std::uint32_t flags;
        QVNetworkStatus host;
        QVNetworkStatus localWiFi;
    };
    // The two kinds differ. The Wi-Fi monitor answers ReachableViaWiFi exactly when both Reachable
    // and IsDirect are set. For a host, IsWWAN with Reachable gives WWAN even when
    // ConnectionOnTraffic is set, while Reachable|ConnectionOnTraffic alone gives NotReachable.
    // ConnectionRequired or TransientConnection alone still gives Wi-Fi, but both together give
    // NotReachable.
    const Case cases[] = {
        {0, QVNotReachable, QVNotReachable},
        {Flag::IsWWAN | Flag::IsDirect, QVNotReachable, QVNotReachable},  // never without Reachable
        {Flag::Reachable | Flag::IsWWAN, QVReachableViaWWAN, QVNotReachable},
        {Flag::Reachable, QVReachableViaWiFi, QVNotReachable},
        {Flag::Reachable | Flag::TransientConnection | Flag::ConnectionRequired, QVNotReachable, QVNotReachable},
        {Flag::Reachable | Flag::ConnectionOnTraffic, QVNotReachable, QVNotReachable},
        {Flag::Reachable | Flag::ConnectionRequired, QVReachableViaWiFi, QVNotReachable},
        {Flag::Reachable | Flag::TransientConnection, QVReachableViaWiFi, QVNotReachable},
        {Flag::Reachable | Flag::IsDirect | Flag::IsLocalAddress, QVReachableViaWiFi, QVReachableViaWiFi},
        {Flag::Reachable | Flag::IsDirect | Flag::IsWWAN | Flag::ConnectionOnTraffic, QVReachableViaWWAN,
         QVReachableViaWiFi},
        {Flag::Reachable | Flag::TransientConnection | Flag::ConnectionRequired | Flag::IsDirect, QVNotReachable,
         QVReachableViaWiFi},
    };
    for (const Case& c : cases) {
        // One row feeds two expectations, so the flag word is printed with any failure.
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(host->networkStatusForFlags(c.flags), c.host);
        EXPECT_EQ(wifi->networkStatusForFlags(c.flags), c.localWiFi);
    }
    // Only the key the class sets makes a local Wi-Fi monitor.
    host->setKey("QVLocalWiFiConnection");
    // Reachable alone is a row where the kinds differ: Wi-Fi for a host, NotReachable for the
    // Wi-Fi monitor. Both now answer Wi-Fi, so after setKey each behaves like a host monitor,
    // whatever the key text.
    EXPECT_EQ(host->networkStatusForFlags(Flag::Reachable), QVReachableViaWiFi);
    wifi->setKey("QVLocalWiFiConnection");
    EXPECT_EQ(wifi->networkStatusForFlags(Flag::Reachable), QVReachableViaWiFi);
}

TEST_F(QVReachabilityTest, KeysAndEquality) {
    EXPECT_EQ(QVReachability::makeAddressKey(address("169.254.0.0").sin_addr.s_addr), "169.254.0.0");
    EXPECT_EQ(QVReachability::makeAddressKey(address("10.1.2.3").sin_addr.s_addr), "10.1.2.3");
    EXPECT_EQ(QVReachability::reachabilityForLocalWiFi()->key(), "QVLocalWiFiConnection");
    EXPECT_EQ(QVReachability::reachabilityForInternetConnection()->key(), "QVInternetConnection");
    EXPECT_EQ(QVReachability::reachabilityWithAddress(address("10.1.2.3"))->key(), "10.1.2.3");
    // An empty host name yields no monitor at all, not one that is never reachable.
    EXPECT_EQ(QVReachability::reachabilityWithHostName(""), nullptr);
    // Everything but the family stays zero, so the family alone separates this from a valid zero
    // IPv4 address.
    sockaddr_in v6{};
    v6.sin_family = AF_INET6;
    EXPECT_EQ(QVReachability::reachabilityWithAddress(v6), nullptr);

    auto a = QVReachability::reachabilityWithHostName("example.com");
    auto b = QVReachability::reachabilityWithHostName("example.com");
    auto addr = QVReachability::reachabilityWithAddress(address("93.184.216.34"));
    // Two monitors made separately for the same host compare equal; a host monitor and an address
    // monitor do not.
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_FALSE(a->isEqual(*addr));
}

TEST_F(QVReachabilityTest, CurrentFlagsByNetworkAndUnreadableFlags) {
    // An int entry pins the flag word for that host, and a null entry makes its flags unreadable.
    // A host with no entry follows kit::NetworkStatus.
    settings().set("device.reachability", kit::Value(kit::Dictionary{
        {"pinned.example", kit::Value(int(Flag::Reachable | Flag::ConnectionRequired | Flag::InterventionRequired |
                                          Flag::ConnectionOnDemand))},
        {"lost.example", kit::Value(nullptr)}}));
    auto pinned = QVReachability::reachabilityWithHostName("pinned.example");
    EXPECT_TRUE(pinned->isConnectionRequired());
    // Both spellings are checked; each must report the ConnectionRequired bit of the pinned word.
    EXPECT_TRUE(pinned->connectionRequired());
    EXPECT_TRUE(pinned->isConnectionOnDemand());
    EXPECT_TRUE(pinned->isInterventionRequired());
    // Wi-Fi despite ConnectionRequired, as with Reachable|ConnectionRequired in StatusFromFlags;
    // InterventionRequired and ConnectionOnDemand do not change that here.
    EXPECT_TRUE(pinned->isReachableViaWiFi());

    auto lost = QVReachability::reachabilityWithHostName("lost.example");
    // Unreadable flags read as 0, which maps to NotReachable and leaves every predicate false.
    EXPECT_EQ(lost->reachabilityFlags(), 0u);
    EXPECT_EQ(lost->currentReachabilityStatus(), QVNotReachable);
    EXPECT_FALSE(lost->isReachable());
    EXPECT_FALSE(lost->isConnectionRequired());

    auto host = QVReachability::reachabilityWithHostName("example.com");
    kit::NetworkStatus::set(Kind::WWAN);
    EXPECT_TRUE(host->isReachableViaWWAN());
    // Flags built from kit::NetworkStatus carry no ConnectionOnDemand bit.
    EXPECT_FALSE(host->isConnectionOnDemand());
    kit::NetworkStatus::set(Kind::WiFi);
    EXPECT_TRUE(host->isReachableViaWiFi());
    EXPECT_TRUE(host->isReachable());
    // A monitor made from no reference can never read flags or start.
    auto empty = QVReachability::initWithReachabilityRef(nullptr);
    EXPECT_EQ(empty->currentReachabilityStatus(), QVNotReachable);
    EXPECT_FALSE(empty->startNotifier());
}

TEST_F(QVReachabilityTest, NotifierPostsOnEachChangeUntilStoppedOrGone) {
    auto& posted = watch();
    auto host = QVReachability::reachabilityWithHostName("example.com");
    ASSERT_TRUE(host->startNotifier());
    // A second start while the notifier runs returns false and must not register a second
    // callback, or each change would post twice.
    EXPECT_FALSE(host->startNotifier()) << "already running";
    kit::NetworkStatus::set(Kind::None);
    // Changes reach the monitor through the run loop, so nothing is posted until it runs.
    runUntilIdle();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], host.get());
    EXPECT_EQ(host->currentReachabilityStatus(), QVNotReachable);
    kit::NetworkStatus::set(Kind::None);  // no change, no notification
    runUntilIdle();
    EXPECT_EQ(posted.size(), 1u);

    // After stopNotifier, a real change (None to WiFi) posts nothing.
    host->stopNotifier();
    kit::NetworkStatus::set(Kind::WiFi);
    runUntilIdle();
    EXPECT_EQ(posted.size(), 1u);

    // A change already reported but not yet delivered is dropped with the monitor.
    ASSERT_TRUE(host->startNotifier());
    kit::NetworkStatus::set(Kind::WWAN);
    // The only reference goes before the loop runs. The queued change must then post nothing
    // rather than carry a pointer to a destroyed monitor.
    host.reset();
    runUntilIdle();
    EXPECT_EQ(posted.size(), 1u);
}

}  // namespace
