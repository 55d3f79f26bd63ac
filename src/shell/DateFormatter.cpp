/*
 * Writes dates as text and reads text back into dates using a pattern of the platform's date
 * letters. tokenize splits the pattern into runs of one letter and literal text. stringFromDate
 * turns a moment into wall fields in the formatter's zone and writes each token. dateFromString
 * walks the same tokens over the text, fills Fields, checks them and converts the wall time back
 * into a moment. Fields a read pattern does not set keep their defaults (1 January 2000,
 * midnight), and month, weekday and AM/PM names are always English.
 */
#include "shell/DateFormatter.h"

#include <cctype>
#include <cmath>
#include <string_view>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "shell/DeviceTimeZone.h"

namespace {

// A letter token is a run of one pattern letter plus its length ("yyyy" is y with 4); a literal
// token holds text to copy or match.
struct Token {
    char letter = 0;  // 0: literal
    int count = 0;
    std::string literal;
};

std::vector<Token> tokenize(const std::string& pattern) {
    std::vector<Token> tokens;
    auto addLiteral = [&](std::string_view text) {
        if (text.empty()) return;
        // Consecutive literal text, quoted or not, joins into one token, so "-'T'" makes the
        // single literal "-T".
        if (tokens.empty() || tokens.back().letter != 0) tokens.push_back(Token{});
        tokens.back().literal += text;
    };
    std::size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c == '\'') {
            // Two quotes outside a quoted run stand for one quote character.
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                addLiteral("'");
                i += 2;
                continue;
            }
            ++i;
            std::string quoted;
            while (i < pattern.size()) {
                if (pattern[i] == '\'') {
                    // Inside a quoted run, two quotes are a quote and a single one ends the run;
                    // an unclosed run takes the rest of the pattern.
                    if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                        quoted += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                quoted += pattern[i++];
            }
            addLiteral(quoted);
            continue;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            std::size_t start = i;
            while (i < pattern.size() && pattern[i] == c) ++i;
            tokens.push_back(Token{c, static_cast<int>(i - start), {}});
            continue;
        }
        addLiteral(std::string_view(&pattern[i], 1));
        ++i;
    }
    return tokens;
}

bool isNumeric(const Token& t) {
    switch (t.letter) {
        case 'y': case 'd': case 'H': case 'h': case 'k': case 'K': case 'm': case 's': case 'S':
            return true;
        case 'M': case 'L':
            // One or two M's are a number; three or more are a month name.
            return t.count <= 2;
        default:
            return false;
    }
}

// Letters the reader accepts; the writer simply skips any other letter, while the reader fails on
// it.
bool isKnown(char letter) {
    switch (letter) {
        case 'y': case 'M': case 'L': case 'd': case 'H': case 'h': case 'k': case 'K': case 'm':
        case 's': case 'S': case 'a': case 'E': case 'G': case 'Z':
            return true;
        default:
            return false;
    }
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

std::string padded(long long value, int width) {
    bool negative = value < 0;
    std::string digits = std::to_string(negative ? -value : value);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

// Four letters give the full name, five or more its first letter, and fewer than four its first
// three letters: "March", "M", "Mar".
std::string name(const char* full, int count) {
    std::string text = full;
    if (count == 4) return text;
    if (count >= 5) return text.substr(0, 1);
    return text.substr(0, 3);
}

std::string offsetText(int offset, int count) {
    char sign = offset < 0 ? '-' : '+';
    int a = std::abs(offset);
    // Seconds are dropped from the offset. -19800 gives "-0530", "GMT-05:30" with four Z's, and
    // "-05:30" with five or more.
    std::string hh = padded(a / 3600, 2), mm = padded(a / 60 % 60, 2);
    if (count == 4) return std::string("GMT") + sign + hh + ":" + mm;
    if (count >= 5) return std::string(1, sign) + hh + ":" + mm;
    return std::string(1, sign) + hh + mm;
}

struct Fields {
    // Defaults for whatever a read pattern leaves out.
    long long year = 2000;
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
    double fraction = 0;  // of a second
    int weekday = 6;      // 0 Sunday
};

Fields fieldsOf(double wall) {
    Fields f;
    double days = std::floor(wall / 86400.0);
    double rest = wall - days * 86400.0;
    long long d = static_cast<long long>(days);
    DeviceTimeZone::civilFromDays(d, f.year, f.month, f.day);
    // Day 0 (1 January 1970) is a Thursday, 4 with Sunday as 0. Adding 11 keeps the remainder
    // non-negative before 1970: day -1 gives 10 % 7 = 3, a Wednesday.
    f.weekday = static_cast<int>(((d % 7) + 11) % 7);
    double whole = std::floor(rest);
    int secs = static_cast<int>(whole);
    f.hour = secs / 3600;
    f.minute = secs / 60 % 60;
    f.second = secs % 60;
    f.fraction = rest - whole;
    return f;
}

// Case-insensitive match of one of the names (full, then three letters).
int matchName(std::string_view text, std::size_t& at, const char* const* names, int n) {
    auto matches = [&](std::string_view candidate) {
        if (text.size() - at < candidate.size()) return false;
        for (std::size_t k = 0; k < candidate.size(); ++k) {
            if (std::tolower(static_cast<unsigned char>(text[at + k])) !=
                std::tolower(static_cast<unsigned char>(candidate[k])))
                return false;
        }
        return true;
    };
    // Every full name is tried before any abbreviation, so "March" is taken whole instead of
    // stopping after "Mar".
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < n; ++i) {
            std::string_view candidate = names[i];
            if (pass == 1) candidate = candidate.substr(0, 3);
            if (matches(candidate)) {
                at += candidate.size();
                return i;
            }
        }
    }
    return -1;
}

}  // namespace

