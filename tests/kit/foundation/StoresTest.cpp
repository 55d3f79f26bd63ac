// Settings, the application home, user defaults, notifications and the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "kit/foundation/SharedInstances.h"
#include "kit/foundation/AppHome.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/PropertyList.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/foundation/Value.h"
#include "kit/foundation/XdgFolders.h"
#include "support/TestEnvironment.h"

using testsupport::KitTest;
using testsupport::TempDir;

// Each segment of a dotted path is one key into a nested object; the first path walks three levels
// down to the text k123.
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
    // A path that continues past a text value finds nothing and returns nullptr instead of
    // failing.
    EXPECT_EQ(s->find("services.amap.key.deeper"), nullptr);
    EXPECT_EQ(s->filePath(), dir.file("s.json")) << "the file is remembered";
}

// A missing file loads as empty settings that still know their path. A file holding an array,
// broken JSON or nothing fails with an error that names the file, and a folder fails with an "is a
// folder" error.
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

// When a key holds the wrong type, each getter warns on stderr and returns the fallback. A null
// value counts as absent and gives no warning, and photoLibrary is read twice to show that its
// warning appears only once.
TEST(SettingsTest, WrongTypesAreReportedAndFallBack) {
    kit::Settings s(kit::Value(kit::Dictionary{
        {"photoLibrary", 12}, {"timeout", "soon"}, {"sync", kit::Array{}}, {"off", nullptr}}));
    // CaptureStderr collects everything written to stderr until GetCapturedStderr, so the warnings
    // can be searched.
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
    // set creates the missing device and position objects along the path before storing the
    // number.
    s.set("device.position.latitude", 39.9);
    s.set("device.name", "phone");
    EXPECT_EQ(s.number("device.position.latitude"), 39.9);
    EXPECT_EQ(s.string("device.name"), "phone");
    s.set("device.name.first", "x");  // replaces the text with a level
    EXPECT_EQ(s.string("device.name.first"), "x");
}

class HomeAndDefaultsTest : public KitTest {};

// Every phone-style folder exists under the fixture's home(). The caches sit in the test
// environment's own XDG cache folder, and nothing is created under home's Library/Caches.
TEST_F(HomeAndDefaultsTest, HomeHasThePhoneLayoutAndTheCachesLiveInTheCacheFolder) {
    auto& h = kit::AppHome::shared();
    for (const auto& p : {h.documents(), h.preferences(), h.tmp(), h.addressBook()}) {
        EXPECT_TRUE(std::filesystem::is_directory(p)) << p;
        EXPECT_EQ(p.rfind(home() + "/", 0), 0u) << p;
    }
    // The test environment points $XDG_CACHE_HOME at a folder of its own.
    const std::string cache = std::getenv("XDG_CACHE_HOME");
    EXPECT_EQ(h.cacheRoot(), cache + "/placetag");
    EXPECT_EQ(h.caches(), cache + "/placetag/Caches");
    EXPECT_TRUE(std::filesystem::is_directory(h.caches()));
    EXPECT_FALSE(std::filesystem::exists(home() + "/Library/Caches"));
}

// set writes the file at once, so a property list read straight from d.path() already holds the
// token. After resetAll, the shared defaults are rebuilt from that same file.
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
    // Once removed, a key's string() is false, and object() of a key never set is nullptr.
    again.remove("SYSTEM_PUSH_TOKEN");
    EXPECT_FALSE(again.string("SYSTEM_PUSH_TOKEN"));
    EXPECT_EQ(again.object("missing"), nullptr);
}

// A registered default answers only until the same key is set. A null value, or an array
// containing a null, is not stored, so object() finds nothing under either key.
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

// A path under a folder that does not exist cannot be written, so synchronize() returns false, yet
// the value set stays readable.
TEST_F(HomeAndDefaultsTest, UnwritableDefaultsReportFailure) {
    kit::UserDefaults d(home() + "/no/such/folder/x.plist");
    d.set("a", 1);
    EXPECT_FALSE(d.synchronize());
    EXPECT_EQ(d.object("a")->integerValue(), 1) << "the value stays in memory";
}

// Observers of one name run in the order they were added. The first cancels ownerB's bag during
// the post, so "b" does not run in that same post and the "Other" observer is removed too.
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
    // A count of zero shows the cancelled observer was taken out of the centre, not merely
    // skipped.
    EXPECT_EQ(center.observerCount("Other"), 0u);
    // Replacing ownerA with an empty handle removes the first observer, so the second post calls
    // no one.
    ownerA = kit::Cancellable();
    center.post("N", nullptr, kit::Dictionary{{"v", "2"}});
    EXPECT_EQ(calls.size(), 1u);
}

