#pragma once
// Turns dates into texts and back by a date pattern, as the platform's date
// formatter does with the POSIX locale: the Gregorian calendar, ASCII
// digits, English month and weekday names, whatever the process locale.
//
// Pattern letters (a run of one letter is one field; text in single quotes
// and every other character, Chinese included, stands for itself; '' is a
// quote):
//   y  year (yy: two digits)       M, L  month (MMM "Feb", MMMM "February")
//   d  day of month                H  hour 0-23   k  hour 1-24
//   h  hour 1-12   K  hour 0-11    a  "AM" / "PM"
//   m  minute      s  second       S  fraction of a second (SSS: ms)
//   E  weekday ("Tue", EEEE "Tuesday")     G  era ("AD")
//   Z  offset ("+0800"; ZZZZ "GMT+08:00"; ZZZZZ "+08:00")
// A field of more letters than its value has digits is padded with zeros.
// Letters outside this list write nothing, and a pattern holding one parses
// nothing.
//
// Parsing is strict as the platform's default formatter is: the whole text
// must match; literals match exactly; numbers take as many digits as are
// there (exactly the field's width when another number follows at once);
// out-of-range values (month 13, 30 February, minute 60) fail. Fields the
// pattern does not carry come from 2000-01-01 00:00:00 in the formatter's
// zone. A parsed offset (Z) overrides the zone.
//
// The zone: the device's (DeviceTimeZone::current(), read at each use)
// unless one is set. Not thread-safe; main thread only like the platform's.

#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"

class DeviceTimeZone;

class DateFormatter {
public:
    // The platform's date styles; the short style sets the pattern "M/d/yy".
    enum class Style { None = 0, Short = 1 };

    DateFormatter() = default;
    explicit DateFormatter(std::string format) : format_(std::move(format)) {}
    virtual ~DateFormatter() = default;

    const std::string& dateFormat() const { return format_; }
    void setDateFormat(std::string format) { format_ = std::move(format); }
    Style dateStyle() const { return style_; }
    // Setting a style replaces the pattern with the style's, as the
    // platform's formatter does; a pattern set afterwards wins again.
    void setDateStyle(Style style);

    // nullptr: the device's zone at each use.
    std::shared_ptr<const DeviceTimeZone> timeZone() const { return zone_; }
    void setTimeZone(std::shared_ptr<const DeviceTimeZone> zone) { zone_ = std::move(zone); }

    std::string stringFromDate(const kit::Date& date) const;
    std::optional<kit::Date> dateFromString(const std::string& text) const;

private:
    std::shared_ptr<const DeviceTimeZone> zone() const;

    std::string format_;
    Style style_ = Style::None;
    std::shared_ptr<const DeviceTimeZone> zone_;
};
