#pragma once
// URL texts as the network layer needs them: splitting a URI reference into
// its parts, resolving a reference against a base address (merge, then
// remove dot segments) and telling whether a text is a well-formed reference
// at all. GLib's URI parser does the parsing and resolution; escapes are
// kept (and normalised: upper-case digits, unreserved characters unescaped),
// never decoded.

#include <optional>
#include <string>
#include <string_view>

namespace kit {

class Url {
public:
    struct Parts {
        std::optional<std::string> scheme;  // lower case
        std::optional<std::string> userinfo;
        std::optional<std::string> host;    // present when there is an authority; IPv6 without brackets
        std::optional<int> port;
        std::string path;
        std::optional<std::string> query;     // without "?"
        std::optional<std::string> fragment;  // without "#"
        std::string text() const;
    };

    // The parts of a reference (escapes such as "%zz" that decode to nothing
    // are let through); nullopt when the text is no reference at all, as
    // with a port that is no number or is out of range, or an IP literal
    // without its closing bracket.
    static std::optional<Parts> split(std::string_view reference);
    // The target of reference seen from base; base may be "" when reference
    // is absolute. "" when there is no target (neither is absolute, or one
    // does not parse).
    static std::string resolve(std::string_view base, std::string_view reference);

    // True when the text holds only characters a URL may carry (letters,
    // digits, the reserved and unreserved marks) and every "%" starts a
    // two-digit escape. Blanks, non-ASCII letters, quotes, "<", ">", "{",
    // "}", "|", "\", "^" and "`" make it false.
    static bool isWellFormed(std::string_view reference);
    // An absolute http or https address with a host.
    static bool isHttp(std::string_view url);
    // The host part of an absolute address ("" when none); without user
    // information and port, brackets of IPv6 literals removed, lower case.
    static std::string host(std::string_view url);
};

}  // namespace kit
