#include "kit/net/FormEncoding.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace kit {

std::string FormEncoding::escape(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        bool keep = u < 0x80 && (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~' ||
                                 c == '/' || c == '?');
        if (keep) {
            out += c;
        } else {
            out += '%';
            out += digits[u >> 4];
            out += digits[u & 0xF];
        }
    }
    return out;
}

std::string FormEncoding::addingPercentEscapes(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    static const std::string kept = "!#$&'()*+,-./:;=?@_~";
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        bool keep = u < 0x80 && (std::isalnum(u) || kept.find(c) != std::string::npos);
        if (keep) {
            out += c;
        } else {
            out += '%';
            out += digits[u >> 4];
            out += digits[u & 0xF];
        }
    }
    return out;
}

std::string FormEncoding::valueText(const Value& value) {
    if (const std::string* s = value.asString()) return *s;
    return value.description();
}

std::string FormEncoding::encode(const Dictionary& parameters) {
    std::vector<const Dictionary::Entry*> entries;
    for (const auto& e : parameters) entries.push_back(&e);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Dictionary::Entry* a, const Dictionary::Entry* b) { return a->first < b->first; });
    std::string out;
    for (const auto* e : entries) {
        if (!out.empty()) out += '&';
        out += escape(e->first);
        if (e->second.isNull()) continue;
        out += '=';
        out += escape(valueText(e->second));
    }
    return out;
}

}  // namespace kit
