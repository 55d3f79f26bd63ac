/*
 * Checks that generated identifiers differ, are well formed, carry version digit 4 and an
 * uppercase variant digit 8, 9, A or B. It also checks that isWellFormed accepts only the
 * 36-character hyphenated hex form, uppercase only by default and either case when its second
 * argument is true.
 */
#include "kit/foundation/UUID.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UUIDTest, MakesRandomVersion4TextsAndChecksTheirForm) {
    const std::string a = kit::UUID::make(), b = kit::UUID::make();
    EXPECT_NE(a, b);
    for (const std::string& u : {a, b}) {
        EXPECT_TRUE(kit::UUID::isWellFormed(u)) << u;
        EXPECT_EQ(u[14], '4') << u;
        EXPECT_NE(std::string("89AB").find(u[19]), std::string::npos) << u;
    }
    struct Case {
        std::string text;
        bool upper;    // the platform's form
        bool anyCase;  // kept identifiers read back
    };
    // The third text has 36 characters but hyphens in the wrong places. The seventh has the right
    // length with a NUL as its last character, so length alone must not pass it.
    const Case cases[] = {
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", true, true},
        {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", false, true},
        {"E621E1F8C36C-495A-93FC-0C247A3E6E5F-", false, false},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5", false, false},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F0", false, false},
        {"G621E1F8-C36C-495A-93FC-0C247A3E6E5F", false, false},
        {std::string("E621E1F8-C36C-495A-93FC-0C247A3E6E5\0", 36), false, false},
        {"not-a-uuid", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kit::UUID::isWellFormed(c.text), c.upper) << c.text;
        EXPECT_EQ(kit::UUID::isWellFormed(c.text, true), c.anyCase) << c.text;
    }
}

}  // namespace
