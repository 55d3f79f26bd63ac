/*
 * Converts between exiv2's EXIF data and the dictionaries of the platform's image properties. The
 * reading side (readBlock, readGps) turns the tags of one directory into keys and values, dropping
 * pointers, blobs, unknown tags and values exiv2 cannot convert. The writing side (writeBlock,
 * writeGps, writeAll) checks dictionary values, turns them into exiv2 values and puts them into an
 * ExifData. lock() hands out the one mutex for exiv2 and, on its first call, initialises the XMP
 * parser and mutes exiv2's log. changedTagBesidesGps compares two tag sets outside the GPS
 * directory and the layout pointers.
 */
#include "kit/photos/MetadataCodec.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "kit/foundation/Format.h"
#include "kit/photos/ImageProperties.h"

namespace kit {

namespace {

// A function-local static, so the mutex is built on first use, whenever the first caller comes.
std::mutex& exiv2Mutex() {
    static std::mutex mutex;
    return mutex;
}

constexpr const char* kGpsGroup = "GPSInfo";

// Strips trailing NULs and spaces only: "N\0" becomes "N", and leading padding stays.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
    return text;
}

// Zero-pads to two digits, so 7 becomes "07"; 100 or more keeps all its digits.
std::string twoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// A rational as a double; nullopt for a zero denominator.
std::optional<double> ratio(const Exiv2::Rational& r) {
    if (r.second == 0) return std::nullopt;
    return double(r.first) / double(r.second);
}

const Exiv2::Exifdatum* findTag(const Exiv2::ExifData& exif, const std::string& key) {
    auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? nullptr : &*it;
}

// Gives component i as a double. Rationals go through ratio, so a zero denominator gives nullopt
// rather than infinity. Other types use exiv2's float conversion. An index at or past count gives
// nullopt.
std::optional<double> rationalAt(const Exiv2::Exifdatum& datum, long i) {
    if (i >= datum.count()) return std::nullopt;
    switch (datum.typeId()) {
        case Exiv2::unsignedRational:
        case Exiv2::signedRational:
            return ratio(datum.toRational(i));
        default:
            return double(datum.toFloat(i));
    }
}

// One EXIF value as a dictionary value, the way the platform's image I/O
// presents it: texts, integers, reals, arrays for several components.
std::optional<Value> fromDatum(const Exiv2::Exifdatum& datum) {
    // Values that could be large blobs are dropped: undefined values over 64 bytes, integer values
    // over 256 components, and any type not listed. A rational with a zero denominator drops the
    // whole tag.
    const long count = datum.count();
    switch (datum.typeId()) {
        case Exiv2::asciiString:
        case Exiv2::string:
            return Value(trimmed(datum.toString()));
        case Exiv2::comment: {
            auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&datum.value());
            // CommentValue::comment() leaves out the charset prefix. A value of another class
            // falls back to toString.
            return Value(trimmed(comment ? comment->comment() : datum.toString()));
        }
        case Exiv2::unsignedRational:
        case Exiv2::signedRational:
        case Exiv2::tiffFloat:
        case Exiv2::tiffDouble: {
            Array values;
            for (long i = 0; i < count; ++i) {
                auto v = rationalAt(datum, i);
                if (!v) return std::nullopt;
                values.emplace_back(*v);
            }
            // One component comes back as a plain number (a lone 1/2 gives 0.5), several as an
            // array.
            if (values.size() == 1) return values.front();
            return Value(std::move(values));
        }
        case Exiv2::undefined:
            if (count > 64) return std::nullopt;
            [[fallthrough]];
        case Exiv2::unsignedByte:
        case Exiv2::signedByte:
        case Exiv2::unsignedShort:
        case Exiv2::signedShort:
        case Exiv2::unsignedLong:
        case Exiv2::signedLong: {
            if (count > 256) return std::nullopt;
            Array values;
            for (long i = 0; i < count; ++i)
                values.emplace_back(static_cast<long long>(datum.toLong(i)));
            // An undefined value stays an array even with one byte, so a byte string has the same
            // shape whatever its length.
            if (values.size() == 1 && datum.typeId() != Exiv2::undefined) return values.front();
            return Value(std::move(values));
        }
        default:
            return std::nullopt;
    }
}

