#pragma once
// libcurl, loaded by the first transfer (on the I/O thread) instead of at
// start-up: with its TLS, Kerberos and LDAP libraries it is the largest set
// the program loads, and the first screen needs none of it. The functions
// the transport calls, as typed pointers named after them.

#include <curl/curl.h>

#include <string>

// The functions of libcurl the transport uses.
#define KIT_CURL_FUNCTIONS(X) \
    X(curl_global_init)       \
    X(curl_easy_init)         \
    X(curl_easy_cleanup)      \
    X(curl_easy_setopt)       \
    X(curl_easy_getinfo)      \
    X(curl_easy_strerror)     \
    X(curl_slist_append)      \
    X(curl_slist_free_all)    \
    X(curl_multi_init)        \
    X(curl_multi_cleanup)     \
    X(curl_multi_add_handle)  \
    X(curl_multi_remove_handle) \
    X(curl_multi_perform)     \
    X(curl_multi_info_read)   \
    X(curl_multi_poll)        \
    X(curl_multi_wakeup)

namespace kit {

struct CurlLibrary {
    // The library's runtime name.
    static constexpr const char* kSoname = "libcurl.so.4";

    // Loads libcurl and runs its global set-up the first time (any thread);
    // nullptr with *error naming what failed when it cannot be loaded.
    static const CurlLibrary* get(std::string* error);

#define KIT_CURL_POINTER(name) decltype(&::name) name = nullptr;
    KIT_CURL_FUNCTIONS(KIT_CURL_POINTER)
#undef KIT_CURL_POINTER
};

}  // namespace kit
