/*
 * Turns numbers into text and text into numbers without using the process locale. Printing goes
 * through std::to_chars: fixed notation for f, fixed and f3_6, and shortest scientific digits that
 * number() lays out again by hand. parseFloat and parseDouble first find the leading decimal
 * number with scanNumber, hand its unsigned body to std::from_chars, and let overflows settle
 * out-of-range results from the digits. parseInteger does its own scan with saturation. format
 * fills printf-style conversions with texts the caller has already made.
 */
#include "kit/foundation/Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace kit::fmt {

namespace {

// Every double prints in fixed notation within 309 integer digits, a sign, a
// point and the decimals.
constexpr int kMaxDecimals = 1100;

// The buffer has 400 bytes beyond the decimals, room for the 309 integer digits, sign and point of
// any double in fixed notation; the string is then cut to what to_chars wrote.
std::string toChars(double value, std::chars_format form, int precision) {
    std::string out(400 + std::size_t(precision), '\0');
    auto r = std::to_chars(out.data(), out.data() + out.size(), value, form, precision);
    out.resize(std::size_t(r.ptr - out.data()));
    return out;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The longest leading decimal number of a text after white space: sign,
// digits, an optional point with digits, an optional exponent. Empty when the
// text does not start with one.
struct NumberPrefix {
    bool negative = false;
    std::string_view body;  // without the sign
};

// Worked cases: "  -12.5e3x" gives negative and body "12.5e3"; "5." and ".5" keep their point; a
// lone "." or "-" has no digits and gives an empty body; "1e" and "1e+" stop before the e, giving
// "1".
NumberPrefix scanNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    NumberPrefix out;
    // The sign stays out of body because std::from_chars refuses a leading '+'; parseReal applies
    // it afterwards.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        out.negative = text[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        std::size_t j = i + 1;
        std::size_t fraction = 0;
        while (j < text.size() && isDigit(text[j])) ++j, ++fraction;
        if (digits + fraction > 0) {
            i = j;
            digits += fraction;
        }
    }
    if (digits == 0) return {};
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) ++j;
            i = j;
        }
    }
    out.body = text.substr(start, i - start);
    return out;
}

// For a number the parser could not hold: whether its magnitude is beyond the
// largest value (overflow) rather than below the smallest (underflow).
bool overflows(std::string_view body) {
    std::size_t mantissaEnd = body.find_first_of("eE");
    if (mantissaEnd == std::string_view::npos) mantissaEnd = body.size();
    const std::string_view mantissa = body.substr(0, mantissaEnd);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    // Decimal exponent of the first significant digit.
    long long magnitude = 0;
    bool found = false;
    for (std::size_t k = 0; k < mantissa.size() && !found; ++k) {
        if (mantissa[k] == '.' || mantissa[k] == '0') continue;
        found = true;
        // The power of ten of the first digit other than zero: "123.4" (point 3, digit at 0) gives
        // 2, and "0.005" (point 1, digit at 4) gives -3. A mantissa of only zeros never counts as
        // overflow.
        magnitude = k < point ? (long long)(point - k) - 1 : -(long long)(k - point);
    }
    if (!found) return false;
    long long exponent = 0;
    if (mantissaEnd < body.size()) {
        std::size_t j = mantissaEnd + 1;
        bool negative = false;
        if (j < body.size() && (body[j] == '+' || body[j] == '-')) negative = body[j++] == '-';
        for (; j < body.size(); ++j) {
            // Capping at one billion keeps the accumulation inside long long, and an exponent that
            // large already decides the sign of the sum.
            exponent = std::min<long long>(exponent * 10 + (body[j] - '0'), 1'000'000'000);
        }
        if (negative) exponent = -exponent;
    }
    // "1e400" gives 0 + 400 > 0, so overflow; "0.001e-400" gives -3 - 400, so underflow.
    return magnitude + exponent > 0;
}

template <typename T>
T parseReal(std::string_view text) {
    NumberPrefix n = scanNumber(text);
    if (n.body.empty()) return 0;
    T value = 0;
    auto r = std::from_chars(n.body.data(), n.body.data() + n.body.size(), value,
                             std::chars_format::general);
    // An out-of-range result carries no usable value, so overflows decides between infinity and
    // zero; the later sign turns "-1e400" into minus infinity.
    if (r.ec == std::errc::result_out_of_range) {
        value = overflows(n.body) ? std::numeric_limits<T>::infinity() : T(0);
    } else if (r.ec != std::errc()) {
        value = 0;
    }
    return n.negative ? -value : value;
}

}  // namespace

std::string f(double value) { return fixed(value, 6); }

