#pragma once
// Why a request failed, in the platform's terms: a code of the URL-loading
// domain (negative), the JSON reader's code 3840, and the localized
// description the platform would give (the text failure handlers pass on).

#include <string>

namespace kit {

struct HttpError {
    enum class Code : int {
        Unknown = -1,
        Cancelled = -999,
        BadURL = -1000,
        TimedOut = -1001,
        UnsupportedURL = -1002,
        CannotFindHost = -1003,
        CannotConnectToHost = -1004,
        NetworkConnectionLost = -1005,
        TooManyRedirects = -1007,
        NotConnectedToInternet = -1009,
        BadServerResponse = -1011,  // also: a status code outside 200-299
        CannotDecodeContentData = -1016,  // a reply content type that is not accepted
        DataLengthExceedsMaximum = -1103,
        SecureConnectionFailed = -1200,
        ServerCertificateUntrusted = -1202,
        InvalidJson = 3840,
    };

    Code code = Code::Unknown;
    std::string description;  // the localized description
    int statusCode = 0;       // the reply's status, 0 when none came
    std::string url;          // the request address
    std::string body;         // the reply body, when one came
    std::string detail;       // the transport's own words, for the log

    // An error with the platform's text for the code.
    static HttpError make(Code code, std::string detail = "");
    // "Request failed: not found (404)".
    static HttpError status(int statusCode);
    // "Request failed: unacceptable content-type: text/html".
    static HttpError contentType(const std::string& mimeType);
    // The reason phrase the platform gives a status ("not found").
    static std::string reason(int statusCode);
};

}  // namespace kit
