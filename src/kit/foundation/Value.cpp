/*
 * Implements Dictionary as a vector of key/value pairs searched one by one, the numeric
 * conversions and lenient reads of Value, and the text that Value::description builds.
 * Dictionary::set never adds a second entry for a key, so each key appears at most once and keeps
 * its first position. The numeric readers come in two kinds: the to* conversions refuse anything
 * that is not a number, while the *Value reads parse text through fmt and fall back to zero.
 * description walks a value recursively: describe renders each type, describeElement decides how
 * an element of a collection appears, and quoted escapes any text that is not plain.
 */
#include "kit/foundation/Value.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kit/foundation/Format.h"

namespace kit {

// ---- Dictionary -------------------------------------------------------------

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
    // Entries go through set, so a key repeated in the list keeps its first position and takes the
    // last value: {{"a",1},{"b",2},{"a",3}} gives a=3, then b=2.
    for (const auto& e : entries) set(e.first, e.second);
}

// A linear scan; because set keeps keys unique, the first match is the only one.
const Value* Dictionary::find(const std::string& key) const {
    for (const auto& e : entries_) {
        if (e.first == key) return &e.second;
    }
    return nullptr;
}

Value* Dictionary::find(const std::string& key) {
    for (auto& e : entries_) {
        if (e.first == key) return &e.second;
    }
    return nullptr;
}

// Replacing in place keeps the key at its original position; only a new key is appended at the
// end.
void Dictionary::set(const std::string& key, Value value) {
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries_.emplace_back(key, std::move(value));
}

// Erasing from the vector keeps the other entries in their order; a missing key returns false and
// changes nothing.
bool Dictionary::remove(const std::string& key) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.first == key; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

// Keys come back in insertion order, not sorted.
std::vector<std::string> Dictionary::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
}

// Two dictionaries are equal when they hold the same keys with equal values,
// whatever the order they were built in.
bool Dictionary::operator==(const Dictionary& other) const {
    // The loop only searches from this side, so the size check is what rules out extra keys in
    // other: {a} against {a, b} fails here.
    if (entries_.size() != other.entries_.size()) return false;
    for (const auto& e : entries_) {
        const Value* v = other.find(e.first);
        if (!v || !(*v == e.second)) return false;
    }
    return true;
}

// ---- Numbers ----------------------------------------------------------------

