/*
 * Supplies simulated location fixes to subscribers in one of four modes chosen by the
 * "device.position" settings object: a fixed point, a replayed GPX track, an error code, or
 * nothing. Subscribers live in a shared list that every deferred delivery captures, and each
 * dispatch checks membership again, so handlers can subscribe, unsubscribe or end the source
 * during a delivery. GpxReader turns GPX text into fixes whose timestamps hold offsets from the
 * first point. Replay turns those offsets into run-loop timers and stamps each fix with the run
 * loop's date when it is sent. pushFix and pushError send to every subscriber.
 */
#include "kit/device/PositionSource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

#include <glib.h>

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/SharedInstances.h"

namespace kit {

namespace {

SharedInstance<PositionSource>& slot() {
    // The factory reads the settings when the slot first builds the source; an absent key passes a
    // null Value.
    static SharedInstance<PositionSource> source([] {
        const Value* config = Settings::shared().find("device.position");
        return std::make_shared<PositionSource>(config ? *config : Value());
    });
    return source;
}

// Accepts a number, or a text that starts with one: "12.5m" gives 12.5. An absent key, a
// non-numeric text, or an infinite or NaN result gives fallback.
double number(const Value& config, const std::string& key, double fallback) {
    const Value* v = config.get(key);
    if (!v) return fallback;
    auto d = v->toDouble();
    if (!d && v->isString()) {
        char* end = nullptr;
        double parsed = std::strtod(v->asString()->c_str(), &end);
        if (end && end != v->asString()->c_str()) d = parsed;
    }
    return d && std::isfinite(*d) ? *d : fallback;
}

// Leading whitespace is skipped and trailing text ignored, so " 12 m" gives 12; g_ascii_strtod
// reads '.' as the decimal point whatever the locale.
std::optional<double> parseNumber(const std::string& text) {
    const char* begin = text.c_str();
    while (g_ascii_isspace(*begin)) ++begin;
    char* end = nullptr;
    double d = g_ascii_strtod(begin, &end);
    if (end == begin || !std::isfinite(d)) return std::nullopt;
    return d;
}

// ISO 8601 as GPX writes it: 2026-01-01T10:00:00Z, with optional fraction
// and offset (a time without one is UTC).
std::optional<double> parseTime(const std::string& text) {
    std::unique_ptr<char, decltype(&g_free)> trimmed(g_strstrip(g_strdup(text.c_str())), &g_free);
    std::unique_ptr<GTimeZone, decltype(&g_time_zone_unref)> utc(g_time_zone_new_utc(), &g_time_zone_unref);
    // A text without an offset is read in UTC; null means the text is not a valid ISO 8601 time.
    GDateTime* time = g_date_time_new_from_iso8601(trimmed.get(), utc.get());
    if (!time) return std::nullopt;
    // Whole seconds plus the microseconds as a fraction: a time ending in .250 adds 0.25.
    const double seconds = double(g_date_time_to_unix(time)) + g_date_time_get_microsecond(time) / 1e6;
    g_date_time_unref(time);
    return seconds;
}

// The part of an element or attribute name after its namespace prefix.
std::string_view localName(const char* name) {
    std::string_view n(name);
    // rfind takes the last colon: "gpx:trkpt" gives "trkpt", and a name without a colon is
    // returned whole.
    auto colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Reads a GPX document through GLib's XML parser: every trkpt, rtept and
// wpt (any namespace prefix) with its lat and lon attributes, its ele and
// time children, and the speed and course anywhere inside it (GPX 1.0
// children, or the extensions of GPX 1.1).
class GpxReader {
public:
    // points and times grow together, one entry each per valid point, so equal indices describe
    // the same point.
    std::vector<Fix> points;
    std::vector<std::optional<double>> times;

    // GLib's start-element callback; self is the reader handed to the parse context.
    static void start(GMarkupParseContext*, const char* name, const char** attributeNames,
                      const char** attributeValues, gpointer self, GError**) {
        static_cast<GpxReader*>(self)->open(localName(name), attributeNames, attributeValues);
    }
    static void end(GMarkupParseContext*, const char*, gpointer self, GError**) {
        static_cast<GpxReader*>(self)->close();
    }
    static void text(GMarkupParseContext*, const char* text, gsize length, gpointer self, GError**) {
        auto* reader = static_cast<GpxReader*>(self);
        // Text is collected only while a field element is open; GLib may split one text run across
        // several calls, hence the append.
        if (reader->field_) reader->text_.append(text, length);
    }

private:
    enum class Field { Elevation, Time, Speed, Course };

    void open(std::string_view name, const char** attributeNames, const char** attributeValues) {
        // depth_ counts every open element, so pointDepth_ and fieldDepth_ can tell which close
        // ends a point or a field.
        ++depth_;
        if (pointDepth_ == 0) {
            if (name != "trkpt" && name != "rtept" && name != "wpt") return;
            // A point with bad coordinates still takes pointDepth_, so its children are consumed,
            // but close() drops the point.
            pointDepth_ = depth_;
            point_ = Fix();
            time_.reset();
            seen_ = 0;
            std::optional<double> latitude, longitude;
            for (int i = 0; attributeNames[i]; ++i) {
                const std::string_view attribute = localName(attributeNames[i]);
                if (attribute == "lat") latitude = parseNumber(attributeValues[i]);
                if (attribute == "lon") longitude = parseNumber(attributeValues[i]);
            }
            // Both coordinates must parse and lie within ±90 and ±180; a missing lat or lon makes
            // the point invalid.
            valid_ = latitude && longitude && std::fabs(*latitude) <= 90 && std::fabs(*longitude) <= 180;
            if (valid_) {
                point_.latitude = *latitude;
                point_.longitude = *longitude;
            }
            return;
        }
        // While a field is open, nested elements are ignored, but their text still joins the
        // field's text.
        if (field_) return;
        // ele and time count only as direct children of the point; speed and course may sit at any
        // depth, as they do inside extensions.
        const bool child = depth_ == pointDepth_ + 1;
        if (child && name == "ele") field_ = Field::Elevation;
        else if (child && name == "time") field_ = Field::Time;
        else if (name == "speed") field_ = Field::Speed;
        else if (name == "course") field_ = Field::Course;
        if (field_) {
            fieldDepth_ = depth_;
            text_.clear();
        }
    }

    void close() {
        // Stores only when the closing element is the field's own, not something nested inside it.
        if (field_ && depth_ == fieldDepth_) {
            store(*field_);
            field_.reset();
        }
        // A point ends only at its own depth; invalid points are discarded here.
        if (pointDepth_ != 0 && depth_ == pointDepth_) {
            pointDepth_ = 0;
            if (valid_) {
                points.push_back(point_);
                times.push_back(time_);
            }
        }
        --depth_;
    }

    // The first of each field counts, readable or not.
    void store(Field field) {
        // One bit per field: Elevation 1, Time 2, Speed 4, Course 8. seen_ is cleared whenever a
        // point opens.
        const int bit = 1 << int(field);
        if (seen_ & bit) return;
        seen_ |= bit;
        switch (field) {
            case Field::Elevation:
                // An unreadable elevation still uses up the field and leaves the Fix's default
                // altitude and vertical accuracy.
                if (auto ele = parseNumber(text_)) {
                    point_.altitude = *ele;
                    point_.verticalAccuracy = 10;
                }
                break;
            case Field::Time: time_ = parseTime(text_); break;
            // A failed parse stores an empty optional.
            case Field::Speed: point_.speed = parseNumber(text_); break;
            case Field::Course: point_.course = parseNumber(text_); break;
        }
    }

    int depth_ = 0;
    int pointDepth_ = 0;  // 0: outside a point
    Fix point_;
    bool valid_ = false;
    std::optional<double> time_;
    std::optional<Field> field_;
    int fieldDepth_ = 0;
    std::string text_;
    int seen_ = 0;  // bits of the fields read for this point
};

}  // namespace

PositionSource& PositionSource::shared() { return *slot().get(); }

struct PositionSource::Subscribers {
    struct Entry {
        Token token;
        FixHandler onFix;
        ErrorHandler onError;
    };
    std::vector<Entry> entries;
    Token next = 1;