// Before lines reach the capture, the value after a whole parameter name such as key or pnsToken
// is masked, as is any text registered with addSecret wherever it appears. monkey and keyboard
// contain "key" but are left alone.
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

TEST(LogTest, LinesWriteEscapedCharactersAsUtf8AndStillHideSecrets) {
    kit::Dictionary address;
    address.set("city", kit::Value("北京"));
    address.set("emoji", kit::Value("\xf0\x9f\x98\x80"));
    const std::string described = kit::Value(address).description();
    ASSERT_NE(described.find("\\U5317"), std::string::npos) << "the %@ text keeps its escapes";
    struct Case {
        std::string in, out;
    } cases[] = {
        {"dict === " + described,
         "dict === {\n    city = \"北京\";\n    emoji = \"\xf0\x9f\x98\x80\";\n}"},
        {"\\u5317 \\U53 \\U53g7 \\U0041", "\\u5317 \\U53 \\U53g7 \\U0041"},
        {"\\\\U5317 \\\\\\U5317", "\\\\U5317 \\\\北"},
        {"lone \\Ud83d and \\Ude00 halves", "lone \\Ud83d and \\Ude00 halves"},
        {"\\UD83D\\UDE00 \\U4E2D", "\xf0\x9f\x98\x80 中"},
        {"q?key=\\U5929abc&city=\\U5929", "q?key=***&city=天"},
        {"trailing \\U59", "trailing \\U59"},
    };
    // The capture starts here, so only the case lines are collected.
    kit::LogCapture capture;
    for (const auto& c : cases) kit::Log::line(c.in);
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].out) << cases[i].in;
}

// A value runs up to &, #, whitespace, a closing parenthesis or a quote; a semicolon does not end
// it, so "b;Token=c" is masked whole. Names match in any case. A single pass means a masked value
// is never rescanned, as in key=key=value, and an empty value still becomes ***.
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
    // The 40,000-character value must be masked without deep recursion, and the line keeps both
    // its start and the text after the value.
    std::string line = kit::Log::redact(address);
    EXPECT_EQ(line.rfind("Road key=***", 0), 0u);
    EXPECT_NE(line.find(" end"), std::string::npos);
    // A text over the cap is cut near 4096 bytes and given a note ending "more bytes)"; the check
    // allows 40 bytes beyond 4096 for that note.
    std::string huge = "reply " + std::string(100000, 'a') + "\xe4\xb8\xad";
    line = kit::Log::redact(huge);
    EXPECT_LE(line.size(), 4096u + 40u);
    EXPECT_NE(line.find("more bytes)"), std::string::npos);
    std::string cjk;
    for (int i = 0; i < 3000; ++i) cjk += "\xe4\xb8\xad";  // never cut inside a character
    line = kit::Log::redact(cjk);
    // 3000 three-byte characters make 9000 bytes, which is over the cap. The part kept before
    // "..." must hold whole characters, so its size divides by 3.
    EXPECT_EQ(line.substr(0, line.find("...")).size() % 3, 0u);
}

TEST(AppHomeTest, TheSettingChoosesTheRootOnFirstUse) {
    // The old root is saved here and restored at the end, along with empty shared settings, so
    // later tests see the earlier home.
    const std::string before = kit::AppHome::shared().root();
    TempDir dir;
    kit::Settings settings;
    settings.set("home", dir.path() + "/home");
    kit::Settings::setShared(settings);
    kit::AppHome::setSharedRoot("");  // forget any earlier home
    // setSharedRoot("") stands for "not chosen": the next lookup reads the
    // settings.
    EXPECT_EQ(kit::AppHome::shared().documents(), dir.path() + "/home/Documents");
    kit::Settings::setShared(kit::Settings());
    kit::AppHome::setSharedRoot(before);
}

