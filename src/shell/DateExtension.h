#pragma once
// Date tests and texts: today, yesterday, tomorrow, this month and year;
// list-style and schedule-style time texts ("今天", "昨天", "明天"); Chinese
// date texts; and the conversion between a stored "yyyy-MM-dd" text (year
// "0000" for a date without a year, "0000-00-00" for no date) and its
// Chinese display form.
//
// Instance operations of the platform's date category take the receiver as
// their first argument. "Now" is the main run loop's clock. Calendar fields
// and day boundaries are the device's time zone's (DeviceTimeZone::current():
// the setting "device.timeZone", else the process's zone); texts are the
// same whatever the process locale. Main thread only.

#include <optional>
#include <string>

#include "kit/foundation/Value.h"

class DateExtension {
public:
    DateExtension() = delete;

    // Calendar components, as a calendar counts them from one date to another.
    struct Components {
        long long year = 0;
        long long month = 0;
        long long day = 0;
        long long hour = 0;
        long long minute = 0;
        long long second = 0;
        bool operator==(const Components&) const = default;
    };

    // Years, months, days, hours, minutes and seconds from receiver to date
    // (all negative when date is earlier).
    static Components componentsToDate(const kit::Date& receiver, const kit::Date& date);
    // System 8 or later: the same calendar year as now; before 8: no whole
    // year between the day of now and the receiver's day.
    static bool isThisYear(const kit::Date& receiver);
    // No whole day between the day of now and the receiver's day.
    static bool isToday(const kit::Date& receiver);
    // System 8 or later: the same month number as now (the year is not
    // compared); before 8: no whole month between the two days.
    static bool isThisMonth(const kit::Date& receiver);
    // From the receiver's day to today is exactly one day (-1: tomorrow).
    static bool isYesterday(const kit::Date& receiver);
    static bool isTomorrow(const kit::Date& receiver);
    // "今天", "昨天" or "明天" when date falls on the UTC day of now, of a
    // day earlier or of a day later; else its UTC day as "yyyy-MM-dd". The
    // receiver is not used.
    static std::string compareDate(const kit::Date& receiver, const kit::Date& date);
    // Whether the receiver's day exists (its start can be found).
    static bool isValidDate(const kit::Date& receiver);
    // Whether the receiver, written with the pattern, reads back.
    static bool isValidDateByFormat(const kit::Date& receiver, const std::string& format);
    // The start of the receiver's day.
    static std::optional<kit::Date> ymd(const kit::Date& receiver);
    // The receiver written with "yyyy", "M" or "dd" and read back (so the
    // start of its year, of its month in 2000, of its day in January 2000).
    static std::optional<kit::Date> year(const kit::Date& receiver);
    static std::optional<kit::Date> month(const kit::Date& receiver);
    static std::optional<kit::Date> day(const kit::Date& receiver);

    // "yyyy-MM-dd HH:mm:ss" by a new formatter; nil for nil.
    static std::optional<kit::Date> dateFromIsoDateString(const std::optional<std::string>& text);
    static std::optional<kit::Date> dateFromStringYMDWithString(const std::optional<std::string>& text,
                                                                const std::string& format);
    // The text read with the pattern and written as "yyyy-MM-dd" ("" when it
    // does not read); nil for nil or the null object. Other objects than
    // texts count as a text that does not read.
    static std::optional<std::string> dateToStringWithString(const kit::Value* object,
                                                             const std::string& format);
    static std::optional<std::string> dateToStringWithString(const std::optional<std::string>& text,
                                                             const std::string& format);
    // The date by the shared formatter with the pattern; "" for nil.
    static std::string dateToStringWithDateByFormat(const std::optional<kit::Date>& date,
                                                    const std::string& format);
    // "yyyy-MM-dd" / "yyyy年MM月dd日" by a new formatter; "" for nil.
    static std::string dateToStringWithDate(const std::optional<kit::Date>& date);
    static std::string dateToStringYMDWithDate(const std::optional<kit::Date>& date);
    // "yyyy", "M" and "dd" of the date; "" for nil.
    static std::string dateYearWithDate(const std::optional<kit::Date>& date);
    static std::string dateMonthWithDate(const std::optional<kit::Date>& date);
    static std::string dateDayWithDate(const std::optional<kit::Date>& date);
    static std::string yearStr(const kit::Date& receiver);
    static std::string monthStr(const kit::Date& receiver);
    // "d" of the receiver.
    static std::string dayStr(const kit::Date& receiver);
    // "yyyy-MM-dd" of a date text of any of the stored lengths; "" when none.
    static std::string dateToStringYMDWithString(const std::optional<std::string>& text);
    // Stored text -> display text: "1890-03-05" and "0000-03-05" -> "3月5日",
    // "2016-02-09" -> "2016年2月9日"; nil for "" or "0000-00-00"; a text that
    // does not read as a date comes back unchanged.
    static std::optional<std::string> dateToStringWithInputDateStr(const std::optional<std::string>& text);
    // Display text -> stored text: "2016年2月09日" -> "2016-02-09",
    // "3月05日" -> "0000-03-05"; nil for "", "0000-00-00" or a text that
    // reads as neither form.
    static std::optional<std::string> dateToStringWithOutputDateStr(const std::optional<std::string>& text);
    // Year, month and day of a display text (month-day texts answer the year
    // 2000); only year, month and day are set.
    static std::optional<Components> dateToComponentsWithOutputDateStr(
        const std::optional<std::string>& text);
    // Read by the shared formatter with the pattern QVCommonFunction::
    // getDateFormatter chooses for the text's length; nil for nil or "".
    static std::optional<kit::Date> dateFromStr(const std::optional<std::string>& text);
    // List style: another year "yyyy/MM/dd HH:mm", today "HH:mm", yesterday
    // "昨天", any other day "MM/dd HH:mm".
    static std::string compareCurrentTime(const kit::Date& date);
    // Schedule style: another year "yyyy年MM月dd日"; today "今天" (with the
    // flag "今天HH:mm"); tomorrow "明天" ("明天HH:mm"); any other day
    // "yyyy年MM月dd日" ("yyyy年MM月dd日 HH:mm").
    static std::string compareCurrentTimeEx(const kit::Date& date, bool isSchedule);
    // Now as "yyyy-MM-dd HH:mm:ss:SSS" by the shared formatter (whose date
    // style is left at short).
    static std::string currentTimeWithStandardTimeFormat();
    // The date moved by the zone's offset from UTC at that date.
    static kit::Date getNowDateFromatAnDate(const kit::Date& date);

private:
    static bool systemVersionAtLeast8();
};
