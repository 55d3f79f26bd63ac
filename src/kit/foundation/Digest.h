#pragma once
// Message digests as lower-case hexadecimal texts (GLib's checksums; GLib
// is loaded anyway): the names of cache entries and thumbnails, and the
// helpers that hash texts and files. An empty text comes back only when
// the digest itself fails.

#include <string>
#include <string_view>

namespace kit {

std::string md5Hex(std::string_view bytes);
std::string sha256Hex(std::string_view bytes);
// The MD5 of everything read from fd up to its end; empty when reading fails.
std::string md5HexOfFile(int fd);

}  // namespace kit
