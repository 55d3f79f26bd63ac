#pragma once
// Message digests as lower-case hexadecimal texts (OpenSSL's EVP digests):
// the names of cache entries and thumbnails, and the helpers that hash texts.
// An empty text comes back only when the digest itself fails.

#include <string>
#include <string_view>

namespace kit {

std::string md5Hex(std::string_view bytes);
std::string sha256Hex(std::string_view bytes);

}  // namespace kit
