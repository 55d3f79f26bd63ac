/*
 * Serves a customer city list from a JSON document. load reads the file, and parse checks that the
 * document is an object whose "cities" list holds only objects with a string "city"; that list is
 * kept in a read-only CustomerData shared through shared_ptr. cityList looks up the requested
 * city, ignoring a trailing "市". It returns the city's address and mobile lists, adding a distance
 * in kilometres to each entry with coordinates when the request gives a usable position. A missing
 * city field gets status 400 in a result object with a code and message.
 */
#include "devserver/CustomerService.h"

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "devserver/SampleData.h"

namespace devserver {

namespace {

using nlohmann::json;

// Strips one trailing "市" unless it is the whole name, so "上海市" and "上海" compare equal.
std::string withoutCitySuffix(const std::string& name) {
    const std::string suffix = "市";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return name.substr(0, name.size() - suffix.size());
    return name;
}

// A null data pointer, meaning no customer data, finds nothing; otherwise the first match in list
// order wins.
const json* findCity(const CustomerData* data, const std::string& name) {
    if (!data) return nullptr;
    for (const auto& city : data->cities()) {
        const auto& n = city["city"];
        if (n.is_string() && withoutCitySuffix(n.get<std::string>()) == withoutCitySuffix(name)) return &city;
    }
    return nullptr;
}

std::optional<kit::LocationCoordinate2D> coordinatesOf(const json& entry) {
    auto found = entry.find("coordinates");
    // Coordinates are stored as [lng, lat], longitude first. An entry without two numbers gets no
    // distance.
    if (found == entry.end() || !found->is_array() || found->size() < 2) return std::nullopt;
    const json& lng = (*found)[0];
    const json& lat = (*found)[1];
    if (!lng.is_number() || !lat.is_number()) return std::nullopt;
    return kit::LocationCoordinate2D{lat.get<double>(), lng.get<double>()};
}

json withDistances(const json& entries, const std::optional<kit::LocationCoordinate2D>& from) {
    json out = json::array();
    if (!entries.is_array()) return out;
    // Each entry is taken by value, so a distance can be added without changing the loaded data.
    for (json entry : entries) {
        if (from && entry.is_object()) {
            if (auto at = coordinatesOf(entry)) {
                double km = distanceMetres(*from, *at) / 1000.0;
                // Rounds to three decimals of a kilometre: 1234.56 m is 1.23456 km, which becomes
                // 1.235.
                entry["distance"] = std::round(km * 1000.0) / 1000.0;
            }
        }
        out.push_back(std::move(entry));
    }
    return out;
}

ServiceReply refused(int status, const std::string& message) {
    return jsonReply(json{{"result", json{{"code", status}, {"message", message}}}}, status);
}

}  // namespace

std::shared_ptr<const CustomerData> CustomerData::load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), error);
}

std::shared_ptr<const CustomerData> CustomerData::parse(const std::string& text, std::string* error) {
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("cities") || !doc["cities"].is_array()) {
        if (error) *error = "customer data: expected an object with a \"cities\" list";
        return nullptr;
    }
    for (const auto& city : doc["cities"]) {
        if (!city.is_object() || !city.contains("city") || !city["city"].is_string()) {
            if (error) *error = "customer data: a city without a \"city\" name";
            return nullptr;
        }
    }
    auto data = std::make_shared<CustomerData>();
    // parse checks only the city name. The address, mobile and location fields are read leniently
    // later, with defaults when missing.
    data->cities_ = std::move(doc["cities"]);
    return data;
}

ServiceReply CustomerService::cityList(const CustomerData* data, const Params& form) {
    auto city = param(form, "city");
    if (!city || city->empty()) return refused(400, "missing field: city");
    std::optional<double> lat, lng;
    if (auto t = param(form, "lat")) lat = parseNumber(*t);
    if (auto t = param(form, "lng")) lng = parseNumber(*t);
    std::optional<kit::LocationCoordinate2D> from;
    // A position is used only when both numbers parse, lie within range and are not both zero; (0,
    // 0) counts as no position.
    if (lat && lng && std::abs(*lat) <= 90 && std::abs(*lng) <= 180 && (*lat != 0 || *lng != 0))
        from = kit::LocationCoordinate2D{*lat, *lng};

    json result;
    if (const json* found = findCity(data, *city)) {
        result["address"] = withDistances(found->value("address", json::array()), from);
        result["mobile"] = withDistances(found->value("mobile", json::array()), from);
        // A stored "location" wins. Without one, the request's position is echoed back, with 0 for
        // a missing number.
        result["location"] = found->value("location", json{{"lat", lat.value_or(0)}, {"lng", lng.value_or(0)}});
    } else {
        result["address"] = json::array();
        result["mobile"] = json::array();
        result["location"] = json{{"lat", lat.value_or(0)}, {"lng", lng.value_or(0)}};
    }
    return jsonReply(json{{"result", result}});
}

}  // namespace devserver
