#pragma once
// What every service handler of the development server takes and gives:
// the request's decoded parameters (query, or form body for the own server)
// and a reply with status, content type and body. Handlers are plain
// functions of the sample data, so they run on any request thread.

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "kit/location/GeoLocation.h"

namespace devserver {

using Params = std::multimap<std::string, std::string>;

struct ServiceReply {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
};

// The reply's JSON text. Text that is not valid UTF-8 (it may echo a
// request) is replaced, never a failure.
ServiceReply jsonReply(const nlohmann::json& body, int status = 200);

// The first value of a parameter; nullopt when absent.
std::optional<std::string> param(const Params& params, const std::string& name);

// A finite decimal number that is the whole text (blanks around allowed).
std::optional<double> parseNumber(const std::string& text);
// A whole number that is the whole text.
std::optional<long> parseInteger(const std::string& text);
// "a,b" with both parts numbers; lngFirst: "lng,lat" (AMap), else "lat,lng"
// (Google). nullopt unless both are in range.
std::optional<kit::LocationCoordinate2D> parseCoordinate(const std::string& text, bool lngFirst);

// Fixed decimals, "." as the decimal point whatever the locale.
std::string fixed(double value, int decimals);
// Whether a language code asks for Chinese ("zh", "zh-CN", "zh-Hans" ...).
bool isChinese(const std::optional<std::string>& language);

}  // namespace devserver