// A dictionary value as the text exiv2 reads for a tag of the given type;
// nullopt when the value does not fit the type.
std::optional<std::string> toExifText(const Value& value, Exiv2::TypeId type) {
    // Text types take string values only; a number is never turned into text for them.
    const bool textual =
        type == Exiv2::asciiString || type == Exiv2::string || type == Exiv2::comment;
    if (textual) {
        if (auto* s = value.asString()) return *s;
        return std::nullopt;
    }
    std::vector<const Value*> components;
    // A scalar counts as a one-element array. A value of 5 for a SHORT tag becomes "5", [1, 2]
    // becomes "1 2", and an empty array gives nullopt.
    if (auto* array = value.asArray()) {
        for (const Value& v : *array) components.push_back(&v);
    } else {
        components.push_back(&value);
    }
    if (components.empty()) return std::nullopt;
    std::string text;
    for (const Value* v : components) {
        auto number = v->toDouble();
        if (!number || !std::isfinite(*number)) return std::nullopt;
        std::string part;
        switch (type) {
            case Exiv2::unsignedRational: {
                // Refused here rather than folded to 0/1 by toRational.
                if (*number < 0) return std::nullopt;
                auto r = MetadataCodec::toRational(*number);
                part = std::to_string(r.first) + "/" + std::to_string(r.second);
                break;
            }
            case Exiv2::signedRational: {
                // The magnitude is converted and the sign put in front. A numerator above
                // 0x7fffffff cannot be held as a signed 32-bit number, so such a value is refused.
                auto r = MetadataCodec::toRational(std::fabs(*number));
                if (r.first > 0x7fffffffU) return std::nullopt;
                part = (*number < 0 ? "-" : "") + std::to_string(r.first) + "/" +
                       std::to_string(r.second);
                break;
            }
            case Exiv2::tiffFloat:
            case Exiv2::tiffDouble:
                part = fmt::number(*number);
                break;
            default:
                // Integer types get the rounded number. Their range is not checked here;
                // writeBlock drops a text that exiv2's read rejects.
                part = std::to_string(std::llround(*number));
                break;
        }
        if (!text.empty()) text += ' ';
        text += part;
    }
    return text;
}

// These tags hold offsets to other data or opaque blobs, so readBlock and writeBlock both skip
// them by name.
bool isPointerOrBlob(const std::string& tagName) {
    return tagName == "ExifTag" || tagName == "GPSTag" || tagName == "InteroperabilityTag" ||
           tagName == "MakerNote" || tagName == "SubIFDs" || tagName == "XMLPacket" ||
           tagName == "IPTCNAA" || tagName == "ImageResources" || tagName == "InterColorProfile" ||
           tagName == "PrintImageMatching";
}

// Holds a GPS tag until every tag is built. writeGpsTags can then give up before exif is changed
// at all.
struct PendingTag {
    std::string key;
    std::unique_ptr<Exiv2::Value> value;
};

void addRational(std::vector<PendingTag>& tags, const std::string& key,
                 const std::vector<Exiv2::URational>& parts) {
    auto v = std::make_unique<Exiv2::URationalValue>();
    for (const auto& p : parts) v->value_.push_back(p);
    tags.push_back({key, std::move(v)});
}

void addText(std::vector<PendingTag>& tags, const std::string& key, const std::string& text) {
    Exiv2::Value::AutoPtr v = Exiv2::Value::create(Exiv2::asciiString);
    v->read(text);
    tags.push_back({key, std::unique_ptr<Exiv2::Value>(v.release())});
}

// numbers is a space-separated list with one byte per number, so "2 2 0 0" gives four bytes.
void addBytes(std::vector<PendingTag>& tags, const std::string& key, const std::string& numbers) {
    Exiv2::Value::AutoPtr v = Exiv2::Value::create(Exiv2::unsignedByte);
    v->read(numbers);
    tags.push_back({key, std::unique_ptr<Exiv2::Value>(v.release())});
}

