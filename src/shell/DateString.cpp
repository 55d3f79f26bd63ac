/*
 * Converts between dates and texts for callers that hold optional values or loosely typed objects.
 * A missing value, and for parsing an empty text, gives nil before any formatter is touched. Every
 * call except dateFrom_yyyyMMddHHmmss goes through the shared formatter and sets its pattern right
 * before use, so a call never relies on the pattern an earlier caller left there.
 */
#include "shell/DateString.h"

#include "shell/QVDataFormatter.h"

std::optional<kit::Date> DateString::dateFrom_yyyyMMddHHmmss(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // A fresh formatter here leaves the shared formatter's pattern untouched.
    return DateFormatter("yyyy-MM-dd HH:mm:ss").dateFromString(*text);
}

std::optional<kit::Date> DateString::dateFromString(const kit::Value* object, const std::string& format) {
    if (!object) return std::nullopt;
    // A date is returned as is; the format is not applied to it.
    if (const kit::Date* date = object->asDate()) return *date;
    if (const std::string* text = object->asString()) return dateFromString(*text, format);
    return std::nullopt;
}

std::optional<kit::Date> DateString::dateFromString(const std::optional<std::string>& text,
                                                    const std::string& format) {
    // An empty text stops here, so the shared formatter is only reached with something to parse.
    if (!text || text->empty()) return std::nullopt;
    auto formatter = QVDataFormatter::shareInstance();
    formatter->setDateFormat(format);
    return formatter->dateFromString(*text);
}

std::optional<std::string> DateString::stringFromDate(const std::optional<kit::Date>& date) {
    return stringFromDateByFormat(date, "yyyy-MM-dd HH:mm:ss");
}

std::optional<std::string> DateString::stringFromDateByFormat(const std::optional<kit::Date>& date,
                                                             const std::string& format) {
    if (!date) return std::nullopt;
    auto formatter = QVDataFormatter::shareInstance();
    formatter->setDateFormat(format);
    return formatter->stringFromDate(*date);
}

// Formatting and parsing both use the same pattern and the device's zone, so with "yyyy-MM-dd" an
// afternoon time comes back as midnight of the same local day.
std::optional<kit::Date> DateString::dateFromDate(const std::optional<kit::Date>& date,
                                                  const std::string& format) {
    auto text = stringFromDateByFormat(date, format);
    if (!text) return std::nullopt;
    auto formatter = QVDataFormatter::shareInstance();
    formatter->setDateFormat(format);
    return formatter->dateFromString(*text);
}
