/*
 * Builds errors of the default domain, whose text follows the platform's wording for the code, and
 * renders any error as one log line, printing an empty text as "(null)".
 */
#include "kit/location/LocationError.h"

namespace kit {

LocationError LocationError::platform(int code) {
    LocationError e;
    e.code = code;
    e.localizedDescription =
        "The operation couldn’t be completed. (kCLErrorDomain error " + std::to_string(code) + ".)";
    return e;
}

std::string LocationError::description() const {
    return "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" +
           (localizedDescription.empty() ? std::string("(null)") : localizedDescription) + "\"";
}

}  // namespace kit
