#pragma once
// Lenient reads of fields of a web service's JSON reply. Replies come from
// outside, so every read checks the type: a field of an unexpected type
// reads as absent, never as a crash.

#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/location/GeoLocation.h"

namespace kit {

class ReplyFields {
public:
    // A text field: a text as it stands, a number as its shortest text;
    // null, missing, an empty array (some services' form of an empty text)
    // and anything else read as nullopt.
    static std::optional<std::string> text(const Value* v);
    static std::optional<std::string> text(const Value& object, const std::string& key);
    // text() or "".
    static std::string textOr(const Value& object, const std::string& key);
    // A number field: a number, or a text that is entirely a finite decimal
    // number ("35", "35.2"); nullopt otherwise.
    static std::optional<double> number(const Value* v);
    static std::optional<double> number(const Value& object, const std::string& key);
    // "lng,lat" (longitude first) with both parts numbers in range.
    static std::optional<LocationCoordinate2D> lngLat(const std::string& text);
};

}  // namespace kit
