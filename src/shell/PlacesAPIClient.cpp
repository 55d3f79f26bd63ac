/*
 * Sets up the Places web-service client: configuredBaseURL checks the services.google.placesBase
 * setting and makes its path end in the places path, the shared client is built from it on first
 * use, and statusFailure turns any reply whose status is neither OK nor ZERO_RESULTS into an
 * error. requestPath fills request patterns with escaped arguments, and apiKey reads the key and
 * registers it for redaction.
 */
#include "shell/PlacesAPIClient.h"

#include <mutex>

#include "kit/foundation/SharedInstances.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/PercentEncoding.h"
#include "kit/foundation/Settings.h"
#include "kit/location/ReplyFields.h"
#include "kit/net/Url.h"

namespace {

constexpr const char* kPlacesPath = "/maps/api/place/";


kit::SharedInstance<PlacesAPIClient>& clientSlot() {
    static kit::SharedInstance<PlacesAPIClient> slot(
        [] { return std::make_shared<PlacesAPIClient>(PlacesAPIClient::configuredBaseURL()); });
    return slot;
}

bool isLoopbackHost(const std::string& host) {
    // rfind from position 0 only tests whether the host starts with "127.", so every 127.x.x.x
    // address counts.
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

PlacesAPIClient::PlacesAPIClient(std::string baseURL) : kit::HttpClient(std::move(baseURL), statusFailure) {}

std::string PlacesAPIClient::configuredBaseURL() {
    std::string root = kit::Settings::shared().string("services.google.placesBase");
    if (root.empty()) return "";
    if (!kit::Url::isWellFormed(root) || !kit::Url::isHttp(root)) {
        kit::Log::line("Places client: services.google.placesBase is not an http or https address");
        return "";
    }
    kit::Url::Parts parts = *kit::Url::split(root);  // isHttp: it splits
    // A query or fragment is refused because request paths are appended to this base.
    if (parts.query || parts.fragment) {
        kit::Log::line("Places client: services.google.placesBase must not carry a query");
        return "";
    }
    // The key travels in every request: plain HTTP only to this machine.
    if (*parts.scheme != "https" && !isLoopbackHost(kit::Url::host(root))) {
        kit::Log::line("Places client: services.google.placesBase must use https");
        return "";
    }
    std::string path = parts.path;
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (endsWith(path + "/", kPlacesPath)) {
        parts.path = path + "/";
    } else {
        parts.path = path + kPlacesPath;
    }
    return parts.text();
}

std::string PlacesAPIClient::apiKey() {
    std::string key = kit::Settings::shared().string("services.google.key");
    // Registering on every read keeps the key hidden in the log however it is reached.
    if (!key.empty()) kit::Log::addSecret(key);
    return key;
}

std::shared_ptr<PlacesAPIClient> PlacesAPIClient::sharedClient() { return clientSlot().get(); }

std::string PlacesAPIClient::escapeArgument(const std::string& text) {
    return kit::PercentEncoding::encode(text, "-._~,:");
}

std::string PlacesAPIClient::requestPath(const std::string& pattern, const std::vector<std::string>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Each "%@" takes the next argument, escaped; a "%@" past the last argument adds nothing
        // and spare arguments are ignored, so "a=%@&b=%@" with {"x"} gives "a=x&b=". A lone "%" is
        // copied.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '@') {
            if (next < args.size()) out += escapeArgument(args[next]);
            ++next;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::optional<kit::HttpError> PlacesAPIClient::statusFailure(const kit::Value& reply) {
    auto status = kit::ReplyFields::text(reply.get("status"));
    // A reply without a status counts as success, and so does "ZERO_RESULTS", so an empty result
    // list is not an error.
    if (!status || *status == "OK" || *status == "ZERO_RESULTS") return std::nullopt;
    std::string text = "Google Places: " + *status;
    if (auto message = kit::ReplyFields::text(reply.get("error_message")); message && !message->empty())
        text += ": " + *message;
    // The service may quote the request (and so the key) in its message.
    text = kit::Log::redact(text);
    kit::HttpError error = kit::HttpError::make(kit::HttpError::Code::BadServerResponse, text);
    // The description holds the redacted text too, for handlers that read it.
    error.description = text;
    return error;
}

std::optional<std::string> PlacesAPIClient::placeAddress(const kit::Value& result) {
    auto formatted = kit::ReplyFields::text(result, "formatted_address");
    // An empty formatted_address falls through to vicinity, which is used even when empty; with
    // neither, the empty formatted value or nullopt is returned.
    if (formatted && !formatted->empty()) return formatted;
    auto vicinity = kit::ReplyFields::text(result, "vicinity");
    if (vicinity) return vicinity;
    return formatted;
}
