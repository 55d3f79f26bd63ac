#pragma once
// Percent escapes (%XX) of bytes, the one encoder and decoder every address,
// form and file URI of the system goes through. The encoder keeps ASCII
// letters and digits and the marks its caller names, and writes every other
// byte (each byte of a non-ASCII character too) as "%" and two upper-case
// hexadecimal digits. The sets the callers keep:
//   kUnreserved          - . _ ~         (a strict component: names, values)
//   FormEncoding         - . _ ~ / ?     (form names and values)
//   the legacy "adding percent escapes" every delimiter a URL may carry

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
