#pragma once
// The HTTP client of the Google Places web service.
//
// Settings (read once, when the shared client is made; apiKey() reads at
// each call):
//   services.google.placesBase  the service's root address, e.g.
//                               "https://maps.googleapis.com"; the client's
//                               base is that root with "/maps/api/place/"
//                               (a root that already ends in that path is
//                               taken as it is). Only https is used, except
//                               for a loopback host (127.0.0.1, ::1,
//                               localhost), where plain http is accepted too.
//                               Missing or unusable: the base is empty and
//                               every request fails with an error.
//   services.google.key         the web-service key; never logged (it is
//                               registered with the log's redaction).
//
// Requests are texts relative to the base, e.g.
//   requestPath("textsearch/json?query=%@&key=%@", {keyword, apiKey()})
// which lands at <root>/maps/api/place/textsearch/json?query=...&key=...
// Replies must be JSON; anything else (text/html included) fails. So does a
// reply whose "status" is not "OK" or "ZERO_RESULTS" (REQUEST_DENIED,
// OVER_QUERY_LIMIT, INVALID_REQUEST, ...): the client is made with that
// check (statusFailure) as its reply check, so every request, through this
// class or a kit::HttpClient handle of it, hands such a reply to the failure
// block like a transport failure and logs the status with the service's
// "error_message" (the log keeps the key hidden).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/net/HttpClient.h"

class PlacesAPIClient : public kit::HttpClient {
public:
    explicit PlacesAPIClient(std::string baseURL);

    // The shared client, made on first use from the settings (a
    // kit::SharedInstance). Any thread.
    static std::shared_ptr<PlacesAPIClient> sharedClient();

    // The base address the settings give ("" when none is usable).
    static std::string configuredBaseURL();
    // The Google key from the settings ("" when unset), registered as a secret.
    static std::string apiKey();

    // Fills each "%@" of pattern with the next argument, percent-escaped as a
    // query value (UTF-8; everything but letters, digits and - . _ ~ , : is
    // escaped, so "&", "=", "#", "+" and blanks in an argument cannot change
    // the request). Missing arguments fill as "".
    static std::string requestPath(const std::string& pattern, const std::vector<std::string>& args);
    // The escaping requestPath applies to each argument.
    static std::string escapeArgument(const std::string& text);

    // The failure a reply's "status" reports: nullopt for "OK", for
    // "ZERO_RESULTS" and for a reply without a status text.
    static std::optional<kit::HttpError> statusFailure(const kit::Value& reply);
    // The address of a Places result: "formatted_address" (text search),
    // else "vicinity" (nearby search); nullopt when it has neither.
    static std::optional<std::string> placeAddress(const kit::Value& result);
};
