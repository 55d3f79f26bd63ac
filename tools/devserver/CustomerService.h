#pragma once
// The own server's customer-list route as the development server plays it:
//   POST /customer/citylist   form: city, lat, lng (GCJ-02, as the system
//                             sends its position)
// answered from resources/sample/customers.json:
//   {"result": {"address": [entries], "mobile": [entries],
//               "location": {"lat", "lng"}}}
// The city matches a sample city by name, with or without a closing "市".
// Each entry with at least two coordinate numbers ([lng, lat, ...]) gets
// "distance": kilometres (three decimals) from the request's position; an
// entry without coordinates keeps the distance stored with it, if any. A
// request without a usable position (missing, not numbers, or 0,0) fills no
// distance. An unknown city answers two empty arrays and the request's
// position; a request without a city is refused (400).

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "devserver/ServiceReply.h"

namespace devserver {

class CustomerData {
public:
    // nullptr with a message in *error when the file is missing or has no
    // "cities" list of objects with a "city" name.
    static std::shared_ptr<const CustomerData> load(const std::string& path, std::string* error = nullptr);
    static std::shared_ptr<const CustomerData> parse(const std::string& text, std::string* error = nullptr);

    const nlohmann::json& cities() const { return cities_; }

private:
    nlohmann::json cities_;
};

class CustomerService {
public:
    static constexpr const char* kPath = "/customer/citylist";
    // data may be nullptr: every city is then unknown.
    static ServiceReply cityList(const CustomerData* data, const Params& form);
};

}  // namespace devserver
