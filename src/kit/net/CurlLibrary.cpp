#include "kit/net/CurlLibrary.h"

#include "kit/foundation/SharedLibrary.h"

namespace kit {

const CurlLibrary* CurlLibrary::get(std::string* error) {
    static std::string failure;
    // Made once, thread-safely, and kept for the process like the library.
    static const CurlLibrary* const loaded = []() -> const CurlLibrary* {
        static SharedLibrary library;
        static CurlLibrary functions;
        if (!library.open(kSoname, &failure)) return nullptr;
#define KIT_CURL_LOOKUP(name) \
    if (!library.symbol(#name, functions.name, &failure)) return nullptr;
        KIT_CURL_FUNCTIONS(KIT_CURL_LOOKUP)
#undef KIT_CURL_LOOKUP
        if (functions.curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            failure = std::string("cannot set up ") + kSoname;
            return nullptr;
        }
        return &functions;
    }();
    if (!loaded && error) *error = failure;
    return loaded;
}

}  // namespace kit