    bool contains(Token token) const {
        return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.token == token; });
    }
    void remove(Token token) {
        std::vector<Entry> doomed;  // destroyed after the list is consistent
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->token == token) {
                doomed.push_back(std::move(*it));
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Calls each subscriber (or only the one) that is still subscribed when
    // its turn comes: a handler may subscribe, unsubscribe or end the source.
    template <typename Call>
    static void dispatch(const std::shared_ptr<Subscribers>& self, Token only, Call call) {
        // Iterates a copy so that handlers may change entries. An only of 0 means every
        // subscriber, which works because tokens start at 1.
        auto targets = self->entries;
        for (const auto& s : targets) {
            if (only != 0 && s.token != only) continue;
            if (self->contains(s.token)) call(s);
        }
    }
};

PositionSource::PositionSource(const Value& config) : subscribers_(std::make_shared<Subscribers>()) {
    // Built-in coordinates, used when the config is null or a fixed config omits them.
    fixed_.latitude = 39.9087;
    fixed_.longitude = 116.3975;
    // With no config object, mode_ keeps its initial value and no other field is set.
    if (config.isNull()) return;
    std::string mode = config.getString("mode") ? *config.getString("mode") : "fixed";
    if (mode == "fixed") {
        mode_ = Mode::Fixed;
        fixed_.latitude = number(config, "latitude", fixed_.latitude);
        fixed_.longitude = number(config, "longitude", fixed_.longitude);
        fixed_.altitude = number(config, "altitude", 0);
        fixed_.horizontalAccuracy = number(config, "accuracy", 5);
        // Vertical accuracy defaults to 10 when an altitude is given, and to -1 otherwise.
        fixed_.verticalAccuracy = number(config, "verticalAccuracy", config.get("altitude") ? 10 : -1);
        // speed and course stay empty unless their keys exist; a value that is present but
        // unreadable gives 0.
        if (config.get("speed")) fixed_.speed = number(config, "speed", 0);
        if (config.get("course")) fixed_.course = number(config, "course", 0);
        // A negative delay clamps to 0, which takes the deferred path instead of a timer.
        fixedDelay_ = std::max(0.0, number(config, "delay", 0));
        if (std::fabs(fixed_.latitude) > 90 || std::fabs(fixed_.longitude) > 180) {
            configError_ = "position out of range";
            mode_ = Mode::None;
        }
    } else if (mode == "gpx") {
        mode_ = Mode::Gpx;
        // Looping turns on only when loop is present and its boolValue is true.
        loop_ = config.get("loop") && config.get("loop")->boolValue();
        const std::string* file = config.getString("file");
        std::string xml;
        if (file) {
            std::ifstream in(*file);
            if (in) {
                std::stringstream text;
                text << in.rdbuf();
                xml = text.str();
            } else {
                configError_ = "cannot read the track " + *file;
            }
        } else {
            configError_ = "no track file";
        }
        if (configError_.empty()) {
            // On failure, parseGpx writes its error into configError_, and the empty track then
            // drops the mode to None.
            if (auto points = parseGpx(xml, &configError_)) track_ = std::move(*points);
        }
        if (track_.empty()) mode_ = Mode::None;
    } else if (mode == "none") {
        mode_ = Mode::None;
    } else if (mode == "error") {
        mode_ = Mode::Error;
        // A fractional code is truncated toward zero: 2.7 gives 2.
        errorCode_ = int(number(config, "code", 0));
    } else {
        configError_ = "unknown position mode " + mode;
        mode_ = Mode::None;
    }
    // A configuration error is logged once here; later subscribers simply get no fix.
    if (!configError_.empty()) Log::line("PositionSource: " + configError_ + "; no fix will come");
}

// The deliveries and the replay timer go with their handles; a delivery
// running now (a subscriber's handler ended the source) reaches no one more.
PositionSource::~PositionSource() { subscribers_->entries.clear(); }

std::size_t PositionSource::subscriberCount() const { return subscribers_->entries.size(); }

std::optional<std::vector<Fix>> PositionSource::parseGpx(const std::string& xml, std::string* error) {
    std::string_view document(xml);
    if (document.substr(0, 3) == "\xEF\xBB\xBF") document.remove_prefix(3);  // a byte order mark
    static const GMarkupParser parser{&GpxReader::start, &GpxReader::end, &GpxReader::text, nullptr, nullptr};
    GpxReader reader;
    GMarkupParseContext* context = g_markup_parse_context_new(
        &parser, GMarkupParseFlags(G_MARKUP_TREAT_CDATA_AS_TEXT | G_MARKUP_PREFIX_ERROR_POSITION), &reader, nullptr);
    GError* failure = nullptr;
    // Both calls must succeed: end_parse reports a document that stops inside an element.
    const bool parsed = g_markup_parse_context_parse(context, document.data(), gssize(document.size()), &failure) &&
                        g_markup_parse_context_end_parse(context, &failure);
    g_markup_parse_context_free(context);
    if (!parsed) {
        if (error) *error = std::string("the track is not well-formed XML: ") + (failure ? failure->message : "");
        if (failure) g_error_free(failure);
        return std::nullopt;
    }
    std::vector<Fix>& points = reader.points;
    const std::vector<std::optional<double>>& times = reader.times;
    if (points.empty()) {
        if (error) *error = "the track holds no points";
        return std::nullopt;
    }
    // Offsets from the first point; untimed points, and times that go back,
    // follow the previous point by one second.
    double first = times[0].value_or(0);
    double previous = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        double offset = i == 0 ? 0 : previous + 1;
        // Equal times are accepted, so two points with one time get the same offset and replay
        // back to back.
        if (i > 0 && times[i] && times[0] && *times[i] - first >= previous) offset = *times[i] - first;
        // The timestamp holds the offset, not a real date; stamped() replaces it at delivery.
        points[i].timestamp = Date{offset};
        previous = offset;
    }
    return points;
}

