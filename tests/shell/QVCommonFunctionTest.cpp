/*
 * Exercises QVCommonFunction's static helpers against the shell test services: device permission
 * checks and the alerts and settings jump built on them, cache and documents file access, date
 * texts read and written in the device's time zone, text pattern checks, attributed texts, image
 * scaling, turning and captioning, and writing a captioned picture into an address-book contact.
 * Device state is driven through settings() under the "device." prefix. The time comes from a
 * manual clock set in seconds after the start of 2026 UTC, and the process time zone is pinned
 * with ZoneScope. Alerts are inspected through AlertView::topAlert(), and log output through
 * LogCapture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "kit/device/AddressBook.h"
#include "kit/device/VCard.h"
#include "kit/foundation/AppHome.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/PropertyList.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Label.h"
#include "shell/DateExtension.h"
#include "shell/DateFormatter.h"
#include "shell/DeviceTimeZone.h"
#include "shell/QVCommonFunction.h"
#include "shell/QVCustomerDAOModel.h"
#include "ShellServicesFixture.h"
#include "support/PixelProbe.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using QV = QVCommonFunction;

// Runs the test in a fixed time zone (POSIX rule, no zone files needed).
class ZoneScope {
public:
    // Saves the previous TZ, if there was one, so the destructor can restore it or unset it again.
    // tzset() is called on both sides so the C library's local-time functions pick up the change.
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> old_;
};

class QVCommonFunctionTest : public shelltest::ShellServicesTest {
protected:
    // Writes the value under "device.<key>" and then resets all shared instances. A setting
    // written directly with settings() just before this call is in place when the reset runs.
    void setDevice(const std::string& key, kit::Value value) {
        settings().set("device." + key, std::move(value));
        kit::SharedInstances::resetAll();
    }
    // The manual clock's date is 2026-01-01 00:00:00 UTC plus its time.
    void setNow(double secondsAfterNewYear2026) { clock().set(secondsAfterNewYear2026); }
    // 1767225600 is 2026-01-01 00:00:00 UTC in seconds since 1970, so utc(x) and the clock after
    // setNow(x) name the same moment.
    static kit::Date utc(double secondsAfterNewYear2026) { return kit::Date{1767225600.0 + secondsAfterNewYear2026}; }
};

// Keeps every tap as a (tag, button index) pair, so tests can check both what was reported and
// that nothing was.
class RecordingDelegate : public kit::AlertViewDelegate {
public:
    void alertViewClickedButtonAtIndex(kit::AlertView& alert, int index) override {
        clicks.emplace_back(alert.tag(), index);
    }
    std::vector<std::pair<int, int>> clicks;
};

TEST_F(QVCommonFunctionTest, LocationAuthorisationIsTheDeviceWideSwitchOnly) {
    struct Case {
        bool servicesOn;
        const char* authorisation;
        bool expected;
    };
    // The authorisation text varies across cases but the result follows servicesOn alone: "denied"
    // still gives true, and "authorizedAlways" with services off gives false.
    const Case cases[] = {
        {true, "notDetermined", true},       {true, "denied", true},  {true, "authorizedWhenInUse", true},
        {false, "authorizedAlways", false},  {false, "authorizedWhenInUse", false},
        {false, "notDetermined", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.authorisation);
        settings().set("device.locationAuthorization", kit::Value(c.authorisation));
        setDevice("locationServicesEnabled", kit::Value(c.servicesOn));
        EXPECT_EQ(QV::isAuthorizeLocation(), c.expected);
    }
}

TEST_F(QVCommonFunctionTest, CameraAndPhotoCountAsAllowedUnlessRestrictedOrDenied) {
    // Only "restricted" and "denied" refuse; "notDetermined" counts as allowed for both camera and
    // photo.
    const std::pair<const char*, bool> cases[] = {
        {"notDetermined", true}, {"restricted", false}, {"denied", false}, {"authorized", true}};
    for (const auto& [status, allowed] : cases) {
        SCOPED_TRACE(status);
        settings().set("device.cameraAuthorization", kit::Value(status));
        setDevice("photoAuthorization", kit::Value(status));
        EXPECT_EQ(QV::isAuthorizeCamra(), allowed);
        EXPECT_EQ(QV::isAuthorizePhoto(), allowed);
    }
}

TEST_F(QVCommonFunctionTest, PermissionAlertTextsButtonsAndTagsBySystemVersion) {
    struct Case {
        const char* version;
        int type;
        const char* name;
        std::vector<std::string> buttons;
    };
    // The type code picks the resource name used in both title and message, and becomes the
    // alert's tag. A system version below 8 (7.1.2) gets a single button, with no settings button.
    const Case cases[] = {
        {"9.3", 1000002, "位置", {"好", "设置"}},      {"8.0", 1000000, "相机", {"好", "设置"}},
        {"7.1.2", 1000002, "位置", {"知道了"}},        {"10.0", 1000001, "照片", {"好", "设置"}},
        {"9.0", 1000003, "通讯录", {"好", "设置"}},    {"9.0", 1000004, "麦克风", {"好", "设置"}},
    };
    auto delegate = std::make_shared<RecordingDelegate>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        setDevice("systemVersion", kit::Value(c.version));
        QV::AuthorizeAlert(c.type, delegate);
        auto alert = kit::AlertView::topAlert();
        ASSERT_NE(alert, nullptr);
        const std::string name = c.name;
        EXPECT_EQ(alert->title(), "\"定位\"没有访问" + name + "的权限");
        EXPECT_EQ(alert->message(), "请在系统\"设置\"->\"隐私\"->\"" + name + "\"中开启\"定位\"访问" + name + "的权限");
        EXPECT_EQ(alert->buttonTitles(), c.buttons);
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        EXPECT_EQ(alert->tag(), c.type);
        EXPECT_EQ(alert->delegate(), delegate);
    }
    // The delegate hears the tap with the tag.
    setDevice("systemVersion", kit::Value("9.3"));
    QV::AuthorizeAlert(1000002, delegate);
    // Button index 1 is the second title; the delegate receives it together with the alert's tag.
    ASSERT_TRUE(kit::AlertView::topAlert()->tapButton("设置"));
    EXPECT_EQ(delegate->clicks, (std::vector<std::pair<int, int>>{{1000002, 1}}));
}

TEST_F(QVCommonFunctionTest, SettingsJumpOpensTheSettingsPageFromVersionEightOn) {
    // Versions are compared as numbers, so 7.9.9 still counts as below 8.0 and opens nothing.
    const std::pair<const char*, std::size_t> cases[] = {{"7.1", 0}, {"7.9.9", 0}, {"8.0", 1}, {"9.3.5", 1}};
    for (const auto& [version, opened] : cases) {
        SCOPED_TRACE(version);
        setDevice("systemVersion", kit::Value(version));
        QV::goSetting();
        const auto& urls = kit::Application::shared().openedURLs();
        ASSERT_EQ(urls.size(), opened);
        if (opened) {
            EXPECT_EQ(urls[0], kit::Application::openSettingsURLString);
        }
    }
}

TEST_F(QVCommonFunctionTest, CachePathAndDictionaryFiles) {
    const std::string caches = QV::getCachePath();
    // The path is normalised and has no trailing slash, so callers can append "/name" as done
    // below.
    EXPECT_EQ(caches, fs::path(kit::AppHome::shared().caches()).lexically_normal().string());
    EXPECT_NE(caches.back(), '/');
    EXPECT_TRUE(fs::is_directory(caches));

    const std::string dict = caches + "/dict.plist";
    ASSERT_TRUE(kit::PropertyList::writeFile(kit::Value(kit::Dictionary{{"City", "北京"}}), dict));
    const std::string list = caches + "/list.plist";
    ASSERT_TRUE(kit::PropertyList::writeFile(kit::Value(kit::Array{"a"}), list));
    std::ofstream(caches + "/junk") << "not a property list";

    auto read = QV::getDictionaryFromFile(dict);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (kit::Dictionary{{"City", "北京"}}));
    // A missing file, a property list whose root is an array, a non-plist file, a directory and an
    // empty path all give nullopt rather than a partial result.
    for (const std::string& path : {caches + "/missing", list, caches + "/junk", caches, std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(QV::getDictionaryFromFile(path), std::nullopt);
    }
}

TEST_F(QVCommonFunctionTest, RenameStaysInsideDocuments) {
    const fs::path docs = kit::AppHome::shared().documents();
    std::ofstream(docs / "a.txt") << "A";
    std::ofstream(docs / "b.txt") << "old B";
    const fs::path outside = fs::path(home()) / "outside.txt";
    std::ofstream(outside) << "keep";

    kit::LogCapture log;
    // Refused are: names that climb out of documents, absolute paths, "..", an empty name and a
    // name inside a subfolder. The checks below show that neither the source nor the outside file
    // was touched.
    const std::pair<const char*, const char*> refused[] = {
        {"a.txt", "../outside.txt"}, {"../outside.txt", "c.txt"}, {"a.txt", "/tmp/x"},
        {"a.txt", ".."},             {"", "c.txt"},               {"a.txt", "sub/c.txt"},
    };
    for (const auto& [from, to] : refused) {
        SCOPED_TRACE(std::string(from) + " -> " + to);
        EXPECT_FALSE(QV::renameFileName(from, to));
    }
    EXPECT_TRUE(log.contains("重命名失败："));
    EXPECT_TRUE(fs::exists(docs / "a.txt"));
    EXPECT_TRUE(fs::exists(outside));
    std::string kept;
    std::ifstream(outside) >> kept;
    EXPECT_EQ(kept, "keep");

    // An existing file of the new name is replaced.
    EXPECT_TRUE(QV::renameFileName("a.txt", "b.txt"));
    EXPECT_FALSE(fs::exists(docs / "a.txt"));
    std::string b;
    std::ifstream(docs / "b.txt") >> b;
    EXPECT_EQ(b, "A");
    // a.txt was moved by the rename above, so a second rename of it finds nothing and fails.
    EXPECT_FALSE(QV::renameFileName("a.txt", "c.txt")) << "nothing to move";
}

TEST_F(QVCommonFunctionTest, DateFormatByTextLength) {
    // The format is chosen by the text's length: up to 10 gives the date only, 11 to 19 adds
    // seconds, and 20 or more adds milliseconds. For example, "2015-06-01 " has 11 characters and
    // so already takes the seconds format.
    const std::pair<const char*, const char*> cases[] = {
        {"", "yyyy-MM-dd"},
        {"2015-06-01", "yyyy-MM-dd"},
        {"2015-06-01 ", "yyyy-MM-dd HH:mm:ss"},
        {"2015-06-01 12:30", "yyyy-MM-dd HH:mm:ss"},
        {"2015-06-01 12:30:45", "yyyy-MM-dd HH:mm:ss"},
        {"2015-06-01 12:30:45:", "yyyy-MM-dd HH:mm:ss:SSS"},
        {"2015-06-01 12:30:45:123", "yyyy-MM-dd HH:mm:ss:SSS"},
        {"二〇一五年六月一日", "yyyy-MM-dd"},  // nine UTF-16 units, 27 bytes
    };
    for (const auto& [text, format] : cases) EXPECT_EQ(QV::getDateFormatter(text), format) << text;
}

TEST_F(QVCommonFunctionTest, DateTextsInTheLocalZone) {
    ZoneScope zone("CST-8");
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> ymdhm, hm, ymd;
    };
    const Case cases[] = {
        {std::string("2015-06-01"), std::string("2015年6月1日 00:00"), std::string("00:00"), std::string("2015-06-01")},
        {std::string("2015-06-01 09:05:07"), std::string("2015年6月1日 09:05"), std::string("09:05"),
         std::string("2015-06-01")},
        {std::string("2015-12-31 23:59:59:999"), std::string("2015年12月31日 23:59"), std::string("23:59"),
         std::string("2015-12-31")},
        {std::string("2015-06-01 09:05"), std::nullopt, std::nullopt, std::nullopt},  // no seconds
        {std::string("2015-02-30"), std::nullopt, std::nullopt, std::nullopt},
        {std::string("yesterday"), std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("nil"));
        EXPECT_EQ(QV::getYMDHMDate(c.text), c.ymdhm);
        EXPECT_EQ(QV::getHMDateStr(c.text), c.hm);
        EXPECT_EQ(QV::getYMDDate(c.text), c.ymd);
    }
    // Both texts fall on 1 June in the local UTC+8 zone, even though one carries no time.
    EXPECT_TRUE(QV::isTwoDateSameDay(std::string("2015-06-01"), std::string("2015-06-01 23:00:00")));
    EXPECT_FALSE(QV::isTwoDateSameDay(std::string("2015-06-01"), std::string("2015-06-02")));
    // With two missing texts there is nothing to compare, so the answer is false rather than true.
    EXPECT_FALSE(QV::isTwoDateSameDay(std::nullopt, std::nullopt));

    auto parsed = QV::stringToDate("2026-01-01 08:00:00");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->secondsSince1970, 1767225600.0);  // 08:00 in UTC+8 is midnight UTC
    EXPECT_EQ(QV::stringToDate("2026-01-01"), std::nullopt);
}

// The date texts of this class and of the date helpers are read by one
// parser: what one refuses, the other refuses too.
TEST_F(QVCommonFunctionTest, DateTextsReadAsTheDateHelpersReadThem) {
    ZoneScope zone("CST-8");
    struct Case {
        const char* text;
        std::optional<std::string> ymd;
    };
    // Cases show that the shared parser accepts single-digit month and day and a real leap day. It
    // refuses year 0, 30 or 29 February outside a leap year, hour 24, and a "T" separator; a
    // one-digit millisecond field is accepted.
    const Case cases[] = {
        {"0000-03-05", std::nullopt},  // there is no year 0
        {"0000-00-00", std::nullopt},
        {"0001-01-01", std::string("0001-01-01")},
        {"2015-6-1", std::string("2015-06-01")},
        {"2016-02-29 23:59:59", std::string("2016-02-29")},
        {"2015-02-29", std::nullopt},
        {"2015-06-01 24:00:00", std::nullopt},
        {"2015-06-01 12:30:45:5", std::string("2015-06-01")},
        {"2015-06-01T12:30:45", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QV::getYMDDate(std::string(c.text)), c.ymd);
        EXPECT_EQ(QV::getYMDDate(std::string(c.text)).has_value(),
                  DateExtension::dateFromStr(std::string(c.text)).has_value());
        EXPECT_EQ(QV::getHMDateStr(std::string(c.text)).has_value(), c.ymd.has_value());
    }
    EXPECT_EQ(QV::stringToDate("0000-03-05 10:00:00"), std::nullopt);
    EXPECT_EQ(QV::stringToDate("2015-06-01 10:00:00"), DateExtension::dateFromStr(std::string("2015-06-01 10:00:00")));
}

TEST_F(QVCommonFunctionTest, NowTextsFollowTheRunLoopClock) {
    ZoneScope zone("UTC0");
    // That is 47109.042 s after midnight UTC: 1767225600 + 47109 = 1767272709 s, the whole-second
    // text below.
    setNow(13 * 3600 + 5 * 60 + 9.042);
    // The hour field is 12-hour: 13:05 prints as 01, while the noon case below prints 12. The
    // month and day in getDateStr carry no padding.
    EXPECT_EQ(QV::getDateMillisecond(), "2026-01-01 01:05:09:042");
    EXPECT_EQ(QV::getTimeIntervalSince1970(), "1767272709");
    EXPECT_EQ(QV::getDateStr(), "2026-1-1");
    EXPECT_EQ(QV::getCurremtDate(), utc(13 * 3600 + 5 * 60 + 9.042));
    setNow(12 * 3600);
    EXPECT_EQ(QV::getDateMillisecond(), "2026-01-01 12:00:00:000");
}

TEST_F(QVCommonFunctionTest, DatesAreTheDeviceZonesLikeTheDateHelpers) {
    // The process runs in UTC; the device is elsewhere. Every date text and
    // calendar field follows the device, as DateFormatter does.
    ZoneScope process("UTC0");
    struct Case {
        const char* zone;
        const char* wall;  // 2026-01-01 13:05:09.042 UTC on the device's clock
        const char* ymd;
        const char* hm;
    };
    // 13:05:09 UTC becomes 21:05 in Shanghai (UTC+8), 08:05 in New York (UTC−5) and 03:05 on the
    // next day in Kiritimati (UTC+14). The wall text uses the 12-hour field, so 21:05 shows as 09.
    const Case cases[] = {
        {"Asia/Shanghai", "2026-01-01 09:05:09:042", "2026-01-01", "21:05"},
        {"America/New_York", "2026-01-01 08:05:09:042", "2026-01-01", "08:05"},
        {"Pacific/Kiritimati", "2026-01-02 03:05:09:042", "2026-01-02", "03:05"},
    };
    setNow(13 * 3600 + 5 * 60 + 9.042);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        settings().set("device.timeZone", kit::Value(c.zone));
        ASSERT_EQ(DeviceTimeZone::current()->name(), c.zone);
        const kit::Date now = QV::getCurremtDate();
        EXPECT_EQ(QV::getDateMillisecond(), DateFormatter("yyyy-MM-dd hh:mm:ss:SSS").stringFromDate(now));
        EXPECT_EQ(QV::getDateMillisecond(), c.wall);
        const std::string full = DateFormatter("yyyy-MM-dd HH:mm:ss").stringFromDate(now);
        EXPECT_EQ(QV::getYMDDate(full), c.ymd);
        EXPECT_EQ(QV::getHMDateStr(full), c.hm);
        // A text read back names the same moment (whole seconds).
        auto parsed = QV::stringToDate(full);
        ASSERT_TRUE(parsed);
        // stringToDate reads whole seconds only, so the .042 fraction of now is dropped.
        EXPECT_EQ(parsed->secondsSince1970, std::floor(now.secondsSince1970));
        EXPECT_EQ(parsed, DateFormatter("yyyy-MM-dd HH:mm:ss").dateFromString(full));
        EXPECT_EQ(QV::getDateStr(), DateFormatter("yyyy-M-d").stringFromDate(now));
    }
    // The same two moments are one device day in New York, two in Shanghai.
    const kit::Date evening = utc(-10 * 3600);  // 31 Dec 14:00 UTC: 22:00 in Shanghai
    const kit::Date morning = utc(-7 * 3600);   // 31 Dec 17:00 UTC: 1 Jan 01:00 in Shanghai
    settings().set("device.timeZone", kit::Value("America/New_York"));
    // The two moments are 09:00 and 12:00 on 31 December in New York, but fall on two dates in
    // Shanghai.
    EXPECT_TRUE(QV::isSameDay(evening, morning));
    settings().set("device.timeZone", kit::Value("Asia/Shanghai"));
    EXPECT_FALSE(QV::isSameDay(evening, morning));
    // A wall time of the spring-forward gap still reads, moved on by the gap.
    settings().set("device.timeZone", kit::Value("America/New_York"));
    // 02:30 does not exist on that night in New York. The result must match DateFormatter's
    // handling of the gap rather than fail.
    auto gap = QV::stringToDate("2026-03-08 02:30:00");
    ASSERT_TRUE(gap);
    EXPECT_EQ(gap, DateFormatter("yyyy-MM-dd HH:mm:ss").dateFromString("2026-03-08 02:30:00"));
}

TEST_F(QVCommonFunctionTest, CompareDateUsesTheUtcDay) {
    ZoneScope zone("CST-8");  // local day already 2 January at 16:00 UTC
    // Now is 23:00 UTC on 1 January, which is 07:00 on 2 January locally.
    setNow(23 * 3600);
    // The expected values follow the UTC date of the argument against now's UTC date. The same day
    // gives 1, the day before gives 0, the day after gives 2, and further off gives 3. For
    // example, −86401 is 23:59:59 on 30 December, two days back, so the result is 3.
    const std::pair<double, int> cases[] = {
        {1 * 3600, 1},       {23 * 3600 + 3599, 1}, {-1, 0},          {-86400, 0},
        {24 * 3600, 2},      {47 * 3600, 2},        {48 * 3600, 3},   {-86401, 3},
    };
    for (const auto& [at, expected] : cases) EXPECT_EQ(QV::compareDate(utc(at)), expected) << at;
    // The calendar day, though, is the local one.
    EXPECT_TRUE(QV::isSameDay(utc(16 * 3600), utc(23 * 3600)));
    EXPECT_FALSE(QV::isSameDay(utc(15 * 3600), utc(16 * 3600)));
}

TEST_F(QVCommonFunctionTest, TextChecks) {
    // Spaces, dashes and a +86 prefix are tolerated; the number must have eleven digits and 123…
    // is refused while 139… and 177… pass.
    const std::pair<const char*, bool> phones[] = {
        {"+86 139-1234-5678", true}, {"13912345678", true}, {"12312345678", false},
        {"1391234567", false},       {"17712345678", true}, {"1391234567a", false},
    };
    for (const auto& [text, ok] : phones) EXPECT_EQ(QV::isMobileNumber(text), ok) << text;
    const std::pair<const char*, bool> urls[] = {
        {"http://example.com", true}, {"https://a.b/c?d", true}, {"ftp://example.com", false},
        {"http://example", false},    {"http://exa mple.com", false},
    };
    for (const auto& [text, ok] : urls) EXPECT_EQ(QV::isValidUrl(text), ok) << text;
    const std::pair<const char*, bool> mails[] = {
        {"a.b@example.com", true}, {"a@b", false}, {"a@example.museum", false}, {"@example.com", false}};
    for (const auto& [text, ok] : mails) EXPECT_EQ(QV::isValidEmail(text), ok) << text;
    // An empty text counts as numeric; any non-digit, a blank included, does not.
    const std::pair<const char*, bool> nums[] = {{"", true}, {"0123", true}, {"12a", false}, {"1 2", false}};
    for (const auto& [text, ok] : nums) EXPECT_EQ(QV::isNumText(text), ok) << text;
    EXPECT_NE(QV::getUUID(), QV::getUUID());
    // 36 characters is the hyphenated textual form of a UUID.
    EXPECT_EQ(QV::getUUID().size(), 36u);
}

// The URL and e-mail checks accept exactly what their patterns describe,
// and take texts of any length (a recursive matcher overflowed its stack
// on a few ten thousand characters).
TEST_F(QVCommonFunctionTest, UrlAndEmailChecksMatchTheirPatternsAtAnyLength) {
    // Cases taken straight from the pattern. The scheme group repeats, so "httphttps" passes. Only
    // one dot is needed after the colon, with no slashes, and matching is case-sensitive. A tab or
    // a newline anywhere refuses the text, while non-ASCII bytes are not blanks.
    const std::pair<std::string, bool> urls[] = {
        {"httphttps://a.b", true},  {"https:x.", true},        {"https:x.y", true},     {"https:.x", false},
        {"https:x..", true},        {"http:ab", false},        {"HTTP://a.b", false},   {"://a.b", false},
        {"httpss://a.b", false},    {"htt://a.b", false},      {"http://a.b\t", false}, {"http://a.b/\xe4\xb8\xad", true},
        {"http:x.y:z", true},       {"http://a.b\n", false},   {"", false},             {"http:", false},
        {"http:/.", true},          {"xhttp://a.b", false},
    };
    for (const auto& [text, ok] : urls) EXPECT_EQ(QV::isValidUrl(text), ok) << text;
    // Whole-text matching: the top-level part must be 2 to 4 letters at the end. The domain class
    // allows dots and dashes, so "b..cd" and "b.cd.ef" pass. Underscore, blank, non-ASCII and
    // trailing characters refuse the text.
    const std::pair<std::string, bool> mails[] = {
        {"a@b.cd", true},        {"a@b.c", false},         {"a@b.cdefg", false},     {"a@.cd", false},
        {"a@b..cd", true},       {"a@b.c1", false},        {"a@b.cd.ef", true},      {"a@@b.cd", false},
        {"a b@c.de", false},     {"a+b%c_d-e.f@g-h.ij", true}, {"a@b-.cd", true},    {"a@b.cd ", false},
        {"\xe4\xb8\xad@b.cd", false}, {"a@b.CD", true},    {"a@b_c.de", false},      {"a@b.cd.", false},
    };
    for (const auto& [text, ok] : mails) EXPECT_EQ(QV::isValidEmail(text), ok) << text;

    // The same answers as the patterns themselves, on short texts built
    // from the characters that matter to them.
    const std::regex url(R"(^((http)|(https))+:[^\s]+\.[^\s]*$)");
    const std::regex mail(R"([A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4})");
    const std::string urlChars = "htps:. /x\t", mailChars = "aZ9._%@.-+ !c";
    // A fixed seed makes the 20000 random texts the same on every run, so a mismatch can be
    // replayed from the printed text.
    std::srand(22);
    for (int i = 0; i < 20000; ++i) {
        // One text in three starts with "http", so the URL pattern's accepting branch is reached
        // often, not only by chance.
        std::string u = i % 3 == 0 ? "http" : "", m;
        for (int n = std::rand() % 12; n > 0; --n) u += urlChars[std::size_t(std::rand()) % urlChars.size()];
        for (int n = std::rand() % 12; n > 0; --n) m += mailChars[std::size_t(std::rand()) % mailChars.size()];
        ASSERT_EQ(QV::isValidUrl(u), std::regex_match(u, url)) << "[" << u << "]";
        ASSERT_EQ(QV::isValidEmail(m), std::regex_match(m, mail)) << "[" << m << "]";
    }

    // A million characters, accepted and refused.
    const std::string million(1000000, 'a');
    EXPECT_TRUE(QV::isValidUrl("http://" + million + ".com"));
    EXPECT_FALSE(QV::isValidUrl("http://" + million + " .com"));
    EXPECT_TRUE(QV::isValidEmail(million + "@" + million + ".com"));
    EXPECT_FALSE(QV::isValidEmail(million + "@" + million));
    EXPECT_FALSE(QV::isValidEmail(million));
}

TEST_F(QVCommonFunctionTest, PlainAlertHasOneButtonAndNoDelegate) {
    auto delegate = std::make_shared<RecordingDelegate>();
    // A delegate is passed, yet the tap below must not reach it.
    QV::showAlertWithMessage(std::string("正文"), std::string("标题"), delegate);
    auto alert = kit::AlertView::topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "标题");
    EXPECT_EQ(alert->message(), "正文");
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"确定"});
    ASSERT_TRUE(alert->tapButton(0));
    EXPECT_TRUE(delegate->clicks.empty());
}

TEST_F(QVCommonFunctionTest, AttributedTexts) {
    const kit::Color red{1, 0, 0, 1};
    // Indices count characters: the first "朝阳" occupies 3 and 4, and the second, at 6, stays
    // uncoloured.
    auto coloured = QV::setAttributedWithText("北京市朝阳区朝阳", "朝阳", red);
    EXPECT_EQ(coloured.string(), "北京市朝阳区朝阳");
    EXPECT_EQ(coloured.attributesAt(3).foregroundColor, red);
    EXPECT_EQ(coloured.attributesAt(4).foregroundColor, red);
    EXPECT_EQ(coloured.attributesAt(5).foregroundColor, std::nullopt);
    EXPECT_EQ(coloured.attributesAt(6).foregroundColor, std::nullopt) << "first occurrence only";
    auto missing = QV::setAttributedWithText("abc", "x", red);
    // With no match, the text is one run without a colour, not split.
    EXPECT_EQ(missing.runs().size(), 1u);
    EXPECT_EQ(missing.attributesAt(0).foregroundColor, std::nullopt);
    // Line spacing: a paragraph style over the whole text, which a label
    // measures and draws with.
    auto spaced = QV::setLineSpacingWithText("第一行\n第二行\n第三行", 12);
    EXPECT_EQ(spaced.string(), "第一行\n第二行\n第三行");
    ASSERT_EQ(spaced.runs().size(), 1u);
    EXPECT_EQ(spaced.runs()[0].range, (kit::TextRange{0, spaced.length()}));
    EXPECT_EQ(spaced.runs()[0].attributes.paragraphStyle, kit::ParagraphStyle{12});
    EXPECT_EQ(spaced.lineSpacing(), 12);
    auto label = kit::Label::create(kit::Rect(0, 0, 200, 0));
    label->setNumberOfLines(0);
    label->setText(std::string("第一行\n第二行\n第三行"));
    const double plain = label->sizeThatFits(kit::Size{200, 0}).height;
    label->setAttributedText(spaced);
    // Three lines have two gaps, so spacing 12 adds 24 points to the plain height, within a
    // tolerance of one point.
    EXPECT_NEAR(label->sizeThatFits(kit::Size{200, 0}).height, plain + 2 * 12, 1.0);
    EXPECT_EQ(QV::setLineSpacingWithText("", 4).length(), 0u);
}

TEST_F(QVCommonFunctionTest, CaptionSizesShrinkFromTheFirstLongText) {
    // The first text gets 80/120 and the long second text drops the sizes to 60/100. The short
    // third text keeps them; they do not grow back.
    auto lines = QV::captionLines({"公司名称", "这是一个十六个字的很长的职位名称啊", "短"});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].fontSize, 80);
    EXPECT_EQ(lines[0].lineHeight, 120);
    EXPECT_EQ(lines[1].fontSize, 60);
    EXPECT_EQ(lines[1].lineHeight, 100);
    EXPECT_EQ(lines[2].fontSize, 60) << "stays small for the following texts";
}

// An image of opaque pixels, one colour word per pixel, rows top first.
std::shared_ptr<kit::Image> imageOf(int w, int h, const std::vector<std::uint32_t>& words) {
    // The words are copied byte for byte, so the in-memory byte order is the host's. The vector
    // must hold at least w*h words, because exactly w*h*4 bytes are read.
    kit::Pixels p;
    p.width = w;
    p.height = h;
    p.stride = w * 4;
    p.data.resize(static_cast<std::size_t>(w) * h * 4);
    std::memcpy(p.data.data(), words.data(), p.data.size());
    return kit::Image::fromPixels(std::move(p));
}

TEST_F(QVCommonFunctionTest, ImagesScaleToTheirLongerSide) {
    auto wide = imageOf(4, 2, std::vector<std::uint32_t>(8, 0xff336699));
    // The longer side, 4, becomes 2 and the other side keeps the ratio: 2 × 2/4 = 1.
    auto scaled = QV::imageByScalingAndCroppingForSizeWithImage(wide, 2);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->pixelWidth(), 2);
    EXPECT_EQ(scaled->pixelHeight(), 1);
    auto tall = imageOf(2, 3, std::vector<std::uint32_t>(6, 0xff336699));
    auto big = QV::imageByScalingAndCroppingForSizeWithImage(tall, 0);  // 0 means 1280
    ASSERT_NE(big, nullptr);
    // The height of 3 becomes 1280, and the width 2 × 1280/3 = 853.3 is cut to 853.
    EXPECT_EQ(big->pixelWidth(), 853);
    EXPECT_EQ(big->pixelHeight(), 1280);
    EXPECT_EQ(big->pixels()->at(400, 600), 0xff336699u);
    kit::LogCapture log;
    EXPECT_EQ(QV::imageByScalingAndCroppingForSizeWithImage(nullptr, 10), nullptr);
    EXPECT_TRUE(log.contains("could not scale image"));
}

// A zero width, height or both must give nullptr and the log line, whether the maximum width is 0
// or 100.
TEST_F(QVCommonFunctionTest, ImagesWithoutAreaAreNotScaled) {
    // A side of 0 leaves nothing to scale by (0/0 for a 0×0 image), whatever
    // the width asked for.
    struct Case {
        int w, h;
    } cases[] = {{0, 0}, {0, 7}, {7, 0}};
    for (const auto& c : cases) {
        for (double maxWidth : {0.0, 100.0}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " to " << maxWidth);
            kit::Pixels p;
            p.width = c.w;
            p.height = c.h;
            p.stride = c.w * 4;
            auto image = kit::Image::fromPixels(std::move(p));
            ASSERT_NE(image->pixels(), nullptr);
            kit::LogCapture log;
            EXPECT_EQ(QV::imageByScalingAndCroppingForSizeWithImage(image, maxWidth), nullptr);
            EXPECT_TRUE(log.contains("could not scale image"));
        }
    }
    // Nor is an image scaled to a width that is no number or no surface holds.
    auto wide = imageOf(4, 2, std::vector<std::uint32_t>(8, 0xff336699));
    // NaN, infinity and 1e12 must each give nullptr instead of an attempt to allocate a surface.
    for (double maxWidth : {std::nan(""), std::numeric_limits<double>::infinity(), 1e12}) {
        SCOPED_TRACE(maxWidth);
        EXPECT_EQ(QV::imageByScalingAndCroppingForSizeWithImage(wide, maxWidth), nullptr);
    }
}

// One orientation and the upright picture it must give.
struct UprightCase {
    QV::ImageOrientation orientation;
    int w, h;
    std::vector<std::uint32_t> pixels;  // rows top first, unpremultiplied ARGB
};

// Turns image upright for every case and compares every pixel.
void expectUpright(const std::shared_ptr<kit::Image>& image, const std::vector<UprightCase>& cases) {
    for (const UprightCase& c : cases) {
        SCOPED_TRACE(int(c.orientation));
        // A resolution of 640 is larger than any test image here, so only turning and mirroring
        // apply.
        auto upright = QV::scaleAndRotateImage(image, 640, c.orientation);
        ASSERT_NE(upright, nullptr);
        ASSERT_EQ(upright->pixelWidth(), c.w);
        ASSERT_EQ(upright->pixelHeight(), c.h);
        std::vector<std::uint32_t> got;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                // Reads each pixel back unpremultiplied and packs it as ARGB, so the expected
                // words can be written like the inputs.
                testsupport::Rgba p = testsupport::unpremultiplied(*upright->pixels(), x, y);
                got.push_back(std::uint32_t(p.a) << 24 | std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 |
                              std::uint32_t(p.b));
            }
        EXPECT_EQ(got, c.pixels);
    }
}

TEST_F(QVCommonFunctionTest, UprightImagesFollowTheOrientation) {
    // 2 x 1: red left, blue right.
    const std::uint32_t red = 0xffff0000, blue = 0xff0000ff;
    auto image = imageOf(2, 1, {red, blue});
    using O = QV::ImageOrientation;
    expectUpright(image, {
                             {O::Up, 2, 1, {red, blue}},
                             {O::UpMirrored, 2, 1, {blue, red}},
                             {O::Down, 2, 1, {blue, red}},
                             {O::Right, 1, 2, {red, blue}},  // turned clockwise: left end on top
                             {O::Left, 1, 2, {blue, red}},
                         });
    // Larger than the resolution: the longer side becomes the resolution.
    auto large = imageOf(40, 20, std::vector<std::uint32_t>(800, red));
    // 40 × 20 with the longer side set to 10 gives 10 × 5. No orientation is passed, so the
    // default is used.
    auto small = QV::scaleAndRotateImage(large, 10);
    EXPECT_EQ(small->pixelWidth(), 10);
    EXPECT_EQ(small->pixelHeight(), 5);
}

// Every orientation, on a picture whose six pixels all differ: the result
// is the picture as EXIF's orientation shows it, opaque, nothing lost.
TEST_F(QVCommonFunctionTest, AllEightOrientationsComeOutUpright) {
    // Stored, rows top first:  A B C
    //                          D E F
    const std::uint32_t A = 0xffff0000, B = 0xff00ff00, C = 0xff0000ff, D = 0xffffff00, E = 0xff00ffff,
                        F = 0xffff00ff;
    auto image = imageOf(3, 2, {A, B, C, D, E, F});
    using O = QV::ImageOrientation;
    expectUpright(image, {
                             {O::Up, 3, 2, {A, B, C, D, E, F}},
                             {O::UpMirrored, 3, 2, {C, B, A, F, E, D}},
                             {O::Down, 3, 2, {F, E, D, C, B, A}},
                             {O::DownMirrored, 3, 2, {D, E, F, A, B, C}},
                             {O::Right, 2, 3, {D, A, E, B, F, C}},          // a quarter clockwise
                             {O::Left, 2, 3, {C, F, B, E, A, D}},           // a quarter counter-clockwise
                             {O::LeftMirrored, 2, 3, {A, D, B, E, C, F}},   // about the main diagonal
                             {O::RightMirrored, 2, 3, {F, C, E, B, D, A}},  // about the other diagonal
                         });
    // Scaled first, then turned: the longer side is the resolution.
    auto large = imageOf(40, 20, std::vector<std::uint32_t>(800, A));
    // The 40 × 20 image scales to 10 × 5 and is then turned to 5 × 10. Pixel (4, 9) is the
    // bottom-right corner, and it holds A because the image is a single colour.
    for (O o : {O::LeftMirrored, O::RightMirrored}) {
        auto small = QV::scaleAndRotateImage(large, 10, o);
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(small->pixelWidth(), 5);
        EXPECT_EQ(small->pixelHeight(), 10);
        EXPECT_EQ(small->pixels()->at(4, 9), A);
    }
}

TEST_F(QVCommonFunctionTest, CaptionedImageKeepsItsSize) {
    auto image = imageOf(300, 400, std::vector<std::uint32_t>(300 * 400, 0xff000000));
    auto captioned = QV::addTextWithImage(image, {"公司", "职位"});
    ASSERT_NE(captioned, nullptr);
    EXPECT_EQ(captioned->pixelWidth(), 300);
    EXPECT_EQ(captioned->pixelHeight(), 400);
    // White text appears somewhere in the first line's band.
    auto px = captioned->pixels();
    bool white = false;
    // The first line's band starts at (400 − 2 × 120) / 5 × 3 = 32 × 3 = 96 and spans 120 rows,
    // using the 120-point line height for both lines.
    const int top = (400 - 2 * 120) / 5 * 3;
    for (int y = top; y < top + 120 && !white; ++y)
        for (int x = 0; x < 300 && !white; ++x) white = px->at(x, y) == 0xffffffffu;
    EXPECT_TRUE(white);
}

TEST_F(QVCommonFunctionTest, ContactPictureGoesToAPersonWithoutOneInTheAddressBook) {
    const std::string fixtures = testsupport::sourceDir() + "/tests/kit/device/fixtures/";
    const std::string folder = kit::AppHome::shared().addressBook();
    // Record 5 comes from a card without a photo, and record 6 from one that already has a photo.
    // Record 6's bytes are kept so that a change to it can be detected later.
    fs::copy_file(fixtures + "phone-3.0.vcf", folder + "/5.vcf");
    fs::copy_file(fixtures + "photo-3.0.vcf", folder + "/6.vcf");
    auto readBytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string withPhotoBefore = readBytes(folder + "/6.vcf");
    auto customer = [](std::int64_t id) {
        auto record = std::make_shared<QVCustomerDAOModel>();
        record->setAbRecordID(id);
        record->setCompany(std::string("北京某某科技有限公司北京分公司"));
        record->setPost(std::string("经理"));
        return record;
    };

    kit::LogCapture log;
    QV::saveImageToContactsWithCustomerDAOModel(customer(5));
    auto person = kit::AddressBook(folder).personWithRecordID(5);
    ASSERT_TRUE(person);
    auto jpeg = person->imageData();
    ASSERT_TRUE(jpeg);
    ASSERT_GT(jpeg->size(), 4u);
    // 0xFF 0xD8 is the JPEG start-of-image marker, so the stored data is JPEG.
    EXPECT_EQ((*jpeg)[0], 0xff);
    EXPECT_EQ((*jpeg)[1], 0xd8);
    EXPECT_EQ(person->properties()[person->properties().size() - 2].parameters, "ENCODING=b;TYPE=JPEG")
        << "written in the card's own version (3.0)";
    EXPECT_EQ(person->text("FN"), "张伟") << "the rest of the card stays";
    // Exactly one log line, naming the byte count, is written for the one picture actually stored.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"qel-->saveImageToContactsWithCustomerDAOModel-->data lenght " +
                                                    std::to_string(jpeg->size())});
    // The picture is the contact background with the texts on it, 640 x 640.
    const std::string picturePath = home() + "/picture.jpg";
    std::ofstream(picturePath, std::ios::binary).write(reinterpret_cast<const char*>(jpeg->data()),
                                                       static_cast<std::streamsize>(jpeg->size()));
    auto picture = kit::Image::fromFile(picturePath);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 640);
    EXPECT_EQ(picture->pixelHeight(), 640);

    // A person with a picture keeps it; a missing person, a record ID out of
    // range and nil change nothing and log nothing.
    const std::string firstBytes = readBytes(folder + "/5.vcf");
    QV::saveImageToContactsWithCustomerDAOModel(customer(5));
    QV::saveImageToContactsWithCustomerDAOModel(customer(6));
    QV::saveImageToContactsWithCustomerDAOModel(customer(7));
    QV::saveImageToContactsWithCustomerDAOModel(customer(std::int64_t(1) << 40));
    QV::saveImageToContactsWithCustomerDAOModel(nullptr);
    EXPECT_EQ(readBytes(folder + "/5.vcf"), firstBytes);
    EXPECT_EQ(readBytes(folder + "/6.vcf"), withPhotoBefore);
    EXPECT_FALSE(fs::exists(folder + "/7.vcf"));
    EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
