/*
 * Tests kit::Device, whose facts come from the shared Settings under "device." keys and fall back
 * to defaults. Values are read on each call, so a change to the settings shows in an existing
 * Device. The tests also cover the language list registered in UserDefaults, the status-bar
 * network types, identifiers kept per installation home, and prompts and push registration whose
 * answers are posted and arrive only when runUntilIdle runs.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "kit/device/Device.h"
#include "kit/foundation/AppHome.h"
#include "kit/foundation/SharedInstances.h"
#include "kit/foundation/UserDefaults.h"
#include "support/TestEnvironment.h"

namespace {

using kit::AuthorizationStatus;
using kit::Device;

class DeviceTest : public testsupport::KitTest {};

TEST_F(DeviceTest, FactsHaveDefaultsAndFollowTheSettings) {
    // Each row names a getter through a pointer to member, with its default and a value to pin, so
    // one loop checks all six.
    struct Fact {
        const char* key;
        std::string (Device::*read)() const;
        const char* fallback;
        const char* pinned;
    };
    const Fact facts[] = {
        {"systemVersion", &Device::systemVersion, "9.3", "7.1.2"},
        {"systemName", &Device::systemName, "iPhone OS", "iOS"},
        {"model", &Device::model, "iPhone", "iPod touch"},
        {"localizedModel", &Device::localizedModel, "iPhone", "iPod touch"},
        {"name", &Device::name, "iPhone", "小明的 iPhone"},
        {"machine", &Device::machine, "iPhone7,2", "iPhone3,2"},
    };
    Device device;
    for (const auto& f : facts) EXPECT_EQ((device.*f.read)(), f.fallback) << f.key;
    // The same device object then sees the pinned values, which shows that nothing was cached when
    // it was constructed.
    for (const auto& f : facts) settings().set(std::string("device.") + f.key, f.pinned);
    for (const auto& f : facts) EXPECT_EQ((device.*f.read)(), f.pinned) << f.key;

    EXPECT_TRUE(device.locationServicesEnabled());
    EXPECT_EQ(device.locationAuthorization(), AuthorizationStatus::NotDetermined);
    EXPECT_EQ(device.photoAuthorization(), AuthorizationStatus::Authorized);
    EXPECT_TRUE(device.cameraAvailable());
    settings().set("device.locationServicesEnabled", false);
    settings().set("device.locationAuthorization", "denied");
    settings().set("device.photoAuthorization", "restricted");
    settings().set("device.cameraAvailable", false);
    EXPECT_FALSE(device.locationServicesEnabled());
    EXPECT_EQ(device.locationAuthorization(), AuthorizationStatus::Denied);
    EXPECT_EQ(device.photoAuthorization(), AuthorizationStatus::Restricted);
    EXPECT_FALSE(device.cameraAvailable());
}

TEST_F(DeviceTest, PreferredLanguagesAreSeededIntoTheUserDefaults) {
    Device device;
    EXPECT_EQ(device.preferredLanguages(), std::vector<std::string>{"en"});

    settings().set("device.languages", kit::Array{"zh-Hans-CN", "en"});
    device.seedUserDefaults();
    // The list is registered under AppleLanguages, so object returns it until the application
    // stores its own.
    const kit::Value* seeded = kit::UserDefaults::standard().object("AppleLanguages");
    ASSERT_NE(seeded, nullptr);
    EXPECT_EQ(*seeded, kit::Value(kit::Array{"zh-Hans-CN", "en"}));

    // Registered, not stored: the application may still set its own list.
    kit::UserDefaults::standard().set("AppleLanguages", kit::Array{"fr"});
    EXPECT_EQ(*kit::UserDefaults::standard().object("AppleLanguages"), kit::Value(kit::Array{"fr"}));
}

TEST_F(DeviceTest, StatusBarItemsFollowTheSettingOrTheNetwork) {
    struct Case {
        std::optional<kit::Value> items;
        const char* network;
        std::vector<int> expected;
    };
    // With no setting, the result follows device.network: the default network, wwan and none each
    // give their own single type. When the setting is present it wins: a number becomes a
    // one-element list, an array is used as it is, and a null value gives an empty list.
    const std::vector<Case> cases = {
        {std::nullopt, nullptr, {5}},
        {std::nullopt, "wwan", {3}},
        {std::nullopt, "none", {0}},
        {kit::Value(2), "wifi", {2}},
        {kit::Value(kit::Array{1, 0}), "wifi", {1, 0}},
        {kit::Value(kit::Array{}), "wifi", {}},
        {kit::Value(), "wifi", {}},
    };
    for (const auto& c : cases) {
        kit::Settings fresh;
        if (c.items) fresh.set("device.statusBar.dataNetworkType", *c.items);
        if (c.network) fresh.set("device.network", c.network);
        kit::Settings::setShared(fresh);
        kit::SharedInstances::resetAll();  // the network starts from the new settings
        EXPECT_EQ(Device().statusBarDataNetworkTypes(), c.expected)
            << (c.items ? c.items->description() : "absent") << " / " << (c.network ? c.network : "-");
    }
}

// Accepts only 36 characters with dashes at 8, 13, 18 and 23, version digit 4 at index 14 and
// uppercase hex elsewhere. For example, 11111111-2222-4333-8444-555555555555 passes.
bool isUpperUUID(const std::string& s) {
    if (s.size() != 36 || s[14] != '4') return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !(std::isdigit(static_cast<unsigned char>(s[i])) || (s[i] >= 'A' && s[i] <= 'F')))
            return false;
    }
    return true;
}

TEST_F(DeviceTest, IdentifiersAreStablePerInstallation) {
    Device first;
    Device second;
    EXPECT_TRUE(isUpperUUID(first.identifierForVendor())) << first.identifierForVendor();
    EXPECT_TRUE(isUpperUUID(first.advertisingIdentifier())) << first.advertisingIdentifier();
    EXPECT_NE(first.identifierForVendor(), first.advertisingIdentifier());
    EXPECT_EQ(first.pushToken().size(), 32u);
    // A second Device in the same home reads the same stored identity, so all three values match.
    EXPECT_EQ(second.identifierForVendor(), first.identifierForVendor());
    EXPECT_EQ(second.advertisingIdentifier(), first.advertisingIdentifier());
    EXPECT_EQ(second.pushToken(), first.pushToken());

    // Another installation (home) has its own.
    testsupport::TempDir otherHome;
    // Moving the shared root to a fresh home makes the next Device create its own identity.
    kit::AppHome::setSharedRoot(otherHome.path());
    Device other;
    EXPECT_NE(other.identifierForVendor(), first.identifierForVendor());
    EXPECT_NE(other.pushToken(), first.pushToken());

    // A damaged identity file is replaced, not trusted.
    std::string file = otherHome.path() + "/identity.json";
    // Neither value in this file has a valid form: the vendor ID is not a UUID and the push token
    // is not 32 bytes.
    std::ofstream(file) << R"({"vendorIdentifier":"not-a-uuid","pushToken":"abc"})";
    Device repaired(file);
    EXPECT_TRUE(isUpperUUID(repaired.identifierForVendor()));
    EXPECT_EQ(repaired.pushToken().size(), 32u);
    // The repaired identity is stored, so a new Device on the same file reads the same vendor ID.
    EXPECT_EQ(Device(file).identifierForVendor(), repaired.identifierForVendor());

    // The settings may pin them.
    settings().set("device.vendorIdentifier", "11111111-2222-4333-8444-555555555555");
    // 64 hex digits decode to 32 bytes, and the final ff becomes 0xFF.
    settings().set("device.pushToken", std::string(62, '0') + "ff");
    Device pinned;
    EXPECT_EQ(pinned.identifierForVendor(), "11111111-2222-4333-8444-555555555555");
    ASSERT_EQ(pinned.pushToken().size(), 32u);
    EXPECT_EQ(pinned.pushToken().back(), 0xFF);
}

TEST_F(DeviceTest, RemoteNotificationRegistrationDeliversTheTokenLater) {
    Device& device = Device::current();
    std::optional<kit::Data> token;
    std::optional<std::string> error;
    int calls = 0;
    auto handler = [&](std::optional<kit::Data> t, std::optional<std::string> e) {
        ++calls;
        token = t;
        error = e;
    };
    auto registration = device.registerForRemoteNotifications(handler);
    // The handler must not run inside the call; it is posted and runs in runUntilIdle.
    EXPECT_EQ(calls, 0) << "never inside the call";
    runUntilIdle();
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(token, device.pushToken());
    EXPECT_FALSE(error);

    // With remote notifications turned off, the handler gets an error and no token.
    settings().set("device.remoteNotifications", false);
    registration = device.registerForRemoteNotifications(handler);
    runUntilIdle();
    ASSERT_EQ(calls, 2);
    EXPECT_FALSE(token);
    EXPECT_TRUE(error && !error->empty());
}

TEST_F(DeviceTest, PermissionPromptsAnswerAsTheSimulatedUserWould) {
    struct Case {
        const char* answer;
        bool always;
        AuthorizationStatus expected;
    };
    // With no answer setting the prompt grants when-in-use; allow combined with always gives
    // AuthorizedAlways, and deny gives Denied.
    const Case cases[] = {
        {nullptr, false, AuthorizationStatus::AuthorizedWhenInUse},
        {"allow", true, AuthorizationStatus::AuthorizedAlways},
        {"deny", false, AuthorizationStatus::Denied},
    };
    for (const auto& c : cases) {
        kit::Settings fresh;
        if (c.answer) fresh.set("device.locationPromptAnswer", c.answer);
        kit::Settings::setShared(fresh);
        Device device;
        std::vector<AuthorizationStatus> seen;
        auto observer = device.observeLocationAuthorization([&](AuthorizationStatus s) { seen.push_back(s); });
        device.requestLocationAuthorization(c.always);
        device.requestLocationAuthorization(c.always);  // one prompt only
        // Nothing is reported and the status stays unchanged until the posted answer runs.
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ(device.locationAuthorization(), AuthorizationStatus::NotDetermined) << "until answered";
        runUntilIdle();
        // Exactly one change is seen although the request was made twice.
        EXPECT_EQ(seen, std::vector<AuthorizationStatus>{c.expected}) << (c.answer ? c.answer : "default");
        EXPECT_EQ(device.locationAuthorization(), c.expected);
    }

    // Already decided: no prompt, no callback.
    settings().set("device.locationAuthorization", "denied");
    Device decided;
    int calls = 0;
    auto token = decided.observeLocationAuthorization([&](AuthorizationStatus) { ++calls; });
    decided.requestLocationAuthorization(false);
    runUntilIdle();
    EXPECT_EQ(calls, 0);
    token.cancel();

    // Photos: a not-determined status asks once; the answer comes posted.
    settings().set("device.photoAuthorization", "notDetermined");
    settings().set("device.photoPromptAnswer", "deny");
    Device photos;
    std::optional<AuthorizationStatus> answer;
    // The photo prompt answers through the callback after runUntilIdle, and only then does the
    // status change.
    photos.requestPhotoAuthorization([&](AuthorizationStatus s) { answer = s; });
    EXPECT_FALSE(answer);
    EXPECT_EQ(photos.photoAuthorization(), AuthorizationStatus::NotDetermined);
    runUntilIdle();
    EXPECT_EQ(answer, AuthorizationStatus::Denied);
    EXPECT_EQ(photos.photoAuthorization(), AuthorizationStatus::Denied);
}

}  // namespace