Fix PositionSource::stamped(Fix fix) const {
    fix.timestamp = RunLoop::main().date();
    return fix;
}

Cancellable PositionSource::subscribe(FixHandler onFix, ErrorHandler onError) {
    // The subscriber is added before any delivery is scheduled, so dispatch finds its token.
    Token token = subscribers_->next++;
    subscribers_->entries.push_back({token, std::move(onFix), std::move(onError)});
    switch (mode_) {
        case Mode::Fixed:
            // Each subscriber gets its own copy of the fixed fix, either after the delay or
            // through a deferred delivery; both go through the run loop.
            if (fixedDelay_ > 0) {
                deliveries_ += RunLoop::main().after(fixedDelay_, [this, token] {
                    deliverFix(token, stamped(fixed_));
                });
            } else {
                deliverFix(token, stamped(fixed_));
            }
            break;
        case Mode::Gpx:
            // The first subscriber starts the replay. Later subscribers get the last fix sent, if
            // there is one, and then follow the shared replay.
            if (!replaying_) {
                startReplay();
            } else if (last_) {
                deliverFix(token, *last_);
            }
            break;
        case Mode::Error:
            deliverError(token, errorCode_);
            break;
        case Mode::None:
            break;
    }
    // The handle holds the shared list and this token, not the source itself.
    return Cancellable(std::make_shared<RegistryEntry<Subscribers>>(subscribers_, token));
}