namespace {

// A real as an integer: toward zero, held at the ends of the range; NaN is 0.
std::int64_t truncate(double d) {
    // NaN compares false against both bounds, so it must be caught first or it would reach the
    // cast.
    if (std::isnan(d)) return 0;
    // 9223372036854775808.0 is 2^63, one past the largest int64 and exactly representable as a
    // double, so 1e19 gives the maximum, while -2^63 itself passes on to the cast and converts
    // exactly.
    if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (d < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(d);
}

// The platform's boolValue of a text: after white space and an optional sign
// and leading zeros, true when it starts with Y, y, T, t or a digit 1-9.
bool textBool(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' ||
                            s[i] == '\v' || s[i] == '\f'))
        ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    // "  -0012" skips the spaces, the sign and the zeros, then stops at '1' and gives true; "",
    // "0" and "-0" run off the end and give false.
    if (i >= s.size()) return false;
    const char c = s[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace

// Only the three numeric alternatives convert; text, dates, data, collections and null give
// nullopt, which the *Value reads turn into 0 or false.
std::optional<double> Value::toDouble() const {
    if (auto i = std::get_if<std::int64_t>(&v_)) return double(*i);
    if (auto d = std::get_if<double>(&v_)) return *d;
    if (auto b = std::get_if<bool>(&v_)) return *b ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<std::int64_t> Value::toInteger() const {
    if (auto i = std::get_if<std::int64_t>(&v_)) return *i;
    // Reals go through truncate, so 2.9 gives 2, -2.9 gives -2, and reals out of range saturate
    // instead of reaching an undefined cast.
    if (auto d = std::get_if<double>(&v_)) return truncate(*d);
    if (auto b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
    return std::nullopt;
}

std::optional<bool> Value::toBool() const {
    if (auto i = std::get_if<std::int64_t>(&v_)) return *i != 0;
    // Any nonzero real counts as true, so 0.1 is true; NaN also compares unequal to 0 and gives
    // true.
    if (auto d = std::get_if<double>(&v_)) return *d != 0;
    if (auto b = std::get_if<bool>(&v_)) return *b;
    return std::nullopt;
}

double Value::doubleValue() const {
    // Text is parsed by fmt::parseDouble instead of being refused; dates, data, collections and
    // null end up as 0.
    if (auto s = asString()) return fmt::parseDouble(*s);
    return toDouble().value_or(0);
}

float Value::floatValue() const {
    if (auto s = asString()) return fmt::parseFloat(*s);
    const double d = toDouble().value_or(0);
    // Beyond the single-precision range the conversion would be undefined.
    if (d > double(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
    if (d < -double(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
    return float(d);
}

std::int64_t Value::integerValue() const {
    // Text is read by fmt::parseInteger directly; it is not truncated from a parsed double.
    if (auto s = asString()) return fmt::parseInteger(*s);
    return toInteger().value_or(0);
}

bool Value::boolValue() const {
    // Text follows textBool, so "yes" and "12" are true, while "0.5" is false because its first
    // character after the zeros is '.'.
    if (auto s = asString()) return textBool(*s);
    return toBool().value_or(false);
}

// Returns nullptr instead of failing when this value is not a dictionary, so chained reads on
// unknown replies need only a pointer check.
const Value* Value::get(const std::string& key) const {
    const kit::Dictionary* d = asDictionary();
    return d ? d->find(key) : nullptr;
}

const std::string* Value::getString(const std::string& key) const {
    const Value* v = get(key);
    return v ? v->asString() : nullptr;
}

// ---- Description ------------------------------------------------------------

namespace {

// Four spaces per level.
std::string indent(int level) { return std::string(std::size_t(level) * 4, ' '); }

// Renders a date as UTC "YYYY-MM-DD hh:mm:ss +0000", with the seconds rounded down by floor; NaN
// and the infinities give an all-zero placeholder.
std::string dateText(double secondsSince1970) {
    if (!std::isfinite(secondsSince1970)) return "0000-00-00 00:00:00 +0000";
    const double whole = std::floor(secondsSince1970);
    // Dates far outside any calendar the system shows are held at the ends.
    const double limit = 1e15;
    // The clamp keeps the cast to long long in range and leaves room for the day arithmetic below.
    const long long secs = (long long)std::clamp(whole, -limit, limit);
    // C++ division truncates toward zero, so a negative remainder is moved into the previous day:
    // secs = -1 gives days 0 and rem -1, then days -1 and rem 86399, which is 1969-12-31 23:59:59.
    long long days = secs / 86400;
    long long rem = secs % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    const long long z = days + 719468;
    // For a negative z the subtraction makes the division round down instead of toward zero, so
    // doe always lies inside one era.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);

    auto two = [](long long v) {
        std::string s = std::to_string(v);
        return s.size() < 2 ? "0" + s : s;
    };
    // The year is padded to four digits, with the sign kept outside the padding: year 5 gives
    // "0005" and year -5 gives "-0005".
    std::string year = std::to_string(y < 0 ? -y : y);
    if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
    if (y < 0) year.insert(0, "-");
    return year + "-" + two(m) + "-" + two(d) + " " + two(rem / 3600) + ":" +
           two(rem / 60 % 60) + ":" + two(rem % 60) + " +0000";
}

// Writes the bytes as lower-case hex inside angle brackets, with a space after every four bytes:
// {1,2,3,4,5} gives "<01020304 05>", and empty data gives "<>".
std::string dataText(const Data& data) {
    static const char* hex = "0123456789abcdef";
    std::string out = "<";
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i > 0 && i % 4 == 0) out.push_back(' ');
        out.push_back(hex[data[i] >> 4]);
        out.push_back(hex[data[i] & 0xf]);
    }
    out.push_back('>');
    return out;
}

// These are the characters that let a text appear in a description without quotes.
bool isPlainChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '.' || c == '/';
}

// Decodes one UTF-8 sequence at s[i], advancing i; U+FFFD for a broken one.
char32_t nextCodePoint(const std::string& s, std::size_t& i) {
    // The lead byte fixes the length: one byte below 0x80, two for 110xxxxx, three for 1110xxxx,
    // four for 11110xxx; any other lead byte gives length 0.
    const auto b0 = static_cast<unsigned char>(s[i]);
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xe ? 3 : (b0 >> 3) == 0x1e ? 4 : 0;
    // A broken or truncated sequence consumes only its first byte, so the bytes after it are
    // decoded again on their own: "\xC3A" gives U+FFFD, then 'A'.
    if (len == 0 || i + std::size_t(len) > s.size()) {
        ++i;
        return 0xfffd;
    }
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1f) : len == 3 ? (b0 & 0x0f) : (b0 & 0x07);
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + std::size_t(k)]);
        if ((b & 0xc0) != 0x80) {
            ++i;
            return 0xfffd;
        }
        cp = (cp << 6) | (b & 0x3f);
    }
    i += std::size_t(len);
    return cp;
}

// Writes \U and the low 16 bits of unit as four lower-case hex digits, so the caller must split
// larger code points first.
void appendUnicodeEscape(std::string& out, unsigned unit) {
    static const char* hex = "0123456789abcdef";
    out += "\\U";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(unit >> shift) & 0xf]);
}

