#pragma once
// Property lists (XML and binary) <-> Value, on libplist. Null has no
// property-list form: writing a value that holds one fails.

#include <optional>
#include <string>

#include "kit/foundation/Value.h"

namespace kit {

class PropertyList {
public:
    // Reads XML or binary property-list bytes; nullopt when they are neither.
    static std::optional<Value> read(const std::string& bytes);
    static std::optional<std::string> writeXml(const Value& value);
    static std::optional<std::string> writeBinary(const Value& value);

    // File forms. readFile answers nullopt for a missing or unreadable file.
    // writeFile writes atomically (temporary file in the same folder, then
    // rename) and answers false on any failure, leaving the old file intact.
    static std::optional<Value> readFile(const std::string& path);
    static bool writeFile(const Value& value, const std::string& path);
};

}  // namespace kit
