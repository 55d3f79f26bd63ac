/*
 * String helpers on top of GLib's Unicode tables and the kit's JSON, percent-encoding and
 * text-measuring services. Most character work goes through decodeAt, which walks UTF-8 one
 * character at a time. decodeAt marks a malformed sequence with kInvalid, and every classifier
 * here rejects that value. As a result, bad bytes end a trim, fail an address check or leave the
 * case change undone, instead of being misread. The attribute helpers parse a JSON array and drop
 * objects whose first entry is "default". The countdown helpers turn seconds elapsed into a padded
 * number and a unit of the time left in a 24-hour span.
 */
#include "shell/StringExtension.h"

#include <glib.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "kit/foundation/Format.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/PercentEncoding.h"
#include "kit/ui/TextMeasure.h"
#include "kit/ui/TextUnits.h"

namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the UTF-8 character at i and moves i past it; kInvalid (and one
// byte on) for a malformed sequence.
char32_t decodeAt(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t c = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        c = b0 & 0x07;
    } else {
        ++i;
        return kInvalid;
    }
    // The last continuation byte sits at i + extra, so that index must be below size. For example,
    // a two-byte lead as the final byte of s is rejected.
    if (i + extra >= s.size()) {
        ++i;
        return kInvalid;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        // Only one byte is consumed on a bad continuation, so the caller resumes at the very next
        // byte.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kInvalid;
        }
        // Each continuation byte adds 6 payload bits. For example, C3 A9 gives (0x03 << 6) | 0x29
        // = 0xE9.
        c = (c << 6) | (b & 0x3F);
    }
    i += extra + 1;
    return c;
}

std::string encode(char32_t c) {
    gchar buffer[8];
    // g_unichar_to_utf8 writes at most 6 bytes with no terminator, so the string is built from the
    // returned count.
    const gint n = g_unichar_to_utf8(static_cast<gunichar>(c), buffer);
    return std::string(buffer, static_cast<std::size_t>(n));
}

// The platform's white-space set: the space separators (Zs) and tab.
bool isWhiteSpace(char32_t c) {
    if (c == '\t' || c == ' ') return true;
    // ASCII other than tab and space is excluded before the GLib lookup, so LF and CR are not
    // white space here. kInvalid never reaches GLib.
    if (c < 0x80 || c == kInvalid) return false;
    return g_unichar_type(static_cast<gunichar>(c)) == G_UNICODE_SPACE_SEPARATOR;
}

// The platform's line breaks: LF, VT, FF, CR, NEL and the line and
// paragraph separators.
bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The receiver without the characters of the set at both ends.
std::string trimming(std::string_view receiver, bool (*inSet)(char32_t)) {
    // The forward scan stops at the first character outside the set. A malformed byte decodes as
    // kInvalid, which no set contains.
    std::size_t begin = 0;
    while (begin < receiver.size()) {
        std::size_t next = begin;
        if (!inSet(decodeAt(receiver, next))) break;
        begin = next;
    }
    std::size_t end = receiver.size();
    while (end > begin) {
        // Back to the first byte of the last character.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(receiver[start]) & 0xC0) == 0x80) {
            --start;
        }
        std::size_t next = start;
        const char32_t c = decodeAt(receiver, next);
        // The decode must end exactly at end; otherwise the tail is malformed and trimming stops.
        // For a final "é" (C3 A9), start steps back from A9 to C3.
        if (next != end || !inSet(c)) break;
        end = start;
    }
    // The back scan never passes begin, so an input made entirely of the set gives an empty
    // string.
    return std::string(receiver.substr(begin, end - begin));
}

// \w of the address pattern: letters, marks, decimal digits and connector
// punctuation ("_").
bool isWordChar(char32_t c) {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    }
    if (c == kInvalid) return false;
    const auto u = static_cast<gunichar>(c);
    return g_unichar_isalpha(u) || g_unichar_ismark(u) ||
           g_unichar_type(u) == G_UNICODE_DECIMAL_NUMBER ||
           g_unichar_type(u) == G_UNICODE_CONNECT_PUNCTUATION;
}

bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
// Only A–Z and a–z change. Bytes 0x80 and above, the parts of multibyte characters, pass through
// untouched.
char asciiLower(char c) { return isAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char asciiUpper(char c) { return isAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

std::string changeFirstChar(std::string_view receiver, bool upper) {
    if (receiver.empty()) return std::string(receiver);
    std::size_t i = 0;
    const char32_t c = decodeAt(receiver, i);
    if (c == kInvalid) return std::string(receiver);
    const auto u = static_cast<gunichar>(c);
    // A single code point maps to a single code point. The byte length may still change when the
    // mapped character encodes differently.
    const char32_t changed = upper ? g_unichar_toupper(u) : g_unichar_tolower(u);
    return encode(changed) + std::string(receiver.substr(i));
}

std::optional<kit::Array> parseAttributeArray(const std::optional<std::string>& json) {
    auto parsed = StringExtension::transferCustomerAttributeToArray(json);
    // Gives nullopt for missing or empty text, a parse failure, or a top-level value that is not
    // an array.
    if (!parsed || !parsed->isArray()) return std::nullopt;
    return *parsed->asArray();
}

// The first entry of an attribute object, unless it is a "default" one.
const kit::Dictionary::Entry* keptEntry(const kit::Value& element) {
    const kit::Dictionary* object = element.asDictionary();
    // Non-object elements and empty objects also give nullptr.
    if (!object || object->empty()) return nullptr;
    const auto& first = object->entries().front();
    if (first.first == "default") return nullptr;
    return &first;
}

struct Countdown {
    std::string number;  // " %zd "
    std::string unit;
};

std::optional<Countdown> countdown(std::int64_t elapsedSeconds) {
    constexpr std::int64_t kDay = 86400;
    // Example: elapsed 3000 leaves 83400 s, shown as " 23 " hours. Elapsed 86350 leaves 50 s,
    // shown as " 50 " seconds. Elapsed exactly 86400 shows " 0 " seconds.
    if (elapsedSeconds > kDay) return std::nullopt;
    // Wide arithmetic: a very negative elapsed time must not overflow.
    const __int128 remaining = static_cast<__int128>(kDay) - elapsedSeconds;
    const __int128 hours = remaining / 3600;
    const __int128 minutes = (remaining % 3600) / 60;
    Countdown result;
    __int128 number;
    if (hours != 0) {
        number = hours;
        result.unit = "小时";
    } else if (minutes != 0) {
        number = minutes;
        result.unit = "分钟";
    } else {
        number = remaining;
        result.unit = "秒";
    }
    // The cast is exact. Hours stay far inside 64 bits even for the most negative input, and the
    // minutes and seconds branches stay below 60.
    result.number = " " + kit::fmt::integer(static_cast<std::int64_t>(number)) + " ";
    return result;
}

}  // namespace

kit::Size StringExtension::stringWithStr(const std::string& text, kit::Size maxSize,
                                         const kit::TextAttributes& attrDict) {
    // With no font in the attributes, the system font of size 12 is used.
    const kit::Font font = attrDict.font.value_or(kit::Font::systemFont(12));
    int maxLines = 0;
    if (maxSize.height > 0 && std::isfinite(maxSize.height)) {
        // Turns the height limit into a line count. For example, height 50 with line height 14.3
        // gives floor(3.49) = 3 lines. A zero, negative or non-finite height, or a count too large
        // for an int, passes 0 lines.
        const double lines = std::floor(maxSize.height / font.lineHeight());
        if (lines < static_cast<double>(INT_MAX)) maxLines = std::max(1, static_cast<int>(lines));
    }
    // A non-finite width is passed as 0.
    const double width = std::isfinite(maxSize.width) ? maxSize.width : 0;
    return kit::TextMeasure::measure(text, font, width, maxLines);
}

std::string StringExtension::urlEncode(std::string_view text) { return kit::PercentEncoding::encode(text); }

std::optional<std::string> StringExtension::urlDecode(std::string_view text) {
    auto out = kit::PercentEncoding::decode(text, {kit::PercentEncoding::Malformed::Refuse});
    // Malformed escapes are refused, and a result that is not valid UTF-8 is also refused; both
    // give nullopt. For example, "%20" gives " " while "%FF" gives nullopt.
    if (!out || !g_utf8_validate(out->data(), static_cast<gssize>(out->size()), nullptr)) return std::nullopt;
    return out;
}

std::string StringExtension::trimmingWhiteSpace(std::string_view receiver) {
    return trimming(receiver, isWhiteSpace);
}

std::string StringExtension::trimmingWhiteSpaceAndNewlines(std::string_view receiver) {
    return trimming(receiver, [](char32_t c) { return isWhiteSpace(c) || isLineBreak(c); });
}

bool StringExtension::rangeOfWithString(std::string_view receiver,
                                        std::optional<std::string_view> text) {
    // An empty or missing needle answers false before any search.
    if (!text || text->empty()) return false;
    return kit::text::find(receiver, *text).found();
}

bool StringExtension::rangeOfWithString(std::string_view receiver, const kit::Value* object) {
    if (!object) return false;
    // Only string values are searched; numbers and other kinds answer false.
    const std::string* text = object->asString();
    if (!text) return false;
    return rangeOfWithString(receiver, std::optional<std::string_view>(*text));
}

// Removes every non-overlapping occurrence of text, scanning left to right. For example, "2-3-4"
// with "-" gives "234", and "aaa" with "aa" gives "a". Empty text returns the receiver as is, so
// find never loops on an empty needle.
std::string StringExtension::combineString(std::string_view receiver, std::string_view text) {
    if (text.empty()) return std::string(receiver);
    std::string out;
    out.reserve(receiver.size());
    std::size_t from = 0;
    for (std::size_t at = receiver.find(text); at != std::string_view::npos;
         at = receiver.find(text, from)) {
        out.append(receiver.substr(from, at - from));
        from = at + text.size();
    }
    out.append(receiver.substr(from));
    return out;
}

std::optional<kit::Array> StringExtension::transferCustomerAttributeToArrayFiltered(
    const std::optional<std::string>& json) {
    auto elements = parseAttributeArray(json);
    if (!elements) return std::nullopt;
    kit::Array kept;
    for (const kit::Value& element : *elements) {
        const kit::Dictionary* object = element.asDictionary();
        if (!object) continue;
        // Unlike keptEntry, this keeps empty objects. Only non-objects and objects whose first
        // entry is "default" are dropped.
        if (!object->empty() && object->entries().front().first == "default") continue;
        kept.push_back(element);
    }
    return kept;
}

std::optional<std::vector<std::string>>
StringExtension::transferCustomerAttributeValueToArrayFiltered(
    const std::optional<std::string>& json) {
    auto elements = parseAttributeArray(json);
    if (!elements) return std::nullopt;
    std::vector<std::string> values;
    for (const kit::Value& element : *elements) {
        const kit::Dictionary::Entry* entry = keptEntry(element);
        if (!entry) continue;
        const kit::Value& value = entry->second;
        // Strings and numbers are kept with every "-" removed, and other value kinds are skipped.
        // For example, [{"a":"1-2"},{"default":"x"}] gives ["12"].
        if (value.isString()) {
            values.push_back(combineString(*value.asString(), "-"));
        } else if (value.isInteger() || value.isReal()) {
            values.push_back(combineString(value.description(), "-"));
        }
    }
    return values;
}

std::optional<kit::Value> StringExtension::transferCustomerAttributeToArray(
    const std::optional<std::string>& json) {
    // Empty text answers nullopt without calling the parser.
    if (!json || json->empty()) return std::nullopt;
    return kit::Json::parse(*json);
}

bool StringExtension::isUrl(std::string_view receiver) {
    std::string_view rest;
    if (receiver.substr(0, 7) == "http://") {
        rest = receiver.substr(7);
    } else if (receiver.substr(0, 8) == "https://") {
        rest = receiver.substr(8);
    } else {
        return false;
    }
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    // Host: labels of [\w-]+ joined by ".", at least two.
    int labels = 0;
    std::size_t labelLength = 0;
    for (std::size_t i = 0; i < host.size();) {
        if (host[i] == '.') {
            // A '.' with an empty label before it, from a leading or doubled dot, fails.
            if (labelLength == 0) return false;
            ++labels;
            labelLength = 0;
            ++i;
            continue;
        }
        const std::size_t before = i;
        const char32_t c = decodeAt(host, i);
        if (!(c == '-' || isWordChar(c))) return false;
        // The label length is counted in bytes; only whether it is empty matters.
        labelLength += i - before;
    }
    if (labelLength == 0) return false;
    // The final label counts only here, so a single label is rejected and a trailing dot fails the
    // length test just above.
    if (++labels < 2) return false;
    if (slash == std::string_view::npos) return true;
    // Path: "/" then [\w- ./?%&=]*.
    const std::string_view path = rest.substr(slash + 1);
    for (std::size_t i = 0; i < path.size();) {
        const char32_t c = decodeAt(path, i);
        const bool allowed = isWordChar(c) || c == '-' || c == ' ' || c == '.' || c == '/' ||
                             c == '?' || c == '%' || c == '&' || c == '=';
        if (!allowed) return false;
    }
    return true;
}

std::string StringExtension::underlineFromCamel(std::string_view receiver) {
    std::string out;
    out.reserve(receiver.size() + 4);
    for (char c : receiver) {
        const char lower = asciiLower(c);
        // Each ASCII capital becomes '_' plus its lowercase, a leading one included. For example,
        // "userName" gives "user_name" and "URL" gives "_u_r_l".
        if (lower != c) out.push_back('_');
        out.push_back(lower);
    }
    return out;
}

std::string StringExtension::camelFromUnderline(std::string_view receiver) {
    if (receiver.empty()) return std::string(receiver);
    std::string out;
    out.reserve(receiver.size());
    std::size_t from = 0;
    bool first = true;
    while (true) {
        // The first part is kept as is, and each later non-empty part gets its first byte
        // uppercased. Empty parts vanish, so "user_name" gives "userName", "_id" gives "Id" and
        // "a__b_" gives "aB".
        const std::size_t at = receiver.find('_', from);
        const std::string_view part =
            receiver.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
        if (first) {
            out.append(part);
            first = false;
        } else if (!part.empty()) {
            out.push_back(asciiUpper(part.front()));
            out.append(part.substr(1));
        }
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    return out;
}

std::string StringExtension::firstCharLower(std::string_view receiver) {
    return changeFirstChar(receiver, false);
}

std::string StringExtension::firstCharUpper(std::string_view receiver) {
    return changeFirstChar(receiver, true);
}

std::optional<std::string> StringExtension::stringWithUrlStr(
    const std::optional<std::string>& path) {
    if (!path || path->empty()) return std::nullopt;
    const std::string& text = *path;
    // Text with no '.' comes back whole, slashes and all.
    if (text.find('.') == std::string::npos) return text;
    // The last path component, trailing slashes ignored.
    std::size_t end = text.size();
    while (end > 1 && text[end - 1] == '/') --end;
    // For example, "/img/a.b.png/" gives the component "a.b.png" and then "a", and "x.tar.gz"
    // gives "x".
    const std::size_t slash = text.rfind('/', end - 1);
    std::string component = (slash == std::string::npos || (slash == 0 && end == 1))
                                ? text.substr(0, end)
                                : text.substr(slash + 1, end - slash - 1);
    const std::size_t dot = component.find('.');
    // Cutting at the first dot, not the last, drops every part of a multi-part extension.
    if (dot != std::string::npos) component.resize(dot);
    return component;
}

std::optional<std::string> StringExtension::tgetShakeTimeWithElapsedSeconds(
    std::int64_t elapsedSeconds) {
    // The same countdown as getShakeTimeWithElapsedSeconds, on one line. It answers nullopt once
    // more than 86400 s have passed.
    const auto c = countdown(elapsedSeconds);
    if (!c) return std::nullopt;
    return "距离下次更换名称还有" + c->number + c->unit;
}

std::optional<kit::AttributedString> StringExtension::getShakeTimeWithElapsedSeconds(
    std::int64_t elapsedSeconds) {
    const auto c = countdown(elapsedSeconds);
    if (!c) return std::nullopt;
    kit::AttributedString text("距离下次更换名称\n还有" + c->number + c->unit);
    // Only the padded number is set in bold 16. The fixed text before it holds no digits or
    // spaces, so find's first match is the number itself.
    text.addFont(kit::Font::boldSystemFont(16), text.find(c->number));
    return text;
}
