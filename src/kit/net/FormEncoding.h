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
    // The strict encoding of one name or value (see above).
    static std::string escape(const std::string& text);
    // The platform's legacy conversion of a whole address ("adding percent
    // escapes" with UTF-8): it escapes only what may not stand in a URL at
    // all and keeps every delimiter, so it is no encoder of values. Letters,
    // digits and ! # $ & ' ( ) * + , - . / : ; = ? @ _ ~ stay; blanks,
    // controls, " % < > [ \ ] ^ ` { | } and every byte of a non-ASCII
    // character become %XX (upper-case hexadecimal). A "%" is escaped too,
    // so an address escaped twice changes again.
    static std::string addingPercentEscapes(const std::string& text);
    static std::string encode(const Dictionary& parameters);
    // The text a value is written as.
    static std::string valueText(const Value& value);
};

}  // namespace kit
