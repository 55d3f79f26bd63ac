// Settings, the application home, user defaults, notifications and the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kit/foundation/AppHome.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/PropertyList.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"
#include "support/TestEnvironment.h"

using testsupport::KitTest;
using testsupport::TempDir;

TEST(SettingsTest, ReadsDottedPathsWithFallbacks) {
    TempDir dir;
    std::ofstream(dir.file("s.json"))
        << R"({"services":{"amap":{"key":"k123","timeout":12.5}},"device":{"camera":true}})";
    auto s = kit::Settings::load(dir.file("s.json"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->string("services.amap.key"), "k123");
    EXPECT_EQ(s->number("services.amap.timeout"), 12.5);
    EXPECT_TRUE(s->flag("device.camera"));
    EXPECT_EQ(s->string("services.google.key", "none"), "none");
    EXPECT_EQ(s->string("services.amap.timeout", "x"), "x") << "a number is not a text";
    EXPECT_EQ(s->find("services.amap.key.deeper"), nullptr);
}

TEST(SettingsTest, MissingFileIsEmptyAndBadFileIsAnError) {
    TempDir dir;
    auto missing = kit::Settings::load(dir.file("none.json"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->string("anything", "default"), "default");

    for (const char* bad : {"[1,2]", "{not json", ""}) {
        std::ofstream(dir.file("bad.json")) << bad;
        std::string error;
        EXPECT_FALSE(kit::Settings::load(dir.file("bad.json"), &error)) << bad;
        EXPECT_NE(error.find("bad.json"), std::string::npos) << "the error names the file";
    }
}

TEST(SettingsTest, SetCreatesIntermediateLevels) {
    kit::Settings s;
    s.set("device.position.latitude", 39.9);
    s.set("device.name", "phone");
    EXPECT_EQ(s.number("device.position.latitude"), 39.9);
    EXPECT_EQ(s.string("device.name"), "phone");
    s.set("device.name.first", "x");  // replaces the text with a level
    EXPECT_EQ(s.string("device.name.first"), "x");
}

class HomeAndDefaultsTest : public KitTest {};

TEST_F(HomeAndDefaultsTest, HomeHasThePhoneLayout) {
    auto& h = kit::AppHome::shared();
    for (const auto& p : {h.documents(), h.caches(), h.preferences(), h.tmp()}) {
        EXPECT_TRUE(std::filesystem::is_directory(p)) << p;
        EXPECT_EQ(p.rfind(home(), 0), 0u) << p;
    }
    EXPECT_EQ(h.caches(), home() + "/Library/Caches");
}

TEST_F(HomeAndDefaultsTest, DefaultsPersistOnEveryChange) {
    auto& d = kit::UserDefaults::standard();
    d.set("SYSTEM_PUSH_TOKEN", "abc");
    d.set("AppleLanguages", kit::Array{"zh-Hans", "en"});
    EXPECT_TRUE(d.synchronize());

    // The file already holds both values, without any further call.
    auto file = kit::PropertyList::readFile(d.path());
    ASSERT_TRUE(file);
    EXPECT_EQ(*file->getString("SYSTEM_PUSH_TOKEN"), "abc");

    kit::UserDefaults::resetStandard();
    auto& again = kit::UserDefaults::standard();
    EXPECT_EQ(again.string("SYSTEM_PUSH_TOKEN"), "abc");
    EXPECT_EQ(*again.object("AppleLanguages"), kit::Value(kit::Array{"zh-Hans", "en"}));
    again.remove("SYSTEM_PUSH_TOKEN");
    EXPECT_FALSE(again.string("SYSTEM_PUSH_TOKEN"));
    EXPECT_EQ(again.object("missing"), nullptr);
}

TEST_F(HomeAndDefaultsTest, RegisteredDefaultsAnswerUntilSetAndNullIsRefused) {
    auto& d = kit::UserDefaults::standard();
    d.registerDefaults(kit::Dictionary{{"k", "registered"}});
    EXPECT_EQ(d.string("k"), "registered");
    d.set("k", "own");
    EXPECT_EQ(d.string("k"), "own");
    d.set("n", kit::Value());
    EXPECT_EQ(d.object("n"), nullptr);
    d.set("nested", kit::Array{kit::Value()});
    EXPECT_EQ(d.object("nested"), nullptr);
}

TEST_F(HomeAndDefaultsTest, UnwritableDefaultsReportFailure) {
    kit::UserDefaults d(home() + "/no/such/folder/x.plist");
    d.set("a", 1);
    EXPECT_FALSE(d.synchronize());
    EXPECT_EQ(d.object("a")->integerValue(), 1) << "the value stays in memory";
}

TEST(NotificationCenterTest, ObserversRunInOrderAndRemovalTakesEffectAtOnce) {
    kit::NotificationCenter center;
    std::vector<std::string> calls;
    int ownerA, ownerB;
    center.addObserver(&ownerA, "N", [&](const kit::Notification& n) {
        calls.push_back("a:" + *n.userInfo.getString("v"));
        center.removeObserver(&ownerB);
    });
    center.addObserver(&ownerB, "N", [&](const kit::Notification&) { calls.push_back("b"); });
    center.addObserver(&ownerB, "Other", [&](const kit::Notification&) { calls.push_back("other"); });
    center.post("N", nullptr, kit::Dictionary{{"v", "1"}});
    EXPECT_EQ(calls, (std::vector<std::string>{"a:1"}));
    EXPECT_EQ(center.observerCount("Other"), 0u);
    center.removeObserver(&ownerA, "N");
    center.post("N", nullptr, kit::Dictionary{{"v", "2"}});
    EXPECT_EQ(calls.size(), 1u);
}

TEST(LogTest, SecretsNeverReachTheSink) {
    kit::LogCapture capture;
    kit::Log::addSecret("SECRETKEY0123");
    kit::Log::line("GET http://h/v3/convert?locations=1,2&key=abc123&coordsys=gps");
    kit::Log::line("POST /devicelog/create body deviceid=x&pnsToken=deadbeef");
    kit::Log::line("configured with SECRETKEY0123 ok");
    kit::Log::line("monkey=banana keyboard=1");
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "GET http://h/v3/convert?locations=1,2&key=***&coordsys=gps");
    EXPECT_EQ(lines[1], "POST /devicelog/create body deviceid=x&pnsToken=***");
    EXPECT_EQ(lines[2], "configured with *** ok");
    EXPECT_EQ(lines[3], "monkey=banana keyboard=1") << "only whole parameter names are secret";
}

TEST(AppHomeTest, TheSettingChoosesTheRootOnFirstUse) {
    TempDir dir;
    kit::Settings settings;
    settings.set("home", dir.path() + "/home");
    kit::Settings::setShared(settings);
    kit::AppHome::setSharedRoot("");  // forget any earlier home
    // setSharedRoot("") stands for "not chosen": the next lookup reads the
    // settings.
    EXPECT_EQ(kit::AppHome::shared().documents(), dir.path() + "/home/Documents");
    kit::Settings::setShared(kit::Settings());
}
