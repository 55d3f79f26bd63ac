#include "kit/device/PositionSource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/SharedInstances.h"

namespace kit {

namespace {

SharedInstance<PositionSource>& slot() {
    static SharedInstance<PositionSource> source([] {
        const Value* config = Settings::shared().find("device.position");
        return std::make_shared<PositionSource>(config ? *config : Value());
    });
    return source;
}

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

// The value of attribute name inside a start tag's text, nullopt when absent.
std::optional<std::string> attribute(const std::string& tag, const std::string& name) {
    std::size_t pos = 0;
    while ((pos = tag.find(name, pos)) != std::string::npos) {
        bool boundary = pos > 0 && std::isspace(static_cast<unsigned char>(tag[pos - 1]));
        std::size_t p = pos + name.size();
        while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p]))) ++p;
        if (boundary && p < tag.size() && tag[p] == '=') {
            ++p;
            while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p]))) ++p;
            if (p < tag.size() && (tag[p] == '"' || tag[p] == '\'')) {
                char quote = tag[p];
                std::size_t end = tag.find(quote, p + 1);
                if (end == std::string::npos) return std::nullopt;
                return tag.substr(p + 1, end - p - 1);
            }
        }
        pos += name.size();
    }
    return std::nullopt;
}

// The text of the first <name>...</name> child inside body.
std::optional<std::string> child(const std::string& body, const std::string& name) {
    std::size_t open = body.find("<" + name + ">");
    if (open == std::string::npos) return std::nullopt;
    std::size_t start = open + name.size() + 2;
    std::size_t close = body.find("</" + name + ">", start);
    if (close == std::string::npos) return std::nullopt;
    return body.substr(start, close - start);
}

std::optional<double> parseNumber(const std::string& text) {
    const char* begin = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    char* end = nullptr;
    double d = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(d)) return std::nullopt;
    return d;
}

// ISO 8601 as GPX writes it: 2026-01-01T10:00:00Z, with optional fraction
// and offset.
std::optional<double> parseTime(const std::string& text) {
    int y, mo, d, h, mi;
    double s;
    int consumed = 0;
    if (std::sscanf(text.c_str(), " %4d-%2d-%2dT%2d:%2d:%lf%n", &y, &mo, &d, &h, &mi, &s, &consumed) != 6)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = 0;
    double t = double(timegm(&tm)) + s;
    std::string rest = text.substr(std::size_t(consumed));
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        int oh = 0, om = 0;
        if (std::sscanf(rest.c_str() + 1, "%2d:%2d", &oh, &om) >= 1) {
            double offset = oh * 3600.0 + om * 60.0;
            t += rest[0] == '+' ? -offset : offset;
        }
    }
    return t;
}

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
        auto targets = self->entries;
        for (const auto& s : targets) {
            if (only != 0 && s.token != only) continue;
            if (self->contains(s.token)) call(s);
        }
    }
};

namespace {
class Subscription : public Cancellable::Target {
public:
    Subscription(std::weak_ptr<PositionSource::Subscribers> subscribers, std::uint64_t token)
        : subscribers_(std::move(subscribers)), token_(token) {}
    void cancel() override {
        if (auto s = subscribers_.lock()) s->remove(token_);
    }
    bool isPending() const override {
        auto s = subscribers_.lock();
        return s && s->contains(token_);
    }

private:
    std::weak_ptr<PositionSource::Subscribers> subscribers_;
    std::uint64_t token_;
};
}  // namespace

PositionSource::PositionSource(const Value& config) : subscribers_(std::make_shared<Subscribers>()) {
    fixed_.latitude = 39.9087;
    fixed_.longitude = 116.3975;
    if (config.isNull()) return;
    std::string mode = config.getString("mode") ? *config.getString("mode") : "fixed";
    if (mode == "fixed") {
        mode_ = Mode::Fixed;
        fixed_.latitude = number(config, "latitude", fixed_.latitude);
        fixed_.longitude = number(config, "longitude", fixed_.longitude);
        fixed_.altitude = number(config, "altitude", 0);
        fixed_.horizontalAccuracy = number(config, "accuracy", 5);
        fixed_.verticalAccuracy = number(config, "verticalAccuracy", config.get("altitude") ? 10 : -1);
        if (config.get("speed")) fixed_.speed = number(config, "speed", 0);
        if (config.get("course")) fixed_.course = number(config, "course", 0);
        fixedDelay_ = std::max(0.0, number(config, "delay", 0));
        if (std::fabs(fixed_.latitude) > 90 || std::fabs(fixed_.longitude) > 180) {
            configError_ = "position out of range";
            mode_ = Mode::None;
        }
    } else if (mode == "gpx") {
        mode_ = Mode::Gpx;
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
            if (auto points = parseGpx(xml, &configError_)) track_ = std::move(*points);
        }
        if (track_.empty()) mode_ = Mode::None;
    } else if (mode == "none") {
        mode_ = Mode::None;
    } else if (mode == "error") {
        mode_ = Mode::Error;
        errorCode_ = int(number(config, "code", 0));
    } else {
        configError_ = "unknown position mode " + mode;
        mode_ = Mode::None;
    }
    if (!configError_.empty()) Log::line("PositionSource: " + configError_ + "; no fix will come");
}

