/*
 * Small helpers shared by the service handlers: a JSON reply, the value of a query parameter,
 * strict parsing of numbers and "a,b" coordinates, fixed-point formatting and a check for Chinese
 * language codes. The number parsers trim spaces and tabs and then require the whole rest of the
 * text to be consumed, and parseCoordinate applies that same strictness to each half.
 */
#include "devserver/ServiceReply.h"

#include <charconv>
#include <cmath>
#include <cctype>
#include <cstdio>

namespace devserver {

namespace {

// Only spaces and tabs are stripped from each end; an all-blank text gives the empty string, which
// the parsers then reject.
std::string trimmed(const std::string& text) {
    auto b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    auto e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

}  // namespace

ServiceReply jsonReply(const nlohmann::json& body, int status) {
    ServiceReply r;
    r.status = status;
    // Indent -1 gives compact one-line JSON, and the replace handler substitutes invalid UTF-8
    // instead of throwing.
    r.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return r;
}

std::optional<std::string> param(const Params& params, const std::string& name) {
    auto it = params.find(name);
    if (it == params.end()) return std::nullopt;
    return it->second;
}

std::optional<double> parseNumber(const std::string& text) {
    std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    // Decimal notation only: no "inf", "nan", hexadecimal or exponent forms.
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')) return std::nullopt;
    const char* begin = t.data();
    // from_chars does not accept a leading plus, so it is skipped here and "+5" parses as 5.
    if (*begin == '+') ++begin;
    double value = 0;
    auto [end, ec] = std::from_chars(begin, t.data() + t.size(), value);
    // Trailing text is rejected: in "1.5.2" parsing stops at the second dot, so end falls short
    // and the result is nullopt.
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<long> parseInteger(const std::string& text) {
    std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    long value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return value;
}

std::optional<kit::LocationCoordinate2D> parseCoordinate(const std::string& text, bool lngFirst) {
    auto comma = text.find(',');
    // Exactly one comma is required: "1,2,3" and "12" both give nullopt.
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) return std::nullopt;
    auto a = parseNumber(text.substr(0, comma));
    auto b = parseNumber(text.substr(comma + 1));
    if (!a || !b) return std::nullopt;
    // With lngFirst the two parts are swapped, so the coordinate is built in the same order as for
    // "lat,lng" text.
    kit::LocationCoordinate2D c = lngFirst ? kit::LocationCoordinate2D{*b, *a} : kit::LocationCoordinate2D{*a, *b};
    if (!c.isValid()) return std::nullopt;
    return c;
}

std::string fixed(double value, int decimals) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "0";
    std::string out(buffer, end);
    // A result that is all zeros but signed loses its minus: -0.001 at 2 decimals gives "-0.00",
    // which is returned as "0.00".
    if (out.find_first_not_of("-0.") == std::string::npos && !out.empty() && out[0] == '-') out.erase(0, 1);
    return out;
}

bool isChinese(const std::optional<std::string>& language) {
    // Only the first two characters decide, ignoring case, and the third must end the code or be a
    // separator: "ZH_tw" counts as Chinese, while "zhx" and "z" do not.
    if (!language || language->size() < 2) return false;
    char a = char(std::tolower(static_cast<unsigned char>((*language)[0])));
    char b = char(std::tolower(static_cast<unsigned char>((*language)[1])));
    return a == 'z' && b == 'h' && (language->size() == 2 || (*language)[2] == '-' || (*language)[2] == '_');
}

}  // namespace devserver
