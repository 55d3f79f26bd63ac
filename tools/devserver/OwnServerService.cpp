/*
 * Plays the system's own server. An instance appends device-log lines to its file under a mutex,
 * while the static list methods read SampleData. record() turns a place into a list entry with
 * six-decimal WGS-84 coordinates and the own-server type from placeKind; listReply wraps successes
 * under "result" and refused wraps errors there.
 */
#include "devserver/OwnServerService.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>

#include "devserver/PlaceKinds.h"
#include "devserver/TextMatch.h"

namespace devserver {

namespace {

using nlohmann::json;

const char* const kDeviceLogFields[] = {"deviceid", "localizedModel", "osModel", "osVersion", "pnsToken", "systemName"};

ServiceReply refused(int status, const std::string& message) {
    return jsonReply(json{{"result", json{{"code", status}, {"message", message}}}}, status);
}

// gmtime_r is the POSIX reentrant form, so concurrent requests do not share gmtime's static
// buffer.
std::string utcNow() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

// The application writes the own server's places into photos as they come,
// so they are WGS-84 everywhere, as the sample file stores them.
json record(const SamplePlace& p) {
    auto c = p.wgs84();
    // An unknown kind gives type 0, the generic entry of placeKind.
    return json{{"id", p.id},
                {"nameCn", p.nameCn},
                {"nameEn", p.nameEn},
                {"latitude", fixed(c.latitude, 6)},
                {"longitude", fixed(c.longitude, 6)},
                {"type", placeKind(p.kind).ownType}};
}

ServiceReply listReply(const json& list) {
    return jsonReply(json{{"result", json{{"code", 0}, {"message", "ok"}, {"list", list}}}});
}

}  // namespace

ServiceReply OwnServerService::createDeviceLog(const Params& form) {
    auto deviceId = param(form, "deviceid");
    // A deviceid that is present but empty is refused the same as a missing one.
    if (!deviceId || deviceId->empty()) return refused(400, "missing field: deviceid");
    json line{{"time", utcNow()}};
    for (const char* field : kDeviceLogFields) {
        auto value = param(form, field);
        if (!value) continue;
        // A single field longer than kMaxFieldLength (1024) refuses the whole request before
        // anything is written; fields not in kDeviceLogFields are ignored.
        if (value->size() > kMaxFieldLength) return refused(400, std::string("field too long: ") + field);
        line[field] = *value;
    }
    // One JSON object a line: values cannot break the file's lines.
    std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    {
        // The lock covers open, write and flush, so lines from concurrent requests cannot
        // interleave; the file is reopened in append mode for each request.
        std::lock_guard<std::mutex> lock(mutex_);
        std::ofstream out(deviceLogPath_, std::ios::app | std::ios::binary);
        // A failure to open, write or flush answers 500.
        if (!out || !(out << text) || !out.flush()) return refused(500, "the device log cannot be written");
    }
    return jsonReply(json{{"result", json{{"code", 0}, {"message", "ok"}}}});
}

ServiceReply OwnServerService::hotList(const SampleData& data, const Params&) {
    json list = json::array();
    // Places come in file order; the form's user and token are not read.
    for (const auto& p : data.places())
        if (p.hot) list.push_back(record(p));
    return listReply(list);
}

ServiceReply OwnServerService::list(const SampleData& data, const Params& form) {
    auto name = param(form, "name");
    if (!name) return refused(400, "missing field: name");
    json list = json::array();
    // Only a missing name is refused; a name that normalizes to empty lists every place
    // unfiltered.
    if (normalizeName(*name).empty()) {
        for (const auto& p : data.places()) list.push_back(record(p));
        return listReply(list);
    }
    std::vector<std::pair<int, const SamplePlace*>> hits;
    for (const auto& p : data.places())
        if (int score = matchScore(p, *name, false); score > 0) hits.push_back({score, &p});
    // Highest score comes first, and stable_sort keeps file order among equal scores.
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [score, p] : hits) list.push_back(record(*p));
    return listReply(list);
}

}  // namespace devserver
