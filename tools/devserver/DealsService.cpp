/*
 * Answers the deals service's nearby-offers request and its picture host from the sample offers.
 * around first checks the path position, the category and the paging query. It then ranks the
 * offers by their nearest place, pages them, moves each place to GCJ-02 and puts the server's
 * address into picture addresses before trimming keys. picture draws a PNG with cairo from a "w.h"
 * size and a name, and aroundURL builds the fixed request that settings point at. The functions
 * share no state, and each call reads only its arguments and the sample data.
 */
#include "devserver/DealsService.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

namespace devserver {

namespace {

// Every refusal in this file is a 400 with a JSON body naming what was wrong, for example
// {"error": "bad limit"}.
ServiceReply badRequest(const std::string& why) {
    return jsonReply(nlohmann::json{{"error", why}}, 400);
}

// Empty pieces between separators are kept, and an empty text gives no pieces at all. So "a,,b"
// gives "a", "" and "b", while "fields=" gives an empty set that turns each offer into {}.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// The search resumes after the inserted text, so a replacement that itself contains the searched
// text is not expanded again.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

ServiceReply DealsService::around(const SampleData& data, const std::string& position, const std::string& cate,
                                  const Params& query, const std::string& base) {
    // The path position is checked before any query value, so a bad position is reported even when
    // the limit is bad too. The category is only checked for being an integer; it does not filter
    // the offers.
    auto centre = parseCoordinate(position, false);
    if (!centre) return badRequest("bad position");
    if (!parseInteger(cate)) return badRequest("bad category");
    double distance = kDefaultDistance;
    if (auto d = param(query, "distance")) {
        auto n = parseNumber(*d);
        // A distance of 0 is allowed and keeps only offers with a place exactly at the position.
        if (!n || *n < 0) return badRequest("bad distance");
        distance = *n;
    }
    long offset = 0, limit = kDefaultLimit;
    if (auto o = param(query, "offset")) {
        auto n = parseInteger(*o);
        if (!n || *n < 0) return badRequest("bad offset");
        offset = *n;
    }
    if (auto l = param(query, "limit")) {
        auto n = parseInteger(*l);
        // A limit must be between 1 and 100; no value is clamped into that range.
        if (!n || *n < 1 || *n > 100) return badRequest("bad limit");
        limit = *n;
    }
    std::optional<std::set<std::string>> fields;
    if (auto f = param(query, "fields")) {
        auto names = split(*f, ',');
        fields = std::set<std::string>(names.begin(), names.end());
    }

    // Offers with a place in reach, nearest first; then those without places.
    std::vector<std::pair<double, const nlohmann::json*>> near;
    std::vector<const nlohmann::json*> placeless;
    for (const auto& deal : data.deals()) {
        // Offers with an empty "rdplocs" list go after all offers in reach, whatever the distance.
        const auto& places = deal["rdplocs"];
        if (places.empty()) {
            placeless.push_back(&deal);
            continue;
        }
        // An offer's distance is the distance of its nearest place. Places 3 km and 1.2 km away
        // give 1200 m, which is inside the default 2051.
        double best = INFINITY;
        for (const auto& p : places)
            best = std::min(best, distanceMetres(*centre, {p["lat"].get<double>(), p["lng"].get<double>()}));
        if (best <= distance) near.push_back({best, &deal});
    }
    // stable_sort keeps the sample file's order between offers at equal distance.
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const nlohmann::json*> all;
    for (const auto& [metres, deal] : near) all.push_back(deal);
    all.insert(all.end(), placeless.begin(), placeless.end());

    nlohmann::json list = nlohmann::json::array();
    // Paging runs over the merged list. For example, offset 5 with limit 30 skips the five nearest
    // offers, and an offset past the end gives an empty page.
    for (std::size_t i = std::size_t(offset); i < all.size() && list.size() < std::size_t(limit); ++i) {
        // The offer is copied, so rewriting its places, picture address and keys leaves the loaded
        // sample data unchanged.
        nlohmann::json offer = *all[i];
        nlohmann::json places = nlohmann::json::array();
        for (const auto& p : offer["rdplocs"]) {
            SamplePlace at;
            at.latitude = p["lat"].get<double>();
            at.longitude = p["lng"].get<double>();
            at.countryCode = "CN";
            kit::LocationCoordinate2D gcj = at.gcj02();
            // The coordinates are rounded to six decimals, so 39.98347812 becomes 39.983478.
            places.push_back({{"lat", std::round(gcj.latitude * 1e6) / 1e6}, {"lng", std::round(gcj.longitude * 1e6) / 1e6}});
        }
        offer["rdplocs"] = places;
        // Only a string "imgurl" is rewritten; any other value is passed on as it is.
        if (offer.contains("imgurl") && offer["imgurl"].is_string())
            offer["imgurl"] = replaceAll(offer["imgurl"].get<std::string>(), "{base}", base);
        // Keys are picked last, so "rdplocs" and "imgurl" are already rewritten when they are
        // kept.
        if (fields) {
            nlohmann::json picked = nlohmann::json::object();
            for (auto it = offer.begin(); it != offer.end(); ++it)
                if (fields->count(it.key())) picked[it.key()] = it.value();
            offer = picked;
        }
        list.push_back(offer);
    }
    // "count" is the number of matching offers before paging, not the size of this page.
    ServiceReply reply = jsonReply(nlohmann::json{{"data", list}, {"count", all.size()}});
    // The content type is set after jsonReply, so the body stays JSON while the label changes.
    reply.contentType = "text/html; charset=utf-8";
    return reply;
}

ServiceReply DealsService::picture(const std::string& size, const std::string& name) {
    // The size is split at its first dot, so "104.63" gives "104" and "63". A size without a dot
    // is refused.
    auto dot = size.find('.');
    if (dot == std::string::npos) return badRequest("bad size");
    auto w = parseInteger(size.substr(0, dot));
    auto h = parseInteger(size.substr(dot + 1));
    if (!w || !h || *w < 1 || *h < 1 || *w > kMaxPicture || *h > kMaxPicture) return badRequest("bad size");
    // A warm colour per name, with a plate in the middle.
    std::size_t seed = std::hash<std::string>{}(name);
    // The hue lies between 0 and 359/360. std::hash is implementation-defined, so a name's colour
    // stays the same within one build but may differ across standard libraries.
    double hue = double(seed % 360) / 360.0;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(*w), int(*h));
    cairo_t* cr = cairo_create(surface);
    // Red rises from 0.75 to 0.95 with the hue, green falls from 0.65 to 0.35, and blue stays
    // fixed.
    cairo_set_source_rgb(cr, 0.75 + 0.2 * hue, 0.35 + 0.3 * (1 - hue), 0.15);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.98, 0.94, 0.85);
    // The plate's radius is a third of the shorter side. A 104 x 63 picture gets a plate centred
    // at (52, 31.5) with radius 21.
    cairo_arc(cr, double(*w) / 2, double(*h) / 2, std::min(*w, *h) / 3.0, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* bytes, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(bytes), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    ServiceReply reply;
    reply.contentType = "image/png";
    reply.body = std::move(png);
    return reply;
}

std::string DealsService::aroundURL(const std::string& base) {
    std::string campaign;
    for (int i = 0; i < 699; ++i) campaign += (i % 9 == 8) ? '_' : "AaBbCc0123456789"[i % 16];
    const std::string uuid = "0A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F9";
    // The query keys and the signing values are fixed, so every call with the same base gives the
    // same address, and around checks none of those values.
    return base + "/group/v1/deal/select/position/39.983478,116.318049/cate/1?" +
           "__skck=09d2b1c5e0f3a4b6c7d8e9f0a1b2c3d4&__skcy=kQ3vX9mZ2pL7wR4tY8uI1oE6aS0%3D" +
           "&__skno=5B1C9E2A-7D3F-4A8B-9C6E-1F2A3B4C5D6E&__skts=1436506547.123456" +
           "&__skua=7f9e8d7c6b5a4f3e2d1c0b9a8f7e6d5c&__vhost=api.deals.example.com&ci=1&client=iphone" +
           "&distance=2051&fields=slug%2Ccate%2Csubcate%2Crdplocs%2Cimgurl%2Ctitle%2Csmstitle%2Cprice"
           "%2Cbrandname%2Cmname%2Crating%2Crate-count%2Capplelottery%2Cid" +
           "&limit=30&movieBundleVersion=100&msid=5B1C9E2A-7D3F-4A8B-9C6E-1F2A3B4C5D6E2015-07-10-13-12345" +
           "&mypos=39.983478%2C116.318049&offset=0&sort=defaults&ste=_b0&userid=12345&utm_campaign=" + campaign +
           "&utm_content=" + uuid + "&utm_medium=iphone&utm_source=AppStore&utm_term=5.7&uuid=" + uuid +
           "&version_name=5.7";
}

}  // namespace devserver
