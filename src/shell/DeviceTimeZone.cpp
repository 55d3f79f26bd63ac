/*
 * Gives UTC offsets for time zones and turns local wall-clock seconds into instants. A zone is
 * found by name from the setting, either as a TZif file under the zone folder or as a POSIX TZ
 * rule string, and successful lookups are cached. An offset comes from the file's transition
 * table, from the POSIX rule for times past the table or when there is none, or from the C library
 * for the process's own zone. The day-count helpers convert between civil dates and days since the
 * Unix epoch, and the rule code uses them to find the yearly switch instants.
 */
#include "shell/DeviceTimeZone.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "kit/foundation/Log.h"
#include "kit/foundation/Settings.h"

namespace {

// Read by current() on each call; an empty value means the process's zone.
constexpr const char* kTimeZoneSetting = "device.timeZone";

// Plain relative zone names only: no absolute paths, no "." or ".." parts.
bool isSafeZoneName(const std::string& name) {
    // The loop also runs once at i == size, so the last part is checked too: "Asia/Tokyo" passes,
    // "a//b" fails on its empty part and "x/../y" fails on "..".
    if (name.empty() || name.size() > 128 || name.front() == '/' || name.back() == '/') return false;
    std::size_t partStart = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/') {
            std::string part = name.substr(partStart, i - partStart);
            if (part.empty() || part == "." || part == "..") return false;
            partStart = i + 1;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '+')) return false;
    }
    return true;
}

