#pragma once
// An HTTP client with a base address, GET and POST of form-encoded
// parameters and JSON replies.
//
// - A path without scheme and host resolves against the base address as a
//   URL reference does; a base with a path gets a closing "/" first, so
//   "nearbysearch/json" on "https://h/maps/api/place" lands below
//   "/maps/api/place/", while "/devicelog/create" lands at the root.
// - Parameters are form-encoded (FormEncoding): a GET appends them to the
//   query ("?" or "&"), a POST sends them as its body with the content type
//   "application/x-www-form-urlencoded".
// - The reply is JSON: a status outside 200-299 fails ("Request failed: not
//   found (404)"), so does a content type outside the accepted ones
//   ("Request failed: unacceptable content-type: text/html"; by default
//   "application/json", "text/json" and "text/javascript") and a body that
//   is not JSON. An empty body succeeds with the null value. A client made
//   with a reply check (a service that answers its refusals with status
//   200) also fails every reply the check refuses, whatever handle sent it.
// - Requests may start from any thread; success or failure runs exactly
//   once on the loop that made the request, unless the returned task is
//   cancelled or destroyed first (then neither runs).
// - Certificates and host names are always verified; nothing is pinned.
//
// Settings may be changed from the main thread; a request takes them as
// they are when it starts.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/net/HttpError.h"
#include "kit/net/HttpMessage.h"
#include "kit/net/HttpTask.h"

namespace kit {

class HttpClient {
public:
    using Success = std::function<void(const Value& reply)>;
    using Failure = std::function<void(const HttpError& error)>;
    // Looks at a decoded reply: the error it fails with, or nullopt to let
    // it through.
    using ReplyCheck = std::function<std::optional<HttpError>(const Value& reply)>;

    // baseURL may be "" (then every request names a full address). timeout
    // in seconds; 60 is the platform's default.
    explicit HttpClient(std::string baseURL = "", double timeout = 60, HttpHeaders headers = {});

    const std::string& baseURL() const { return baseURL_; }
    double timeout() const;
    void setTimeout(double seconds);
    // Sets (or with nullopt removes) a header sent with every request.
    void setHeader(const std::string& name, std::optional<std::string> value);
    HttpHeaders headers() const;
    std::set<std::string> acceptableContentTypes() const;
    void setAcceptableContentTypes(std::set<std::string> types);
    static const std::set<std::string>& defaultAcceptableContentTypes();

    [[nodiscard]] HttpTask GET(const std::string& pathOrURL, const Dictionary& parameters, Success success,
                               Failure failure);
    [[nodiscard]] HttpTask POST(const std::string& pathOrURL, const Dictionary& parameters, Success success,
                                Failure failure);

    // The full address a path resolves to; nullopt when the path (or the
    // result) is not a well-formed http or https address.
    std::optional<std::string> resolve(const std::string& pathOrURL) const;
    // The JSON reply of a response, or why there is none.
    static bool decode(const HttpResponse& response, const std::set<std::string>& acceptable,
                       Value* reply, HttpError* error);

protected:
    // A client whose every reply (GET and POST alike) also passes check
    // before success runs; a refused reply goes to the failure block with
    // the check's error, its address and status filled in. Fixed for the
    // client's life, so no caller can skip it.
    HttpClient(std::string baseURL, ReplyCheck check);

private:
    HttpTask request(const std::string& method, const std::string& pathOrURL,
                                      const Dictionary& parameters, Success success, Failure failure);

    std::string baseURL_;
    mutable std::mutex mutex_;
    double timeout_;
    HttpHeaders headers_;
    std::set<std::string> acceptable_;
    ReplyCheck replyCheck_;  // set once, by the constructor
};

}  // namespace kit
