#pragma once
// JSON text <-> Value. JSON null reads as the null object; integers stay
// integers, other numbers are reals. Writing refuses values JSON cannot hold
// (dates, data, non-finite reals) instead of inventing a form for them.

#include <optional>
#include <string>
#include <string_view>

#include "kit/foundation/Value.h"

namespace kit {

class Json {
public:
    // nullopt (and the parser's message in *error) when the text is not JSON.
    static std::optional<Value> parse(std::string_view text, std::string* error = nullptr);
    // nullopt when the value holds something JSON cannot represent (text
    // that is not UTF-8 included). Pretty output indents by two spaces; keys
    // keep the dictionary's order. nlohmann-json writes the text: a real
    // keeps a point or an exponent, with digits that read back as the same
    // double (not always the fewest: -4.082843 may come out as
    // -4.0828430000000004).
    static std::optional<std::string> write(const Value& value, bool pretty = false);
};

}  // namespace kit
