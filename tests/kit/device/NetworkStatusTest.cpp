/*
 * Checks that the network kind starts from the device.network setting and that set() changes it at
 * run time. Observers hear changes until their observation is cancelled, and those changes stay
 * out of the settings that are written back. A reset of the shared instances goes back to the
 * setting, and threads reading while the main thread writes only ever see one of the three kinds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "kit/device/Device.h"
#include "kit/device/NetworkStatus.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/SharedInstances.h"
#include "support/TestEnvironment.h"

namespace {

using Kind = kit::NetworkStatus::Kind;

class NetworkStatusTest : public testsupport::KitTest {};

TEST_F(NetworkStatusTest, TheSettingGivesTheStartAndRunTimeChangesStayOutOfTheSettingsFile) {
    testsupport::TempDir dir;
    const std::string file = dir.file("settings.json");
    {
        std::ofstream out(file);
        // The installation's choice is "wwan"; the name is there only so the file holds more than
        // the one key.
        out << R"({"device": {"network": "wwan", "name": "Phone"}})";
    }
    auto loaded = kit::Settings::load(file);
    ASSERT_TRUE(loaded);
    kit::Settings::setShared(*loaded);
    // The shared instances start again from the settings just made shared, so current() is
    // expected to give WWAN.
    kit::SharedInstances::resetAll();
    EXPECT_EQ(kit::NetworkStatus::current(), Kind::WWAN);

    std::vector<Kind> heard;
    auto observation = kit::NetworkStatus::observe([&](Kind k) { heard.push_back(k); });
    kit::NetworkStatus::set(Kind::None);
    // Cancelling after the first set() means heard ends up holding only None, although two more
    // changes follow.
    observation.cancel();
    kit::NetworkStatus::set(Kind::WiFi);
    kit::NetworkStatus::set(Kind::None);
    EXPECT_EQ(kit::NetworkStatus::current(), Kind::None);
    EXPECT_EQ(heard, (std::vector<Kind>{Kind::None}));
    // After the final set to None, the status bar's list is {0}.
    EXPECT_EQ(kit::Device::current().statusBarDataNetworkTypes(), (std::vector<int>{0}))
        << "the status bar follows the run-time network";

    // The settings, written back as the file they came from, still hold what
    // the installation chose.
    auto written = kit::Json::write(settings().root());
    ASSERT_TRUE(written);
    {
        std::ofstream out(file, std::ios::trunc);
        out << *written;
    }
    auto reread = kit::Settings::load(file);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->string("device.network"), "wwan");
    // No "none" anywhere in the written JSON shows that set() never wrote into the settings.
    EXPECT_EQ(written->find("none"), std::string::npos) << *written;

    // A reset starts again from the setting.
    kit::SharedInstances::resetAll();
    EXPECT_EQ(kit::NetworkStatus::current(), Kind::WWAN);
}

TEST_F(NetworkStatusTest, OtherThreadsReadTheNetworkWhileTheMainThreadChangesIt) {
    EXPECT_EQ(kit::NetworkStatus::current(), Kind::WiFi) << "no setting: Wi-Fi";
    std::atomic<bool> stop{false};
    std::atomic<int> unknown{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                Kind k = kit::NetworkStatus::current();
                // Counts any read that is none of the three kinds.
                if (k != Kind::WiFi && k != Kind::None && k != Kind::WWAN) ++unknown;
            }
        });
    }
    // Even i sets WWAN and odd i sets None; the last pass, i = 1999, is odd, so the loop ends on
    // None.
    for (int i = 0; i < 2000; ++i) kit::NetworkStatus::set(i % 2 ? Kind::None : Kind::WWAN);
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(unknown, 0);
    EXPECT_EQ(kit::NetworkStatus::current(), Kind::None);
    // Even after 2000 changes the settings hold no device.network key.
    EXPECT_EQ(settings().find("device.network"), nullptr);
}

}  // namespace
