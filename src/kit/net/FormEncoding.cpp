/*
 * Percent-encodes request parameters and addresses through PercentEncoding::encode, each function
 * passing the characters it keeps as they are.
 */
#include "kit/net/FormEncoding.h"

#include <algorithm>
#include <vector>

#include "kit/foundation/PercentEncoding.h"

namespace kit {

std::string FormEncoding::escape(const std::string& text) { return PercentEncoding::encode(text, "-._~/?"); }

std::string FormEncoding::addingPercentEscapes(const std::string& text) {
    return PercentEncoding::encode(text, "!#$&'()*+,-./:;=?@_~");
}

std::string FormEncoding::valueText(const Value& value) {
    if (const std::string* s = value.asString()) return *s;
    return value.description();
}

std::string FormEncoding::encode(const Dictionary& parameters) {
    std::vector<const Dictionary::Entry*> entries;
    for (const auto& e : parameters) entries.push_back(&e);
    // Sorts pointers by name; the sort is stable, so entries with equal names keep their order.
    // Example: {b: null, a: "x y"} gives "a=x%20y&b".
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Dictionary::Entry* a, const Dictionary::Entry* b) { return a->first < b->first; });
    std::string out;
    for (const auto* e : entries) {
        if (!out.empty()) out += '&';
        out += escape(e->first);
        // A null value writes the name alone, with no "=".
        if (e->second.isNull()) continue;
        out += '=';
        out += escape(valueText(e->second));
    }
    return out;
}

}  // namespace kit