// The deliveries and the replay timer go with their handles; a delivery
// running now (a subscriber's handler ended the source) reaches no one more.
PositionSource::~PositionSource() { subscribers_->entries.clear(); }

std::size_t PositionSource::subscriberCount() const { return subscribers_->entries.size(); }

std::optional<std::vector<Fix>> PositionSource::parseGpx(const std::string& xml, std::string* error) {
    std::vector<Fix> points;
    std::vector<std::optional<double>> times;
    std::size_t pos = 0;
    while (true) {
        std::size_t open = std::string::npos;
        std::string element;
        for (const char* name : {"trkpt", "rtept", "wpt"}) {
            std::size_t at = pos;
            while ((at = xml.find(std::string("<") + name, at)) != std::string::npos) {
                char after = at + 1 + std::strlen(name) < xml.size() ? xml[at + 1 + std::strlen(name)] : '\0';
                if (std::isspace(static_cast<unsigned char>(after)) || after == '>' || after == '/') break;
                at += 1;
            }
            if (at != std::string::npos && at < open) {
                open = at;
                element = name;
            }
        }
        if (open == std::string::npos) break;
        std::size_t tagEnd = xml.find('>', open);
        if (tagEnd == std::string::npos) break;
        std::string tag = xml.substr(open, tagEnd - open);
        std::string body;
        std::size_t next = tagEnd + 1;
        if (tag.empty() || tag.back() != '/') {
            std::size_t close = xml.find("</" + element + ">", tagEnd);
            if (close == std::string::npos) close = xml.size();
            body = xml.substr(tagEnd + 1, close - tagEnd - 1);
            next = close;
        }
        pos = next;
        auto lat = attribute(tag, "lat");
        auto lon = attribute(tag, "lon");
        auto latitude = lat ? parseNumber(*lat) : std::nullopt;
        auto longitude = lon ? parseNumber(*lon) : std::nullopt;
        if (!latitude || !longitude || std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180) continue;
        Fix fix;
        fix.latitude = *latitude;
        fix.longitude = *longitude;
        if (auto ele = child(body, "ele"); ele && parseNumber(*ele)) {
            fix.altitude = *parseNumber(*ele);
            fix.verticalAccuracy = 10;
        }
        if (auto speed = child(body, "speed"); speed && parseNumber(*speed)) fix.speed = parseNumber(*speed);
        if (auto course = child(body, "course"); course && parseNumber(*course)) fix.course = parseNumber(*course);
        points.push_back(fix);
        auto time = child(body, "time");
        times.push_back(time ? parseTime(*time) : std::nullopt);
    }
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
        if (i > 0 && times[i] && times[0] && *times[i] - first >= previous) offset = *times[i] - first;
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
    Token token = subscribers_->next++;
    subscribers_->entries.push_back({token, std::move(onFix), std::move(onError)});
    switch (mode_) {
        case Mode::Fixed:
            if (fixedDelay_ > 0) {
                deliveries_ += RunLoop::main().after(fixedDelay_, [this, token] {
                    deliverFix(token, stamped(fixed_));
                });
            } else {
                deliverFix(token, stamped(fixed_));
            }
            break;
        case Mode::Gpx:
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
    return Cancellable(std::make_shared<Subscription>(subscribers_, token));
}

void PositionSource::pushFix(const Fix& fix) {
    Fix f = fix;
    if (f.timestamp.secondsSince1970 == 0) f = stamped(f);
    deliverFix(0, f);
}

void PositionSource::pushError(int code) { deliverError(0, code); }

void PositionSource::deliverFix(Token only, const Fix& fix) {
    last_ = fix;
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
    replayStart_ = RunLoop::main().now();
    scheduleNext();
}

void PositionSource::scheduleNext() {
    if (replayIndex_ >= track_.size()) {
        if (!loop_ || track_.empty()) {
            replayTimer_.cancel();
            return;  // the device stays at the last point
        }
        replayStart_ += track_.back().timestamp.secondsSince1970 + 1;
        replayIndex_ = 0;
    }
    double due = replayStart_ + track_[replayIndex_].timestamp.secondsSince1970;
    double delay = std::max(0.0, due - RunLoop::main().now());
    replayTimer_ = RunLoop::main().after(delay, [this] {
        Fix fix = stamped(track_[replayIndex_]);
        ++replayIndex_;
        deliverFix(0, fix);
        scheduleNext();
    });
}

}  // namespace kit
