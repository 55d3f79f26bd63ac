/*
 * Answers calendar questions about dates and converts between stored and displayed date texts.
 * Calendar work runs on wall seconds: a moment plus the device zone's offset, read as if UTC. Day
 * numbers and civil fields then come from plain arithmetic through DeviceTimeZone's day and civil
 * conversions. Day tests compare the starts of days found through ymd, and texts are written and
 * read through DateFormatter, DateString and the shared QVDataFormatter. The today, yesterday,
 * tomorrow, month and year tests read now from the main run loop at each call.
 */
#include "shell/DateExtension.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kit/device/Device.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/RunLoop.h"
#include "shell/DateFormatter.h"
#include "shell/DateString.h"
#include "shell/DeviceTimeZone.h"
#include "shell/QVCommonFunction.h"
#include "shell/QVDataFormatter.h"

namespace {

// Seconds in one wall-clock day; every day here is counted as exactly this long.
constexpr double kDay = 86400.0;

kit::Date now() { return kit::RunLoop::main().date(); }

// Wall-clock seconds (local fields read as if UTC) of a moment.
double wallOf(const kit::Date& date) {
    // The offset is taken at the moment itself, so a date inside daylight time gets the daylight
    // offset.
    return date.secondsSince1970 + DeviceTimeZone::current()->secondsFromGMT(date.secondsSince1970);
}

struct Civil {
    long long year;
    int month;
    int day;
    double secondOfDay;
};

Civil civilOf(double wall) {
    Civil c{};
    // Floor rather than truncation, so a wall time before 1970 lands on the day before: -1 second
    // gives day -1 and secondOfDay 86399.
    double days = std::floor(wall / kDay);
    DeviceTimeZone::civilFromDays(static_cast<long long>(days), c.year, c.month, c.day);
    c.secondOfDay = wall - days * kDay;
    return c;
}

double addMonths(double wall, long long months) {
    Civil c = civilOf(wall);
    // Months are counted from year 0 so that year and month carry together.
    long long total = c.year * 12 + (c.month - 1) + months;
    // Division rounding down for negatives: total -1 gives year -1 and month 12.
    long long year = total >= 0 ? total / 12 : -((-total + 11) / 12);
    int month = static_cast<int>(total - year * 12) + 1;
    // The day is clamped to the target month's length, so 31 January plus one month gives 28 or 29
    // February; the time of day is kept.
    int day = std::min(c.day, DeviceTimeZone::daysInMonth(year, month));
    return static_cast<double>(DeviceTimeZone::daysFromCivil(year, month, day)) * kDay + c.secondOfDay;
}

// Whole calendar units from a to b (wall seconds), largest unit first, as a
// calendar answers components from one date to another.
DateExtension::Components difference(double a, double b, bool years, bool months) {
    // Counting only runs forward; a backward span is counted the other way and every field is
    // negated.
    if (b < a) {
        DateExtension::Components c = difference(b, a, years, months);
        return {-c.year, -c.month, -c.day, -c.hour, -c.minute, -c.second};
    }
    DateExtension::Components out;
    double cur = a;
    if (years) {
        long long n = civilOf(b).year - civilOf(cur).year;
        while (n > 0 && addMonths(cur, 12 * n) > b) --n;
        cur = addMonths(cur, 12 * n);
        out.year = n;
    }
    if (months) {
        Civil cc = civilOf(cur), cb = civilOf(b);
        long long n = (cb.year * 12 + cb.month) - (cc.year * 12 + cc.month);
        while (n > 0 && addMonths(cur, n) > b) --n;
        cur = addMonths(cur, n);
        out.month = n;
    }
    // The epsilon keeps a span of whole seconds from flooring one second short through floating
    // error; any fraction of a second is dropped.
    double rest = std::floor(b - cur + 1e-6);
    out.day = static_cast<long long>(rest / kDay);
    rest -= static_cast<double>(out.day) * kDay;
    out.hour = static_cast<long long>(rest / 3600);
    rest -= static_cast<double>(out.hour) * 3600;
    out.minute = static_cast<long long>(rest / 60);
    out.second = static_cast<long long>(rest - static_cast<double>(out.minute) * 60);
    return out;
}

// The wall-clock start of the date's day (the moment of ymd, read locally).
std::optional<double> dayWall(const kit::Date& date) {
    auto start = DateExtension::ymd(date);
    if (!start) return std::nullopt;
    // The start found by ymd is turned into wall seconds and floored to a day, so two dates
    // compare by whole wall days; nil when ymd cannot find the start.
    return std::floor(wallOf(*start) / kDay) * kDay;
}

// Whole days from the receiver's day to today's.
std::optional<long long> daysToToday(const kit::Date& receiver) {
    auto from = dayWall(receiver);
    auto to = dayWall(now());
    if (!from || !to) return std::nullopt;
    // Both values are whole multiples of a day, so the rounding only absorbs floating error. The
    // result is positive when the receiver's day is before today: 1 for yesterday, -1 for
    // tomorrow.
    return static_cast<long long>(std::llround((*to - *from) / kDay));
}

std::string utcDay(const kit::Date& date) {
    // A new UTC formatter on each call, so this day text ignores the device zone, unlike the other
    // tests here.
    DateFormatter formatter("yyyy-MM-dd");
    formatter.setTimeZone(DeviceTimeZone::utc());
    return formatter.stringFromDate(date);
}

// Keeps empty pieces: "2016--09" splits into "2016", "" and "09", and "" gives a single empty
// piece.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

bool isNoDate(const std::optional<std::string>& text) {
    return !text || text->empty() || *text == "0000-00-00";
}

}  // namespace

