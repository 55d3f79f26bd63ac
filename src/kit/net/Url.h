#pragma once
// URL texts as the network layer needs them: splitting into the five parts
// of a URI reference, resolving a reference against a base address (the
// standard algorithm of URI references: merge, then remove dot segments),
// and telling whether a text is a well-formed reference at all.

#include <optional>
#include <string>
#include <string_view>

namespace kit {

class Url {
public:
    struct Parts {
        std::optional<std::string> scheme;
        std::optional<std::string> authority;  // without the leading "//"
        std::string path;
        std::optional<std::string> query;     // without "?"
        std::optional<std::string> fragment;  // without "#"
        std::string text() const;
    };

    // Every text splits; the scheme is only taken when it is a valid one.
    static Parts split(std::string_view reference);
    // The target of reference seen from base (base must be absolute, with a
    // scheme). "" when base is not absolute and reference is not either.
    static std::string resolve(std::string_view base, std::string_view reference);
    static std::string removeDotSegments(std::string_view path);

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

    // Replaces %XX escapes by their bytes (malformed escapes stay as they are).
    static std::string percentDecode(std::string_view text);
};

}  // namespace kit
