/*
 * Builds the errors that failure handlers receive. make() gives each transport code its fixed
 * platform text. status() turns a refused HTTP status into BadServerResponse, using reason()'s
 * phrase. contentType() reports a refused media type as CannotDecodeContentData. Each returns a
 * fresh value with only the fields it names set; url and body stay empty, and statusCode stays 0
 * unless status() sets it.
 */
#include "kit/net/HttpError.h"

namespace kit {

HttpError HttpError::make(Code code, std::string detail) {
    HttpError e;
    e.code = code;
    e.detail = std::move(detail);
    // Every code has its own case, so description is always set; detail is kept apart for the log
    // and enters description only for Unknown.
    switch (code) {
        case Code::Cancelled: e.description = "cancelled"; break;
        case Code::BadURL: e.description = "bad URL"; break;
        case Code::TimedOut: e.description = "The request timed out."; break;
        case Code::UnsupportedURL: e.description = "unsupported URL"; break;
        case Code::CannotFindHost:
            e.description = "A server with the specified hostname could not be found.";
            break;
        case Code::CannotConnectToHost: e.description = "Could not connect to the server."; break;
        case Code::NetworkConnectionLost: e.description = "The network connection was lost."; break;
        case Code::TooManyRedirects: e.description = "too many HTTP redirects"; break;
        case Code::NotConnectedToInternet:
            e.description = "The Internet connection appears to be offline.";
            break;
        case Code::BadServerResponse: e.description = "bad server response"; break;
        case Code::CannotDecodeContentData: e.description = "cannot decode raw data"; break;
        case Code::DataLengthExceedsMaximum:
            e.description = "resource exceeds maximum size";
            break;
        case Code::SecureConnectionFailed:
            e.description =
                "An SSL error has occurred and a secure connection to the server cannot be made.";
            break;
        case Code::ServerCertificateUntrusted:
            e.description = "The certificate for this server is invalid.";
            break;
        case Code::InvalidJson:
            e.description = "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
            break;
        case Code::Unknown:
            // make(Code::Unknown, "reset by peer") describes itself as "reset by peer";
            // make(Code::Unknown) describes itself as "unknown error".
            e.description = e.detail.empty() ? "unknown error" : e.detail;
            break;
    }
    return e;
}

// Exact phrases come first; a status without one gets the phrase of its hundred, so 418 gives
// "client error", 302 gives "found" and 307 gives "redirected".
std::string HttpError::reason(int s) {
    switch (s) {
        case 100: return "continue";
        case 101: return "switching protocols";
        case 200: return "no error";
        case 201: return "created";
        case 202: return "accepted";
        case 204: return "no content";
        case 301: return "moved permanently";
        case 302: return "found";
        case 304: return "not modified";
        case 400: return "bad request";
        case 401: return "unauthorized";
        case 402: return "payment required";
        case 403: return "forbidden";
        case 404: return "not found";
        case 405: return "method not allowed";
        case 406: return "unacceptable";
        case 408: return "request timed out";
        case 409: return "conflict";
        case 410: return "no longer exists";
        case 413: return "request too large";
        case 414: return "requested URL too long";
        case 415: return "unsupported media type";
        case 429: return "too many requests";
        case 500: return "internal server error";
        case 501: return "unimplemented";
        case 502: return "bad gateway";
        case 503: return "service unavailable";
        case 504: return "gateway timed out";
        case 505: return "unsupported version";
        default: break;
    }
    if (s >= 100 && s < 200) return "informational";
    if (s >= 200 && s < 300) return "success";
    if (s >= 300 && s < 400) return "redirected";
    if (s >= 400 && s < 500) return "client error";
    // Every remaining value ends here: a 5xx without its own phrase and anything outside 100-499,
    // so 599 gives "server error".
    return "server error";
}

HttpError HttpError::status(int statusCode) {
    HttpError e;
    e.code = Code::BadServerResponse;
    e.statusCode = statusCode;
    // 503 gives "Request failed: service unavailable (503)"; statusCode keeps the number, while
    // errors from make() leave it 0.
    e.description = "Request failed: " + reason(statusCode) + " (" + std::to_string(statusCode) + ")";
    return e;
}

HttpError HttpError::contentType(const std::string& mimeType) {
    HttpError e;
    e.code = Code::CannotDecodeContentData;
    // The media type is shown exactly as passed in; no status, address or body is set here.
    e.description = "Request failed: unacceptable content-type: " + mimeType;
    return e;
}

}  // namespace kit
