/*
 * Looks up reply headers by name regardless of case and reduces Content-Type to its bare media
 * type.
 */
#include "kit/net/HttpMessage.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace kit {

std::optional<std::string> HttpResponse::header(const std::string& name) const {
    std::optional<std::string> found;
    for (const auto& [n, v] : headers)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) found = v;
    return found;
}

std::string HttpResponse::mimeType() const {
    auto type = header("Content-Type");
    if (!type) return "";
    // " Text/HTML ; charset=UTF-8" becomes "text/html".
    std::string t = type->substr(0, type->find(';'));
    auto first = t.find_first_not_of(" \t");
    auto last = t.find_last_not_of(" \t");
    t = first == std::string::npos ? "" : t.substr(first, last - first + 1);
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return t;
}

}  // namespace kit