// Accepts only the ten-character form "YYYY:MM:DD" with digits in place. Month and day ranges are
// not checked.
bool isDateStamp(const std::string& s) {
    if (s.size() != 10 || s[4] != ':' || s[7] != ':') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// "hh:mm:ss[.fff]" as hour, minute and milliseconds of the minute.
std::optional<std::array<long long, 3>> parseTimeText(const std::string& s) {
    // Hours and minutes sit before the first two colons; seconds may have a fraction and must be
    // below 61. For example, "12:30:05.5" gives 12, 30 and 5500.
    auto first = s.find(':');
    auto second = first == std::string::npos ? first : s.find(':', first + 1);
    if (second == std::string::npos) return std::nullopt;
    long long h = fmt::parseInteger(s.substr(0, first));
    long long m = fmt::parseInteger(s.substr(first + 1, second - first - 1));
    double sec = fmt::parseDouble(s.substr(second + 1));
    if (h < 0 || h > 23 || m < 0 || m > 59 || !(sec >= 0 && sec < 61)) return std::nullopt;
    return std::array<long long, 3>{h, m, std::llround(sec * 1000)};
}

}  // namespace

// Returns with the mutex held, and it stays locked as long as the caller keeps the returned
// object. The first-call setup runs under the mutex, so it runs once.
std::unique_lock<std::mutex> MetadataCodec::lock() {
    std::unique_lock<std::mutex> held(exiv2Mutex());
    static bool initialised = false;
    if (!initialised) {
        initialised = true;
        Exiv2::XmpParser::initialize();
        // Problems come back as errors; exiv2's own warnings would only
        // clutter standard error.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    }
    return held;
}

// Tries denominators 1000000, 100000 and so on down to 1, takes the first whose numerator fits 32
// bits, and reduces by the gcd. 0.5 gives 500000/1000000, reduced to 1/2. 5000 gives 5000000000 at
// 1000000, which is too big, so 500000000/100000 reduces to 5000/1. A value too large even at
// denominator 1 is clamped to 4294967295/1. Zero, negatives and non-finite values give 0/1.
Exiv2::URational MetadataCodec::toRational(double value) {
    if (!std::isfinite(value) || value <= 0) return {0, 1};
    constexpr double kMax = 4294967295.0;
    for (std::uint64_t den = 1000000;; den /= 10) {
        double scaled = value * double(den);
        if (scaled <= kMax || den == 1) {
            std::uint64_t num = std::uint64_t(std::llround(std::min(scaled, kMax)));
            // A value below half a millionth rounds to numerator 0, and gcd(0, 1000000) reduces it
            // to 0/1.
            std::uint64_t g = std::gcd(num, den);
            if (g == 0) g = 1;
            return {std::uint32_t(num / g), std::uint32_t(den / g)};
        }
    }
}

// Drops the sign and keeps seconds in millionths. For example, 48.8583 gives 48, 51 and
// 29880000/1000000, since 0.8583*60 = 51.498 and 0.498*60 = 29.88.
std::array<Exiv2::URational, 3> MetadataCodec::toDegreesMinutesSeconds(double degrees) {
    degrees = std::fabs(degrees);
    double d = std::floor(degrees);
    double minutesExact = (degrees - d) * 60.0;
    double m = std::floor(minutesExact);
    long long micro = std::llround((minutesExact - m) * 60.0 * 1e6);
    long long mi = (long long)m, de = (long long)d;
    // Rounding can reach a full 60 seconds, as with 59.9999999, which becomes 60000000 millionths.
    // That is carried into minutes and, when needed, into degrees, so minutes and seconds stay
    // below 60.
    if (micro >= 60000000LL) {
        micro -= 60000000LL;
        ++mi;
    }
    if (mi >= 60) {
        mi -= 60;
        ++de;
    }
    return {Exiv2::URational{std::uint32_t(de), 1}, Exiv2::URational{std::uint32_t(mi), 1},
            Exiv2::URational{std::uint32_t(micro), 1000000}};
}

// Turns any exception from exiv2 into false with a reason; it never throws.
bool MetadataCodec::writeGps(const Dictionary& gps, Exiv2::ExifData& exif, std::string* error) {
    // exiv2 may throw on any value; the caller gets a reason instead.
    try {
        return writeGpsTags(gps, exif, error);
    } catch (const std::exception& e) {
        if (error) *error = std::string("the GPS block cannot be encoded: ") + e.what();
    } catch (...) {
        if (error) *error = "the GPS block cannot be encoded";
    }
    return false;
}

// Every tag is built into tags first, and an invalid latitude, longitude or reference returns
// false with exif untouched. Only then are the old GPS tags and IFD0's GPS pointer erased and the
// new tags added. Altitude, time and DOP values that do not fit are skipped without failing.
bool MetadataCodec::writeGpsTags(const Dictionary& gps, Exiv2::ExifData& exif,
                                 std::string* error) {
    using namespace ImageProperty;
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    std::vector<PendingTag> tags;
    // Always written, so even a dictionary with no position yields a GPS directory.
    addBytes(tags, "Exif.GPSInfo.GPSVersionID", "2 2 0 0");

    struct Axis {
        const char* key;
        const char* refKey;
        const char* positive;
        const char* negative;
        double limit;
    };
    // Latitude and longitude share one path; only the key names, reference letters and the 90 or
    // 180 limit differ.
    for (const Axis& axis : {Axis{kGPSLatitude, kGPSLatitudeRef, "N", "S", 90.0},
                             Axis{kGPSLongitude, kGPSLongitudeRef, "E", "W", 180.0}}) {
        const Value* value = gps.find(axis.key);
        if (!value) continue;
        auto degrees = value->toDouble();
        if (!degrees) return fail(std::string("GPS ") + axis.key + " is not a number");
        if (!std::isfinite(*degrees))
            return fail(std::string("GPS ") + axis.key + " is not finite");
        if (std::fabs(*degrees) > axis.limit)
            return fail(std::string("GPS ") + axis.key + " " + fmt::number(*degrees) +
                        " is out of range");
        // The sign decides the reference. A given reference is used only for non-negative degrees,
        // so -33.9 with "N" still writes "S", while 33.9 with "S" writes "S". The degrees
        // themselves are stored without sign.
        std::string ref = *degrees < 0 ? axis.negative : axis.positive;
        if (const Value* given = gps.find(axis.refKey)) {
            const std::string* text = given->asString();
            if (!text || (*text != axis.positive && *text != axis.negative))
                return fail(std::string("GPS ") + axis.refKey + " " + given->description() +
                            " is not " + axis.positive + " or " + axis.negative);
            if (*degrees >= 0) ref = *text;
        }
        auto dms = toDegreesMinutesSeconds(*degrees);
        addText(tags, std::string("Exif.GPSInfo.GPS") + axis.refKey, ref);
        addRational(tags, std::string("Exif.GPSInfo.GPS") + axis.key, {dms[0], dms[1], dms[2]});
    }

    if (const Value* altitude = gps.find(kGPSAltitude)) {
        auto metres = altitude->toDouble();
        if (metres && std::isfinite(*metres)) {
            // A negative altitude sets reference 1 and stores its magnitude. A given AltitudeRef
            // of 0 or 1 applies only to non-negative altitudes; other given values are ignored.
            int ref = *metres < 0 ? 1 : 0;
            if (const Value* given = gps.find(kGPSAltitudeRef); given && *metres >= 0) {
                auto r = given->toInteger();
                if (r && (*r == 0 || *r == 1)) ref = int(*r);
            }
            addBytes(tags, "Exif.GPSInfo.GPSAltitudeRef", std::to_string(ref));
            addRational(tags, "Exif.GPSInfo.GPSAltitude", {toRational(std::fabs(*metres))});
        }
    }

    // A date stamp is taken only in the form YYYY:MM:DD. A time given as a Date below replaces it.
    std::optional<std::string> dateStamp;
    if (const Value* stamp = gps.find(kGPSDateStamp);
        stamp && stamp->asString() && isDateStamp(*stamp->asString()))
        dateStamp = *stamp->asString();
    if (const Value* time = gps.find(kGPSTimeStamp)) {
        std::optional<std::array<long long, 3>> hms;
        // Only a finite Date within 1e11 seconds of the epoch is used, which keeps the millisecond
        // arithmetic well inside 64 bits.
        if (const Date* date = time->asDate(); date && std::isfinite(date->secondsSince1970) &&
                                               std::fabs(date->secondsSince1970) < 1e11) {
            using namespace std::chrono;
            sys_time<milliseconds> moment{
                milliseconds{std::llround(date->secondsSince1970 * 1000.0)}};
            auto day = floor<days>(moment);
            year_month_day ymd{day};
            long long ofDay = (moment - day).count();
            // ofDay is never negative, because floor rounds toward the past even before the epoch.
            // For example, 45296789 ms splits into 12 h, 34 min and 56789 ms, and the seconds are
            // stored as 56789/1000.
            hms = std::array<long long, 3>{ofDay / 3600000, ofDay / 60000 % 60, ofDay % 60000};
            int year = int(ymd.year());
            // A year outside 1...9999 keeps the time but writes no date, since it would not fit
            // four digits.
            if (year >= 1 && year <= 9999) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%04d:%02u:%02u", year, unsigned(ymd.month()),
                              unsigned(ymd.day()));
                dateStamp = buf;
            }
        } else if (const std::string* text = time->asString()) {
            hms = parseTimeText(*text);
        }
        // A time text that does not parse, or a value that is neither Date nor text, is dropped
        // without failing.
        if (hms)
            addRational(tags, "Exif.GPSInfo.GPSTimeStamp",
                        {{std::uint32_t((*hms)[0]), 1},
                         {std::uint32_t((*hms)[1]), 1},
                         {std::uint32_t((*hms)[2]), 1000}});
    }
    if (dateStamp) addText(tags, "Exif.GPSInfo.GPSDateStamp", *dateStamp);

    if (const Value* dop = gps.find(kGPSDOP)) {
        auto v = dop->toDouble();
        if (v && std::isfinite(*v) && *v >= 0)
            addRational(tags, "Exif.GPSInfo.GPSDOP", {toRational(*v)});
    }

    // Clears every earlier GPS tag and the IFD0 pointer, so tags of an older GPS block cannot mix
    // with the new ones.
    for (auto it = exif.begin(); it != exif.end();) {
        if (it->groupName() == kGpsGroup || it->key() == "Exif.Image.GPSTag")
            it = exif.erase(it);
        else
            ++it;
    }
    for (const PendingTag& tag : tags) exif.add(Exiv2::ExifKey(tag.key), tag.value.get());
    return true;
}

