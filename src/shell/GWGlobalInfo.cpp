/*
 * Answers class-level questions about the application bundle and the customer-detail label
 * vocabulary. The bundle facts are read once, from Info.json and the device, into a function-local
 * static, and every fact accessor returns a reference into that one record. Label lists and tables
 * are rebuilt from literals on every call. The Title accessors pass a table and the flag true to
 * checkStringWithString, while the Key accessors pass the flag false and so get their text back
 * unchanged. Colour parsing and the Chinese calendar names stand alone, and birthdayDataList
 * indexes the month and day name lists with a record's one-based Month and Day.
 */
#include "shell/GWGlobalInfo.h"

#include <glib.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "kit/device/Device.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Log.h"
#include "kit/ui/Resources.h"
#include "kit/ui/TextUnits.h"
#include "shell/QVCustomerAlternateBirthdayDAOModel.h"

namespace {

// The four bundle facts, each empty when its source gave no text; bundleFacts fills them in once.
struct BundleFacts {
    std::optional<std::string> packageName;
    std::optional<std::string> versionName;
    std::optional<std::string> versionCode;
    std::optional<std::string> systemVersion;
};

// The bundle's information dictionary: Info.json in the resources folder; an
// empty dictionary when it is missing or unreadable.
kit::Value readInfoDictionary() {
    // An empty resources path means there is no folder to look in, so the empty dictionary is
    // answered without trying a file.
    const std::string dir = kit::resourcesDir();
    if (dir.empty()) return kit::Value(kit::Dictionary{});
    std::ifstream in(dir + "/Info.json", std::ios::binary);
    if (!in) return kit::Value(kit::Dictionary{});
    // The whole file is read through the stream buffer, so the parser sees the complete text at
    // once.
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string error;
    auto info = kit::Json::parse(buffer.str(), &error);
    // A parse failure and valid JSON that is not an object are both logged and answered as an
    // empty dictionary.
    if (!info || !info->isDictionary()) {
        kit::Log::line("Info.json is not a JSON object: " + error);
        return kit::Value(kit::Dictionary{});
    }
    return *info;
}

// Only a string value counts: when getString gives a null pointer, the fact stays empty.
std::optional<std::string> textFor(const kit::Value& info, const std::string& key) {
    if (const std::string* s = info.getString(key)) return *s;
    return std::nullopt;
}

// Read once, on the first question, and kept for the life of the process.
const BundleFacts& bundleFacts() {
    // This is a function-local static, so the lambda runs once even when threads ask at the same
    // time. A change to Info.json after the first question is never seen.
    static const BundleFacts facts = [] {
        kit::Value info = readInfoDictionary();
        BundleFacts f;
        f.packageName = textFor(info, "CFBundleIdentifier");
        f.versionName = textFor(info, "CFBundleShortVersionString");
        f.versionCode = textFor(info, "Bundle version code");
        f.systemVersion = kit::Device::current().systemVersion();
        return f;
    }();
    return facts;
}

// Upper-cases by GLib's UTF-8 rules, so non-ASCII letters fold too. If GLib returns null, the text
// is used as it is; the GLib buffer is freed either way.
std::string upperCased(const std::string& text) {
    gchar* upper = g_utf8_strup(text.data(), static_cast<gssize>(text.size()));
    std::string result = upper ? upper : text;
    g_free(upper);
    return result;
}

// Gives the value of one hexadecimal digit in either case, or -1 for any other character, which
// getColorAlpha takes as a bad colour.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

kit::Dictionary table(std::initializer_list<std::pair<const char*, const char*>> entries) {
    kit::Dictionary d;
    for (const auto& [key, value] : entries) d.set(key, kit::Value(value));
    return d;
}

}  // namespace

const std::optional<std::string>& GWGlobalInfo::packageName() { return bundleFacts().packageName; }
const std::optional<std::string>& GWGlobalInfo::versionName() { return bundleFacts().versionName; }
const std::optional<std::string>& GWGlobalInfo::versionCode() { return bundleFacts().versionCode; }
const std::optional<std::string>& GWGlobalInfo::systemVersion() {
    return bundleFacts().systemVersion;
}

