/*
 * Reads typed fields from parsed JSON replies without trusting their types. text and number each
 * accept both text and number values. number and lngLat share strictNumber, which accepts only a
 * whole, finite, plain decimal string once blanks and tabs are trimmed. The overloads that take a
 * key look it up and delegate.
 */
#include "kit/location/ReplyFields.h"

#include <cmath>
#include <cctype>
#include <cstdlib>

#include "kit/foundation/Format.h"

namespace kit {

namespace {

// " 35.2 " reads as 35.2. "35.2abc", "0x1A", "nan" and "1e999" (which overflows to infinity) read
// as nullopt, as does a string that is empty or only blanks.
std::optional<double> strictNumber(const std::string& raw) {
    std::size_t b = raw.find_first_not_of(" \t");
    std::size_t e = raw.find_last_not_of(" \t");
    if (b == std::string::npos) return std::nullopt;
    std::string t = raw.substr(b, e - b + 1);
    const char* start = t.c_str();
    char* end = nullptr;
    double v = std::strtod(start, &end);
    // strtod follows the C locale, which the process never changes.
    if (end != start + t.size() || !std::isfinite(v)) return std::nullopt;
    // Hexadecimal and "inf"/"nan" spellings are not numbers of a reply.
    for (char c : t)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
              c == 'e' || c == 'E'))
            return std::nullopt;
    return v;
}

}  // namespace

std::optional<std::string> ReplyFields::text(const Value* v) {
    if (!v) return std::nullopt;
    if (const std::string* s = v->asString()) return *s;
    // Numbers become their description text, so a numeric field such as a postcode still reads as
    // text.
    if (v->isInteger() || v->isReal()) return v->description();
    return std::nullopt;
}

std::optional<std::string> ReplyFields::text(const Value& object, const std::string& key) {
    return text(object.get(key));
}

std::string ReplyFields::textOr(const Value& object, const std::string& key) {
    return text(object, key).value_or("");
}

std::optional<double> ReplyFields::number(const Value* v) {
    if (!v) return std::nullopt;
    if (v->isInteger() || v->isReal()) {
        double d = *v->toDouble();
        // A non-finite number is treated as absent, as the header's finite rule requires.
        if (std::isfinite(d)) return d;
        return std::nullopt;
    }
    if (const std::string* s = v->asString()) return strictNumber(*s);
    return std::nullopt;
}

std::optional<double> ReplyFields::number(const Value& object, const std::string& key) {
    return number(object.get(key));
}

std::optional<LocationCoordinate2D> ReplyFields::lngLat(const std::string& text) {
    std::size_t comma = text.find(',');
    // Exactly one comma is required: "116.39,39.9" is read, while "1,2,3" and "116.39" are
    // rejected.
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos)
        return std::nullopt;
    auto lng = strictNumber(text.substr(0, comma));
    auto lat = strictNumber(text.substr(comma + 1));
    if (!lng || !lat) return std::nullopt;
    // The parts are swapped into LocationCoordinate2D's latitude-first order, then range-checked.
    LocationCoordinate2D c{*lat, *lng};
    if (!c.isValid()) return std::nullopt;
    return c;
}

}  // namespace kit