Dictionary MetadataCodec::readGps(const Exiv2::ExifData& all) {
    using namespace ImageProperty;
    // The GPS tags first, by their directory: a key of each of a camera's
    // hundreds of tags would be made for every tag looked up.
    static const int gpsIfd = Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude").ifdId();
    // The findTag lookups below then search only the GPS tags copied here.
    Exiv2::ExifData exif;
    for (const Exiv2::Exifdatum& datum : all)
        if (datum.ifdId() == gpsIfd) exif.add(datum);
    Dictionary gps;
    auto text = [&](const char* tag) -> std::optional<std::string> {
        const Exiv2::Exifdatum* d = findTag(exif, std::string("Exif.GPSInfo.GPS") + tag);
        if (!d) return std::nullopt;
        return trimmed(d->toString());
    };
    auto real = [&](const char* tag) -> std::optional<double> {
        const Exiv2::Exifdatum* d = findTag(exif, std::string("Exif.GPSInfo.GPS") + tag);
        if (!d) return std::nullopt;
        return rationalAt(*d, 0);
    };
    auto degrees = [&](const char* tag) -> std::optional<double> {
        const Exiv2::Exifdatum* d = findTag(exif, std::string("Exif.GPSInfo.GPS") + tag);
        if (!d || d->count() < 1) return std::nullopt;
        // Sums up to three components as degrees, minutes/60 and seconds/3600, so 48/1, 51/1 and
        // 2988/100 give 48.8583. A single component counts as whole degrees. The sign is left to
        // the reference entry.
        double total = 0, unit = 1;
        for (long i = 0; i < std::min(d->count(), 3L); ++i, unit *= 60) {
            auto part = rationalAt(*d, i);
            if (!part) return std::nullopt;
            total += *part / unit;
        }
        return total;
    };

    // Each tag on its own: one that cannot be read (an empty value, a type
    // exiv2 cannot convert) counts as absent.
    auto tag = [&](const char* key, const std::function<void()>& read) {
        try {
            read();
        } catch (...) {
            gps.remove(key);
        }
    };
    tag(kGPSVersion, [&] {
        if (const Exiv2::Exifdatum* version = findTag(exif, "Exif.GPSInfo.GPSVersionID");
            version && version->count() > 0 && version->count() <= 16) {
            Array parts;
            for (long i = 0; i < version->count(); ++i)
                parts.emplace_back(static_cast<long long>(version->toLong(i)));
            gps.set(kGPSVersion, Value(std::move(parts)));
        }
    });
    tag(kGPSLatitudeRef, [&] {
        if (auto ref = text("LatitudeRef")) gps.set(kGPSLatitudeRef, *ref);
    });
    tag(kGPSLatitude, [&] {
        if (auto v = degrees("Latitude")) gps.set(kGPSLatitude, *v);
    });
    tag(kGPSLongitudeRef, [&] {
        if (auto ref = text("LongitudeRef")) gps.set(kGPSLongitudeRef, *ref);
    });
    tag(kGPSLongitude, [&] {
        if (auto v = degrees("Longitude")) gps.set(kGPSLongitude, *v);
    });
    tag(kGPSAltitudeRef, [&] {
        if (const Exiv2::Exifdatum* ref = findTag(exif, "Exif.GPSInfo.GPSAltitudeRef");
            ref && ref->count() > 0)
            gps.set(kGPSAltitudeRef, static_cast<long long>(ref->toLong(0)));
    });
    tag(kGPSAltitude, [&] {
        if (auto v = real("Altitude")) gps.set(kGPSAltitude, *v);
    });
    tag(kGPSTimeStamp, [&] {
        // Only a full three-part time is read, each part at least 0 and below 100. It comes back
        // as "hh:mm:ss.sss" with seconds padded to two digits, so 14/1, 5/1 and 9/2 read
        // "14:05:04.500".
        if (const Exiv2::Exifdatum* t = findTag(exif, "Exif.GPSInfo.GPSTimeStamp");
            t && t->count() == 3) {
            auto h = rationalAt(*t, 0), m = rationalAt(*t, 1), s = rationalAt(*t, 2);
            if (h && m && s && *h >= 0 && *h < 100 && *m >= 0 && *m < 100 && *s >= 0 &&
                *s < 100) {
                std::string seconds = fmt::fixed(*s, 3);
                if (*s < 10) seconds = "0" + seconds;
                gps.set(kGPSTimeStamp,
                        twoDigits(int(*h)) + ":" + twoDigits(int(*m)) + ":" + seconds);
            }
        }
    });
    tag(kGPSDateStamp, [&] {
        if (auto stamp = text("DateStamp")) gps.set(kGPSDateStamp, *stamp);
    });
    tag(kGPSDOP, [&] {
        if (auto v = real("DOP")) gps.set(kGPSDOP, *v);
    });
    return gps;
}