std::string fixed(double value, int decimals) {
    // Clamping keeps the decimals between 0 and kMaxDecimals, which also bounds the buffer that
    // toChars allocates.
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    return toChars(value, std::chars_format::fixed, decimals);
}

std::string f3_6(double value) {
    std::string s = fixed(value, 6);
    if (s.size() < 3) s.insert(0, 3 - s.size(), ' ');
    return s;
}

std::string integer(std::int64_t value) {
    // 24 bytes hold the longest int64 text, "-9223372036854775808", which is 20 characters.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string number(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The shortest digits that read back as the same double, laid out as "%g"
    // lays out seventeen significant digits: plain unless the exponent is
    // below -4 or reaches 17.
    char buf[64];
    // Scientific to_chars without a precision gives the shortest digits that round-trip. The
    // mantissa digits (without the point) and the exponent are then placed by hand.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, std::size_t(r.ptr - buf));
    bool negative = false;
    if (!sci.empty() && sci.front() == '-') {
        negative = true;
        sci.remove_prefix(1);
    }
    std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    std::string_view expText = sci.substr(e + 1);
    if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent);

    std::string out = negative ? "-" : "";
    // 151.2086 is "1.512086e+02": digits "1512086" with exponent 2 give three integer digits,
    // "151.2086". 40.0 is "4e+01" and is padded to "40". 0.001 (exponent -3) becomes "0.", two
    // zeros, then "1". 1e-5 stays "1e-05".
    if (exponent < -4 || exponent >= 17) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        int mag = exponent < 0 ? -exponent : exponent;
        if (mag < 10) out += '0';
        out += std::to_string(mag);
    } else if (exponent < 0) {
        out += "0.";
        out.append(std::size_t(-exponent - 1), '0');
        out += digits;
    } else {
        const std::size_t intDigits = std::size_t(exponent) + 1;
        if (digits.size() <= intDigits) {
            out += digits;
            out.append(intDigits - digits.size(), '0');
        } else {
            out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
        }
    }
    return out;
}

float parseFloat(std::string_view text) { return parseReal<float>(text); }

double parseDouble(std::string_view text) { return parseReal<double>(text); }

std::int64_t parseInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate as a negative number so that the smallest value fits; past
    // the range the result stays at the nearest end, as the platform's does.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t acc = 0;
    bool saturated = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        const int d = text[i] - '0';
        if (saturated) continue;
        // acc*10 - d stays at or above the minimum exactly when acc is at least (kMin + d) / 10.
        // With d = 8 that bound is -922337203685477580, which reaches kMin itself. Digits after
        // saturation are still consumed but change nothing.
        if (acc < (kMin + d) / 10) {
            saturated = true;
            acc = kMin;
        } else {
            acc = acc * 10 - d;
        }
    }
    if (negative) return acc;
    // A magnitude of 2^63 or more ends as kMin, and its positive reading clamps to the maximum.
    // Text with no digits returns 0.
    if (acc == kMin) return std::numeric_limits<std::int64_t>::max();
    return -acc;
}

std::string format(std::string_view pattern, std::initializer_list<std::string> args) {
    static constexpr std::string_view kFlags = "-+ #0'";
    static constexpr std::string_view kLength = "hlqLzjt";
    static constexpr std::string_view kConversions = "@dDiuUxXoOfFeEgGaAcCsSp";
    std::string out;
    out.reserve(pattern.size());
    auto next = args.begin();
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out.push_back('%');
            i += 2;
            continue;
        }
        // Flags, width, precision (either may be '*') and length modifiers are skipped, so "%5.2f"
        // or "%zd" is one conversion taking one argument. Once the arguments run out, a conversion
        // prints nothing; extra arguments go unused.
        std::size_t j = i + 1;
        while (j < pattern.size() && kFlags.find(pattern[j]) != std::string_view::npos) ++j;
        while (j < pattern.size() && (isDigit(pattern[j]) || pattern[j] == '*')) ++j;
        if (j < pattern.size() && pattern[j] == '.') {
            ++j;
            while (j < pattern.size() && (isDigit(pattern[j]) || pattern[j] == '*')) ++j;
        }
        while (j < pattern.size() && kLength.find(pattern[j]) != std::string_view::npos) ++j;
        if (j < pattern.size() && kConversions.find(pattern[j]) != std::string_view::npos) {
            if (next != args.end()) out += *next++;
            i = j + 1;
        } else {
            // Not a conversion: the percent sign stands as written.
            out.push_back('%');
            // Only the '%' is consumed, so what follows is copied as ordinary text: "%k" stays
            // "%k", and a trailing "%" stays as well.
            ++i;
        }
    }
    return out;
}

}  // namespace kit::fmt
