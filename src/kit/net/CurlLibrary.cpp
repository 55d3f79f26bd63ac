/*
 * Binds each function in KIT_CURL_FUNCTIONS by name, then runs libcurl's global set-up;
 * SharedLibrary::load drives the loading with this binder.
 */
#include "kit/net/CurlLibrary.h"

#include "kit/foundation/SharedLibrary.h"

namespace kit {

const CurlLibrary* CurlLibrary::get(std::string* error) {
    auto bind = [](SharedLibrary& library, CurlLibrary& functions, std::string& failure) {
        // Every function, stopping at the first one missing.
#define KIT_CURL_LOOKUP(name) &&library.symbol(#name, functions.name, &failure)
        // Expands to true && symbol(...) && ..., so the first missing name stops the chain and
        // leaves its message in failure.
        if (!(true KIT_CURL_FUNCTIONS(KIT_CURL_LOOKUP))) return false;
#undef KIT_CURL_LOOKUP
        if (functions.curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            failure = std::string("cannot set up ") + kSoname;
            return false;
        }
        return true;
    };
    return SharedLibrary::load<CurlLibrary>(kSoname, error, bind);
}

}  // namespace kit
