#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "kit/foundation/Digest.h"

namespace {

// The digests name cache entries and thumbnails: they must stay the
// standard ones (known answers of RFC 1321 and FIPS 180-2).
TEST(DigestTest, KnownAnswers) {
    EXPECT_EQ(kit::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(kit::md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(kit::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(kit::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    char path[] = "/tmp/placetag-digest-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string big(100000, 'a');
    ASSERT_EQ(write(fd, big.data(), big.size()), ssize_t(big.size()));
    lseek(fd, 0, SEEK_SET);
    EXPECT_EQ(kit::md5HexOfFile(fd), kit::md5Hex(big));
    close(fd);
    unlink(path);
    EXPECT_EQ(kit::md5HexOfFile(-1), "");
}

}  // namespace
