#pragma once
// Base64 of RFC 4648 (the standard alphabet, "=" padding), as vCard photos
// and data: URIs carry binary data.

#include <optional>
#include <string>

#include "kit/foundation/Value.h"

namespace kit {

class Base64 {
public:
    // Padded to a multiple of four characters.
    static std::string encode(const Data& data);
    // Blanks, tabs and line breaks are skipped and the padding may be left
    // out; any other character outside the alphabet, a misplaced "=", or a
    // lone trailing character gives nullopt.
    static std::optional<Data> decode(const std::string& text);
};

}  // namespace kit