void DateFormatter::setDateStyle(Style style) {
    style_ = style;
    // Any style but Short clears the pattern: nothing is written, and only an empty text reads.
    format_ = style == Style::Short ? "M/d/yy" : "";
}

std::shared_ptr<const DeviceTimeZone> DateFormatter::zone() const {
    // A formatter without its own zone follows the current device zone at each call.
    return zone_ ? zone_ : DeviceTimeZone::current();
}

std::string DateFormatter::stringFromDate(const kit::Date& date) const {
    auto z = zone();
    // The same offset feeds the wall fields and the Z output, so the written fields and offset
    // agree.
    int offset = z->secondsFromGMT(date.secondsSince1970);
    Fields f = fieldsOf(date.secondsSince1970 + offset);
    std::string out;
    for (const Token& t : tokenize(format_)) {
        switch (t.letter) {
            case 0: out += t.literal; break;
            // Two y's write the last two digits (2016 gives "16"); other counts pad the full year
            // to that width.
            case 'y': out += t.count == 2 ? padded(f.year % 100, 2) : padded(f.year, t.count); break;
            case 'M':
            case 'L':
                out += t.count <= 2 ? padded(f.month, t.count) : name(kMonths[f.month - 1], t.count);
                break;
            case 'd': out += padded(f.day, t.count); break;
            case 'H': out += padded(f.hour, t.count); break;
            case 'k': out += padded(f.hour == 0 ? 24 : f.hour, t.count); break;
            case 'h': out += padded(f.hour % 12 == 0 ? 12 : f.hour % 12, t.count); break;
            case 'K': out += padded(f.hour % 12, t.count); break;
            case 'm': out += padded(f.minute, t.count); break;
            case 's': out += padded(f.second, t.count); break;
            case 'S': {
                // Truncated, as the platform writes fractions.
                double scaled = std::floor(f.fraction * std::pow(10.0, t.count) + 1e-6);
                out += padded(static_cast<long long>(scaled), t.count);
                break;
            }
            case 'a': out += f.hour < 12 ? "AM" : "PM"; break;
            case 'E': out += name(kWeekdays[f.weekday], t.count); break;
            case 'G': out += t.count == 4 ? "Anno Domini" : "AD"; break;
            case 'Z': out += offsetText(offset, t.count); break;
            default: break;
        }
    }
    return out;
}

