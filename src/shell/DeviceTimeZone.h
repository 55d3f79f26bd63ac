#pragma once
// The device's time zone: the zone the date helpers read calendar fields in.
//
// The setting "device.timeZone" names it: an IANA name ("Asia/Shanghai",
// "America/New_York", "UTC") looked up in the system's zone database
// (/usr/share/zoneinfo, or $TZDIR), or a POSIX TZ rule ("CST-8",
// "EST5EDT,M3.2.0,M11.1.0"). Without the setting, or when it names no zone
// (a line is logged), the process's own zone applies (TZ / /etc/localtime).
//
// Zone names from the settings are only ever joined to the zone folder when
// they are plain relative names (letters, digits, "_", "-", "+", "/", no "."
// parts), so a setting cannot make us read another file.
//
// Zones are immutable and may be shared between threads; loaded zone files
// are cached by name.

#include <memory>
#include <optional>
#include <string>
#include <vector>

class DeviceTimeZone {
public:
    // The zone the setting "device.timeZone" names now (read at each call).
    static std::shared_ptr<const DeviceTimeZone> current();
    // A zone by IANA name or POSIX rule; nullptr when it names none.
    static std::shared_ptr<const DeviceTimeZone> named(const std::string& name);
    // The process's own zone (the C library's local time).
    static std::shared_ptr<const DeviceTimeZone> system();
    static std::shared_ptr<const DeviceTimeZone> utc();

    const std::string& name() const { return name_; }
    // Offset from UTC, in seconds, in force at the moment.
    int secondsFromGMT(double secondsSince1970) const;
    // The moment at which the zone's clocks show the wall-clock time given as
    // seconds since 1970 as if it were UTC. A wall time skipped by a change
    // of offset moves forward by the gap; one that occurs twice answers its
    // earlier moment.
    double moment(double wallSeconds) const;

    // Days since 1970-01-01 of a date of the proleptic Gregorian calendar,
    // and back (month 1-12, day 1-31).
    static long long daysFromCivil(long long year, int month, int day);
    static void civilFromDays(long long days, long long& year, int& month, int& day);
    static int daysInMonth(long long year, int month);

    // A POSIX TZ rule, as parsed (public for the zone-file reader).
    struct Rule {
        int stdOffset = 0;  // seconds east of UTC
        int dstOffset = 0;
        bool hasDst = false;
        // Mm.w.d transition days and their local times (seconds).
        int startMonth = 0, startWeek = 0, startDay = 0, startTime = 7200;
        int endMonth = 0, endWeek = 0, endDay = 0, endTime = 7200;
    };
    static std::optional<Rule> parseRule(const std::string& text);

    DeviceTimeZone(std::string name, std::vector<long long> transitions, std::vector<int> offsets,
                   int initialOffset, std::optional<Rule> rule, bool system);

private:
    int ruleOffset(const Rule& rule, double t) const;

    std::string name_;
    std::vector<long long> transitions_;  // UTC seconds, ascending
    std::vector<int> offsets_;            // offset from each transition on
    int initialOffset_ = 0;               // before the first transition
    std::optional<Rule> rule_;            // after the last transition
    bool system_ = false;
};
