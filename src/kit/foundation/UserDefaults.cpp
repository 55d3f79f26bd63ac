/*
 * Keeps the user's preferences in a property-list file in the app home's preferences folder, with
 * one shared instance held through SharedInstance. The constructor loads the file's top-level
 * dictionary when it reads as one, and otherwise starts empty. Lookups prefer stored values over
 * registered defaults, and registered defaults are never written. Every accepted set and every
 * remove that drops a key rewrites the whole file at once.
 */
#include "kit/foundation/UserDefaults.h"

#include <memory>

#include "kit/foundation/AppHome.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/PropertyList.h"
#include "kit/foundation/SharedInstances.h"

namespace kit {

namespace {
SharedInstance<UserDefaults>& slot() {
    // The path is built when the instance is made, so after SharedInstances::resetAll() the next
    // instance uses the app home of that moment.
    static SharedInstance<UserDefaults> defaults(
        [] { return std::make_shared<UserDefaults>(AppHome::shared().preferences() + "/placetag.plist"); });
    return defaults;
}

// A null anywhere inside nested arrays or dictionaries rejects the whole value.
bool holdsNull(const Value& v) {
    if (v.isNull()) return true;
    if (auto a = v.asArray())
        for (const auto& e : *a)
            if (holdsNull(e)) return true;
    if (auto d = v.asDictionary())
        for (const auto& [k, e] : *d)
            if (holdsNull(e)) return true;
    return false;
}
}  // namespace

UserDefaults& UserDefaults::standard() { return *slot().get(); }

UserDefaults::UserDefaults(std::string plistPath) : path_(std::move(plistPath)) {
    if (auto v = PropertyList::readFile(path_)) {
        if (auto d = v->asDictionary()) values_ = *d;
    }
}

const Value* UserDefaults::object(const std::string& key) const {
    if (auto v = values_.find(key)) return v;
    return registered_.find(key);
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    const Value* v = object(key);
    if (v && v->isString()) return *v->asString();
    return std::nullopt;
}

void UserDefaults::set(const std::string& key, Value value) {
    if (holdsNull(value)) {
        Log::line("UserDefaults: refusing a value that a property list cannot hold for key " + key);
        return;
    }
    values_.set(key, std::move(value));
    save();
}

void UserDefaults::remove(const std::string& key) {
    if (values_.remove(key)) save();
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
    // A key that is registered again takes the newer default.
    for (const auto& [k, v] : defaults) registered_.set(k, v);
}

// Nothing is written here; it only reports whether the last save succeeded.
bool UserDefaults::synchronize() { return lastWriteOk_; }

bool UserDefaults::save() {
    lastWriteOk_ = PropertyList::writeFile(Value(values_), path_);
    if (!lastWriteOk_) Log::line("UserDefaults: could not write " + path_);
    return lastWriteOk_;
}

}  // namespace kit