void MetadataCodec::removeXmpGps(Exiv2::XmpData& xmp) {
    for (auto it = xmp.begin(); it != xmp.end();) {
        // Matches by prefix, so every key starting with "Xmp.exif.GPS" goes.
        if (it->key().rfind("Xmp.exif.GPS", 0) == 0)
            it = xmp.erase(it);
        else
            ++it;
    }
}

// Builds for each side a sorted multimap of tag key to printed value. It skips the GPS directory
// and the pointers listed here, whose values change when only the layout moves. The first key
// where the sides differ, or the first extra key on either side, is returned.
std::optional<std::string> MetadataCodec::changedTagBesidesGps(const Exiv2::ExifData& before,
                                                                const Exiv2::ExifData& after) {
    static const std::set<std::string> layoutOnly = {
        "Exif.Image.ExifTag", "Exif.Image.GPSTag", "Exif.Photo.InteroperabilityTag",
        "Exif.Thumbnail.JPEGInterchangeFormat", "Exif.MakerNote.Offset"};
    auto tags = [&](const Exiv2::ExifData& exif) {
        std::multimap<std::string, std::string> out;
        for (const Exiv2::Exifdatum& datum : exif) {
            if (datum.groupName() == kGpsGroup || layoutOnly.count(datum.key())) continue;
            try {
                out.emplace(datum.key(), datum.toString());
            } catch (...) {
                // Two unreadable values under the same key compare equal.
                out.emplace(datum.key(), "(unreadable)");
            }
        }
        return out;
    };
    try {
        const auto a = tags(before), b = tags(after);
        auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        if (x != a.end()) return x->first;
        if (y != b.end()) return y->first;
        return std::nullopt;
    } catch (...) {
        // A failure while building the maps reports a difference rather than none.
        return std::string("(unreadable)");
    }
}

