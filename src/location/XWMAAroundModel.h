#pragma once
// One offer of the deals service's reply ("data" list): the merchant's
// name, the price, the picture address ("w.h" in it stands for the
// picture's size) and the merchant's places (objects with "lat" and "lng",
// kept as they came). Texts are nil when the reply leaves them out; the
// price is kept as the reply's value (null when missing).

#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/location/GeoLocation.h"
#include "kit/ui/RecordMapper.h"

class XWMAAroundModel {
public:
    std::optional<std::string> mname;
    kit::Value price;
    std::optional<std::string> imgurl;
    kit::Value rdplocs;

    static const kit::RecordMapper<XWMAAroundModel>& mapper();

    // The pin's subtitle: the price followed by "元" ("25元"); nil when the
    // offer has no price (a number, or a text).
    std::optional<std::string> priceText() const;
    // The first place's position when its "lat" and "lng" are finite
    // numbers (or numeric texts) within range; nullopt otherwise.
    std::optional<kit::LocationCoordinate2D> firstPlace() const;
    // The picture address for a picture of the size ("104.63"): every
    // "w.h" replaced; nil without an address.
    std::optional<std::string> imageURL(const std::string& size) const;
};
