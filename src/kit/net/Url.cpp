#include "kit/net/Url.h"

#include <algorithm>
#include <cctype>

namespace kit {

namespace {

bool isSchemeChar(char c, bool first) {
    if (std::isalpha(static_cast<unsigned char>(c))) return true;
    if (first) return false;
    return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of base with its last segment replaced by reference's path.
std::string merge(const Url::Parts& base, const std::string& path) {
    if (base.authority && base.path.empty()) return "/" + path;
    auto slash = base.path.rfind('/');
    if (slash == std::string::npos) return path;
    return base.path.substr(0, slash + 1) + path;
}

}  // namespace

std::string Url::Parts::text() const {
    std::string out;
    if (scheme) out += *scheme + ":";
    if (authority) out += "//" + *authority;
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

Url::Parts Url::split(std::string_view ref) {
    Parts parts;
    std::string_view rest = ref;
    // scheme: up to the first ":" when no "/", "?" or "#" comes before it.
    auto colon = rest.find(':');
    auto stop = rest.find_first_of("/?#");
    if (colon != std::string_view::npos && colon > 0 && (stop == std::string_view::npos || colon < stop)) {
        bool valid = true;
        for (std::size_t i = 0; i < colon; ++i) valid = valid && isSchemeChar(rest[i], i == 0);
        if (valid) {
            parts.scheme = std::string(rest.substr(0, colon));
            rest.remove_prefix(colon + 1);
        }
    }
    auto hash = rest.find('#');
    if (hash != std::string_view::npos) {
        parts.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    auto question = rest.find('?');
    if (question != std::string_view::npos) {
        parts.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        parts.authority = std::string(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    parts.path = std::string(rest);
    return parts;
}

std::string Url::removeDotSegments(std::string_view path) {
    std::string input(path);
    std::string output;
    while (!input.empty()) {
        if (input.rfind("../", 0) == 0) {
            input.erase(0, 3);
        } else if (input.rfind("./", 0) == 0) {
            input.erase(0, 2);
        } else if (input.rfind("/./", 0) == 0) {
            input.replace(0, 3, "/");
        } else if (input == "/.") {
            input = "/";
        } else if (input.rfind("/../", 0) == 0 || input == "/..") {
            input = input == "/.." ? "/" : input.substr(3);
            auto last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            auto next = input.find('/', input[0] == '/' ? 1 : 0);
            output += input.substr(0, next);
            input.erase(0, next == std::string::npos ? input.size() : next);
        }
    }
    return output;
}

std::string Url::resolve(std::string_view baseText, std::string_view refText) {
    Parts ref = split(refText);
    Parts target;
    if (ref.scheme) {
        target = ref;
        target.path = removeDotSegments(ref.path);
        return target.text();
    }
    Parts base = split(baseText);
    if (!base.scheme) return "";
    if (ref.authority) {
        target.authority = ref.authority;
        target.path = removeDotSegments(ref.path);
        target.query = ref.query;
    } else {
        if (ref.path.empty()) {
            target.path = base.path;
            target.query = ref.query ? ref.query : base.query;
        } else {
            if (ref.path[0] == '/')
                target.path = removeDotSegments(ref.path);
            else
                target.path = removeDotSegments(merge(base, ref.path));
            target.query = ref.query;
        }
        target.authority = base.authority;
    }
    target.scheme = base.scheme;
    target.fragment = ref.fragment;
    return target.text();
}

bool Url::isWellFormed(std::string_view ref) {
    static const std::string_view marks = "-._~:/?#[]@!$&'()*+,;=";
    for (std::size_t i = 0; i < ref.size(); ++i) {
        char c = ref[i];
        if (c == '%') {
            if (i + 2 >= ref.size()) return false;
            if (hexValue(ref[i + 1]) < 0 || hexValue(ref[i + 2]) < 0) return false;
            i += 2;
            continue;
        }
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) return false;
        if (std::isalnum(u)) continue;
        if (marks.find(c) == std::string_view::npos) return false;
    }
    return true;
}

bool Url::isHttp(std::string_view url) {
    Parts p = split(url);
    if (!p.scheme) return false;
    std::string scheme = *p.scheme;
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), ::tolower);
    return (scheme == "http" || scheme == "https") && !host(url).empty();
}

std::string Url::host(std::string_view url) {
    Parts p = split(url);
    if (!p.authority) return "";
    std::string a = *p.authority;
    auto at = a.rfind('@');
    if (at != std::string::npos) a.erase(0, at + 1);
    std::string h;
    if (!a.empty() && a[0] == '[') {
        auto close = a.find(']');
        h = a.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
        h = a.substr(0, a.find(':'));
    }
    std::transform(h.begin(), h.end(), h.begin(), ::tolower);
    return h;
}

std::string Url::percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace kit
