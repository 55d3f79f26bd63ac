#pragma once
// Localized texts from resources/<language>.lproj/Localizable.strings, in the
// platform's strings format:
//     /* comment */
//     "key" = "value";
// with the escapes \" \\ \n \t \r and \Uxxxx / \uxxxx (UTF-16, surrogate
// pairs joined); // line comments are skipped too.
//
// Lookup: the first preferred language of the device (Device::
// preferredLanguages(), setting "device.languages") picks the table; a
// language with a region or script that has no table of its own falls back
// to its shorter forms ("zh-Hans-CN" -> "zh-Hans" -> "zh"). A key missing
// there is looked up in English; a key missing in both answers the fallback
// value when it is not empty, else the key itself (as the platform does).

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class LocalizedStrings {
public:
    using Table = std::map<std::string, std::string>;

    // Parses the strings format; nullopt with a message when malformed.
    static std::optional<Table> parse(const std::string& text, std::string* error = nullptr);
    // Loads resources/<language>.lproj/Localizable.strings; an empty table
    // when missing or unreadable.
    static Table load(const std::string& resourcesDir, const std::string& language);

    // The tables for the device's languages, read on first use from the
    // resources folder (a SharedInstance).
    static LocalizedStrings& shared();

    LocalizedStrings(std::string resourcesDir, std::vector<std::string> preferredLanguages);

    std::string lookup(const std::string& key, const std::string& fallback = "") const;
    // The language whose table answers first ("" when none was found).
    const std::string& language() const { return language_; }

private:
    Table primary_;
    Table english_;
    std::string language_;
};

// The localized text of key in the shared tables.
std::string localizedString(const std::string& key, const std::string& fallback = "");

}  // namespace kit