// A text as it stands inside a collection's description: plain when every
// character is a letter, digit, "_", "." or "/"; otherwise quoted, with
// quotes, backslashes and control characters escaped and every character
// beyond ASCII written as \Uxxxx (UTF-16 units).
std::string quoted(const std::string& s) {
    // The empty text is not plain and comes out as a pair of quotes; "a_b.c/1" stays as it is,
    // while "a b" or "-3" gets quotes.
    if (!s.empty() && std::all_of(s.begin(), s.end(), isPlainChar)) return s;
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const char32_t cp = nextCodePoint(s, i);
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                // Other control characters and DEL become a backslash and three octal digits: 0x01
                // gives \001 and 0x7f gives \177.
                if (cp < 0x20 || cp == 0x7f) {
                    const char oct[5] = {'\\', char('0' + ((cp >> 6) & 7)), char('0' + ((cp >> 3) & 7)),
                                         char('0' + (cp & 7)), 0};
                    out += oct;
                } else if (cp < 0x80) {
                    out.push_back(char(cp));
                } else if (cp < 0x10000) {
                    appendUnicodeEscape(out, unsigned(cp));
                } else {
                    // Code points above U+FFFF become a surrogate pair: U+1F600 gives v = 0xF600,
                    // a high unit of 0xd83d and a low unit of 0xde00, written \Ud83d\Ude00.
                    const unsigned v = unsigned(cp) - 0x10000;
                    appendUnicodeEscape(out, 0xd800 + (v >> 10));
                    appendUnicodeEscape(out, 0xdc00 + (v & 0x3ff));
                }
        }
    }
    out.push_back('"');
    return out;
}

// Declared ahead because describe and describeElement call each other.
std::string describe(const Value& v, int level);

// An element of an array or dictionary: collections start on their own
// indentation, texts and other leaves are quoted where needed, data stands
// as it is.
std::string describeElement(const Value& v, int level) {
    // Data is caught before the quoting path, so its brackets and spaces stay bare; numbers,
    // booleans and dates do go through quoted, so a date gains quotes because of its spaces, and a
    // negative number does because '-' is not a plain character.
    if (v.isArray() || v.isDictionary()) return describe(v, level);
    if (v.isData()) return dataText(*v.asData());
    return quoted(describe(v, level));
}

std::string describe(const Value& v, int level) {
    switch (v.type()) {
        case Value::Type::Null: return "<null>";
        // At the top level a text is returned raw, with no quotes or escapes; only elements of
        // collections go through quoted.
        case Value::Type::String: return *v.asString();
        case Value::Type::Integer: return fmt::integer(*v.toInteger());
        case Value::Type::Real: return fmt::number(*v.toDouble());
        // Booleans print as 1 and 0, the same as numbers.
        case Value::Type::Bool: return *v.toBool() ? "1" : "0";
        case Value::Type::Date: return dateText(v.asDate()->secondsSince1970);
        case Value::Type::Data: return dataText(*v.asData());
        case Value::Type::Array: {
            const Array& a = *v.asArray();
            std::string out = indent(level) + "(\n";
            for (std::size_t i = 0; i < a.size(); ++i) {
                out += indent(level + 1) + describeElement(a[i], level + 1);
                // Every element except the last is followed by a comma.
                out += i + 1 < a.size() ? ",\n" : "\n";
            }
            return out + indent(level) + ")";
        }
        case Value::Type::Dictionary: {
            // Keys in ascending order, as the platform lists them.
            std::vector<const Dictionary::Entry*> entries;
            for (const auto& e : *v.asDictionary()) entries.push_back(&e);
            // The sort compares std::string bytes, so upper-case keys come before lower-case ones
            // ("B" before "a"); only the pointers are sorted, and the dictionary keeps its
            // insertion order.
            std::sort(entries.begin(), entries.end(),
                      [](const Dictionary::Entry* a, const Dictionary::Entry* b) {
                          return a->first < b->first;
                      });
            std::string out = indent(level) + "{\n";
            for (const Dictionary::Entry* e : entries) {
                // Keys are quoted by the same rule as texts, and every entry, the last one
                // included, ends with ";".
                out += indent(level + 1) + quoted(e->first) + " = " +
                       describeElement(e->second, level + 1) + ";\n";
            }
            return out + indent(level) + "}";
        }
    }
    return {};
}

}  // namespace

// Starts at level 0, so a top-level collection has no leading indentation.
std::string Value::description() const { return describe(*this, 0); }

}  // namespace kit
