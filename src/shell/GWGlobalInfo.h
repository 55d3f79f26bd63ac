#pragma once
// Colours from six-digit hexadecimal texts, the application bundle's facts,
// and the label vocabulary of the customer details (telephone, e-mail,
// messaging, web and postal labels, hobbies, horoscopes, reminder cycles, the
// Chinese calendar's names). Class operations only.
//
// The bundle facts come from the bundle's information file, Info.json in the
// resources folder (kit::resourcesDir()), and the OS version from the device;
// all four are read once, on first use, and kept for the life of the process.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/Value.h"
#include "kit/ui/Geometry.h"

class QVCustomerAlternateBirthdayDAOModel;

class GWGlobalInfo {
public:
    GWGlobalInfo() = delete;

    // The bundle's "CFBundleIdentifier", "CFBundleShortVersionString" and
    // "Bundle version code", and the device's OS version; nil when the
    // information file lacks the key.
    static const std::optional<std::string>& packageName();
    static const std::optional<std::string>& versionName();
    static const std::optional<std::string>& versionCode();
    static const std::optional<std::string>& systemVersion();

    // Label lists; each call builds a new list.
    static std::vector<std::string> telArray();
    static std::vector<std::string> emailArray();
    static std::vector<std::string> addrArray();
    static std::vector<std::string> imArray();
    static std::vector<std::string> urlArray();
    static std::vector<std::string> genderArray();
    static std::vector<std::string> birthdayArray();
    static std::vector<std::string> memoryArray();
    static std::vector<std::string> hobbyArray();
    static std::vector<std::string> snsArray();
    static std::vector<std::string> horoscopeArray();
    static std::vector<std::string> horoscopeEngArray();
    static std::vector<std::string> dispositionArray();
    static std::vector<std::string> relationArray();

    // The label lookup. isChinese false: text itself. Otherwise the entry of
    // the first key whose upper-case form occurs in the upper-case text; keys
    // are tried longest first (in UTF-16 units, table order among equals), so
    // "home fax" wins over "home". No key found, or an entry that is not a
    // text: the text itself.
    static std::string checkStringWithString(const std::string& text, const kit::Dictionary& dict,
                                             bool isChinese);

    // Label tables, key -> display title; each call builds a new table.
    static kit::Dictionary getTelephoneDict(bool isChinese);
    static kit::Dictionary getEmailDict(bool isChinese);  // the flag is not read
    static kit::Dictionary getIMDict(bool isChinese);
    static kit::Dictionary getURLDict(bool isChinese);
    static kit::Dictionary getAddressDict(bool isChinese);

    // Display titles of stored labels (the lookup on the flag-true table) and
    // keys (the lookup with flag false: the text unchanged).
    static std::string getTelphoneTitle(const std::string& text);
    static std::string getTelphoneKey(const std::string& text);
    static std::string getEmailTitle(const std::string& text);
    static std::string getEmailKey(const std::string& text);
    static std::string getIMTitle(const std::string& text);
    static std::string getIMKey(const std::string& text);
    static std::string getURLTitle(const std::string& text);
    static std::string getURLKey(const std::string& text);
    static std::string getMemoryDayTitle(const std::string& text);
    static std::string getSNSTitle(const std::string& text);
    static std::string getAddressTitle(const std::string& text);
    static std::string getAddressKey(const std::string& text);

    // Reminder cycles; with the flag the list starts with "不提醒".
    static std::vector<std::string> getCycle(bool withNone);

    // The colour of a text of six hexadecimal digits ("5e636d", any case),
    // red, green and blue two digits each; characters after the sixth are
    // ignored. Components are n / 255 in single precision. A text shorter
    // than six characters or with a non-hexadecimal digit among the six gives
    // black (with the given alpha).
    static kit::Color getColorAlpha(std::string_view text, double alpha);
    // getColorAlpha with alpha 1.
    static kit::Color getColor(std::string_view text);

    // The sixty names of the sexagenary cycle, twelve month and thirty day names.
    static std::vector<std::string> chineseYears();
    static std::vector<std::string> chineseMonths();
    static std::vector<std::string> chineseDays();

    // "<month>-<day>" in Chinese calendar names (Month 1, Day 15: "正月-十五");
    // nil for no record, or a Month outside 1-12 or a Day outside 1-30.
    static std::optional<std::string> birthdayDataList(
        const QVCustomerAlternateBirthdayDAOModel* birthday);
};
