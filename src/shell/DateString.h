#pragma once
// Dates from texts and texts from dates with a given pattern (see
// DateFormatter for the pattern letters). Most operations use the shared
// formatter (QVDataFormatter), setting its pattern first; the welcome records
// write the current time with stringFromDateByFormat. Zone: the device's.
// Main thread only.

#include <optional>
#include <string>

#include "kit/foundation/Value.h"

class DateString {
public:
    DateString() = delete;

    // The text parsed by a new formatter with "yyyy-MM-dd HH:mm:ss"; nil for
    // nil or a text of another form.
    static std::optional<kit::Date> dateFrom_yyyyMMddHHmmss(const std::optional<std::string>& text);
    // A date object comes back unchanged; nil, the null object, an empty text
    // and objects that are neither text nor date give nil; a text is parsed
    // by the shared formatter with the pattern.
    static std::optional<kit::Date> dateFromString(const kit::Value* object, const std::string& format);
    static std::optional<kit::Date> dateFromString(const std::optional<std::string>& text,
                                                   const std::string& format);
    // The date by the shared formatter with "yyyy-MM-dd HH:mm:ss"; nil for nil.
    static std::optional<std::string> stringFromDate(const std::optional<kit::Date>& date);
    // The date by the shared formatter with the pattern; nil for nil.
    static std::optional<std::string> stringFromDateByFormat(const std::optional<kit::Date>& date,
                                                            const std::string& format);
    // The date written with the pattern and read back with it: what the
    // pattern does not carry (the time of day for "yyyy-MM-dd") is dropped.
    static std::optional<kit::Date> dateFromDate(const std::optional<kit::Date>& date,
                                                 const std::string& format);
};
