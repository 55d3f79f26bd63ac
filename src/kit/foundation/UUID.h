#pragma once
// UUID texts: random ones (version 4, RFC 4122 variant) in the platform's
// text form of 36 characters, upper-case hexadecimal digits and hyphens
// ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), and the check of that form.
// GLib makes and checks them.

#include <string>
#include <string_view>

namespace kit {

class UUID {
public:
    // A new random UUID text, upper case. Thread-safe.
    static std::string make();
    // True when text has the form above: hyphens at 8, 13, 18 and 23,
    // hexadecimal digits elsewhere; upper case only unless anyCase.
    static bool isWellFormed(std::string_view text, bool anyCase = false);
};

}  // namespace kit