// For each of the four XDG variables, an absolute value is used as it is. An unset, empty or
// relative value falls back to the fixed place under HOME. With HOME unset or relative, the result
// is empty unless the variable itself is absolute.
TEST(XdgFoldersTest, EachIsItsAbsoluteVariableElseItsPlaceUnderHome) {
    struct Folder {
        const char* variable;
        std::string (*folder)();
        const char* underHome;
    };
    const Folder folders[] = {
        {"XDG_CONFIG_HOME", kit::XdgFolders::config, "/home/u/.config"},
        {"XDG_DATA_HOME", kit::XdgFolders::data, "/home/u/.local/share"},
        {"XDG_STATE_HOME", kit::XdgFolders::state, "/home/u/.local/state"},
        {"XDG_CACHE_HOME", kit::XdgFolders::cache, "/home/u/.cache"},
    };
    struct Case {
        std::optional<std::string> variable, home;
        bool underHome;  // else the variable itself, or "" when home is unset too
    };
    const Case cases[] = {
        {"/x/y", "/home/u", false},
        {std::nullopt, "/home/u", true},
        {"", "/home/u", true},
        {"relative/y", "/home/u", true},
        {std::nullopt, std::nullopt, false},
        {std::nullopt, "relative", false},
    };
    for (const Folder& f : folders) {
        for (const Case& c : cases) {
            testsupport::EnvOverride variable(f.variable, c.variable);
            testsupport::EnvOverride home("HOME", c.home);
            // With XDG_DATA_HOME=relative/y and HOME=/home/u, underHome is true and the wanted
            // folder is /home/u/.local/share. With /x/y, it is /x/y itself.
            const std::string want = c.underHome ? f.underHome
                                     : c.variable && c.variable->rfind('/', 0) == 0 ? *c.variable
                                                                                     : "";
            EXPECT_EQ(f.folder(), want) << f.variable << "=" << c.variable.value_or("(unset)")
                                        << " HOME=" << c.home.value_or("(unset)");
        }
    }
}

// When the cache root lies elsewhere, AppHome removes the old home's Library/Caches and its
// CachesuserAddressDictionary file. When the cache root is home/Library itself or lies inside
// Library/Caches, those stay. Preferences is kept in every case.
TEST(AppHomeTest, TheCachesOfOlderVersionsGoOnceUnlessTheCachesAreThere) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::string cacheRoot;  // under the temporary folder; "home/Library" is where they were
        bool removed;
    };
    const Case cases[] = {
        {"the cache folder", "cache/placetag", true},
        {"the same folder", "home/Library", false},
        {"inside it", "home/Library/Caches/placetag", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string library = dir.file("home/Library");
        fs::create_directories(library + "/Caches/MapTiles");
        std::ofstream(library + "/Caches/MapTiles/tile") << "png";
        std::ofstream(library + "/CachesuserAddressDictionary") << "plist";
        fs::create_directories(library + "/Preferences");
        std::ofstream(library + "/Preferences/placetag.plist") << "plist";

        // The second argument is the cache root; caches() is that root plus /Caches, and it exists
        // afterwards.
        kit::AppHome h(dir.file("home"), dir.file(c.cacheRoot));
        EXPECT_EQ(h.caches(), dir.file(c.cacheRoot) + "/Caches");
        EXPECT_TRUE(fs::is_directory(h.caches()));
        EXPECT_EQ(fs::exists(library + "/Caches/MapTiles/tile"), !c.removed);
        EXPECT_EQ(fs::exists(library + "/CachesuserAddressDictionary"), !c.removed);
        EXPECT_TRUE(fs::exists(library + "/Preferences/placetag.plist"));

        // Once: what is written to the old place afterwards stays.
        fs::create_directories(library + "/Caches");
        std::ofstream(library + "/Caches/later") << "x";
        // A second caches() call leaves the newly written file, so the removal of the old caches
        // does not run again for the same AppHome.
        h.caches();
        EXPECT_TRUE(fs::exists(library + "/Caches/later"));
    }
}

// defaultCacheRoot adds the app's folder to XDG_CACHE_HOME, and an AppHome given only a home takes
// its caches from that default root.
TEST(AppHomeTest, TheCacheRootFollowsXdgCacheHome) {
    TempDir dir;
    testsupport::EnvOverride cache("XDG_CACHE_HOME", dir.file("xdg"));
    EXPECT_EQ(kit::AppHome::defaultCacheRoot(), dir.file("xdg") + "/placetag");
    kit::AppHome h(dir.file("home"));
    EXPECT_EQ(h.caches(), dir.file("xdg") + "/placetag/Caches");
    // With the variable unset, the default root falls back to HOME/.cache plus the app's folder.
    testsupport::EnvOverride unset("XDG_CACHE_HOME", std::nullopt);
    testsupport::EnvOverride home("HOME", dir.path());
    EXPECT_EQ(kit::AppHome::defaultCacheRoot(), dir.path() + "/.cache/placetag");
}
