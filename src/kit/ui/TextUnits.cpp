/*
 * Converts between UTF-8 byte offsets and UTF-16 unit indices by walking the text from its start
 * one character at a time with stepAt; find, substring and replace build on these two conversions.
 */
#include "kit/ui/TextUnits.h"

#include <algorithm>

namespace kit::text {

namespace {

// Length in bytes and in UTF-16 units of the character starting at i.
struct Step {
    std::size_t bytes;
    std::size_t units;
};

Step stepAt(std::string_view s, std::size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t need = 0;
    // A lead byte picks the sequence length; stray continuation bytes, bytes 0xF8 and up,
    // truncated sequences and bad continuation bytes each count as one byte and one unit.
    if (c < 0x80) return {1, 1};
    if ((c & 0xE0) == 0xC0) need = 2;
    else if ((c & 0xF0) == 0xE0) need = 3;
    else if ((c & 0xF8) == 0xF0) need = 4;
    else return {1, 1};
    if (i + need > s.size()) return {1, 1};
    for (std::size_t k = 1; k < need; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return {1, 1};
    }
    // Only four-byte sequences lie outside the basic plane and need a surrogate pair, so they
    // count two units.
    return {need, need == 4 ? std::size_t(2) : std::size_t(1)};
}

}  // namespace

std::size_t utf16Length(std::string_view text) {
    return utf16Index(text, text.size());
}

std::size_t utf16Index(std::string_view text, std::size_t byteOffset) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        Step st = stepAt(text, i);
        // A character counts only when it ends at or before byteOffset: in "a中", offset 2 falls
        // inside 中, so the answer is 1.
        if (i + st.bytes > byteOffset) break;
        i += st.bytes;
        units += st.units;
    }
    return units;
}

std::size_t byteOffset(std::string_view text, std::size_t utf16Index) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        Step st = stepAt(text, i);
        if (units + st.units > utf16Index) break;
        i += st.bytes;
        units += st.units;
    }
    return i;
}

TextRange find(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.empty()) return TextRange{};
    std::size_t start = byteOffset(text, from);
    std::size_t pos = text.find(needle, start);
    // A byte match must start and end on character boundaries.
    while (pos != std::string_view::npos) {
        std::size_t idx = utf16Index(text, pos);
        // A match counts only when its start and end survive a round trip through unit indices;
        // otherwise the search resumes one byte later.
        if (byteOffset(text, idx) == pos) {
            std::size_t endIdx = utf16Index(text, pos + needle.size());
            if (byteOffset(text, endIdx) == pos + needle.size())
                return TextRange{idx, endIdx - idx};
        }
        pos = text.find(needle, pos + 1);
    }
    return TextRange{};
}

std::string substring(std::string_view text, TextRange range) {
    if (!range.found()) return "";
    std::size_t b0 = byteOffset(text, range.location);
    // Capping the length at twice the byte size, more units than the text holds, keeps a huge
    // length such as NotFound from wrapping the sum; a location past the end gives an empty
    // result.
    std::size_t b1 = byteOffset(text, range.location + std::min(range.length, text.size() * 2));
    return std::string(text.substr(b0, b1 - b0));
}

std::string replace(std::string_view text, TextRange range, std::string_view replacement) {
    if (!range.found()) return std::string(text);
    std::size_t b0 = byteOffset(text, range.location);
    std::size_t b1 = byteOffset(text, range.location + std::min(range.length, text.size() * 2));
    std::string out(text.substr(0, b0));
    out.append(replacement);
    out.append(text.substr(b1));
    return out;
}

}  // namespace kit::text
