#include "kit/foundation/Digest.h"

#include <openssl/evp.h>

namespace kit {

namespace {

std::string hexDigest(std::string_view bytes, const EVP_MD* type) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, type, nullptr) != 1) return "";
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(std::size_t(length) * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

}  // namespace

std::string md5Hex(std::string_view bytes) { return hexDigest(bytes, EVP_md5()); }
std::string sha256Hex(std::string_view bytes) { return hexDigest(bytes, EVP_sha256()); }

}  // namespace kit
