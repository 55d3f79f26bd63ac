/*
 * Maps one deals-reply record onto the offer's fields and derives what the map pin shows: the
 * price text, the first place's coordinate and the picture address sized for display.
 */
#include "location/XWMAAroundModel.h"

#include <cmath>

// Built once on first call as a function-local static and shared by every later caller; "mname"
// and "imgurl" are read as texts, while "price" and "rdplocs" are kept as raw values for the
// methods below to interpret.
const kit::RecordMapper<XWMAAroundModel>& XWMAAroundModel::mapper() {
    static const kit::RecordMapper<XWMAAroundModel> instance = [] {
        kit::RecordMapper<XWMAAroundModel> m;
        m.text("mname", &XWMAAroundModel::mname)
            .value("price", &XWMAAroundModel::price)
            .text("imgurl", &XWMAAroundModel::imgurl)
            .value("rdplocs", &XWMAAroundModel::rdplocs);
        return m;
    }();
    return instance;
}

std::optional<std::string> XWMAAroundModel::priceText() const {
    if (price.isNumber()) return price.description() + "元";
    if (const std::string* text = price.asString()) return *text + "元";
    return std::nullopt;
}

std::optional<kit::LocationCoordinate2D> XWMAAroundModel::firstPlace() const {
    const kit::Array* places = rdplocs.asArray();
    if (!places || places->empty()) return std::nullopt;
    const kit::Value& place = places->front();
    const kit::Value* lat = place.get("lat");
    const kit::Value* lng = place.get("lng");
    if (!lat || !lng) return std::nullopt;
    auto latitude = kit::RecordValues::number(*lat);
    auto longitude = kit::RecordValues::number(*lng);
    // A boolean "lat" or "lng" is refused whatever number makes of it.
    if (!latitude || !longitude || lat->isBool() || lng->isBool()) return std::nullopt;
    if (!std::isfinite(*latitude) || !std::isfinite(*longitude)) return std::nullopt;
    // Latitude is bounded by ±90 and longitude by ±180 degrees; the bounds themselves pass.
    if (std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180) return std::nullopt;
    return kit::LocationCoordinate2D{*latitude, *longitude};
}

std::optional<std::string> XWMAAroundModel::imageURL(const std::string& size) const {
    if (!imgurl) return std::nullopt;
    std::string url = *imgurl;
    const std::string token = "w.h";
    // The search resumes after the inserted size, so the size is never rescanned: "a/w.h.jpg" with
    // "104.63" gives "a/104.63.jpg".
    for (std::size_t at = url.find(token); at != std::string::npos; at = url.find(token, at + size.size()))
        url.replace(at, token.size(), size);
    return url;
}
