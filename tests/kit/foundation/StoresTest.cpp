// Settings, the application home, user defaults, notifications and the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kit/foundation/SharedInstances.h"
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
    EXPECT_EQ(s->filePath(), dir.file("s.json")) << "the file is remembered";
}

TEST(SettingsTest, MissingFileIsEmptyAndBadFileIsAnError) {
    TempDir dir;
    auto missing = kit::Settings::load(dir.file("none.json"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->string("anything", "default"), "default");
    EXPECT_EQ(missing->filePath(), dir.file("none.json")) << "where the settings belong";

    for (const char* bad : {"[1,2]", "{not json", ""}) {
        std::ofstream(dir.file("bad.json")) << bad;
        std::string error;
        EXPECT_FALSE(kit::Settings::load(dir.file("bad.json"), &error)) << bad;
        EXPECT_NE(error.find("bad.json"), std::string::npos) << "the error names the file";
    }
    std::string error;
    EXPECT_FALSE(kit::Settings::load(dir.path(), &error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
}

TEST(SettingsTest, WrongTypesAreReportedAndFallBack) {
    kit::Settings s(kit::Value(kit::Dictionary{
        {"photoLibrary", 12}, {"timeout", "soon"}, {"sync", kit::Array{}}, {"off", nullptr}}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(s.string("photoLibrary", "/pics"), "/pics");
    EXPECT_EQ(s.number("timeout", 20), 20);
    EXPECT_TRUE(s.flag("sync", true));
    EXPECT_EQ(s.string("off", "x"), "x");
    EXPECT_EQ(s.string("photoLibrary", "/pics"), "/pics");
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("photoLibrary is not a text"), std::string::npos) << said;
    EXPECT_NE(said.find("timeout is not a number"), std::string::npos) << said;
    EXPECT_NE(said.find("sync is not true or false"), std::string::npos) << said;
    EXPECT_EQ(said.find("off"), std::string::npos) << "null is an absent value";
    EXPECT_EQ(said.find("photoLibrary"), said.rfind("photoLibrary")) << "once a key";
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

    kit::SharedInstances::resetAll();  // read back from the file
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
    kit::Cancellable ownerA;
    kit::Cancellables ownerB;
    ownerA = center.addObserver("N", [&](const kit::Notification& n) {
        calls.push_back("a:" + *n.userInfo.getString("v"));
        ownerB.cancelAll();
    });
    ownerB += center.addObserver("N", [&](const kit::Notification&) { calls.push_back("b"); });
    ownerB += center.addObserver("Other", [&](const kit::Notification&) { calls.push_back("other"); });
    center.post("N", nullptr, kit::Dictionary{{"v", "1"}});
    EXPECT_EQ(calls, (std::vector<std::string>{"a:1"}));
    EXPECT_EQ(center.observerCount("Other"), 0u);
    ownerA = kit::Cancellable();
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

TEST(LogTest, RedactionIsOnePassAndCapsLongTexts) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"key=a&KEY=b;Token=c d(password=e) 'sig=f' \"apikey=g\"#",
         "key=***&KEY=*** d(password=***) 'sig=***' \"apikey=***\"#"},
        {"x?access_token=t#frag&api_key=k\tsecret=s", "x?access_token=***#frag&api_key=***\tsecret=***"},
        {"key=key=value&x=1", "key=***&x=1"},
        {"akey=1 key= token", "akey=1 key=*** token"},
        {"key", "key"},
        {"key=", "key=***"},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::Log::redact(c.in), c.out) << c.in;

    // A reverse-geocoder address with " key=" and a long value once took the
    // regular expression 130,000 frames deep.
    std::string address = "Road" + std::string(" key=") + std::string(40000, 'x') + " end";
    std::string line = kit::Log::redact(address);
    EXPECT_EQ(line.rfind("Road key=***", 0), 0u);
    EXPECT_NE(line.find(" end"), std::string::npos);
    std::string huge = "reply " + std::string(100000, 'a') + "\xe4\xb8\xad";
    line = kit::Log::redact(huge);
    EXPECT_LE(line.size(), 4096u + 40u);
    EXPECT_NE(line.find("more bytes)"), std::string::npos);
    std::string cjk;
    for (int i = 0; i < 3000; ++i) cjk += "\xe4\xb8\xad";  // never cut inside a character
    line = kit::Log::redact(cjk);
    EXPECT_EQ(line.substr(0, line.find("...")).size() % 3, 0u);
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