void PositionSource::pushFix(const Fix& fix) {
    Fix f = fix;
    // A zero timestamp counts as unset and is replaced by the run loop's date.
    if (f.timestamp.secondsSince1970 == 0) f = stamped(f);
    deliverFix(0, f);
}

void PositionSource::pushError(int code) { deliverError(0, code); }

void PositionSource::deliverFix(Token only, const Fix& fix) {
    // last_ is updated when the delivery is scheduled, not when it runs, so a subscriber joining
    // in between also receives this fix.
    last_ = fix;
    // The closure captures the shared list rather than this, so a delivery that runs after the
    // source is destroyed finds only the emptied list.
    deliveries_ += RunLoop::main().defer([subscribers = subscribers_, only, fix] {
        Subscribers::dispatch(subscribers, only, [&](const Subscribers::Entry& s) {
            if (s.onFix) s.onFix(fix);
        });
    });
}

void PositionSource::deliverError(Token only, int code) {
    deliveries_ += RunLoop::main().defer([subscribers = subscribers_, only, code] {
        Subscribers::dispatch(subscribers, only, [&](const Subscribers::Entry& s) {
            if (s.onError) s.onError(code);
        });
    });
}

void PositionSource::startReplay() {
    replaying_ = true;
    replayIndex_ = 0;
    // The offsets in track_ are measured from this moment.
    replayStart_ = RunLoop::main().now();
    scheduleNext();
}

void PositionSource::scheduleNext() {
    // At the end of a track that does not loop, replaying_ stays true, so later subscribers still
    // receive last_ and no new replay starts.
    if (replayIndex_ >= track_.size()) {
        if (!loop_ || track_.empty()) {
            replayTimer_.cancel();
            return;  // the device stays at the last point
        }
        // The next lap starts one second after the last point. Offsets 0, 1, 5 and 6 replayed from
        // 100 fall due at 100, 101, 105 and 106, and the next lap starts at 107.
        replayStart_ += track_.back().timestamp.secondsSince1970 + 1;
        replayIndex_ = 0;
    }
    double due = replayStart_ + track_[replayIndex_].timestamp.secondsSince1970;
    // A fix that is already overdue gets a zero delay, so a late run loop catches up with fixes
    // sent back to back.
    double delay = std::max(0.0, due - RunLoop::main().now());
    replayTimer_ = RunLoop::main().after(delay, [this] {
        Fix fix = stamped(track_[replayIndex_]);
        // The index advances before scheduleNext, which then picks the following point or wraps.
        ++replayIndex_;
        deliverFix(0, fix);
        scheduleNext();
    });
}

}  // namespace kit
