/*
 * Tests of QVSystemInfo, the shared holder of device and app facts. The tests cover its single
 * instance, push token text and storage, the device-log upload, network type from status bar
 * codes, language preference, model names, URL suffixes, key-value flags, network status
 * reporting, alerts and the download page. Device facts come from device.* entries in the fixture
 * settings, and setDevice also resets shared instances so the next getInstance reads them afresh.
 * Uploads go to a LoopbackServer whose URL is placed in server.base, and the loop runs until the
 * expected request count is reached.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/UserDefaults.h"
#include "kit/device/NetworkStatus.h"
#include "kit/ui/AlertView.h"
#include "shell/GWGlobalInfo.h"
#include "shell/QVSystemInfo.h"
#include "support/LoopbackServer.h"
#include "ShellServicesFixture.h"

namespace {

using testsupport::LoopbackServer;
using Fields = std::vector<std::pair<std::string, std::string>>;

class QVSystemInfoTest : public shelltest::ShellServicesTest {
protected:
    // The reset follows the write so a shared instance made afterwards sees the new value. Tests
    // that set device.* before their first getInstance need no reset.
    void setDevice(const std::string& key, kit::Value value) {
        settings().set("device." + key, std::move(value));
        kit::SharedInstances::resetAll();
    }
};

TEST_F(QVSystemInfoTest, GetInstanceGivesOneInstanceWithItsStartValues) {
    auto info = QVSystemInfo::getInstance();
    EXPECT_EQ(QVSystemInfo::getInstance(), info);
    // A fresh instance starts with zero counts, status 0 and no download address, and stores
    // through the standard user defaults.
    EXPECT_EQ(info->currentCityCustomerNum(), 0);
    EXPECT_EQ(info->afNetworkStatus(), 0);
    EXPECT_EQ(info->appDownurl(), std::nullopt);
    EXPECT_EQ(&info->userDefaults(), &kit::UserDefaults::standard());
}

TEST_F(QVSystemInfoTest, PushTokenTextIsLowerCaseHexInByteOrder) {
    const kit::Data bytes{0x00, 0x0f, 0xA0, 0xff, 0x12};
    // Each byte becomes two lowercase hex digits, high nibble first, in byte order, so 0xA0 gives
    // "a0". An empty buffer and a null pointer both give nullopt.
    EXPECT_EQ(QVSystemInfo::pushTokenText(&bytes), "000fa0ff12");
    const kit::Data empty;
    EXPECT_EQ(QVSystemInfo::pushTokenText(&empty), std::nullopt);
    EXPECT_EQ(QVSystemInfo::pushTokenText(nullptr), std::nullopt);
    kit::Data full(32);
    // Bytes are i*8+1, so the first three are 1, 9 and 17, written "01", "09" and "11".
    for (int i = 0; i < 32; ++i) full[i] = static_cast<std::uint8_t>(i * 8 + 1);
    auto text = QVSystemInfo::pushTokenText(&full);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 64u);
    EXPECT_EQ(text->substr(0, 6), "010911");
}

// The token lives under SYSTEM_PUSH_TOKEN, and setting nullopt removes it so the getter returns
// nullopt again.
TEST_F(QVSystemInfoTest, PushTokenIsStoredUnderItsKeyAndWrittenAtOnce) {
    auto info = QVSystemInfo::getInstance();
    EXPECT_EQ(info->getPushToken(), std::nullopt);
    info->setPushToken(std::string("ab12"));
    EXPECT_EQ(info->getPushToken(), "ab12");
    // Written to the file at once: a fresh reader sees it.
    kit::UserDefaults reread(kit::UserDefaults::standard().path());
    EXPECT_EQ(reread.string("SYSTEM_PUSH_TOKEN"), "ab12");
    info->setPushToken(std::nullopt);
    EXPECT_EQ(info->getPushToken(), std::nullopt);
}

// The recorded path has no /base prefix, so the upload goes to the server root whatever path
// server.base carries.
TEST_F(QVSystemInfoTest, DeviceLogCarriesTheSixFieldsToTheServerRoot) {
    LoopbackServer server;
    server.reply("POST", "/devicelog/create", LoopbackServer::json(R"({"result":"ok"})"));
    settings().set("server.base", kit::Value(server.baseURL() + "/base/"));
    settings().set("device.vendorIdentifier", kit::Value("6A1D2F0C-3E1B-4C55-9A7D-2B1C0D9E8F70"));
    settings().set("device.localizedModel", kit::Value("iPhone"));
    settings().set("device.machine", kit::Value("iPhone7,2"));
    settings().set("device.systemVersion", kit::Value("9.3.2"));
    settings().set("device.name", kit::Value("王的 iPhone & co"));
    struct Case {
        std::optional<std::string> stored;
        const char* sent;
    };
    // The token is sent as stored, and an absent or empty token is sent as an empty pnsToken
    // rather than dropped.
    const Case cases[] = {{std::string("0a1b"), "0a1b"}, {std::nullopt, ""}, {std::string(""), ""}};
    for (const Case& c : cases) {
        // A fresh instance per case, so each upload starts from a known token.
        kit::SharedInstances::resetAll();
        auto info = QVSystemInfo::getInstance();
        info->setPushToken(c.stored);
        std::size_t before = server.requestCount();
        info->upLoadDevInfo();
        // Waits for exactly one more request; runUntil returns false on timeout, which fails the
        // test instead of hanging.
        ASSERT_TRUE(loop().runUntil([&] { return server.requestCount() == before + 1; }));
        auto r = server.requests().back();
        EXPECT_EQ(r.path, "/devicelog/create");
        EXPECT_EQ(r.method, "POST");
        const Fields expected{{"deviceid", "6A1D2F0C-3E1B-4C55-9A7D-2B1C0D9E8F70"},
                              {"localizedModel", "iPhone"},
                              {"osModel", "iPhone7,2"},
                              {"osVersion", "9.3.2"},
                              {"pnsToken", c.sent},
                              {"systemName", "王的 iPhone & co"}};
        // The six fields arrive in this fixed order; formItems keeps order, so reordering them
        // fails the test.
        EXPECT_EQ(r.formItems(), expected);
    }
}

TEST_F(QVSystemInfoTest, DeviceLogWithoutAVendorIdentifierSendsItEmpty) {
    LoopbackServer server;
    // A JSON array reply is not an object; it is ignored without affecting the request.
    server.reply("POST", "/devicelog/create", LoopbackServer::json("[1,2]"));
    settings().set("server.base", kit::Value(server.baseURL()));
    setDevice("vendorIdentifier", kit::Value(""));
    QVSystemInfo::getInstance()->upLoadDevInfo();
    ASSERT_TRUE(loop().runUntil([&] { return server.requestCount() == 1; }));
    auto form = server.requests()[0].formItems();
    // An empty vendor identifier is still sent, keeping all six fields with deviceid first.
    ASSERT_EQ(form.size(), 6u);
    EXPECT_EQ(form[0], (std::pair<std::string, std::string>{"deviceid", ""}));
}

TEST_F(QVSystemInfoTest, AnyReplyOrFailureOfTheUploadIsDropped) {
    // The replies outlive the server, whose threads read them until it stops.
    std::atomic<int> n{0};
    const testsupport::Reply replies[] = {LoopbackServer::json("[]"), LoopbackServer::json("null"),
                                          LoopbackServer::json("\"text\""), LoopbackServer::json("{", 200),
                                          LoopbackServer::text("<html/>", "text/html"),
                                          LoopbackServer::json(R"({"result":1})", 500)};
    LoopbackServer server;
    // The handler runs on server threads, hence the atomic counter. The modulo gives the six
    // uploads the six replies in turn: an array, null, a string, malformed JSON, HTML and an HTTP
    // 500.
    server.on("POST", "/devicelog/create", [&](const testsupport::RecordedRequest&) { return replies[n++ % 6]; });
    settings().set("server.base", kit::Value(server.baseURL()));
    auto info = QVSystemInfo::getInstance();
    info->setPushToken(std::string("ff"));
    for (int i = 0; i < 6; ++i) info->upLoadDevInfo();
    ASSERT_TRUE(loop().runUntil([&] { return server.requestCount() == 6; }));
    // No reply, malformed or failed, changes the stored token or raises an alert.
    EXPECT_EQ(info->getPushToken(), "ff");
    EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());
}

TEST_F(QVSystemInfoTest, NetworkTypeFollowsTheStatusBarItemsLaterOnesWinning) {
    struct Case {
        kit::Value items;
        const char* text;
        bool flag;
    };
    // A single code or a list of codes is read in order, and each known code overwrites the text.
    // 0 gives the no-network text, 1 gives 2G, 2 gives 3G, 3 gives 4G and 5 gives WIFI. Code 4 and
    // unknown codes leave the text as it is. Worked: {3,4} sets 4G, then 4 keeps it. The flag is
    // true only when the text names a network type.
    const Case cases[] = {
        {kit::Value(5), "WIFI", true},
        {kit::Value(4), "", false},  // the LTE placeholder leaves the start value
        {kit::Value(kit::Array{1, 0}), "无网络", false},
        {kit::Value(kit::Array{0, 2}), "3G", true},
        {kit::Value(kit::Array{1}), "2G", true},
        {kit::Value(kit::Array{3, 4}), "4G", true},
        {kit::Value(kit::Array{5, 9}), "WIFI", true},  // unknown codes change nothing
        {kit::Value(kit::Array{}), "", false},         // no data-network item
        {kit::Value(nullptr), "", false},              // no status bar items at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items.description());
        // setDevice resets the shared instance, so each case is read from scratch rather than
        // accumulating.
        setDevice("statusBar.dataNetworkType", c.items);
        EXPECT_EQ(QVSystemInfo::getNetWorkStates(), c.text);
        EXPECT_EQ(QVSystemInfo::getNetWorkStatesFlag(), c.flag);
    }
}

TEST_F(QVSystemInfoTest, PreferredLanguageIsTheFirstListedOne) {
    struct Case {
        std::optional<kit::Value> list;
        std::optional<std::string> first;
    };
    // The first entry counts only when AppleLanguages is a list whose first entry is text.
    // Otherwise the result is nullopt, even if a later entry is text.
    const Case cases[] = {
        {kit::Value(kit::Array{"zh-Hans-CN", "en"}), std::string("zh-Hans-CN")},
        {kit::Value(kit::Array{"zh-Hant", "zh-Hans"}), std::string("zh-Hant")},
        {kit::Value(kit::Array{"en-GB"}), std::string("en-GB")},
        {kit::Value(kit::Array{}), std::nullopt},        // empty list: nil, no crash
        {kit::Value("zh-Hans"), std::nullopt},           // not a list
        {kit::Value(kit::Array{1, "en"}), std::nullopt},  // first entry not a text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list->description());
        kit::UserDefaults::standard().set("AppleLanguages", *c.list);
        EXPECT_EQ(QVSystemInfo::getPreferredLanguage(), c.first);
    }
    // Never registered: the device's own list.
    kit::UserDefaults::standard().remove("AppleLanguages");
    setDevice("languages", kit::Value(kit::Array{"zh-Hans", "en"}));
    EXPECT_EQ(QVSystemInfo::getPreferredLanguage(), "zh-Hans");
}

// The one rule both the place choosers and the position service follow.
TEST_F(QVSystemInfoTest, OnlySimplifiedChineseSelectsAMap) {
    const struct {
        std::optional<std::string> language;
        bool amap;
    } cases[] = {
        {std::string("zh-Hans"), true},   {std::string("zh-Hans-CN"), true},
        {std::string("zh-Hant"), false},  {std::string("zh-Hans-HK"), false},
        {std::string("zh"), false},       {std::string("zh-hans"), false},
        {std::string("en"), false},       {std::string(""), false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language.value_or("<nil>"));
        EXPECT_EQ(QVSystemInfo::selectsAMap(c.language), c.amap);
        if (c.language)
            kit::UserDefaults::standard().set("AppleLanguages", kit::Value(kit::Array{*c.language, "zh-Hans"}));
        else
            kit::UserDefaults::standard().set("AppleLanguages", kit::Value(kit::Array{}));
        EXPECT_EQ(QVSystemInfo::prefersAMap(), c.amap);
    }
}

TEST_F(QVSystemInfoTest, ModelNamesAndDevicePathText) {
    const std::pair<const char*, const char*> names[] = {
        {"iPhone3,2", "iPhone 4 (A1332)"}, {"iPhone7,2", "iPhone 6 (A1549/A1586)"},
        {"iPad2,4", "iPad 2 (A1395+New Chip)"}, {"x86_64", "iPhone Simulator"},
        {"iPhone9,1", "iPhone9,1"}, {"", ""},
    };
    // Known machine identifiers map to model names and x86_64 to the simulator. Unknown
    // identifiers, including the empty one, come back unchanged.
    for (const auto& [machine, name] : names) EXPECT_EQ(QVSystemInfo::platformName(machine), name);
    settings().set("device.machine", kit::Value("iPhone3,2"));
    settings().set("device.systemVersion", kit::Value("7.1 beta"));
    settings().set("device.vendorIdentifier", kit::Value("11111111-2222-3333-4444-555555555555"));
    settings().set("device.advertisingIdentifier", kit::Value("AAAAAAAA-2222-3333-4444-555555555555"));
    // The earlier settings.set calls do not reset anything; this last setDevice resets once, so
    // the instance sees all five values.
    setDevice("statusBar.dataNetworkType", kit::Value(3));
    EXPECT_EQ(QVSystemInfo::getInstance()->platformString(), "iPhone 4 (A1332)");
    // Segments are URL-encoded, so the comma and the blank become %2C and %20. Edge code 3 gives
    // 4G, and a missing version name is written as (null).
    const std::string tail = "/app_version/" + GWGlobalInfo::versionName().value_or("(null)") +
                             "/deviceid/11111111-2222-3333-4444-555555555555/peeros/iPhone3%2C2/osversion/"
                             "7.1%20beta/edge/4G/debug/0/useragent/quvel/channel/" +
                             QVSystemInfo::channel() + "/idfa/AAAAAAAA-2222-3333-4444-555555555555";
    EXPECT_EQ(QVSystemInfo::getDevUrlInfo(std::string("http://h/x")), "http://h/x/source/101" + tail);
    // An empty or absent base gives the path without a leading slash.
    EXPECT_EQ(QVSystemInfo::getDevUrlInfo(std::string("")), "source/101" + tail);
    EXPECT_EQ(QVSystemInfo::getDevUrlInfo(std::nullopt), "source/101" + tail);
}

TEST_F(QVSystemInfoTest, UrlEncodingEscapesTheReservedMarksAndUtf8) {
    // Every reserved mark is escaped, the percent sign included, so the result cannot be misread
    // as an existing escape.
    EXPECT_EQ(QVSystemInfo::URLEncodeStringFromString("!@#$%&*()+'\";:=,/?[] "),
              "%21%40%23%24%25%26%2A%28%29%2B%27%22%3B%3A%3D%2C%2F%3F%5B%5D%20");
    // Unreserved ASCII stays as it is, and a CJK character becomes its three UTF-8 bytes in
    // uppercase hex.
    EXPECT_EQ(QVSystemInfo::URLEncodeStringFromString("aZ09-._~北"), "aZ09-._~%E5%8C%97");
}

TEST_F(QVSystemInfoTest, FlagsAndValuesLiveUnderTheirKeys) {
    auto info = QVSystemInfo::getInstance();
    struct Case {
        const char* key;
        std::function<void(bool)> set;
        std::function<bool()> get;
    };
    // Each flag is false before any write. Three use instance setters and two are static, but all
    // of them store to the same standard defaults.
    const Case cases[] = {
        {"SYSTEM_INTRO_PAGE", [&](bool v) { info->setHideIntroPageEnable(v); },
         [&] { return info->getHideIntroPageEnable(); }},
        {"SYSTEM_SYNCHRONIZE_DEAL", [&](bool v) { info->setSpecialSynchronizeUnEnable(v); },
         [&] { return info->getSpecialSynchronizeUnEnable(); }},
        {"DISPLAY_SYNCHRONIZE_VIEW", [&](bool v) { info->setDisplaySynchronizeEnable(v); },
         [&] { return info->getDisplaySynchronizeEnable(); }},
        {"SYSTEM_IS_NEED_SLEEP", QVSystemInfo::setIsNeedSleep, QVSystemInfo::getIsNeedSleep},
        {"SYSTEM_IS_NEED_CONFIRM", QVSystemInfo::setIsNeedConfirm, QVSystemInfo::getIsNeedConfirm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_FALSE(c.get());
        c.set(true);
        EXPECT_TRUE(c.get());
        // Re-reading from the file proves each write reaches disk at once and is stored as a
        // boolean true, not a number.
        kit::UserDefaults reread(kit::UserDefaults::standard().path());
        ASSERT_NE(reread.object(c.key), nullptr);
        EXPECT_EQ(*reread.object(c.key), kit::Value(true));
        c.set(false);
        EXPECT_FALSE(c.get());
    }
    // The defaults key is the name passed in, unchanged.
    EXPECT_EQ(QVSystemInfo::getDefaultsKeyWith("DISPLAY_SYNCHRONIZE_VIEW"), "DISPLAY_SYNCHRONIZE_VIEW");
    info->setAppVersionValue(kit::Value("2.0"));
    EXPECT_EQ(info->getAppVersionValue(), kit::Value("2.0"));
    info->setAppVersionValue(std::nullopt);
    EXPECT_EQ(info->getAppVersionValue(), std::nullopt);
    EXPECT_EQ(QVSystemInfo::getUserName(), std::nullopt);
    kit::UserDefaults::standard().set("user_name", kit::Value(12));
    // The user name is returned as whatever object is stored, here a number, not converted to
    // text.
    EXPECT_EQ(QVSystemInfo::getUserName(), kit::Value(12));
    EXPECT_EQ(QVSystemInfo::getGuideTypes().size(), 8u);
    EXPECT_EQ(QVSystemInfo::getGuideTypes().front(), "guide_map.png");
    EXPECT_EQ(QVSystemInfo::getGuideTypes().back(), "guide_scan.png");
}

TEST_F(QVSystemInfoTest, ClientNetworkStatusIsReportedAfterStartAndOnEveryChange) {
    auto info = QVSystemInfo::getInstance();
    // Status reports arrive on the loop, so the value is still 0 right after getInstance.
    EXPECT_EQ(info->getNetworkStatus(), 0) << "the first report comes later";
    runUntilIdle();
    // After the first report the fixture's starting network gives 2; WWAN then gives 1 and None
    // gives 0. Both getters read the same value.
    EXPECT_EQ(info->afNetworkStatus(), 2);
    kit::NetworkStatus::set(kit::NetworkStatus::Kind::WWAN);
    runUntilIdle();
    EXPECT_EQ(info->getNetworkStatus(), 1);
    kit::NetworkStatus::set(kit::NetworkStatus::Kind::None);
    runUntilIdle();
    EXPECT_EQ(info->afNetworkStatus(), 0);
}

TEST_F(QVSystemInfoTest, ReachabilityAlertNamesTheOwnServerWhenItBecomesUnreachable) {
    settings().set("server.base", kit::Value("http://192.0.2.7:8080/"));
    auto info = QVSystemInfo::getInstance();
    // A second start must not add a second monitor, which would raise two alerts.
    info->getReachNetworkStatus();
    info->getReachNetworkStatus();  // a second start does not double the alert
    kit::NetworkStatus::set(kit::NetworkStatus::Kind::WWAN);
    runUntilIdle();
    // Going from reachable to WWAN is still reachable, so no alert appears.
    EXPECT_TRUE(kit::AlertView::visibleAlerts().empty()) << "still reachable";
    kit::NetworkStatus::set(kit::NetworkStatus::Kind::None);
    runUntilIdle();
    auto alerts = kit::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "提醒");
    // The message names only the host of server.base, without scheme or port. It has a single YES
    // button and no delegate.
    EXPECT_EQ(alerts[0]->message(), "不能访问192.0.2.7");
    EXPECT_EQ(alerts[0]->buttonTitles(), std::vector<std::string>{"YES"});
    EXPECT_EQ(alerts[0]->delegate(), nullptr);
    kit::NetworkStatus::set(kit::NetworkStatus::Kind::WiFi);
}

TEST_F(QVSystemInfoTest, DeviceInfoAlertListsBuildVersionChannelAndToken) {
    auto info = QVSystemInfo::getInstance();
    info->setPushToken(std::string("beef"));
    kit::UserDefaults::standard().set("all_customer_num", kit::Value(42));
    info->showDeviceInfo();
    auto alert = kit::AlertView::topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "设备信息");
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"确定"});
    // The instance itself is the delegate, so the alert's buttons are answered by it.
    EXPECT_EQ(alert->delegate().get(), info.get());
    const std::string message = alert->message().value_or("");
    EXPECT_EQ(message.rfind("编译时间: ", 0), 0u);
    // The message lines are, in order, build time, debug mode and version, channel, pushtoken, an
    // empty Server line and the customer count from all_customer_num.
    EXPECT_NE(message.find("\n调试模式:0 版本号:"), std::string::npos);
    EXPECT_NE(message.find("\n渠道:" + QVSystemInfo::channel() + "\npushtoken:beef\nServer:\n客户数量：42"),
              std::string::npos);
}

TEST_F(QVSystemInfoTest, DownloadPageOpensTheSetAddressOrTheStorePage) {
    auto info = QVSystemInfo::getInstance();
    // Three clicks open two URLs. The first, with no address set, opens nothing; the store page is
    // used until setAppDownurl supplies an address, which then takes precedence.
    info->gotoUpdataBtnClicked();  // neither is set: nothing opens
    EXPECT_TRUE(kit::Application::shared().openedURLs().empty());
    settings().set("services.appStore.page", kit::Value("https://store.example/app"));
    info->gotoUpdataBtnClicked();
    info->setAppDownurl(std::string("https://down.example/app"));
    info->gotoUpdataBtnClicked();
    EXPECT_EQ(kit::Application::shared().openedURLs(),
              (std::vector<std::string>{"https://store.example/app", "https://down.example/app"}));
}

}  // namespace
