/*
 * Makes new test inputs by applying random edits to a copy of a corpus input. mutate runs 1 to 16
 * rounds of once, and each round picks one of 13 edits: bit, byte and word changes, deleted,
 * copied or random ranges, format tokens, splices, numbers at their limits, truncation and long
 * repeats. position chooses where each edit lands and, when Shape::focus is set, keeps most edits
 * near the start. Every random choice goes through below and the one seeded engine, so the same
 * seed and corpus always give the same inputs.
 */
#include "fuzz/Mutator.h"

#include <algorithm>

namespace fuzz {

namespace {

// Literals that case 10 puts in place of a number found in the input, each one inserted whole.
const char* const kNumbers[] = {"0",  "-0",   "-1",         "1e309",       "-1e309", "1e-400",
                                "NaN", "inf", "2147483648", "-2147483649", "4294967296",
                                "18446744073709551616", "99999999999999999999999", "0.0000001",
                                "1.7976931348623157e308", "90.0000001", "-180.000001", "."};

// Values that case 9 writes, as 2 or 4 bytes; with a width of 2 only the low 16 bits are kept.
const std::uint32_t kWords[] = {0,          1,          0x7f,       0x80,      0xff,
                                0x7fff,     0x8000,     0xffff,     0x10000,   0x7fffffff,
                                0x80000000, 0xffffffff, 0xfffffffe, 65533,     65535};

}  // namespace

// Picks an index into s. With end it may also be s.size(), so an insert can append. When focus is
// set and s is longer than focus, 8 draws in 10 stay below focus. For example, with a 100000-byte
// input and focus 4096, about 80% of the edits land in the first 4096 bytes.
std::size_t Mutator::position(const std::string& s, const Shape& shape, bool end) {
    std::size_t n = s.size() + (end ? 1 : 0);
    // When s is empty and end is false, n is 0 and below(0) gives 0, so callers that index s check
    // first that it is not empty.
    if (shape.focus && s.size() > shape.focus && below(10) < 8) n = shape.focus;
    return below(n);
}

void Mutator::once(std::string& s, const std::vector<std::string>& corpus,
                   const std::vector<std::string>& tokens, const Shape& shape) {
    switch (below(13)) {
        case 0:  // one bit
            if (!s.empty()) s[position(s, shape, false)] ^= char(1u << below(8));
            break;
        case 1:  // one byte
            if (!s.empty()) s[position(s, shape, false)] = char(below(256));
            break;
        case 2: {  // a byte at its limits
            static const char limits[] = {0, 1, 0x7f, char(0x80), char(0xff), '"', '\\', '<', '&'};
            if (!s.empty()) s[position(s, shape, false)] = limits[below(sizeof limits)];
            break;
        }
        case 3: {  // delete a range
            if (s.empty()) break;
            std::size_t at = position(s, shape, false);
            // at < s.size(), so 1 to s.size() - at bytes are erased, never past the end. One time
            // in four the span can reach the end; otherwise it is at most 64. For example, size 10
            // and at 7 give n in 1..3.
            std::size_t n = 1 + below(below(4) == 0 ? s.size() - at : std::min<std::size_t>(64, s.size() - at));
            s.erase(at, n);
            break;
        }
        case 4: {  // copy a range elsewhere
            if (s.empty()) break;
            std::size_t from = position(s, shape, false);
            // The copied piece holds 1 to 256 bytes and ends inside s. It is taken before the
            // insert point is drawn, so the insert can land inside the original range.
            std::size_t n = 1 + below(std::min<std::size_t>(256, s.size() - from));
            std::string piece = s.substr(from, n);
            s.insert(position(s, shape, true), piece);
            break;
        }
        case 5: {  // random bytes
            std::size_t n = 1 + below(16);
            std::string piece;
            for (std::size_t i = 0; i < n; ++i) piece += char(below(256));
            s.insert(position(s, shape, true), piece);
            break;
        }
        case 6:  // a token of the format
            if (!tokens.empty()) s.insert(position(s, shape, true), tokens[below(tokens.size())]);
            break;
        case 7: {  // a token replaced by another
            if (tokens.size() < 2) break;
            const std::string& old = tokens[below(tokens.size())];
            // Looks for the chosen token from a random start and falls back to its first
            // occurrence. The replacement is drawn separately and can be the same token.
            std::size_t at = s.find(old, below(s.size() + 1));
            if (at == std::string::npos) at = s.find(old);
            if (at != std::string::npos) s.replace(at, old.size(), tokens[below(tokens.size())]);
            break;
        }
        case 8: {  // splice with another input
            if (corpus.empty()) break;
            const std::string& other = corpus[below(corpus.size())];
            std::size_t cut = position(s, shape, true);
            std::size_t from = below(other.size() + 1);
            // Keeps s up to cut and appends other from a random offset onward; other can be s
            // itself.
            s = s.substr(0, cut) + other.substr(from);
            break;
        }
        case 9: {  // a 16- or 32-bit word at its limits, either byte order
            std::uint32_t w = kWords[below(sizeof kWords / sizeof kWords[0])];
            std::size_t width = below(2) ? 2 : 4;
            if (s.size() < width) break;
            std::size_t at = position(s, shape, false);
            // Moves at back so that all width bytes fit: size 5, width 4 and at 3 give at 1.
            at = std::min(at, s.size() - width);
            bool little = below(2);
            for (std::size_t i = 0; i < width; ++i) {
                std::size_t shift = 8 * (little ? i : width - 1 - i);
                s[at + i] = char((w >> shift) & 0xff);
            }
            break;
        }
        case 10: {  // a number at its limits
            std::size_t at = position(s, shape, false);
            std::size_t digit = s.find_first_of("0123456789", at);
            if (digit == std::string::npos) digit = s.find_first_of("0123456789");
            if (digit == std::string::npos) break;
            // Extends the replacement over the whole number-like run, including sign, point and
            // exponent characters, so a value such as 12.5e3 is replaced as one.
            std::size_t end = s.find_first_not_of("0123456789.-+eE", digit);
            if (end == std::string::npos) end = s.size();
            s.replace(digit, end - digit, kNumbers[below(sizeof kNumbers / sizeof kNumbers[0])]);
            break;
        }
        case 11:  // cut short
            // position is below s.size(), so at least one byte is dropped and s may become empty.
            if (!s.empty()) s.resize(position(s, shape, false));
            break;
        case 12: {  // a long repeat: deep nesting, long texts
            std::string unit = !tokens.empty() && below(2) ? tokens[below(tokens.size())]
                                                          : std::string(1, char(below(256)));
            // One time in four up to 100000 repeats, otherwise up to 300. The loop stops once the
            // piece reaches maxSize, so it can pass maxSize by less than one unit; mutate trims
            // the result afterwards.
            std::size_t count = 1 + below(below(4) == 0 ? 100000 : 300);
            std::string piece;
            for (std::size_t i = 0; i < count && piece.size() < shape.maxSize; ++i) piece += unit;
            s.insert(position(s, shape, true), piece);
            break;
        }
    }
}

std::string Mutator::mutate(const std::string& input, const std::vector<std::string>& corpus,
                            const std::vector<std::string>& tokens, const Shape& shape) {
    std::string s = input;
    // One time in three up to 16 rounds, otherwise 1 to 4.
    std::size_t rounds = 1 + below(below(3) == 0 ? 16 : 4);
    for (std::size_t i = 0; i < rounds; ++i) once(s, corpus, tokens, shape);
    // Inserts and repeats can grow s beyond maxSize, so the size is capped once after all rounds.
    if (s.size() > shape.maxSize) s.resize(shape.maxSize);
    return s;
}

}  // namespace fuzz
