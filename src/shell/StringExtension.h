#pragma once
// Text helpers shared by the screens: containment that tolerates missing
// arguments, trimming, measuring, removal of a part, URL escapes, case
// conversions, customer attribute lists and the countdown text.
//
// Texts are UTF-8; wherever a position or range is involved it counts UTF-16
// units as the platform does (kit/ui/TextUnits.h), so Chinese and emoji texts
// get the same ranges as on the phone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/Value.h"
#include "kit/ui/AttributedString.h"
#include "kit/ui/Geometry.h"

class StringExtension {
public:
    StringExtension() = delete;

    // The size of the text's bounding rectangle, laid out with the attributes'
    // font (the system font of 12 points when none is given) and wrapped at
    // maxSize.width, keeping as many whole lines as fit in maxSize.height (at
    // least one; a width or height of 0 or less sets no limit).
    static kit::Size stringWithStr(const std::string& text, kit::Size maxSize,
                                   const kit::TextAttributes& attrDict);

    // Percent escapes for UTF-8: every byte but the unreserved characters
    // (letters, digits, "-", ".", "_", "~") becomes %XX, so the result is
    // safe as any part of an address.
    static std::string urlEncode(std::string_view text);
    // Percent escapes replaced; nil when an escape is malformed or the bytes
    // are not UTF-8.
    static std::optional<std::string> urlDecode(std::string_view text);

    // The receiver without white space (blanks, tabs and the other Unicode
    // space separators such as the ideographic space) at both ends; line
    // breaks stay.
    static std::string trimmingWhiteSpace(std::string_view receiver);
    // The same, line breaks (LF, VT, FF, CR, NEL, U+2028, U+2029) trimmed
    // too.
    static std::string trimmingWhiteSpaceAndNewlines(std::string_view receiver);

    // True only when text is present, not empty and occurs in the receiver.
    static bool rangeOfWithString(std::string_view receiver, std::optional<std::string_view> text);
    // The same for any object: false for nullptr, the null object, a number,
    // a collection or an empty text.
    static bool rangeOfWithString(std::string_view receiver, const kit::Value* object);

    // The receiver with every occurrence of text removed (unchanged for "").
    static std::string combineString(std::string_view receiver, std::string_view text);

    // Customer attribute lists: the JSON text of an array of one-entry
    // objects, label -> value; the label "default" marks an entry to leave
    // out. All three give nil for nil, "" or text that is not JSON; the two
    // filtered lists also for JSON that is not an array.
    // The objects whose first key is not "default", in order (elements that
    // are not objects are skipped).
    static std::optional<kit::Array> transferCustomerAttributeToArrayFiltered(
        const std::optional<std::string>& json);
    // The first values of those objects with every "-" removed, in order
    // (values that are not texts or numbers are skipped).
    static std::optional<std::vector<std::string>> transferCustomerAttributeValueToArrayFiltered(
        const std::optional<std::string>& json);
    // The parsed JSON.
    static std::optional<kit::Value> transferCustomerAttributeToArray(
        const std::optional<std::string>& json);

    // True when the whole receiver is an http or https address: host labels
    // of word characters and "-" joined by ".", at least two of them, then
    // optionally "/" and a path of word characters and " -./?%&=".
    static bool isUrl(std::string_view receiver);

    // userName -> user_name, Name -> _name (ASCII letters only; other
    // characters pass unchanged).
    static std::string underlineFromCamel(std::string_view receiver);
    // user_name -> userName, a__b -> aB (ASCII letters only).
    static std::string camelFromUnderline(std::string_view receiver);
    // The first character lower- or upper-cased, the rest unchanged.
    static std::string firstCharLower(std::string_view receiver);
    static std::string firstCharUpper(std::string_view receiver);

    // The file name without extension of a path or address: nil for nil or
    // ""; the text itself when it has no "."; else the last path component
    // cut before its first "." ("images/photo.large.jpg" -> "photo",
    // "a.b/c" -> "c").
    static std::optional<std::string> stringWithUrlStr(const std::optional<std::string>& path);

    // The time left of a day after elapsedSeconds, in its largest non-zero
    // unit: "距离下次更换名称还有 24 小时"; nil past a day.
    static std::optional<std::string> tgetShakeTimeWithElapsedSeconds(std::int64_t elapsedSeconds);
    // The same as "距离下次更换名称\n还有 24 小时", with the number and its
    // blanks in the bold system font of 16 points.
    static std::optional<kit::AttributedString> getShakeTimeWithElapsedSeconds(
        std::int64_t elapsedSeconds);
};
