#pragma once
// Something a map shows at a coordinate: a pin, the user's position. Title
// and subtitle are nil (nullopt) until set, apart from "" (empty text).

#include <optional>
#include <string>

#include "kit/location/GeoLocation.h"

namespace kit {

class Annotation {
public:
    virtual ~Annotation() = default;
    virtual LocationCoordinate2D coordinate() const = 0;
    virtual std::optional<std::string> title() const { return std::nullopt; }
    virtual std::optional<std::string> subtitle() const { return std::nullopt; }
};

}  // namespace kit
