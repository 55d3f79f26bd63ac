#pragma once
// A request as the transport sends it and the reply as it came back.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/net/HttpError.h"

namespace kit {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;  // absolute http or https address
    HttpHeaders headers;
    std::string body;
    double timeout = 60;  // seconds for the whole exchange
};

struct HttpResponse {
    std::string url;  // the address the reply came from (after redirects)
    int statusCode = 0;
    HttpHeaders headers;
    std::string body;
    // Set when no complete reply came (transport failure); statusCode is then 0.
    std::optional<HttpError> error;

    // The last header of that name (names compare without case); nullopt
    // when none.
    std::optional<std::string> header(const std::string& name) const;
    // The Content-Type's media type in lower case, without parameters; ""
    // when there is no Content-Type.
    std::string mimeType() const;
};

}  // namespace kit
