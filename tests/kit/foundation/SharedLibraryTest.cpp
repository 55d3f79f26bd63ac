#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "kit/foundation/Digest.h"
#include "kit/foundation/SharedLibrary.h"

namespace {

TEST(SharedLibraryTest, OpensALibraryAndTypesItsFunctions) {
    kit::SharedLibrary library;
    std::string error;
    ASSERT_TRUE(library.open("libm.so.6", &error)) << error;
    EXPECT_TRUE(library.isOpen());
    double (*cosine)(double) = nullptr;
    ASSERT_TRUE(library.symbol("cos", cosine, &error)) << error;
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    // Opening again is harmless.
    EXPECT_TRUE(library.open("libm.so.6", &error));
}

TEST(SharedLibraryTest, AMissingLibraryOrFunctionIsNamedNotACrash) {
    kit::SharedLibrary missing;
    std::string error;
    EXPECT_FALSE(missing.open("libplacetag-no-such-library.so.7", &error));
    EXPECT_FALSE(missing.isOpen());
    EXPECT_NE(error.find("cannot load libplacetag-no-such-library.so.7"), std::string::npos) << error;
    void (*function)() = reinterpret_cast<void (*)()>(&error);
    EXPECT_FALSE(missing.symbol("anything", function, &error));
    EXPECT_EQ(function, nullptr);

    kit::SharedLibrary libm;
    ASSERT_TRUE(libm.open("libm.so.6", &error)) << error;
    EXPECT_FALSE(libm.symbol("placetag_no_such_function", function, &error));
    EXPECT_EQ(function, nullptr);
    EXPECT_EQ(error, "libm.so.6 has no function placetag_no_such_function");
}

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
