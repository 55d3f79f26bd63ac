#pragma once
// The form encoding of request parameters: name=value pairs joined by "&",
// in ascending order of the names (byte order of their UTF-8 text), each
// name and value percent-encoded as UTF-8. Besides what a URL query cannot
// hold, each of : # [ ] @ ! $ & ' ( ) * + , ; = is encoded too, so only
// letters, digits and - . _ ~ / ? travel as they are. A value that is not
// text is written as its description; the null object writes the name alone.

#include <string>

#include "kit/foundation/Value.h"

namespace kit {

class FormEncoding {
public:
    static std::string escape(const std::string& text);
    static std::string encode(const Dictionary& parameters);
    // The text a value is written as.
    static std::string valueText(const Value& value);
};

}  // namespace kit