// Collects one directory's tags, keyed by tag name, for a group such as "Image" or "Photo".
// Pointers, blobs and tags whose names start with "0x" are skipped, and values fromDatum refuses
// are left out.
Dictionary MetadataCodec::readBlock(const Exiv2::ExifData& exif, const std::string& group) {
    Dictionary block;
    // Each directory's group name is looked up once, not for every tag.
    std::map<int, bool> inGroup;
    for (const Exiv2::Exifdatum& datum : exif) {
        auto [it, added] = inGroup.try_emplace(datum.ifdId(), false);
        // The group name is worked out once per directory id and cached in inGroup.
        if (added) it->second = datum.groupName() == group;
        if (!it->second) continue;
        std::string name = datum.tagName();
        if (isPointerOrBlob(name) || name.rfind("0x", 0) == 0) continue;
        try {
            if (auto value = fromDatum(datum)) block.set(name, std::move(*value));
        } catch (...) {
            // A value exiv2 cannot convert counts as absent.
        }
    }
    return block;
}

// Each key goes through an exiv2 key of the target group and takes the tag's default type, not the
// type of any existing value. Keys exiv2 places in another group, values of the wrong kind and
// texts exiv2's read rejects are skipped one by one; the rest of the block is still written.
void MetadataCodec::writeBlock(const Dictionary& block, const std::string& group,
                               Exiv2::ExifData& exif) {
    for (const auto& [name, value] : block) {
        if (isPointerOrBlob(name) || name.empty() || name.rfind("0x", 0) == 0) continue;
        try {
            Exiv2::ExifKey key("Exif." + group + "." + name);
            if (key.groupName() != group) continue;
            Exiv2::TypeId type = key.defaultTypeId();
            auto text = toExifText(value, type);
            if (!text) continue;
            Exiv2::Value::AutoPtr exifValue = Exiv2::Value::create(type);
            if (exifValue->read(*text) != 0) continue;
            // Creates the tag, or replaces the value of an existing one.
            exif[key.key()].setValue(exifValue.get());
        } catch (...) {
            // Not a tag of this block (or a value exiv2 refuses): the
            // platform drops such keys too.
        }
    }
}