bool DateExtension::systemVersionAtLeast8() {
    return kit::fmt::parseDouble(kit::Device::current().systemVersion()) >= 8.0;
}

DateExtension::Components DateExtension::componentsToDate(const kit::Date& receiver,
                                                          const kit::Date& date) {
    return difference(wallOf(receiver), wallOf(date), true, true);
}

bool DateExtension::isThisYear(const kit::Date& receiver) {
    // From system 8 on, only the calendar year numbers of the receiver and now, in the device
    // zone, are compared.
    if (systemVersionAtLeast8()) return civilOf(wallOf(receiver)).year == civilOf(wallOf(now())).year;
    auto today = dayWall(now()), day = dayWall(receiver);
    // Before 8, this counts whole years between the two day starts. A date last December seen in
    // January still counts as this year, since 0 whole years lie between them.
    return today && day && difference(*today, *day, true, false).year == 0;
}

bool DateExtension::isToday(const kit::Date& receiver) { return daysToToday(receiver) == 0; }

bool DateExtension::isThisMonth(const kit::Date& receiver) {
    if (systemVersionAtLeast8()) return civilOf(wallOf(receiver)).month == civilOf(wallOf(now())).month;
    auto today = dayWall(now()), day = dayWall(receiver);
    return today && day && difference(*today, *day, false, true).month == 0;
}

bool DateExtension::isYesterday(const kit::Date& receiver) { return daysToToday(receiver) == 1; }

bool DateExtension::isTomorrow(const kit::Date& receiver) { return daysToToday(receiver) == -1; }

std::string DateExtension::compareDate(const kit::Date&, const kit::Date& date) {
    kit::Date current = now();
    std::string day = utcDay(date);
    if (day == utcDay(current)) return "今天";
    // Neighbouring days come from moving now by exactly 86400 seconds and taking that UTC day.
    if (day == utcDay(kit::Date{current.secondsSince1970 - kDay})) return "昨天";
    if (day == utcDay(kit::Date{current.secondsSince1970 + kDay})) return "明天";
    return day;
}

bool DateExtension::isValidDate(const kit::Date& receiver) { return ymd(receiver).has_value(); }

bool DateExtension::isValidDateByFormat(const kit::Date& receiver, const std::string& format) {
    DateFormatter formatter(format);
    // Formatting a date always yields some text, so this tests whether the pattern can read back
    // its own output. A pattern with a letter the reader rejects fails.
    return formatter.dateFromString(formatter.stringFromDate(receiver)).has_value();
}

