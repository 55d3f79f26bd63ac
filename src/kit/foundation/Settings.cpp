#include "kit/foundation/Settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/foundation/Json.h"

namespace kit {

namespace {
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
}  // namespace

Settings::Settings(Value root) : root_(std::move(root)) {
    if (!root_.isDictionary()) root_ = Value(Dictionary{});
}

std::optional<Settings> Settings::load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Settings();
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string parseError;
    auto value = Json::parse(buffer.str(), &parseError);
    if (!value || !value->isDictionary()) {
        if (error)
            *error = path + ": " + (value ? std::string("not a JSON object") : parseError);
        return std::nullopt;
    }
    return Settings(std::move(*value));
}

std::string Settings::defaultPath() {
    if (const char* p = std::getenv("PLACETAG_SETTINGS"); p && *p) return p;
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
        base = x;
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        base = std::string(h) + "/.config";
    } else {
        return "";
    }
    std::string path = base + "/placetag/settings.json";
    return std::filesystem::exists(path) ? path : "";
}

Settings& Settings::shared() {
    static Settings settings;
    return settings;
}

void Settings::setShared(Settings settings) { shared() = std::move(settings); }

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
    return fallback;
}

double Settings::number(const std::string& dottedPath, double fallback) const {
    const Value* v = find(dottedPath);
    if (v) {
        if (auto d = v->toDouble()) return *d;
    }
    return fallback;
}

bool Settings::flag(const std::string& dottedPath, bool fallback) const {
    const Value* v = find(dottedPath);
    if (v) {
        if (auto b = v->toBool()) return *b;
    }
    return fallback;
}

void Settings::set(const std::string& dottedPath, Value value) {
    auto parts = splitPath(dottedPath);
    Value* cur = &root_;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        Dictionary* d = cur->asDictionary();
        Value* next = d->find(parts[i]);
        if (!next || !next->isDictionary()) {
            d->set(parts[i], Value(Dictionary{}));
            next = d->find(parts[i]);
        }
        cur = next;
    }
    cur->asDictionary()->set(parts.back(), std::move(value));
}

}  // namespace kit
