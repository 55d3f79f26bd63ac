/*
 * Tests the date helpers against one fixed moment. The fixture pins the device time zone to
 * Shanghai through the settings and restarts the main run loop on a manual clock, so "now" and the
 * local day are the same on every machine. DateFormatter formats and strictly parses patterns in
 * the zone named by the settings, and DeviceTimeZone resolves zone names and POSIX rules.
 * DateString, DateExtension and the shared QVDataFormatter build on these for stored texts,
 * display texts and relative day labels. Tests that change the zone or the clock do so mid-test,
 * and the following calls see the change at once.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "kit/device/Device.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"
#include "shell/DateExtension.h"
#include "shell/DateFormatter.h"
#include "shell/DateString.h"
#include "shell/DeviceTimeZone.h"
#include "shell/QVDataFormatter.h"
#include "support/TestEnvironment.h"

namespace {

using DE = DateExtension;

// 2016-02-09 10:37:46 in Shanghai (UTC+8, no daylight saving).
constexpr double k20160209_103746 = 1454985466.0;

class DateHelpersTest : public testsupport::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // Shanghai has no daylight saving, so the offset is +8 hours all year and the expected
        // texts never shift with the season.
        settings().set("device.timeZone", kit::Value("Asia/Shanghai"));
        setNow(k20160209_103746);
    }
    // Restarts the run loop on a manual clock showing that moment.
    void setNow(double secondsSince1970) {
        // A fresh clock is handed to the run loop each time, and now_ keeps a pointer to it so
        // later steps can move that same clock.
        now_ = std::make_shared<kit::ManualClock>(kit::Date{secondsSince1970});
        kit::RunLoop::resetMain(now_);
    }
    std::shared_ptr<kit::ManualClock> now_;
    // Reads a Shanghai wall-clock text as a moment. A failed parse is reported here but yields a
    // default Date, so the test keeps running and fails at the check that uses it.
    static kit::Date at(const std::string& text) {
        auto date = DateFormatter("yyyy-MM-dd HH:mm:ss").dateFromString(text);
        EXPECT_TRUE(date) << text;
        return date.value_or(kit::Date{});
    }
};

TEST_F(DateHelpersTest, FormatsEveryFieldInTheDeviceZoneWhateverTheLocale) {
    // The extra 0.0456 s makes SSS print 045, not 046: fractions are cut off, not rounded.
    const kit::Date date{k20160209_103746 + 0.0456};
    struct Case {
        const char* format;
        const char* text;
    };
    // Chinese literals, quoted text and doubled quotes pass through. Single letters such as M
    // print without padding, and the empty pattern gives the empty text.
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "2016-02-09 10:37:46"},
        {"yyyy年M月d日", "2016年2月9日"},
        {"yyyy年MM月dd日", "2016年02月09日"},
        {"yy/M/d h:mm a", "16/2/9 10:37 AM"},
        {"yyyy-MM-dd HH:mm:ss:SSS", "2016-02-09 10:37:46:045"},  // truncated
        {"EEE d MMM yyyy", "Tue 9 Feb 2016"},
        {"EEEE, MMMM d", "Tuesday, February 9"},
        {"'at' HH'h' ''mm''", "at 10h '37'"},
        {"Z|ZZZZZ", "+0800|+08:00"},
        {"M", "2"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateFormatter(c.format).stringFromDate(date), c.text) << c.format;
    }
    // The same moment in another zone: the setting decides.
    settings().set("device.timeZone", kit::Value("America/New_York"));
    // 10:37 at +8 is 02:37 UTC on 9 Feb. At New York's winter offset of -5 that is 21:37 on 8 Feb.
    EXPECT_EQ(DateFormatter("yyyy-MM-dd HH:mm Z").stringFromDate(date), "2016-02-08 21:37 -0500");
}

TEST_F(DateHelpersTest, ParsesStrictlyAndWholeTexts) {
    struct Case {
        const char* format;
        const char* text;
        std::optional<const char*> asUtc;  // the moment, written in UTC
    };
    // Shanghai midnight on 2016-02-09 is 16:00 UTC the day before. Missing fields start from
    // 2000-01-01, which lets 02-29 parse because 2000 is a leap year. "12:30 am" is 00:30 local,
    // which is 16:30 UTC on 1999-12-31.
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "2016-02-09 10:37:46", "2016-02-09 02:37:46"},
        {"yyyy-MM-dd", "2016-2-9", "2016-02-08 16:00:00"},  // fewer digits are read
        {"yyyyMMdd", "20160209", "2016-02-08 16:00:00"},    // abutting fields: fixed widths
        {"MM-dd", "02-29", "2000-02-28 16:00:00"},          // missing fields from 2000-01-01
        {"M月dd日", "3月05日", "2000-03-04 16:00:00"},
        {"h:mm a", "12:30 am", "1999-12-31 16:30:00"},
        {"yyyy-MM-dd HH:mm Z", "2016-02-09 10:37 -0500", "2016-02-09 15:37:00"},
        {"yyyy-MM-dd", "2016-02-30", std::nullopt},
        {"yyyy-MM-dd", "2016-13-01", std::nullopt},
        {"yyyy-MM-dd", "2016-02-09 10:37", std::nullopt},  // trailing text
        {"yyyy-MM-dd HH:mm", "2016-02-09", std::nullopt},  // text ends early
        {"M月dd日", "2016年2月09日", std::nullopt},
        {"yyyy-MM-dd", "abc", std::nullopt},
        {"yyyy-MM-dd", "", std::nullopt},
        {"HH:mm", "24:00", std::nullopt},
        {"yyyy-MM-dd", "0000-03-05", std::nullopt},  // there is no year 0
        {"yyyy-MM-dd Q", "2016-02-09 1", std::nullopt},  // unknown letter
    };
    // This formatter writes every parsed moment back out in UTC, so the expected texts do not
    // depend on the device zone.
    DateFormatter utc("yyyy-MM-dd HH:mm:ss");
    utc.setTimeZone(DeviceTimeZone::utc());
    for (const Case& c : cases) {
        auto date = DateFormatter(c.format).dateFromString(c.text);
        // Cases without a UTC text must fail to parse.
        if (!c.asUtc) {
            EXPECT_FALSE(date) << c.format << " / " << c.text;
            continue;
        }
        ASSERT_TRUE(date) << c.format << " / " << c.text;
        EXPECT_EQ(utc.stringFromDate(*date), *c.asUtc) << c.format << " / " << c.text;
    }
}

TEST_F(DateHelpersTest, ZonesFollowTheirRulesAndRefuseUnsafeNames) {
    auto ny = DeviceTimeZone::named("America/New_York");
    ASSERT_TRUE(ny);
    // at() reads these texts as Shanghai times. Only the New York offset in force at each moment
    // is checked: winter -5, summer -4.
    EXPECT_EQ(ny->secondsFromGMT(at("2016-01-15 12:00:00").secondsSince1970), -5 * 3600);
    EXPECT_EQ(ny->secondsFromGMT(at("2016-07-15 12:00:00").secondsSince1970), -4 * 3600);
    // Past the zone file's table the file's rule carries on (2050-07-01 UTC).
    EXPECT_EQ(ny->secondsFromGMT(2540332800.0), -4 * 3600);
    EXPECT_EQ(ny->secondsFromGMT(2556144000.0), -5 * 3600);  // 2051-01-01

    // 2016-03-13 02:30 does not exist in New York: it reads as 03:30 EDT.
    settings().set("device.timeZone", kit::Value("America/New_York"));
    auto skipped = DateFormatter("yyyy-MM-dd HH:mm").dateFromString("2016-03-13 02:30");
    ASSERT_TRUE(skipped);
    // 02:30 does not exist that night, so it moves forward into daylight time and prints as 03:30
    // with offset -0400.
    EXPECT_EQ(DateFormatter("yyyy-MM-dd HH:mm Z").stringFromDate(*skipped), "2016-03-13 03:30 -0400");
    // 2016-11-06 01:30 happens twice: the earlier one (EDT) is taken.
    auto twice = DateFormatter("yyyy-MM-dd HH:mm").dateFromString("2016-11-06 01:30");
    ASSERT_TRUE(twice);
    // -0400 is the daylight offset, so the first of the two 01:30s was chosen.
    EXPECT_EQ(DateFormatter("Z").stringFromDate(*twice), "-0400");

    // POSIX rules stand for zones too.
    auto rule = DeviceTimeZone::named("CET-1CEST,M3.5.0,M10.5.0/3");
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->secondsFromGMT(at("2016-07-01 00:00:00").secondsSince1970), 7200);
    EXPECT_EQ(rule->secondsFromGMT(at("2016-12-01 00:00:00").secondsSince1970), 3600);

    // Names that would leave the zone folder are never opened.
    for (const char* name : {"../../../../etc/passwd", "/etc/localtime", "Asia/../../x", "", "No/Such_Zone"}) {
        EXPECT_FALSE(DeviceTimeZone::named(name)) << name;
    }
    // The current zone does not fail on an unusable name in the settings. It falls back to the
    // system zone.
    settings().set("device.timeZone", kit::Value("../../../../etc/passwd"));
    EXPECT_EQ(DeviceTimeZone::current(), DeviceTimeZone::system());
}

TEST_F(DateHelpersTest, SharedFormatterParsesObjectsAndKeepsTheLastPattern) {
    const kit::Date date{k20160209_103746};
    // A date object comes back unchanged whatever the pattern. Empty text, null, a number and a
    // null pointer all give no date.
    const kit::Value dateObject(date), empty(""), null, number(5), text("2016-02-09");
    EXPECT_EQ(DateString::dateFromString(&dateObject, "yyyy"), date);
    EXPECT_FALSE(DateString::dateFromString(&empty, "yyyy-MM-dd"));
    EXPECT_FALSE(DateString::dateFromString(&null, "yyyy-MM-dd"));
    EXPECT_FALSE(DateString::dateFromString(&number, "yyyy-MM-dd"));
    EXPECT_FALSE(DateString::dateFromString(static_cast<const kit::Value*>(nullptr), "yyyy"));
    EXPECT_EQ(DateString::dateFromString(&text, "yyyy-MM-dd"), at("2016-02-09 00:00:00"));
    // Parsing through DateString leaves its pattern on the shared formatter, which keeps that
    // state between calls.
    EXPECT_EQ(QVDataFormatter::shareInstance()->dateFormat(), "yyyy-MM-dd");

    EXPECT_EQ(DateString::stringFromDateByFormat(date, "yyyy-MM-dd HH:mm:ss"), "2016-02-09 10:37:46");
    // Without a pattern, the text uses yyyy-MM-dd HH:mm:ss.
    EXPECT_EQ(DateString::stringFromDate(date), "2016-02-09 10:37:46");
    EXPECT_FALSE(DateString::stringFromDate(std::nullopt));
    // The moment is cut down to what the pattern keeps: with yyyy-MM-dd, the time drops to local
    // midnight.
    EXPECT_EQ(DateString::dateFromDate(date, "yyyy-MM-dd"), at("2016-02-09 00:00:00"));
    EXPECT_EQ(DateString::dateFrom_yyyyMMddHHmmss("2016-02-09 10:37:46"), date);
    EXPECT_FALSE(DateString::dateFrom_yyyyMMddHHmmss(std::nullopt));

    // The standard time text leaves the short style and its own pattern behind.
    now_->set(0.25);
    // A quarter second past 10:37:46 shows as 46:250 through the SSS field.
    EXPECT_EQ(DE::currentTimeWithStandardTimeFormat(), "2016-02-09 10:37:46:250");
    EXPECT_EQ(QVDataFormatter::shareInstance()->dateStyle(), DateFormatter::Style::Short);
    EXPECT_EQ(QVDataFormatter::shareInstance()->dateFormat(), "yyyy-MM-dd HH:mm:ss:SSS");
}

TEST_F(DateHelpersTest, StoredAndDisplayDateTexts) {
    struct Case {
        std::optional<std::string> in;
        std::optional<std::string> out;
    };
    // The year 0000 marks a date without a year and shows only month and day. 0000-00-00, empty
    // and nil give nil, and texts that do not parse come back unchanged. 0000-13-01 gives the
    // empty text instead.
    const Case display[] = {
        {"1890-03-05", "3月5日"},  {"0000-12-01", "12月1日"}, {"2016-02-09", "2016年2月9日"},
        {"0000-02-29", "2月29日"}, {"0000-00-00", std::nullopt}, {"", std::nullopt},
        {std::nullopt, std::nullopt}, {"abc", "abc"}, {"0000-13-01", ""}, {"0000-12", std::nullopt},
        {"2016-02-30", "2016-02-30"},
    };
    for (const Case& c : display) {
        EXPECT_EQ(DE::dateToStringWithInputDateStr(c.in), c.out) << c.in.value_or("(nil)");
    }
    // The reverse direction fills a missing year with 0000 and refuses texts with slashes.
    const Case stored[] = {
        {"2016年2月09日", "2016-02-09"}, {"3月05日", "0000-03-05"}, {"12月1日", "0000-12-01"},
        {"0000-00-00", std::nullopt},    {"", std::nullopt},         {"2016/02/09", std::nullopt},
    };
    for (const Case& c : stored) {
        EXPECT_EQ(DE::dateToStringWithOutputDateStr(c.in), c.out) << c.in.value_or("(nil)");
    }
    auto full = DE::dateToComponentsWithOutputDateStr("2016年02月09日");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->year, 2016);
    EXPECT_EQ(full->month, 2);
    EXPECT_EQ(full->day, 9);
    auto monthDay = DE::dateToComponentsWithOutputDateStr("03月05日");
    ASSERT_TRUE(monthDay);
    // The components are 64-bit, hence the LL literals.
    EXPECT_EQ((std::pair{monthDay->month, monthDay->day}), (std::pair{3LL, 5LL}));
    EXPECT_FALSE(DE::dateToComponentsWithOutputDateStr("0000-00-00"));
    EXPECT_FALSE(DE::dateToComponentsWithOutputDateStr("x"));

    // Texts of dates: nil gives the empty text, never nil.
    EXPECT_EQ(DE::dateToStringWithDateByFormat(std::nullopt, "yyyy"), "");
    EXPECT_EQ(DE::dateToStringWithDate(std::nullopt), "");
    const kit::Date date{k20160209_103746};
    EXPECT_EQ(DE::dateToStringWithDate(date), "2016-02-09");
    EXPECT_EQ(DE::dateToStringYMDWithDate(date), "2016年02月09日");
    // The year, month and day texts drop leading zeros, while dateDayWithDate keeps two digits for
    // the day.
    EXPECT_EQ(DE::yearStr(date) + "|" + DE::monthStr(date) + "|" + DE::dayStr(date) + "|" +
                  DE::dateDayWithDate(date),
              "2016|2|9|09");
    const kit::Value null, text("2016/2/9");
    EXPECT_FALSE(DE::dateToStringWithString(&null, "yyyy/M/d"));
    // A text that does not match the pattern gives the empty text, while a null value gives no
    // result at all.
    EXPECT_EQ(DE::dateToStringWithString(&text, "yyyy/M/d"), "2016-02-09");
    EXPECT_EQ(DE::dateToStringWithString(&text, "yyyy-MM-dd"), "");
    EXPECT_EQ(DE::dateFromStr("2016-02-09 10:37:46"), date);
    EXPECT_EQ(DE::dateFromStr("2016-02-09"), at("2016-02-09 00:00:00"));
    EXPECT_FALSE(DE::dateFromStr(""));
    // Adds the zone offset to the moment, 8 hours here, so the result holds the local wall-clock
    // time as if it were UTC.
    EXPECT_EQ(DE::getNowDateFromatAnDate(date).secondsSince1970, k20160209_103746 + 8 * 3600);
}

TEST_F(DateHelpersTest, RelativeDayTextsFollowTheDeviceDay) {
    // Now: 2016-02-09 10:37:46 in Shanghai.
    struct Case {
        const char* date;
        const char* list;
        const char* schedule;
        const char* scheduleWithTime;
    };
    // The list column shows the time alone for today, 昨天 for yesterday, month/day for other days
    // this year and the full date for other years. The schedule columns name today and tomorrow
    // and otherwise give the full date, and the 2015 row has no time appended.
    const Case cases[] = {
        {"2016-02-09 08:05:00", "08:05", "今天", "今天08:05"},
        {"2016-02-09 00:00:00", "00:00", "今天", "今天00:00"},
        {"2016-02-08 23:59:59", "昨天", "2016年02月08日", "2016年02月08日 23:59"},
        {"2016-02-10 09:30:00", "02/10 09:30", "明天", "明天09:30"},
        {"2016-01-03 07:00:00", "01/03 07:00", "2016年01月03日", "2016年01月03日 07:00"},
        {"2015-12-31 23:00:00", "2015/12/31 23:00", "2015年12月31日", "2015年12月31日"},
    };
    for (const Case& c : cases) {
        kit::Date date = at(c.date);
        EXPECT_EQ(DE::compareCurrentTime(date), c.list) << c.date;
        EXPECT_EQ(DE::compareCurrentTimeEx(date, false), c.schedule) << c.date;
        EXPECT_EQ(DE::compareCurrentTimeEx(date, true), c.scheduleWithTime) << c.date;
    }
    // Shortly after midnight in Shanghai it is still the day before in UTC:
    // the day tests go by the device's day, compareDate by the UTC day.
    setNow(at("2016-02-10 00:10:00").secondsSince1970);
    kit::Date lateYesterday = at("2016-02-09 23:30:00");
    EXPECT_TRUE(DE::isYesterday(lateYesterday));
    EXPECT_FALSE(DE::isToday(lateYesterday));
    EXPECT_EQ(DE::compareDate(lateYesterday, lateYesterday), "今天");
    // 07:00 on 9 Feb in Shanghai is 23:00 UTC on 8 Feb. That is one UTC day before lateYesterday
    // (15:30 UTC on 9 Feb), hence 昨天.
    EXPECT_EQ(DE::compareDate(lateYesterday, at("2016-02-09 07:00:00")), "昨天");
    EXPECT_EQ(DE::compareDate(lateYesterday, at("2016-02-11 07:00:00")), "明天");
    // Beyond one day either way, the answer is the date text.
    EXPECT_EQ(DE::compareDate(lateYesterday, at("2016-03-01 09:00:00")), "2016-03-01");
    EXPECT_TRUE(DE::isTomorrow(at("2016-02-11 00:00:00")));
    EXPECT_TRUE(DE::isValidDate(lateYesterday));
    EXPECT_TRUE(DE::isValidDateByFormat(lateYesterday, "yyyy年M月d日"));
    EXPECT_FALSE(DE::isValidDateByFormat(lateYesterday, "yyyy-MM-dd Q"));
    // ymd keeps the whole date. year keeps only the year, and month and day each keep a single
    // field on top of the 2000-01-01 defaults.
    EXPECT_EQ(DE::ymd(lateYesterday), at("2016-02-09 00:00:00"));
    EXPECT_EQ(DE::year(lateYesterday), at("2016-01-01 00:00:00"));
    EXPECT_EQ(DE::month(lateYesterday), at("2000-02-01 00:00:00"));
    EXPECT_EQ(DE::day(lateYesterday), at("2000-01-09 00:00:00"));
}

TEST_F(DateHelpersTest, ThisYearAndMonthDependOnTheSystemVersion) {
    struct Case {
        const char* version;
        const char* date;
        bool thisYear;
        bool thisMonth;
    };
    // Now: 2016-02-09.
    const Case cases[] = {
        {"9.3", "2015-02-20 12:00:00", false, true},  // same month of another year
        {"9.3", "2016-12-31 12:00:00", true, false},
        {"8.0", "2016-01-31 12:00:00", true, false},
        {"7.1.2", "2015-02-20 12:00:00", true, false},  // less than a whole year away
        {"7.1.2", "2015-02-09 00:00:00", false, false},
        {"7.1.2", "2016-03-09 00:00:00", true, false},
        {"7.1.2", "2016-01-10 00:00:00", true, true},
    };
    for (const Case& c : cases) {
        // The version is set again before each case and read by the checks on every call.
        settings().set("device.systemVersion", kit::Value(c.version));
        EXPECT_EQ(DE::isThisYear(at(c.date)), c.thisYear) << c.version << " " << c.date;
        EXPECT_EQ(DE::isThisMonth(at(c.date)), c.thisMonth) << c.version << " " << c.date;
    }
}

TEST_F(DateHelpersTest, ComponentsCountWholeCalendarUnits) {
    struct Case {
        const char* from;
        const char* to;
        DE::Components expected;
    };
    // Fields run years, months, days, hours, minutes, seconds. From 31 Jan, one month lands on 29
    // Feb and one more day reaches 1 Mar, giving {0,1,1}. 2015-02-09 10:00 plus 11 months is
    // 2016-01-09 10:00; 30 more days make 8 Feb, and 23:59:59 more reaches the target.
    const Case cases[] = {
        {"2016-01-31 00:00:00", "2016-03-01 00:00:00", {0, 1, 1, 0, 0, 0}},
        {"2015-02-09 10:00:00", "2016-02-09 09:59:59", {0, 11, 30, 23, 59, 59}},
        {"2016-02-29 00:00:00", "2017-02-28 00:00:00", {1, 0, 0, 0, 0, 0}},
        {"2016-02-09 10:37:46", "2016-02-09 10:37:46", {0, 0, 0, 0, 0, 0}},
        {"2016-03-01 00:00:00", "2016-01-31 00:00:00", {0, -1, -1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DE::componentsToDate(at(c.from), at(c.to)), c.expected) << c.from << " -> " << c.to;
    }
}

}  // namespace