std::vector<std::string> GWGlobalInfo::telArray() {
    return {"手机", "住宅", "工作", "工作传真", "住宅传真", "其他"};
}
std::vector<std::string> GWGlobalInfo::emailArray() { return {"工作", "个人", "其他"}; }
std::vector<std::string> GWGlobalInfo::addrArray() { return {"工作", "住宅", "其他"}; }
std::vector<std::string> GWGlobalInfo::imArray() {
    return {"微信", "QQ", "微博", "人人网", "脉脉", "Twitter", "Facebook", "其他"};
}
std::vector<std::string> GWGlobalInfo::urlArray() { return {"公司", "个人", "其他"}; }
std::vector<std::string> GWGlobalInfo::genderArray() { return {"男", "女"}; }
std::vector<std::string> GWGlobalInfo::birthdayArray() { return {"生日", "农历生日"}; }
std::vector<std::string> GWGlobalInfo::memoryArray() { return {"纪念日", "其他"}; }
std::vector<std::string> GWGlobalInfo::hobbyArray() {
    return {"游泳", "户外", "羽毛球", "乒乓球", "篮球", "足球", "保龄球", "高尔夫"};
}
std::vector<std::string> GWGlobalInfo::snsArray() {
    return {"新浪微博", "微信", "腾讯微博", "人人网", "陌陌", "脉脉", "twitter", "facebook"};
}
std::vector<std::string> GWGlobalInfo::horoscopeArray() {
    return {"白羊座", "金牛座", "双子座", "巨蟹座", "狮子座", "处女座",
            "天秤座", "天蝎座", "射手座", "魔蝎座", "水瓶座", "双鱼座"};
}
std::vector<std::string> GWGlobalInfo::horoscopeEngArray() {
    return {"Aries", "Taurus", "Gemini", "Cancer",      "Leo",      "Virgo",
            "Libra", "Scorpio", "Sagittarius", "Capricorn", "Aquarius", "Pisces"};
}
std::vector<std::string> GWGlobalInfo::dispositionArray() {
    return {"老鹰型", "孔雀型", "鸽子型", "猫头鹰型"};
}
std::vector<std::string> GWGlobalInfo::relationArray() {
    return {"战友", "同事", "同学", "朋友", "亲戚", "其他"};
}

std::string GWGlobalInfo::checkStringWithString(const std::string& text,
                                                const kit::Dictionary& dict, bool isChinese) {
    // With the flag false the table is never looked at, which is how every Key accessor returns
    // its input unchanged.
    if (!isChinese) return text;
    // Longest key first, so that a key contained in another ("home" in
    // "home fax") never shadows it; equal lengths keep the table's order.
    std::vector<const kit::Dictionary::Entry*> entries;
    // Only pointers into dict are sorted, so the table itself is left untouched; dict outlives the
    // loop as a parameter.
    entries.reserve(dict.size());
    for (const auto& entry : dict) entries.push_back(&entry);
    std::stable_sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
        return kit::text::utf16Length(a->first) > kit::text::utf16Length(b->first);
    });
    // Example with the telephone title table: "Work Fax" becomes "WORK FAX", the key "work fax"
    // occurs in it, and "工作传真" is answered. "Car" contains no key and comes back unchanged.
    const std::string upperText = upperCased(text);
    for (const auto* entry : entries) {
        if (entry->first.empty()) continue;  // an empty key occurs nowhere
        // This is a byte substring search on upper-cased UTF-8, so a key matches anywhere inside
        // the text, not only as a whole word.
        if (upperText.find(upperCased(entry->first)) == std::string::npos) continue;
        // A matching key whose value is not a string ends the search with the text itself; shorter
        // keys are not tried.
        if (const std::string* title = entry->second.asString()) return *title;
        return text;
    }
    return text;
}

kit::Dictionary GWGlobalInfo::getTelephoneDict(bool isChinese) {
    if (isChinese) {
        return table({{"home", "住宅"},
                      {"work", "工作"},
                      {"iPhone", "iPhone"},
                      {"mobile", "手机"},
                      {"main", "主要"},
                      {"home fax", "住宅传真"},
                      {"work fax", "工作传真"},
                      {"pager", "传呼"},
                      {"other", "其他"}});
    }
    // Keyed by the address book's label names.
    return table({{"kABHomeLabel", "住宅"},
                  {"kABWorkLabel", "工作"},
                  {"kABPersonPhoneIPhoneLabel", "iPhone"},
                  {"kABPersonPhoneMobileLabel", "手机"},
                  {"kABPersonPhoneMainLabel", "主要"},
                  {"kABPersonPhoneHomeFAXLabel", "住宅传真"},
                  {"kABPersonPhoneWorkFAXLabel", "工作传真"},
                  {"kABPersonPhonePagerLabel", "传呼"},
                  {"kABPersonPhoneOtherFAXLabel", "其他"}});
}

kit::Dictionary GWGlobalInfo::getEmailDict(bool /*isChinese*/) {
    return table({{"home", "住宅"},
                  {"work", "工作"},
                  {"iCloud", "iCloud"},
                  {"other", "其他"},
                  {"qq", "QQ邮箱"},
                  {"163", "163邮箱"},
                  {"126", "126邮箱"},
                  {"gmail", "Gmail"},
                  {"sina", "sina邮箱"}});
}

kit::Dictionary GWGlobalInfo::getIMDict(bool isChinese) {
    // Outside the flag-true case the table is empty, so a lookup on it answers its text.
    if (!isChinese) return {};
    return table({{"QQ", "QQ"}, {"skype", "Skype"}, {"msn", "MSN"}, {"other", "其他"}});
}

kit::Dictionary GWGlobalInfo::getURLDict(bool isChinese) {
    if (!isChinese) return {};
    return table({{"homepage", "首页"}, {"home", "住宅"}, {"work", "工作"}, {"other", "其他"}});
}

