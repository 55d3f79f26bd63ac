/*
 * Builds the parameters for the customer-list POST from a place dictionary and sends them through
 * the shared HTTP manager. Each result reaches the caller only as (success, dictionary). Missing
 * parameters or an empty base URL fail at once without a request. A reply whose "result" is not a
 * dictionary fails, and so does a transport error; both are logged.
 */
#include "customermap/QVCommonRequest.h"

#include <charconv>

#include "kit/foundation/SharedInstances.h"
#include "kit/foundation/Log.h"
#include "shell/PXHTTPRequestManager.h"

namespace {

std::string removeAll(std::string text, const std::string& part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
    return text;
}

// Gives null when the key is missing, when its value is not text, or when the text is empty.
const std::string* nonEmptyText(const kit::Dictionary& dict, const std::string& key) {
    const kit::Value* value = dict.find(key);
    const std::string* text = value ? value->asString() : nullptr;
    return text && !text->empty() ? text : nullptr;
}

// A 32-bit float as a number value whose text is the float's own shortest
// form (120.15f travels as "120.15", not as its double expansion).
kit::Value floatNumber(float value) {
    // to_chars writes the shortest text that reads back as the same float. Parsing that text as a
    // double therefore gives 120.15 rather than the widened 120.15000152587890625. If formatting
    // fails, the plain widened value is used instead.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return kit::Value(double(value));
    double shortest = 0;
    std::from_chars(buffer, end, shortest);
    return kit::Value(shortest);
}

float floatOf(const kit::Dictionary& dict, const std::string& key) {
    const kit::Value* value = dict.find(key);
    return value ? value->floatValue() : 0.0f;
}

}  // namespace

std::shared_ptr<QVCommonRequest> QVCommonRequest::getInstance() {
    static kit::SharedInstance<QVCommonRequest> shared;
    return shared.get();
}

std::optional<kit::Dictionary> QVCommonRequest::customerListParameters(
    const std::optional<kit::Dictionary>& place) {
    if (!place) return std::nullopt;
    std::string city;
    // "City" wins only when it is non-empty text. Otherwise "city" is used if it is text at all,
    // even empty.
    if (const std::string* upper = nonEmptyText(*place, "City")) {
        city = *upper;
    } else if (const kit::Value* lower = place->find("city"); lower && lower->asString()) {
        city = *lower->asString();
    }
    city = removeAll(city, "市辖区");
    // The suffix is removed before the emptiness check, so a city made only of that suffix counts
    // as no city.
    if (city.empty()) return std::nullopt;
    return kit::Dictionary{{"city", city},
                           {"lng", floatNumber(floatOf(*place, "longitude"))},
                           {"lat", floatNumber(floatOf(*place, "latitude"))}};
}

void QVCommonRequest::getCustomerList(const std::optional<kit::Dictionary>& place,
                                      QVCustomerListCallback callback) {
    auto parameters = customerListParameters(place);
    auto client = PXHTTPRequestManager::getInstance();
    // Without parameters or a configured base URL, the callback gets (false, none) synchronously
    // and nothing is sent.
    if (!parameters || client->baseURL().empty()) {
        if (callback) callback(false, std::nullopt);
        return;
    }
    // The request handle is added to requests_, so the request stays with the shared instance and
    // not with the caller.
    requests_ += client->POST(
        kCustomerListPath, *parameters,
        [callback](const kit::Value& reply) {
            const kit::Value* result = reply.get("result");
            const kit::Dictionary* dict = result ? result->asDictionary() : nullptr;
            if (!dict) {
                kit::Log::line("customer list: the reply holds no result dictionary");
                if (callback) callback(false, std::nullopt);
                return;
            }
            if (callback) callback(true, *dict);
        },
        [callback](const kit::HttpError& error) {
            kit::Log::line("customer list: " + error.description);
            if (callback) callback(false, std::nullopt);
        });
}
