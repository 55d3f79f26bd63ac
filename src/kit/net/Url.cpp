#include "kit/net/Url.h"

#include <cstring>
#include <memory>

#include <glib.h>

#include "kit/foundation/PercentEncoding.h"

namespace kit {

namespace {

// Escapes stay escapes. A reference that the strict grammar refuses is read
// again relaxed, so that "%zz" and the like are let through (isWellFormed is
// the check for them); relaxed reading also ends a host at ";" and drops
// blanks, so it is never the first try.
constexpr auto kStrictFlags = G_URI_FLAGS_ENCODED;
constexpr auto kRelaxedFlags = GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED);

struct GFreeDeleter {
    void operator()(char* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

std::optional<std::string> optionalText(char* owned) {
    GText text(owned);
    if (!text) return std::nullopt;
    return std::string(text.get());
}

}  // namespace

std::string Url::Parts::text() const {
    // Parts that no reference has: a path that would run into the host, or
    // would read as one.
    if (host ? !path.empty() && path[0] != '/' : path.rfind("//", 0) == 0) return "";
    GText joined(g_uri_join(kStrictFlags, scheme ? scheme->c_str() : nullptr,
                            userinfo ? userinfo->c_str() : nullptr, host ? host->c_str() : nullptr,
                            port.value_or(-1), path.c_str(), query ? query->c_str() : nullptr,
                            fragment ? fragment->c_str() : nullptr));
    return joined ? std::string(joined.get()) : std::string();
}

std::optional<Url::Parts> Url::split(std::string_view reference) {
    // GLib reads C strings: a NUL would end the text early.
    if (reference.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string text(reference);
    char *scheme = nullptr, *userinfo = nullptr, *host = nullptr, *path = nullptr, *query = nullptr,
         *fragment = nullptr;
    int port = -1;
    bool split = false;
    for (GUriFlags flags : {kStrictFlags, kRelaxedFlags}) {
        split = g_uri_split(text.c_str(), flags, &scheme, &userinfo, &host, &port, &path, &query, &fragment, nullptr);
        if (split) break;
    }
    if (!split) return std::nullopt;
    Parts parts;
    if (host && std::strchr(host, ':') && !g_hostname_is_ip_address(host)) {
        // A bracketed host that is no IP literal (such as "[::%21]"): it
        // could not even be written back.
        for (char* part : {scheme, userinfo, host, path, query, fragment}) g_free(part);
        return std::nullopt;
    }
    parts.scheme = optionalText(scheme);
    parts.userinfo = optionalText(userinfo);
    parts.host = optionalText(host);
    if (port >= 0) parts.port = port;
    parts.path = optionalText(path).value_or("");
    parts.query = optionalText(query);
    parts.fragment = optionalText(fragment);
    return parts;
}

std::string Url::resolve(std::string_view base, std::string_view reference) {
    if (base.find('\0') != std::string_view::npos || reference.find('\0') != std::string_view::npos) return "";
    const std::string baseText(base), referenceText(reference);
    // An absolute reference needs no base (and a broken base does not spoil it).
    GUri* baseURI = nullptr;
    if (!g_uri_peek_scheme(referenceText.c_str())) {
        if (baseText.empty() || !(baseURI = g_uri_parse(baseText.c_str(), kStrictFlags, nullptr))) return "";
    }
    GUri* target = g_uri_parse_relative(baseURI, referenceText.c_str(), kStrictFlags, nullptr);
    if (baseURI) g_uri_unref(baseURI);
    if (!target) return "";
    // Without a host, a path that removing dot segments left starting with
    // "//" would read as one: no reference writes that target.
    std::string out;
    if (g_uri_get_host(target) || !g_str_has_prefix(g_uri_get_path(target), "//")) {
        GText text(g_uri_to_string(target));
        if (text) out = text.get();
    }
    g_uri_unref(target);
    return out;
}

bool Url::isWellFormed(std::string_view ref) {
    static const std::string_view marks = "-._~:/?#[]@!$&'()*+,;=%";
    for (char c : ref) {
        if (!g_ascii_isalnum(c) && marks.find(c) == std::string_view::npos) return false;
    }
    // Every "%" starts an escape.
    return PercentEncoding::decode(ref, {PercentEncoding::Malformed::Refuse}).has_value();
}

bool Url::isHttp(std::string_view url) {
    auto parts = split(url);
    return parts && (parts->scheme == "http" || parts->scheme == "https") && parts->host && !parts->host->empty();
}

std::string Url::host(std::string_view url) {
    auto parts = split(url);
    if (!parts || !parts->host) return "";
    GText lower(g_ascii_strdown(parts->host->c_str(), -1));
    return lower.get();
}

}  // namespace kit
