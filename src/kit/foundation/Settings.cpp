/*
 * Reads the installation's settings from a JSON object file and answers typed lookups by dotted
 * path. load() sorts the path with std::filesystem::status: a missing file gives default settings
 * that still remember the path, and anything else that is not a readable regular file holding a
 * JSON object fails with a message. The typed getters all go through find(), which walks the parts
 * from splitPath() one key at a time. set() walks the same parts but makes the dictionaries it
 * needs on the way.
 */
#include "kit/foundation/Settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>

#include "kit/foundation/Json.h"
#include "kit/foundation/XdgFolders.h"

namespace kit {

namespace {
// Empty parts are kept: "a..b" gives "a", "", "b", and "" gives one empty part, so every path
// yields at least one part, which set() relies on when it takes parts.back().
std::vector<std::string> splitPath(const std::string& dotted) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : dotted) {
        if (c == '.') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

// A value of the wrong type is reported on standard error once per key and
// process, and the default is used.
void reportWrongType(const std::string& dottedPath, const char* expected) {
    // The set and its mutex are shared by every thread and every Settings object, so a key that is
    // wrong in several instances is still reported only once.
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(mutex);
    if (!reported.insert(dottedPath).second) return;
    std::cerr << "placetag: settings: " << dottedPath << " is not " << expected
              << "; using the default\n";
}
}  // namespace

// Forcing a dictionary root lets set() call asDictionary() on the root without checking it.
Settings::Settings(Value root) : root_(std::move(root)) {
    if (!root_.isDictionary()) root_ = Value(Dictionary{});
}

std::optional<Settings> Settings::load(const std::string& path, std::string* error) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    // A missing file is handled before the error code is looked at, so it yields defaults rather
    // than a failure.
    if (status.type() == std::filesystem::file_type::not_found) {
        Settings defaults;
        defaults.setFilePath(path);
        return defaults;
    }
    auto fail = [&](const std::string& why) -> std::optional<Settings> {
        if (error) *error = path + ": " + why;
        return std::nullopt;
    };
    if (ec) return fail(ec.message());
    if (status.type() == std::filesystem::file_type::directory) return fail("is a folder");
    if (status.type() != std::filesystem::file_type::regular) return fail("is not a regular file");
    // errno is cleared so that a value left over from an earlier call is not reported as the
    // reason the open failed.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(errno ? std::strerror(errno) : "cannot be opened");
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return fail("cannot be read");
    std::string parseError;
    auto value = Json::parse(buffer.str(), &parseError);
    // parseError is used only when parsing failed; a file that parses to an array or a number is
    // reported as "not a JSON object".
    if (!value || !value->isDictionary()) {
        if (error)
            *error = path + ": " + (value ? std::string("not a JSON object") : parseError);
        return std::nullopt;
    }
    Settings loaded(std::move(*value));
    loaded.setFilePath(path);
    return loaded;
}

std::string Settings::defaultLocation() {
    const std::string base = XdgFolders::config();
    if (base.empty()) return "";
    return base + "/placetag/settings.json";
}

Settings& Settings::shared() {
    static Settings settings;
    return settings;
}

void Settings::setShared(Settings settings) { shared() = std::move(settings); }

// "services.amap.key" takes three lookups from the root; the first missing part ends the walk with
// nullptr.
const Value* Settings::find(const std::string& dottedPath) const {
    const Value* cur = &root_;
    for (const auto& part : splitPath(dottedPath)) {
        cur = cur->get(part);
        if (!cur) return nullptr;
    }
    return cur;
}

std::string Settings::string(const std::string& dottedPath, const std::string& fallback) const {
    const Value* v = find(dottedPath);
    if (v && v->isString()) return *v->asString();
    // A present null is treated like an absent key: the fallback is used and nothing is reported.
    if (v && !v->isNull()) reportWrongType(dottedPath, "a text");
    return fallback;
}

double Settings::number(const std::string& dottedPath, double fallback) const {
    const Value* v = find(dottedPath);
    if (v) {
        if (auto d = v->toDouble()) return *d;
        if (!v->isNull()) reportWrongType(dottedPath, "a number");
    }
    return fallback;
}

bool Settings::flag(const std::string& dottedPath, bool fallback) const {
    const Value* v = find(dottedPath);
    if (v) {
        if (auto b = v->toBool()) return *b;
        if (!v->isNull()) reportWrongType(dottedPath, "true or false");
    }
    return fallback;
}

void Settings::set(const std::string& dottedPath, Value value) {
    auto parts = splitPath(dottedPath);
    Value* cur = &root_;
    // Every part but the last names a dictionary to descend into; for "a.b.c" the loop makes sure
    // "a" and "a.b" exist, and an existing non-dictionary value there is replaced by an empty
    // dictionary.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        Dictionary* d = cur->asDictionary();
        Value* next = d->find(parts[i]);
        if (!next || !next->isDictionary()) {
            d->set(parts[i], Value(Dictionary{}));
            // After set() stores the new dictionary, it is found again to get a pointer to the
            // stored value, so that cur points into root_.
            next = d->find(parts[i]);
        }
        cur = next;
    }
    cur->asDictionary()->set(parts.back(), std::move(value));
}

}  // namespace kit
