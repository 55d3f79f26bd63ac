#pragma once
// Percent escapes (%XX) of bytes: the one encoder and decoder that
// addresses, forms and file URIs go through. The encoder keeps ASCII letters
// and digits and the marks its caller names (form values, the legacy
// "adding percent escapes", file URIs each keep their own set) and writes
// every other byte, each byte of a non-ASCII character and NUL included, as
// "%" and two upper-case hexadecimal digits.

#include <optional>
#include <string>
#include <string_view>

namespace kit {

class PercentEncoding {
public:
    static constexpr std::string_view kUnreserved = "-._~";

    // text with every byte but letters, digits and the marks in kept escaped.
    static std::string encode(std::string_view text, std::string_view kept = kUnreserved);

    // What the decoder does with a "%" that does not start two hexadecimal
    // digits: keep it as it stands, or refuse the whole text (nullopt).
    enum class Malformed { Keep, Refuse };
    struct Decoding {
        Malformed malformed = Malformed::Keep;
        bool plusIsBlank = false;  // form bodies write a blank as "+"
    };
    // text with every %XX replaced by its byte (either case of digits).
    // nullopt only with Malformed::Refuse.
    static std::optional<std::string> decode(std::string_view text, Decoding how);
    // The lenient form: malformed escapes stay, "+" stays.
    static std::string decode(std::string_view text);
};

}  // namespace kit
