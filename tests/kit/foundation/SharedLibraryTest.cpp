/*
 * Checks a wrapper that loads a shared library by name and returns its functions as typed function
 * pointers, using the system math library and names that do not exist. Failures return false and
 * write an explanation to the error string.
 */
#include <gtest/gtest.h>

#include <string>

#include "kit/foundation/SharedLibrary.h"

namespace {

TEST(SharedLibraryTest, OpensALibraryAndTypesItsFunctions) {
    kit::SharedLibrary library;
    std::string error;
    ASSERT_TRUE(library.open("libm.so.6", &error)) << error;
    EXPECT_TRUE(library.isOpen());
    double (*cosine)(double) = nullptr;
    // symbol() takes the pointer by reference and fills it at its own type, so cos can be called
    // directly; cos(0) is exactly 1.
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
    // The pointer starts non-null so the null checks below show that a failed lookup clears it
    // rather than leaving it as it was.
    void (*function)() = reinterpret_cast<void (*)()>(&error);
    EXPECT_FALSE(missing.symbol("anything", function, &error));
    EXPECT_EQ(function, nullptr);

    kit::SharedLibrary libm;
    ASSERT_TRUE(libm.open("libm.so.6", &error)) << error;
    EXPECT_FALSE(libm.symbol("placetag_no_such_function", function, &error));
    EXPECT_EQ(function, nullptr);
    // The message names both the library and the function it lacks.
    EXPECT_EQ(error, "libm.so.6 has no function placetag_no_such_function");
}

}  // namespace
