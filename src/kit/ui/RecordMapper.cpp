/*
 * Turns loose JSON values into the typed fields that mappers fill, answering none when a value
 * cannot be read as the wanted kind.
 */
#include "kit/ui/RecordMapper.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace kit {

std::optional<std::string> RecordValues::text(const Value& value) {
    if (const std::string* s = value.asString()) return *s;
    if (value.isNumber()) return value.description();
    return std::nullopt;
}

std::optional<double> RecordValues::number(const Value& value) {
    if (value.isNumber()) return value.toDouble();
    const std::string* s = value.asString();
    if (!s || s->empty()) return std::nullopt;
    const char* begin = s->c_str();
    char* end = nullptr;
    errno = 0;
    // strtod skips leading blanks and the loop below skips trailing spaces or tabs, so " 12.5 "
    // reads as 12.5. "12abc" stops early and gives none.
    double d = std::strtod(begin, &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    if (end == begin || *end != '\0' || errno == ERANGE || !std::isfinite(d)) return std::nullopt;
    // Hexadecimal and "inf"/"nan" spellings are not decimal numbers.
    for (const char* p = begin; p != end; ++p)
        if (*p == 'x' || *p == 'X' || *p == 'n' || *p == 'N' || *p == 'i' || *p == 'I') return std::nullopt;
    return d;
}

std::optional<long long> RecordValues::integer(const Value& value) {
    auto d = number(value);
    if (!d || *d < -9.2e18 || *d > 9.2e18) return std::nullopt;
    // Truncates toward zero, so "-2.7" gives -2. The bounds keep the value inside the range of
    // long long.
    return static_cast<long long>(std::trunc(*d));
}

std::optional<bool> RecordValues::flag(const Value& value) {
    if (value.isBool()) return value.toBool();
    // Numbers are tried before the word spellings, so the text "0" is false and "2" is true.
    if (auto d = number(value)) return *d != 0;
    if (const std::string* s = value.asString()) {
        if (*s == "true" || *s == "YES" || *s == "yes") return true;
        if (*s == "false" || *s == "NO" || *s == "no") return false;
    }
    return std::nullopt;
}

}  // namespace kit
