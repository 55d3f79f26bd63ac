/*
 * Sends form-encoded requests through the shared HttpSession and turns the replies into JSON
 * values. The timeout, headers and accepted content types sit under mutex_ and are copied into
 * each request as it is made; the base address is fixed at construction. The reply callback runs
 * decode(), then the optional replyCheck_, and calls success or failure with the outcome.
 */
#include "kit/net/HttpClient.h"

#include <algorithm>
#include <strings.h>

#include "kit/foundation/Json.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/FormEncoding.h"
#include "kit/net/HttpSession.h"
#include "kit/net/Url.h"

namespace kit {

namespace {

std::string withClosingSlash(std::string base) {
    if (base.empty()) return base;
    auto p = Url::split(base);
    if (p && !p->path.empty() && p->path.back() != '/' && !p->query && !p->fragment) base += "/";
    return base;
}

// Also true for an empty string, since all_of holds over no characters.
bool isBlank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace

// A timeout of zero or less becomes 60 seconds, here and in setTimeout().
HttpClient::HttpClient(std::string baseURL, double timeout, HttpHeaders headers)
    : baseURL_(withClosingSlash(std::move(baseURL))),
      timeout_(timeout > 0 ? timeout : 60),
      headers_(std::move(headers)),
      acceptable_(defaultAcceptableContentTypes()) {}

HttpClient::HttpClient(std::string baseURL, ReplyCheck check) : HttpClient(std::move(baseURL)) {
    replyCheck_ = std::move(check);
}

const std::set<std::string>& HttpClient::defaultAcceptableContentTypes() {
    static const std::set<std::string> types{"application/json", "text/json", "text/javascript"};
    return types;
}

double HttpClient::timeout() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeout_;
}

void HttpClient::setTimeout(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    timeout_ = seconds > 0 ? seconds : 60;
}

// Removes every header of that name, ignoring case, then appends the new value at the end; nullopt
// only removes.
void HttpClient::setHeader(const std::string& name, std::optional<std::string> value) {
    std::lock_guard<std::mutex> lock(mutex_);
    headers_.erase(std::remove_if(headers_.begin(), headers_.end(),
                                  [&](const auto& h) { return strcasecmp(h.first.c_str(), name.c_str()) == 0; }),
                   headers_.end());
    if (value) headers_.emplace_back(name, *value);
}

HttpHeaders HttpClient::headers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return headers_;
}

std::set<std::string> HttpClient::acceptableContentTypes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return acceptable_;
}

void HttpClient::setAcceptableContentTypes(std::set<std::string> types) {
    std::lock_guard<std::mutex> lock(mutex_);
    acceptable_.clear();
    for (auto t : types) {
        // Stored in lower case; decode() compares them with the reply's MIME type as it comes.
        std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        acceptable_.insert(t);
    }
}

// nullopt for text that is not a well-formed URL reference, or whose resolution against the base
// is empty or not accepted by Url::isHttp.
std::optional<std::string> HttpClient::resolve(const std::string& pathOrURL) const {
    if (!Url::isWellFormed(pathOrURL)) return std::nullopt;
    std::string url = Url::resolve(baseURL_, pathOrURL);
    if (url.empty() || !Url::isHttp(url)) return std::nullopt;
    return url;
}

// Checks in order: transport error, a status outside 200 to 299 (204 passes, 304 fails), the
// content type only when there is a body, then a blank body as the null value, else the parsed
// JSON. Each failure carries the reply's address, status and body.
bool HttpClient::decode(const HttpResponse& response, const std::set<std::string>& acceptable, Value* reply,
                        HttpError* error) {
    auto fail = [&](HttpError e) {
        e.url = response.url;
        e.statusCode = response.statusCode;
        e.body = response.body;
        if (error) *error = std::move(e);
        return false;
    };
    if (response.error) return fail(*response.error);
    if (response.statusCode < 200 || response.statusCode > 299) return fail(HttpError::status(response.statusCode));
    std::string mime = response.mimeType();
    bool empty = response.body.empty();
    if (!empty && !acceptable.count(mime)) return fail(HttpError::contentType(mime));
    if (empty || isBlank(response.body)) {
        if (reply) *reply = Value();
        return true;
    }
    std::string why;
    auto parsed = Json::parse(response.body, &why);
    if (!parsed) {
        HttpError e = HttpError::make(HttpError::Code::InvalidJson, why);
        return fail(e);
    }
    if (reply) *reply = std::move(*parsed);
    return true;
}

HttpTask HttpClient::GET(const std::string& pathOrURL, const Dictionary& parameters,
                                          Success success, Failure failure) {
    return request("GET", pathOrURL, parameters, std::move(success), std::move(failure));
}

HttpTask HttpClient::POST(const std::string& pathOrURL, const Dictionary& parameters,
                                           Success success, Failure failure) {
    return request("POST", pathOrURL, parameters, std::move(success), std::move(failure));
}

HttpTask HttpClient::request(const std::string& method, const std::string& pathOrURL,
                                              const Dictionary& parameters, Success success, Failure failure) {
    HttpRequest r;
    r.method = method;
    std::set<std::string> acceptable;
    {
        // A snapshot: settings changed after this call do not affect the request being sent.
        std::lock_guard<std::mutex> lock(mutex_);
        r.timeout = timeout_;
        r.headers = headers_;
        acceptable = acceptable_;
    }
    auto url = resolve(pathOrURL);
    // An address that is not a URL goes to the transport as it is, which
    // fails it with "unsupported URL" like any other failure.
    r.url = url ? *url : pathOrURL;
    std::string form = FormEncoding::encode(parameters);
    if (method == "GET") {
        if (!form.empty()) {
            // The query goes before any fragment.
            auto hash = r.url.find('#');
            std::string fragment = hash == std::string::npos ? "" : r.url.substr(hash);
            if (hash != std::string::npos) r.url.erase(hash);
            r.url += (r.url.find('?') == std::string::npos ? "?" : "&") + form + fragment;
        }
    } else {
        // A caller's own Content-Type, in any letter case, wins over the form default.
        bool typed = std::any_of(r.headers.begin(), r.headers.end(), [](const auto& h) {
            return strcasecmp(h.first.c_str(), "Content-Type") == 0;
        });
        if (!typed) r.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        r.body = form;
    }
    // The callback captures acceptable and replyCheck_ now, so it judges the reply by the settings
    // of the moment the request was made.
    return HttpSession::shared().send(
        std::move(r), [acceptable, check = replyCheck_, success = std::move(success),
                       failure = std::move(failure)](const HttpResponse& response) {
            Value reply;
            HttpError error;
            bool accepted = decode(response, acceptable, &reply, &error);
            if (accepted && check) {
                // A check that returns an error turns an accepted reply into a failure, which gets
                // the reply's address and status.
                if (auto refused = check(reply)) {
                    error = std::move(*refused);
                    error.url = response.url;
                    error.statusCode = response.statusCode;
                    accepted = false;
                }
            }
            if (accepted) {
                if (success) success(reply);
            } else {
                // Every failure is logged before failure runs, even when no failure callback is
                // set.
                Log::line("HTTP request failed: " + error.description + " " + error.url);
                if (failure) failure(error);
            }
        });
}

}  // namespace kit
