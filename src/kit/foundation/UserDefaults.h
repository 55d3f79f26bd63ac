#pragma once
// User defaults: a dictionary of values kept as an XML property list in
// Library/Preferences/<domain>.plist and written on every change (so
// synchronize() only reports whether the last write succeeded).
// Values that a property list cannot hold (null) are refused.

#include <optional>
#include <string>

#include "kit/foundation/Value.h"

namespace kit {

class UserDefaults {
public:
    // The application's defaults in AppHome::shared(), read on first use
    // (a SharedInstance).
    static UserDefaults& standard();

    explicit UserDefaults(std::string plistPath);

    // nullptr when the key is missing.
    const Value* object(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    void set(const std::string& key, Value value);
    void remove(const std::string& key);
    // Registered defaults answer for keys that were never set; not persisted.
    void registerDefaults(const Dictionary& defaults);
    bool synchronize();
    const std::string& path() const { return path_; }

private:
    bool save();
    std::string path_;
    Dictionary values_;
    Dictionary registered_;
    bool lastWriteOk_ = true;
};

}  // namespace kit
