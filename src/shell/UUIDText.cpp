/*
 * Builds version 4 UUID texts from 128 random bits and checks their text form. make draws two
 * 64-bit numbers from one process-wide engine behind a lock, sets the version and variant bits,
 * and writes the 16 bytes as upper-case hex with hyphens. isWellFormed checks only that layout.
 */
#include "shell/UUIDText.h"

#include <cstdint>
#include <mutex>
#include <random>

namespace {

std::uint64_t nextRandom() {
    // One engine per process, seeded from the system's entropy source; the
    // lock keeps makers on other threads (kit I/O) from sharing its state
    // unguarded.
    static std::mutex mutex;
    static std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(),
                           device()};
        return std::mt19937_64(seed);
    }();
    std::lock_guard<std::mutex> lock(mutex);
    return engine();
}

bool isHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

std::string UUIDText::make() {
    std::uint8_t bytes[16];
    for (int half = 0; half < 2; ++half) {
        std::uint64_t r = nextRandom();
        // Each 64-bit draw fills eight bytes, lowest bits first: byte half*8+i takes bits 8i to
        // 8i+7.
        for (int i = 0; i < 8; ++i) bytes[half * 8 + i] = static_cast<std::uint8_t>(r >> (8 * i));
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant

    // After the two stamping lines above, the text always has '4' at index 14 and one of 8, 9, A
    // or B at index 19.
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // A hyphen before bytes 4, 6, 8 and 10 lands at text indices 8, 13, 18 and 23, the
        // positions isWellFormed expects.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

// Lower-case digits are rejected, and the version and variant digits are not checked, so any
// upper-case hex in the right layout passes.
bool UUIDText::isWellFormed(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (isHyphenPosition(i)) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}
