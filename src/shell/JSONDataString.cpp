/*
 * Wraps a dictionary or array in a kit::Value and pretty-writes it with kit::Json::write, turning
 * a failed or empty result into nullopt.
 */
#include "shell/JSONDataString.h"

#include "kit/foundation/Json.h"

namespace {

std::optional<std::string> prettyJson(const kit::Value& value) {
    auto text = kit::Json::write(value, true);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::string> JSONDataString(const kit::Dictionary& dictionary) {
    return prettyJson(kit::Value(dictionary));
}

std::optional<std::string> JSONDataString(const kit::Array& array) {
    return prettyJson(kit::Value(array));
}