namespace {
std::optional<kit::Date> roundTrip(const kit::Date& date, const char* format) {
    DateFormatter formatter(format);
    return formatter.dateFromString(formatter.stringFromDate(date));
}
}  // namespace

std::optional<kit::Date> DateExtension::ymd(const kit::Date& receiver) {
    return roundTrip(receiver, "yyyy-MM-dd");
}
std::optional<kit::Date> DateExtension::year(const kit::Date& receiver) { return roundTrip(receiver, "yyyy"); }
std::optional<kit::Date> DateExtension::month(const kit::Date& receiver) { return roundTrip(receiver, "M"); }
std::optional<kit::Date> DateExtension::day(const kit::Date& receiver) { return roundTrip(receiver, "dd"); }

std::optional<kit::Date> DateExtension::dateFromIsoDateString(const std::optional<std::string>& text) {
    return dateFromStringYMDWithString(text, "yyyy-MM-dd HH:mm:ss");
}

std::optional<kit::Date> DateExtension::dateFromStringYMDWithString(
    const std::optional<std::string>& text, const std::string& format) {
    if (!text) return std::nullopt;
    return DateFormatter(format).dateFromString(*text);
}

std::optional<std::string> DateExtension::dateToStringWithString(const kit::Value* object,
                                                                 const std::string& format) {
    if (!object || object->isNull()) return std::nullopt;
    const std::string* text = object->asString();
    return dateToStringWithString(text ? *text : std::string(), format);
}

std::optional<std::string> DateExtension::dateToStringWithString(const std::optional<std::string>& text,
                                                                 const std::string& format) {
    if (!text) return std::nullopt;
    return dateToStringWithDateByFormat(dateFromStringYMDWithString(text, format), "yyyy-MM-dd");
}

std::string DateExtension::dateToStringWithDateByFormat(const std::optional<kit::Date>& date,
                                                        const std::string& format) {
    return DateString::stringFromDateByFormat(date, format).value_or("");
}

std::string DateExtension::dateToStringWithDate(const std::optional<kit::Date>& date) {
    return date ? DateFormatter("yyyy-MM-dd").stringFromDate(*date) : "";
}

std::string DateExtension::dateToStringYMDWithDate(const std::optional<kit::Date>& date) {
    return date ? DateFormatter("yyyy年MM月dd日").stringFromDate(*date) : "";
}

std::string DateExtension::dateYearWithDate(const std::optional<kit::Date>& date) {
    return dateToStringWithDateByFormat(date, "yyyy");
}
std::string DateExtension::dateMonthWithDate(const std::optional<kit::Date>& date) {
    return dateToStringWithDateByFormat(date, "M");
}
std::string DateExtension::dateDayWithDate(const std::optional<kit::Date>& date) {
    return dateToStringWithDateByFormat(date, "dd");
}
std::string DateExtension::yearStr(const kit::Date& receiver) { return dateYearWithDate(receiver); }
std::string DateExtension::monthStr(const kit::Date& receiver) { return dateMonthWithDate(receiver); }
std::string DateExtension::dayStr(const kit::Date& receiver) {
    return dateToStringWithDateByFormat(receiver, "d");
}

std::string DateExtension::dateToStringYMDWithString(const std::optional<std::string>& text) {
    return QVCommonFunction::getYMDDate(text).value_or("");
}

std::optional<std::string> DateExtension::dateToStringWithInputDateStr(
    const std::optional<std::string>& input) {
    if (isNoDate(input)) return std::nullopt;
    std::string text = *input;
    std::vector<std::string> parts = split(text, '-');
    // A year of 1900 or earlier counts as no year: "1890-03-05" is rewritten to "0000-03-05" and
    // handled by the month-day branch.
    if (parts.size() == 3 && kit::fmt::parseInteger(parts[0]) <= 1900) {
        text = "0000-" + parts[1] + "-" + parts[2];
    }
    // Year-less text: only month and day are read, so "0000-03-05" gives "3月5日"; a text not in
    // three pieces gives nil.
    if (text.rfind("0000", 0) == 0) {
        parts = split(text, '-');
        if (parts.size() != 3) return std::nullopt;
        auto date = DateString::dateFromString(parts[1] + "-" + parts[2], "MM-dd");
        return dateToStringWithDateByFormat(date, "M月d日");
    }
    auto date = DateString::dateFromString(text, "yyyy-MM-dd");
    // A full text that does not read is returned as it came.
    if (!date) return text;
    return dateToStringWithDateByFormat(date, "yyyy年M月d日");
}

