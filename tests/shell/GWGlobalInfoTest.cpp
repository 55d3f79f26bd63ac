/*
 * Tests GWGlobalInfo's static helpers. They cover hex colour texts and label titles looked up in
 * keyword tables. They also cover fixed lists (reminder cycles, horoscopes, the sixty-year cycle
 * names), lunar birthday texts, and bundle facts that are read once and then kept. Only the bundle
 * test needs the KitTest fixture, for its settings, and it compares against the Info.json file in
 * the source tree.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit/foundation/Json.h"
#include "shell/GWGlobalInfo.h"
#include "shell/QVCustomerAlternateBirthdayDAOModel.h"
#include "support/TestEnvironment.h"

namespace {

// Divides each 0–255 component by 255 in float, so results from code that also works in single
// precision compare exactly. For example, 94 becomes 94/255f.
kit::Color rgb(int r, int g, int b, float alpha = 1.0f) {
    return kit::Color{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                      static_cast<float>(b) / 255.0f, alpha};
}

TEST(GWGlobalInfoColorTest, PaletteTextsGiveTheirComponentsInSinglePrecision) {
    struct Case {
        const char* text;
        int r, g, b;
    };
    // Hex digits count in either case.
    const Case palette[] = {
        {"5e636d", 94, 99, 109},   {"323232", 50, 50, 50},    {"8e8e93", 142, 142, 147},
        {"dfdfdf", 223, 223, 223}, {"eaeaea", 234, 234, 234}, {"e8e8e8", 232, 232, 232},
        {"cacaca", 202, 202, 202}, {"cad1d7", 202, 209, 215}, {"b4b9c1", 180, 185, 193},
        {"55acee", 85, 172, 238},  {"C3C3CD", 195, 195, 205}, {"c3c3cd", 195, 195, 205},
        {"556fb5", 85, 111, 181},  {"f74b30", 247, 75, 48},   {"fafafa", 250, 250, 250},
        {"bdccd4", 189, 204, 212}, {"adb7c0", 173, 183, 192}, {"525252", 82, 82, 82},
        {"999999", 153, 153, 153}, {"000000", 0, 0, 0},       {"FFFFFF", 255, 255, 255},
        {"5e636dff", 94, 99, 109},  // characters after the sixth are ignored
    };
    for (const Case& c : palette) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GWGlobalInfo::getColor(c.text), rgb(c.r, c.g, c.b));
    }
    // The alpha argument replaces the default 1.0 while the colour stays the same.
    EXPECT_EQ(GWGlobalInfo::getColorAlpha("5e636d", 0.5), rgb(94, 99, 109, 0.5f));
}

TEST(GWGlobalInfoColorTest, ShortOrNonHexTextsGiveBlack) {
    // Each of these texts is too short, starts with # or a space, holds a non-hex character or
    // multibyte text, or has a 0x prefix. All give opaque black, or black with the given alpha.
    const char* bad[] = {"", "5e636", "#5e636d", "5g636d", "5e636 ", " 5e636d", "北京市",
                         "0x1234"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(GWGlobalInfo::getColor(text), kit::Color::black());
        EXPECT_EQ(GWGlobalInfo::getColorAlpha(text, 0.25), rgb(0, 0, 0, 0.25f));
    }
    // A view of a longer text: only the six characters in view count, and
    // nothing past them is read.
    const std::string longer = "5e6";
    // A three-character view is too short, so black results.
    EXPECT_EQ(GWGlobalInfo::getColor(std::string_view(longer.data(), 3)), kit::Color::black());
}

TEST(GWGlobalInfoLabelTest, TitlesOfStoredLabels) {
    struct Case {
        // Points at one of the title functions, so one table can cover every label kind.
        std::string (*op)(const std::string&);
        const char* name;
        std::string text;
        std::string expected;
    };
    // Matching ignores case and finds a key inside a longer text. A text with no matching key
    // comes back unchanged, and the empty text gives the empty text.
    const Case cases[] = {
        {GWGlobalInfo::getTelphoneTitle, "tel", "Home", "住宅"},
        {GWGlobalInfo::getTelphoneTitle, "tel", "iPhone", "iPhone"},
        {GWGlobalInfo::getTelphoneTitle, "tel", "custom", "custom"},
        {GWGlobalInfo::getTelphoneTitle, "tel", "MOBILE", "手机"},
        // Keys that contain each other: the longer key wins.
        {GWGlobalInfo::getTelphoneTitle, "tel", "Home Fax", "住宅传真"},
        {GWGlobalInfo::getTelphoneTitle, "tel", "work fax", "工作传真"},
        {GWGlobalInfo::getURLTitle, "url", "HomePage", "首页"},
        {GWGlobalInfo::getURLTitle, "url", "home", "住宅"},
        {GWGlobalInfo::getEmailTitle, "email", "QQ", "QQ邮箱"},
        {GWGlobalInfo::getEmailTitle, "email", "我的Gmail", "Gmail"},
        {GWGlobalInfo::getEmailTitle, "email", "", ""},
        {GWGlobalInfo::getIMTitle, "im", "Skype", "Skype"},
        {GWGlobalInfo::getIMTitle, "im", "微信", "微信"},
        {GWGlobalInfo::getAddressTitle, "address", "Work", "工作"},
        {GWGlobalInfo::getMemoryDayTitle, "memory", "Homepage", "首页"},
        {GWGlobalInfo::getMemoryDayTitle, "memory", "生日", "生日"},
        {GWGlobalInfo::getSNSTitle, "sns", "home", "home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.text);
        EXPECT_EQ(c.op(c.text), c.expected);
    }
}

TEST(GWGlobalInfoLabelTest, KeyOperationsAnswerTheirInput) {
    // Each key function returns its input as given, including the empty text.
    std::string (*const keys[])(const std::string&) = {
        GWGlobalInfo::getTelphoneKey, GWGlobalInfo::getEmailKey, GWGlobalInfo::getIMKey,
        GWGlobalInfo::getURLKey, GWGlobalInfo::getAddressKey};
    for (auto key : keys) {
        for (const std::string text : {"home", "住宅", "kABPersonPhoneMobileLabel", ""}) {
            EXPECT_EQ(key(text), text);
        }
    }
}

// Both tables hold the same entries in different orders. The longest key present in the text wins,
// so 北京市 beats 市, and "b" matches inside ABC without regard to case. Passing false skips the
// lookup.
TEST(GWGlobalInfoLabelTest, LookupPrefersTheLongestKeyWhateverTheTableOrder) {
    const kit::Dictionary shortFirst{{"市", "city"}, {"北京市", "Beijing"}, {"b", "B"}};
    const kit::Dictionary longFirst{{"北京市", "Beijing"}, {"b", "B"}, {"市", "city"}};
    for (const auto* dict : {&shortFirst, &longFirst}) {
        EXPECT_EQ(GWGlobalInfo::checkStringWithString("我在北京市", *dict, true), "Beijing");
        EXPECT_EQ(GWGlobalInfo::checkStringWithString("上海市", *dict, true), "city");
        EXPECT_EQ(GWGlobalInfo::checkStringWithString("ABC", *dict, true), "B");
        EXPECT_EQ(GWGlobalInfo::checkStringWithString("北京市", *dict, false), "北京市");
    }
    // An entry that is not a text gives the text back.
    const kit::Dictionary odd{{"home", kit::Value(3)}};
    // The key "home" matches, but its value is a number, so the input text is returned.
    EXPECT_EQ(GWGlobalInfo::checkStringWithString("Home", odd, true), "Home");
}

TEST(GWGlobalInfoLabelTest, TablesAndLists) {
    // With false, the IM, URL and address tables are empty. The email table is the same either
    // way, and the telephone table has nine entries either way.
    EXPECT_TRUE(GWGlobalInfo::getIMDict(false).empty());
    EXPECT_TRUE(GWGlobalInfo::getURLDict(false).empty());
    EXPECT_TRUE(GWGlobalInfo::getAddressDict(false).empty());
    EXPECT_EQ(GWGlobalInfo::getEmailDict(true), GWGlobalInfo::getEmailDict(false));
    EXPECT_EQ(GWGlobalInfo::getTelephoneDict(true).size(), 9u);
    EXPECT_EQ(GWGlobalInfo::getTelephoneDict(false).size(), 9u);

    // true puts 不提醒 in front of the six cycles, and the rest match element for element.
    const auto withNone = GWGlobalInfo::getCycle(true);
    const auto without = GWGlobalInfo::getCycle(false);
    ASSERT_EQ(withNone.size(), 7u);
    ASSERT_EQ(without.size(), 6u);
    EXPECT_EQ(withNone.front(), "不提醒");
    EXPECT_EQ(without.front(), "一天");
    EXPECT_EQ(std::vector<std::string>(withNone.begin() + 1, withNone.end()), without);

    EXPECT_EQ(GWGlobalInfo::horoscopeArray().size(), GWGlobalInfo::horoscopeEngArray().size());
    // Both horoscope lists run in the same order, so one index reaches the same sign in each.
    EXPECT_EQ(GWGlobalInfo::horoscopeEngArray()[9], "Capricorn");
    EXPECT_EQ(GWGlobalInfo::horoscopeArray()[9], "魔蝎座");
}

TEST(GWGlobalInfoCalendarTest, SexagenaryYears) {
    // Stems repeat every 10 names and branches every 12, so index 10 pairs the first stem with the
    // eleventh branch. All sixty names differ.
    const auto years = GWGlobalInfo::chineseYears();
    ASSERT_EQ(years.size(), 60u);
    EXPECT_EQ(years[0], "甲子");
    EXPECT_EQ(years[1], "乙丑");
    EXPECT_EQ(years[10], "甲戌");
    EXPECT_EQ(years[59], "癸亥");
    EXPECT_EQ(std::set<std::string>(years.begin(), years.end()).size(), 60u);
}

TEST(GWGlobalInfoCalendarTest, BirthdayText) {
    struct Case {
        std::int64_t month, day;
        std::optional<std::string> expected;
    };
    // Months 1 to 12 and days 1 to 30 give month name and day name joined by a hyphen. Anything
    // outside those ranges gives nullopt. The leap flag and year are set, but the text carries
    // neither.
    const Case cases[] = {
        {1, 15, "正月-十五"}, {12, 30, "腊月-三十"}, {11, 1, "冬月-初一"},
        {0, 1, std::nullopt}, {-1, 1, std::nullopt}, {13, 1, std::nullopt},
        {1, 0, std::nullopt}, {1, 31, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day));
        QVCustomerAlternateBirthdayDAOModel birthday;
        birthday.setMonth(c.month);
        birthday.setDay(c.day);
        birthday.setIsLeap(1);
        birthday.setYear(2016);
        EXPECT_EQ(GWGlobalInfo::birthdayDataList(&birthday), c.expected);
    }
    // A null record gives nullopt.
    EXPECT_EQ(GWGlobalInfo::birthdayDataList(nullptr), std::nullopt);
}

class GWGlobalInfoBundleTest : public testsupport::KitTest {};

TEST_F(GWGlobalInfoBundleTest, BundleFactsComeFromTheInformationFileAndStay) {
    // The file is read directly so the expected values come from the same source the helpers use.
    std::ifstream in(testsupport::sourceDir() + "/resources/Info.json");
    ASSERT_TRUE(in);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const auto info = kit::Json::parse(buffer.str());
    ASSERT_TRUE(info && info->isDictionary());

    ASSERT_TRUE(GWGlobalInfo::versionName().has_value());
    // Each value must match the string stored under that key.
    EXPECT_EQ(*GWGlobalInfo::versionName(), *info->getString("CFBundleShortVersionString"));
    EXPECT_EQ(*GWGlobalInfo::packageName(), *info->getString("CFBundleIdentifier"));
    EXPECT_EQ(*GWGlobalInfo::versionCode(), *info->getString("Bundle version code"));
    ASSERT_TRUE(GWGlobalInfo::systemVersion().has_value());
    EXPECT_FALSE(GWGlobalInfo::systemVersion()->empty());

    // Kept for the life of the process: later settings change nothing.
    const std::string kept = *GWGlobalInfo::systemVersion();
    // Changing the setting after the first read must not change the value.
    settings().set("device.systemVersion", kit::Value("1.0-changed"));
    EXPECT_EQ(*GWGlobalInfo::systemVersion(), kept);
}

}  // namespace
