/*
 * Converts bytes to and from %XX escapes one byte at a time, with no state carried between bytes.
 */
#include "kit/foundation/PercentEncoding.h"

namespace kit {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isAsciiAlnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string PercentEncoding::encode(std::string_view text, std::string_view kept) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Kept marks apply only to non-NUL ASCII, so "é" (bytes C3 A9) always becomes "%C3%A9",
        // and a space becomes "%20".
        if (isAsciiAlnum(u) || (u != 0 && u < 0x80 && kept.find(c) != std::string_view::npos)) {
            out += c;
        } else {
            out += '%';
            out += digits[u >> 4];
            out += digits[u & 0xF];
        }
    }
    return out;
}

std::optional<std::string> PercentEncoding::decode(std::string_view text, Decoding how) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && how.plusIsBlank) {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else if (i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (how.malformed == Malformed::Refuse) {
            return std::nullopt;
        } else {
            out += c;
        }
    }
    return out;
}

// Decoding{} means Keep, which never returns nullopt, so the dereference always has a value.
std::string PercentEncoding::decode(std::string_view text) { return *decode(text, Decoding{}); }

}  // namespace kit
