#pragma once
// Dictionaries and arrays as pretty-printed JSON text.

#include <optional>
#include <string>

#include "kit/foundation/Value.h"

// The receiver as pretty-printed UTF-8 JSON text; nullopt when the JSON writer
// refuses it (a date, data or a non-finite number inside) or writes nothing.
std::optional<std::string> JSONDataString(const kit::Dictionary& dictionary);
std::optional<std::string> JSONDataString(const kit::Array& array);