// Big-endian read. Callers check the size before reading. A 4-byte read is sign-extended, so the
// bytes FF FF FF FF give -1.
long long readBig(const std::string& data, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(data[at + i]);
    if (bytes == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return static_cast<std::int64_t>(v);
}

// Reads a TZif file (RFC 8536), using its 64-bit data when present.
std::shared_ptr<const DeviceTimeZone> parseZoneFile(const std::string& name,
                                                    const std::string& data) {
    // The header is 44 bytes: the magic "TZif", a version byte, padding, then six 4-byte counts
    // starting at offset 20.
    auto header = [&](std::size_t at, long long counts[6]) {
        if (data.size() < at + 44 || data.compare(at, 4, "TZif") != 0) return false;
        for (int i = 0; i < 6; ++i) counts[i] = readBig(data, at + 20 + 4 * i, 4);
        return true;
    };
    long long c[6];  // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
    if (!header(0, c)) return nullptr;
    // For version '2' or later, a second header and 64-bit data follow the 32-bit block, which is
    // skipped.
    char version = data[4];
    std::size_t at = 44;
    int timeSize = 4;
    // Sums the data block: the times, one index byte per time, 6 bytes per type, the abbreviation
    // chars, leap records of ts+4 bytes and the two indicator arrays. With timecnt 10, typecnt 3,
    // charcnt 12, no leaps, 3 and 3 indicators and ts 4, that is 40+10+18+12+3+3 = 86.
    auto blockSize = [&](int ts) {
        return static_cast<std::size_t>(c[3] * ts + c[3] + c[4] * 6 + c[5] + c[2] * (ts + 4) +
                                        c[1] + c[0]);
    };
    if (version >= '2') {
        at += blockSize(4);
        if (!header(at, c)) return nullptr;
        at += 44;
        timeSize = 8;
    }
    // At least one type is required because typeOffsets.front() becomes the initial offset.
    if (c[4] <= 0 || data.size() < at + blockSize(timeSize)) return nullptr;
    std::vector<long long> times;
    for (long long i = 0; i < c[3]; ++i) times.push_back(readBig(data, at + i * timeSize, timeSize));
    std::size_t idxAt = at + c[3] * timeSize;
    std::size_t typeAt = idxAt + c[3];
    std::vector<int> typeOffsets;
    for (long long i = 0; i < c[4]; ++i)
        typeOffsets.push_back(static_cast<int>(readBig(data, typeAt + i * 6, 4)));
    std::vector<int> offsets;
    for (long long i = 0; i < c[3]; ++i) {
        unsigned idx = static_cast<unsigned char>(data[idxAt + i]);
        // A single out-of-range type index rejects the whole file.
        if (idx >= typeOffsets.size()) return nullptr;
        offsets.push_back(typeOffsets[idx]);
    }
    std::optional<DeviceTimeZone::Rule> rule;
    // The TZ-string footer exists only after 64-bit data. If it is absent or does not parse, times
    // after the last transition keep the last table offset.
    if (timeSize == 8) {
        std::size_t footer = at + blockSize(8);
        if (footer < data.size() && data[footer] == '\n') {
            std::size_t end = data.find('\n', footer + 1);
            if (end != std::string::npos) rule = DeviceTimeZone::parseRule(data.substr(footer + 1, end - footer - 1));
        }
    }
    return std::make_shared<DeviceTimeZone>(name, std::move(times), std::move(offsets),
                                            typeOffsets.front(), rule, false);
}

std::string zoneFolder() {
    // TZDIR, when set and non-empty, replaces the default folder.
    if (const char* dir = std::getenv("TZDIR"); dir && *dir) return dir;
    return "/usr/share/zoneinfo";
}

// Day of the month of the w-th (5: last) weekday d of a month.
int nthWeekday(long long year, int month, int week, int weekday) {
    long long first = DeviceTimeZone::daysFromCivil(year, month, 1);
    // Weekday 0 is Sunday. The +11 keeps the result non-negative when the day count is negative.
    // Example: March starting on a Wednesday (3), week 2, Sunday (0) gives 1 + 4 + 7 = day 12.
    int firstWeekday = static_cast<int>(((first % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    int day = 1 + (weekday - firstWeekday + 7) % 7 + (week - 1) * 7;
    int last = DeviceTimeZone::daysInMonth(year, month);
    while (day > last) day -= 7;
    return day;
}

}  // namespace

// Counts the year from March so the leap day falls last, then works in 400-year eras of 146097
// days. Subtracting 719468 makes the epoch day 0: for 1970-01-01, y=1969, era=4, yoe=369, doy=306,
// doe=135080, so 584388+135080-719468 = 0.
long long DeviceTimeZone::daysFromCivil(long long y, int m, int d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil; the month and day come back 1-based.
void DeviceTimeZone::civilFromDays(long long z, long long& year, int& month, int& day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

int DeviceTimeZone::daysInMonth(long long year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // An out-of-range month gives 0 rather than an error.
    if (month < 1 || month > 12) return 0;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Reads the POSIX TZ form std offset [dst [offset] [,Mm.w.d[/time],Mm.w.d[/time]]]. Only the M
// date form is accepted, so J or plain day-number dates fail.
std::optional<DeviceTimeZone::Rule> DeviceTimeZone::parseRule(const std::string& text) {
    std::size_t i = 0;
    // A name is either angle-quoted or at least three letters.
    auto parseName = [&]() {
        if (i < text.size() && text[i] == '<') {
            std::size_t end = text.find('>', i);
            if (end == std::string::npos) return false;
            i = end + 1;
            return true;
        }
        std::size_t start = i;
        while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
        return i - start >= 3;
    };
    // [+-]hh[:mm[:ss]]; answers seconds as written.
    auto parseTime = [&](int& out) {
        // At most three digits per part, so hours past 24 from the footer extension still read.
        // Example: "-5:30" gives -19800.
        int sign = 1;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++] == '-' ? -1 : 1;
        int parts[3] = {0, 0, 0};
        for (int p = 0; p < 3; ++p) {
            if (p > 0) {
                if (i >= text.size() || text[i] != ':') break;
                ++i;
            }
            std::size_t start = i;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - start < 3)
                parts[p] = parts[p] * 10 + (text[i++] - '0');
            if (i == start) return false;
        }
        out = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
        return true;
    };
    auto parseDate = [&](int& month, int& week, int& day, int& time) {
        if (i >= text.size() || text[i] != 'M') return false;
        ++i;
        int* fields[3] = {&month, &week, &day};
        for (int f = 0; f < 3; ++f) {
            if (f > 0) {
                if (i >= text.size() || text[i] != '.') return false;
                ++i;
            }
            std::size_t start = i;
            *fields[f] = 0;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
                *fields[f] = *fields[f] * 10 + (text[i++] - '0');
            if (i == start) return false;
        }
        // The day runs from 0 (Sunday) to 6; a negative value cannot arise because only digits are
        // read.
        if (month < 1 || month > 12 || week < 1 || week > 5 || day > 6) return false;
        // Without a /time, the switch happens at 02:00 local time.
        time = 7200;
        if (i < text.size() && text[i] == '/') {
            ++i;
            if (!parseTime(time)) return false;
        }
        return true;
    };

    Rule rule;
    int west = 0;
    if (!parseName() || !parseTime(west)) return std::nullopt;
    // POSIX offsets count west as positive, so "EST5" gives stdOffset -18000.
    rule.stdOffset = -west;
    rule.dstOffset = rule.stdOffset;
    if (i == text.size()) return rule;
    if (!parseName()) return std::nullopt;
    rule.hasDst = true;
    // Without an explicit DST offset, DST is one hour ahead of standard time.
    rule.dstOffset = rule.stdOffset + 3600;
    if (i < text.size() && text[i] != ',') {
        if (!parseTime(west)) return std::nullopt;
        rule.dstOffset = -west;
    }
    if (i == text.size()) {
        // No dates: the rule the POSIX standard leaves to the implementation.
        rule.startMonth = 3, rule.startWeek = 2, rule.startDay = 0;
        rule.endMonth = 11, rule.endWeek = 1, rule.endDay = 0;
        return rule;
    }
    // Both dates are required once a comma appears, and nothing may follow the second date.
    if (text[i++] != ',' ||
        !parseDate(rule.startMonth, rule.startWeek, rule.startDay, rule.startTime) ||
        i >= text.size() || text[i++] != ',' ||
        !parseDate(rule.endMonth, rule.endWeek, rule.endDay, rule.endTime) || i != text.size())
        return std::nullopt;
    return rule;
}

DeviceTimeZone::DeviceTimeZone(std::string name, std::vector<long long> transitions,
                               std::vector<int> offsets, int initialOffset,
                               std::optional<Rule> rule, bool system)
    : name_(std::move(name)),
      transitions_(std::move(transitions)),
      offsets_(std::move(offsets)),
      initialOffset_(initialOffset),
      rule_(rule),
      system_(system) {}

// The year comes from the local standard-time day of t. The start wall time is read in standard
// time and the end in DST, giving UTC instants. Example: for "EST5EDT", the start is 02:00 at
// -18000, which is 07:00 UTC.
int DeviceTimeZone::ruleOffset(const Rule& rule, double t) const {
    if (!rule.hasDst) return rule.stdOffset;
    long long year;
    int month, day;
    civilFromDays(static_cast<long long>(std::floor((t + rule.stdOffset) / 86400.0)), year, month,
                  day);
    auto at = [&](int m, int w, int d, int time, int offset) {
        long long days = daysFromCivil(year, m, nthWeekday(year, m, w, d));
        return static_cast<double>(days * 86400 + time - offset);
    };
    double start = at(rule.startMonth, rule.startWeek, rule.startDay, rule.startTime, rule.stdOffset);
    double end = at(rule.endMonth, rule.endWeek, rule.endDay, rule.endTime, rule.dstOffset);
    // A start later than the end, as in southern zones, means DST wraps across the new year.
    bool dst = start < end ? (t >= start && t < end) : (t < end || t >= start);
    return dst ? rule.dstOffset : rule.stdOffset;
}

int DeviceTimeZone::secondsFromGMT(double t) const {
    // The process's zone is left to the C library; a failed conversion gives offset 0.
    if (system_) {
        std::time_t whole = static_cast<std::time_t>(std::floor(t));
        std::tm tm{};
        if (!localtime_r(&whole, &tm)) return 0;
        return static_cast<int>(tm.tm_gmtoff);
    }
    // Before the first transition, or with no table at all: the rule if there is one and no table,
    // otherwise the initial offset.
    if (transitions_.empty() || t < static_cast<double>(transitions_.front())) {
        if (transitions_.empty() && rule_) return ruleOffset(*rule_, t);
        return initialOffset_;
    }
    if (t >= static_cast<double>(transitions_.back()) && rule_) return ruleOffset(*rule_, t);
    // upper_bound finds the first transition after t, so the one before it is the last transition
    // at or before t. That index is at least 0 because t is not before the front, and offsets_
    // runs parallel to transitions_.
    auto it = std::upper_bound(transitions_.begin(), transitions_.end(),
                               static_cast<long long>(std::floor(t)));
    return offsets_[static_cast<std::size_t>(std::distance(transitions_.begin(), it) - 1)];
}

// wall is local time counted as if it were UTC seconds. When the wall time occurs twice, the
// larger offset is tried first, which picks the earlier instant.
double DeviceTimeZone::moment(double wall) const {
    // Offsets change at most a few times a year: the offsets a day either side
    // are the only candidates.
    int before = secondsFromGMT(wall - 86400);
    int after = secondsFromGMT(wall + 86400);
    int first = std::max(before, after);
    int second = std::min(before, after);
    if (secondsFromGMT(wall - first) == first) return wall - first;
    if (secondsFromGMT(wall - second) == second) return wall - second;
    // In a gap: read the wall time with the offset before the change.
    return wall - before;
}

std::shared_ptr<const DeviceTimeZone> DeviceTimeZone::utc() {
    // With no table and no rule, every instant gets initialOffset 0.
    static const auto zone = std::make_shared<const DeviceTimeZone>(
        "UTC", std::vector<long long>{}, std::vector<int>{}, 0, std::nullopt, false);
    return zone;
}

std::shared_ptr<const DeviceTimeZone> DeviceTimeZone::system() {
    // system_ set makes secondsFromGMT defer to localtime_r; the name stays empty.
    static const auto zone = std::make_shared<const DeviceTimeZone>(
        "", std::vector<long long>{}, std::vector<int>{}, 0, std::nullopt, true);
    return zone;
}

// Lookup order is UTC/GMT, then a zone file, then a POSIX rule string such as "EST5EDT". The mutex
// guards the cache and the file read.
std::shared_ptr<const DeviceTimeZone> DeviceTimeZone::named(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const DeviceTimeZone>> cache;
    std::lock_guard lock(mutex);
    if (auto it = cache.find(name); it != cache.end()) return it->second;

    std::shared_ptr<const DeviceTimeZone> zone;
    if (name == "UTC" || name == "GMT") {
        zone = utc();
    } else if (isSafeZoneName(name)) {
        std::ifstream in(zoneFolder() + "/" + name, std::ios::binary);
        if (in) {
            std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            zone = parseZoneFile(name, data);
        }
    }
    if (!zone) {
        if (auto rule = parseRule(name)) {
            // A rule zone has no table, so its initial offset is never used before the rule
            // applies.
            zone = std::make_shared<const DeviceTimeZone>(name, std::vector<long long>{},
                                                          std::vector<int>{}, rule->stdOffset,
                                                          rule, false);
        }
    }
    // Failed names are not cached, so each later call tries the file and the rule again.
    if (zone) cache.emplace(name, zone);
    return zone;
}

// The setting is read on every call, so a change takes effect at the next use.
std::shared_ptr<const DeviceTimeZone> DeviceTimeZone::current() {
    std::string name = kit::Settings::shared().string(kTimeZoneSetting);
    if (name.empty()) return system();
    if (auto zone = named(name)) return zone;
    static std::mutex mutex;
    static std::string reported;
    {
        std::lock_guard lock(mutex);
        // Logs once per distinct bad name; switching between two bad names logs again each time.
        if (reported != name) {
            reported = name;
            kit::Log::line("device.timeZone names no known time zone; using the process's zone");
        }
    }
    return system();
}
