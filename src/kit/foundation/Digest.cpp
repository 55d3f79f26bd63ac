/*
 * Computes MD5 and SHA-256 digests through GLib's checksums and returns them as hexadecimal text.
 * Texts are fed to the checksum in parts, and files in chunks read from a descriptor.
 */
#include "kit/foundation/Digest.h"

#include <errno.h>
#include <glib.h>
#include <unistd.h>

#include <memory>

namespace kit {

namespace {

using Checksum = std::unique_ptr<GChecksum, decltype(&g_checksum_free)>;

std::string hexOf(GChecksum* checksum) {
    // A null checksum or a null string from GLib both give the empty text.
    const gchar* hex = checksum ? g_checksum_get_string(checksum) : nullptr;
    return hex ? std::string(hex) : std::string();
}

std::string hexDigest(std::string_view bytes, GChecksumType type) {
    Checksum checksum(g_checksum_new(type), g_checksum_free);
    if (!checksum) return "";
    // g_checksum_update takes a signed length: feed large inputs in parts.
    constexpr std::size_t kPart = std::size_t(1) << 30;
    for (std::size_t at = 0; at < bytes.size(); at += kPart) {
        std::size_t n = std::min(kPart, bytes.size() - at);
        g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(bytes.data() + at), gssize(n));
    }
    return hexOf(checksum.get());
}

}  // namespace

std::string md5Hex(std::string_view bytes) { return hexDigest(bytes, G_CHECKSUM_MD5); }
std::string sha256Hex(std::string_view bytes) { return hexDigest(bytes, G_CHECKSUM_SHA256); }

std::string md5HexOfFile(int fd) {
    Checksum checksum(g_checksum_new(G_CHECKSUM_MD5), g_checksum_free);
    if (!checksum) return "";
    unsigned char chunk[8192];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            // A read interrupted by a signal is retried. Any other error discards the partial
            // digest and returns the empty text.
            if (errno == EINTR) continue;
            return "";
        }
        if (n == 0) break;
        g_checksum_update(checksum.get(), chunk, n);
    }
    return hexOf(checksum.get());
}

}  // namespace kit