// The GPS block is first encoded into a scratch ExifData, only to check it. An invalid GPS block
// therefore returns false before exif changes at all. The real GPS write comes last, after TIFF,
// Exif and Orientation.
bool MetadataCodec::writeAll(const Dictionary& metadata, Exiv2::ExifData& exif,
                             std::string* error) {
    using namespace ImageProperty;
    const Value* gps = metadata.find(kGPSDictionary);
    if (gps && gps->asDictionary()) {
        Exiv2::ExifData gpsOnly;
        if (!writeGps(*gps->asDictionary(), gpsOnly, error)) return false;
    }
    if (const Value* tiff = metadata.find(kTIFFDictionary); tiff && tiff->asDictionary())
        writeBlock(*tiff->asDictionary(), "Image", exif);
    if (const Value* photo = metadata.find(kExifDictionary); photo && photo->asDictionary())
        writeBlock(*photo->asDictionary(), "Photo", exif);
    if (const Value* orientation = metadata.find(kOrientation)) {
        auto o = orientation->toInteger();
        // Only orientations 1 to 8 are written, as a SHORT; any other value leaves the existing
        // tag alone.
        if (o && *o >= 1 && *o <= 8) exif["Exif.Image.Orientation"] = std::uint16_t(*o);
    }
    if (gps && gps->asDictionary()) writeGps(*gps->asDictionary(), exif, error);
    return true;
}

}  // namespace kit