kit::Dictionary GWGlobalInfo::getAddressDict(bool isChinese) {
    if (!isChinese) return {};
    return table({{"home", "住宅"}, {"work", "工作"}, {"other", "其他"}});
}

std::string GWGlobalInfo::getTelphoneTitle(const std::string& text) {
    return checkStringWithString(text, getTelephoneDict(true), true);
}
std::string GWGlobalInfo::getTelphoneKey(const std::string& text) {
    return checkStringWithString(text, getTelephoneDict(false), false);
}
std::string GWGlobalInfo::getEmailTitle(const std::string& text) {
    return checkStringWithString(text, getEmailDict(true), true);
}
std::string GWGlobalInfo::getEmailKey(const std::string& text) {
    return checkStringWithString(text, getEmailDict(false), false);
}
std::string GWGlobalInfo::getIMTitle(const std::string& text) {
    return checkStringWithString(text, getIMDict(true), true);
}
std::string GWGlobalInfo::getIMKey(const std::string& text) {
    return checkStringWithString(text, getIMDict(false), false);
}
std::string GWGlobalInfo::getURLTitle(const std::string& text) {
    return checkStringWithString(text, getURLDict(true), true);
}
std::string GWGlobalInfo::getURLKey(const std::string& text) {
    return checkStringWithString(text, getURLDict(false), false);
}
std::string GWGlobalInfo::getMemoryDayTitle(const std::string& text) {
    return checkStringWithString(text, table({{"homepage", "首页"}}), true);
}
// Returns the text as it is; no table is consulted.
std::string GWGlobalInfo::getSNSTitle(const std::string& text) { return text; }
std::string GWGlobalInfo::getAddressTitle(const std::string& text) {
    return checkStringWithString(text, getAddressDict(true), true);
}
std::string GWGlobalInfo::getAddressKey(const std::string& text) {
    return checkStringWithString(text, getAddressDict(false), false);
}

// Six cycles, or seven with the no-reminder entry at index 0, so an index means a different cycle
// in the two forms.
std::vector<std::string> GWGlobalInfo::getCycle(bool withNone) {
    std::vector<std::string> cycles{"一天", "三天", "一周", "两周", "三周", "一个月"};
    if (withNone) cycles.insert(cycles.begin(), "不提醒");
    return cycles;
}

kit::Color GWGlobalInfo::getColorAlpha(std::string_view text, double alpha) {
    const float a = static_cast<float>(alpha);
    if (text.size() < 6) return kit::Color{0, 0, 0, a};
    float components[3];
    for (int i = 0; i < 3; ++i) {
        const int high = hexDigit(text[2 * i]);
        const int low = hexDigit(text[2 * i + 1]);
        // The length was checked first, so positions 0 to 5 are in range. A bad digit in any pair
        // gives black, even after good pairs.
        if (high < 0 || low < 0) return kit::Color{0, 0, 0, a};
        // Two digits form one byte: "5e" gives 5 x 16 + 14 = 94, and 94 / 255 is about 0.369.
        components[i] = static_cast<float>(high * 16 + low) / 255.0f;
    }
    return kit::Color{components[0], components[1], components[2], a};
}

kit::Color GWGlobalInfo::getColor(std::string_view text) { return getColorAlpha(text, 1.0); }

std::vector<std::string> GWGlobalInfo::chineseYears() {
    static const char* const stems[] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
    static const char* const branches[] = {"子", "丑", "寅", "卯", "辰", "巳",
                                           "午", "未", "申", "酉", "戌", "亥"};
    std::vector<std::string> years;
    years.reserve(60);
    // Stem and branch advance together. Since 60 is the least common multiple of 10 and 12, the 60
    // pairs are all distinct. For n = 10, stems[0] and branches[10] give "甲戌".
    for (int n = 0; n < 60; ++n) years.push_back(std::string(stems[n % 10]) + branches[n % 12]);
    return years;
}

std::vector<std::string> GWGlobalInfo::chineseMonths() {
    return {"正月", "二月", "三月", "四月", "五月", "六月",
            "七月", "八月", "九月", "十月", "冬月", "腊月"};
}

std::vector<std::string> GWGlobalInfo::chineseDays() {
    return {"初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
            "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
            "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};
}

std::optional<std::string> GWGlobalInfo::birthdayDataList(
    const QVCustomerAlternateBirthdayDAOModel* birthday) {
    if (!birthday) return std::nullopt;
    // The name lists set the ranges: months 1-12 and days 1-30, so a Day of 31 gives nullopt.
    const auto months = chineseMonths();
    const auto days = chineseDays();
    const std::int64_t month = birthday->Month();
    const std::int64_t day = birthday->Day();
    // Both count from 1; anything outside the name lists has no text.
    if (month < 1 || month > static_cast<std::int64_t>(months.size())) return std::nullopt;
    if (day < 1 || day > static_cast<std::int64_t>(days.size())) return std::nullopt;
    // Month 12, Day 30 gives "腊月-三十".
    return months[month - 1] + "-" + days[day - 1];
}