std::optional<std::string> DateExtension::dateToStringWithOutputDateStr(
    const std::optional<std::string>& text) {
    if (isNoDate(text)) return std::nullopt;
    auto monthDay = DateString::dateFromString(text, "M月dd日");
    auto full = DateString::dateFromString(text, "yyyy年M月dd日");
    std::string result;
    // Both readings are tried, and the full form wins because it is assigned last. The month-day
    // pattern cannot read a text with a year, because the year's digits are followed by "年", not
    // "月".
    if (monthDay) result = "0000-" + dateToStringWithDateByFormat(monthDay, "MM-dd");
    if (full) result = dateToStringWithDateByFormat(full, "yyyy-MM-dd");
    if (result.empty()) return std::nullopt;
    return result;
}

std::optional<DateExtension::Components> DateExtension::dateToComponentsWithOutputDateStr(
    const std::optional<std::string>& text) {
    if (isNoDate(text)) return std::nullopt;
    auto monthDay = DateString::dateFromString(text, "MM月dd日");
    auto full = DateString::dateFromString(text, "yyyy年MM月dd日");
    auto date = monthDay ? monthDay : full;
    if (!date) return std::nullopt;
    Civil c = civilOf(wallOf(*date));
    Components out;
    out.year = c.year;
    out.month = c.month;
    out.day = c.day;
    return out;
}

std::optional<kit::Date> DateExtension::dateFromStr(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return DateString::dateFromString(text, QVCommonFunction::getDateFormatter(*text));
}

std::string DateExtension::compareCurrentTime(const kit::Date& date) {
    // The year test comes first, so on 1 January yesterday's date, being in another year, shows
    // the full date instead of "昨天".
    if (!isThisYear(date)) return dateToStringWithDateByFormat(date, "yyyy/MM/dd HH:mm");
    if (isToday(date)) return dateToStringWithDateByFormat(date, "HH:mm");
    if (isYesterday(date)) return "昨天";
    return dateToStringWithDateByFormat(date, "MM/dd HH:mm");
}

std::string DateExtension::compareCurrentTimeEx(const kit::Date& date, bool isSchedule) {
    if (!isThisYear(date)) return dateToStringWithDateByFormat(date, "yyyy年MM月dd日");
    // The same order applies: on 31 December tomorrow's date is in another year and shows as a
    // full date instead of "明天".
    if (isToday(date)) return isSchedule ? "今天" + dateToStringWithDateByFormat(date, "HH:mm") : "今天";
    if (isTomorrow(date)) return isSchedule ? "明天" + dateToStringWithDateByFormat(date, "HH:mm") : "明天";
    return dateToStringWithDateByFormat(date, isSchedule ? "yyyy年MM月dd日 HH:mm" : "yyyy年MM月dd日");
}

std::string DateExtension::currentTimeWithStandardTimeFormat() {
    auto formatter = QVDataFormatter::shareInstance();
    // The pattern set after the style is the one in force. Both changes stay on the shared
    // formatter for its later users.
    formatter->setDateStyle(DateFormatter::Style::Short);
    formatter->setDateFormat("yyyy-MM-dd HH:mm:ss:SSS");
    return formatter->stringFromDate(now());
}

kit::Date DateExtension::getNowDateFromatAnDate(const kit::Date& date) {
    // The current zone's offset minus UTC's offset, both taken at the date: in a zone at UTC+8 the
    // date moves 28800 seconds later.
    int offset = DeviceTimeZone::current()->secondsFromGMT(date.secondsSince1970) -
                 DeviceTimeZone::utc()->secondsFromGMT(date.secondsSince1970);
    return kit::Date{date.secondsSince1970 + offset};
}