std::optional<kit::Date> DateFormatter::dateFromString(const std::string& text) const {
    std::vector<Token> tokens = tokenize(format_);
    Fields f;
    std::optional<int> parsedOffset;
    int hour12 = -1;
    std::optional<bool> pm;
    bool twoDigitYear = false;
    std::size_t at = 0;
    for (std::size_t ti = 0; ti < tokens.size(); ++ti) {
        const Token& t = tokens[ti];
        if (t.letter == 0) {
            if (text.compare(at, t.literal.size(), t.literal) != 0) return std::nullopt;
            at += t.literal.size();
            continue;
        }
        if (!isKnown(t.letter)) return std::nullopt;
        if (isNumeric(t)) {
            // A number followed directly by another numeric token takes exactly its letter count
            // of digits, so "20160209" reads with "yyyyMMdd". Otherwise it takes up to nine
            // digits, ending at the first non-digit.
            bool abutting = ti + 1 < tokens.size() && isNumeric(tokens[ti + 1]);
            std::size_t maxDigits = abutting ? static_cast<std::size_t>(t.count) : 9;
            std::size_t start = at;
            long long value = 0;
            while (at < text.size() && at - start < maxDigits &&
                   std::isdigit(static_cast<unsigned char>(text[at])))
                value = value * 10 + (text[at++] - '0');
            std::size_t digits = at - start;
            if (digits == 0 || (abutting && digits < static_cast<std::size_t>(t.count)))
                return std::nullopt;
            switch (t.letter) {
                case 'y':
                    f.year = value;
                    // Only a two-letter year read as exactly two digits counts as a short year;
                    // "yy" reading "2016" keeps 2016.
                    twoDigitYear = t.count == 2 && digits == 2;
                    break;
                case 'M': case 'L': f.month = static_cast<int>(value); break;
                case 'd': f.day = static_cast<int>(value); break;
                case 'H': f.hour = static_cast<int>(value); if (value > 23) return std::nullopt; break;
                case 'k':
                    if (value < 1 || value > 24) return std::nullopt;
                    f.hour = static_cast<int>(value % 24);
                    break;
                case 'h':
                    if (value < 1 || value > 12) return std::nullopt;
                    // On the twelve-hour clock, 12 is stored as 0, so once the mark is applied 12
                    // AM is midnight and 12 PM is noon.
                    hour12 = static_cast<int>(value % 12);
                    break;
                case 'K':
                    if (value > 11) return std::nullopt;
                    hour12 = static_cast<int>(value);
                    break;
                case 'm': f.minute = static_cast<int>(value); break;
                case 's': f.second = static_cast<int>(value); break;
                // The scale comes from the digits read: "5" is 0.5 and "050" is 0.05.
                case 'S': f.fraction = static_cast<double>(value) / std::pow(10.0, digits); break;
                default: break;
            }
            continue;
        }
        switch (t.letter) {
            case 'M':
            case 'L': {
                int m = matchName(text, at, kMonths, 12);
                if (m < 0) return std::nullopt;
                f.month = m + 1;
                break;
            }
            case 'E':
                if (matchName(text, at, kWeekdays, 7) < 0) return std::nullopt;
                break;
            case 'a': {
                static const char* const marks[] = {"AM", "PM"};
                int m = matchName(text, at, marks, 2);
                if (m < 0) return std::nullopt;
                pm = m == 1;
                break;
            }
            case 'G':
                // Only the two Anno Domini forms are accepted.
                if (text.compare(at, 11, "Anno Domini") == 0) at += 11;
                else if (text.compare(at, 2, "AD") == 0) at += 2;
                else return std::nullopt;
                break;
            case 'Z': {
                // "Z" alone means UTC. Otherwise the text needs an optional "GMT", a sign, two
                // hour digits, an optional colon and two minute digits, as in "+0530" or
                // "GMT-05:30".
                if (text.compare(at, 1, "Z") == 0) {
                    ++at;
                    parsedOffset = 0;
                    break;
                }
                if (text.compare(at, 3, "GMT") == 0) at += 3;
                if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
                int sign = text[at++] == '-' ? -1 : 1;
                auto two = [&](int& out) {
                    if (at + 2 > text.size() || !std::isdigit(static_cast<unsigned char>(text[at])) ||
                        !std::isdigit(static_cast<unsigned char>(text[at + 1])))
                        return false;
                    out = (text[at] - '0') * 10 + (text[at + 1] - '0');
                    at += 2;
                    return true;
                };
                int hh = 0, mm = 0;
                if (!two(hh)) return std::nullopt;
                if (at < text.size() && text[at] == ':') ++at;
                if (!two(mm) || hh > 18 || mm > 59) return std::nullopt;
                parsedOffset = sign * (hh * 3600 + mm * 60);
                break;
            }
            default: return std::nullopt;
        }
    }
    // Text left after the last token fails the read, so "2016-02-09x" does not read with
    // "yyyy-MM-dd".
    if (at != text.size()) return std::nullopt;

    // A twelve-hour value without a mark counts as AM. A mark on a 24-hour value adds 12 only to
    // hours before noon, so "13 PM" stays 13.
    if (hour12 >= 0) f.hour = hour12 + (pm.value_or(false) ? 12 : 0);
    else if (pm && f.hour < 12 && *pm) f.hour += 12;
    if (twoDigitYear) {
        // Two-digit years fall in the 100 years that start 80 years ago.
        long long nowYear = fieldsOf(kit::RunLoop::main().date().secondsSince1970).year;
        // If the current year were 2030, start is 1950, and the year is 1900 plus the two digits,
        // plus 100 when that falls before 1950: "30" gives 2030 and "50" gives 1950.
        long long start = nowYear - 80;
        long long year = start - ((start % 100) + 100) % 100 + f.year;
        if (year < start) year += 100;
        f.year = year;
    }
    // The day is checked against the month's real length, so "2015-02-29" fails; hours were
    // already checked when read.
    if (f.year < 1 || f.month < 1 || f.month > 12 || f.day < 1 ||
        f.day > DeviceTimeZone::daysInMonth(f.year, f.month) || f.minute > 59 || f.second > 59)
        return std::nullopt;

    double wall = static_cast<double>(DeviceTimeZone::daysFromCivil(f.year, f.month, f.day)) * 86400.0 +
                  f.hour * 3600.0 + f.minute * 60.0 + f.second + f.fraction;
    // An offset read from the text fixes the moment directly; otherwise the formatter's zone turns
    // the wall time into a moment.
    double moment = parsedOffset ? wall - *parsedOffset : zone()->moment(wall);
    return kit::Date{moment};
}
