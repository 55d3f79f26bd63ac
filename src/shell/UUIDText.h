#pragma once
// Fresh UUID texts for the records: version 4 (random), in the platform's
// text form of 36 characters, upper-case hexadecimal digits and hyphens
// ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").

#include <string>

class UUIDText {
public:
    // A new random UUID text. Thread-safe.
    static std::string make();
    // True when text has the form above (hyphens at 8, 13, 18 and 23,
    // upper-case hexadecimal digits elsewhere).
    static bool isWellFormed(const std::string& text);
};
