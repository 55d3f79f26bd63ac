#include "kit/net/Url.h"

#include <memory>

#include <glib.h>

#include "kit/foundation/PercentEncoding.h"

namespace kit {

namespace {

// Escapes stay escapes; "%zz" and the like are let through rather than
// refused (isWellFormed is the check for them).
constexpr auto kSplitFlags = GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED);
constexpr auto kResolveFlags = G_URI_FLAGS_ENCODED;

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
    GText joined(g_uri_join(kResolveFlags, scheme ? scheme->c_str() : nullptr,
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
    if (!g_uri_split(text.c_str(), kSplitFlags, &scheme, &userinfo, &host, &port, &path, &query, &fragment,
                     nullptr))
        return std::nullopt;
    Parts parts;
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
    const bool absolute = g_uri_peek_scheme(referenceText.c_str()) != nullptr;
    GText target(g_uri_resolve_relative(absolute || baseText.empty() ? nullptr : baseText.c_str(),
                                        referenceText.c_str(), kResolveFlags, nullptr));
    return target ? std::string(target.get()) : std::string();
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
