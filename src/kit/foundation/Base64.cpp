/*
 * Encodes bytes as padded Base64 text and decodes such text back to bytes. encode packs each three
 * bytes into a 24-bit number and emits four 6-bit symbols, then pads a one- or two-byte tail.
 * decode shifts six bits per symbol into a buffer and emits a byte whenever eight bits are ready.
 * The counts of symbols and padding are checked only after the whole text is read.
 */
#include "kit/foundation/Base64.h"

namespace kit {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet: the index of c in it, or -1 for any character outside it.
int valueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string Base64::encode(const Data& data) {
    std::string out;
    // Four characters for each started group of three bytes: 5 bytes reserve (5+2)/3*4 = 8.
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const unsigned n = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8) | data[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t rest = data.size() - i;
    if (rest > 0) {
        unsigned n = unsigned(data[i]) << 16;
        if (rest == 2) n |= unsigned(data[i + 1]) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        // One leftover byte gives two symbols and "==". Two leftover bytes give three symbols and
        // one "=".
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<Data> Base64::decode(const std::string& text) {
    Data out;
    out.reserve(text.size() / 4 * 3);
    unsigned buffer = 0;
    int bits = 0;
    int symbols = 0;   // alphabet characters read
    int padding = 0;   // "=" read
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int v = valueOf(c);
        if (v < 0 || padding > 0) return std::nullopt;  // data after the padding
        buffer = (buffer << 6) | unsigned(v);
        bits += 6;
        ++symbols;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xff));
        }
    }
    // Every four symbols end on a byte boundary. A tail of 1 holds only six bits, too few for a
    // byte.
    const int tail = symbols % 4;
    if (tail == 1) return std::nullopt;
    // Padding must complete the last group: 3 symbols and one "=" make 4 and pass, 2 symbols and
    // one "=" make 3 and fail, and padding after a full group fails.
    if (padding > 0 && (padding > 2 || (symbols + padding) % 4 != 0 || tail == 0)) return std::nullopt;
    return out;
}

}  // namespace kit
