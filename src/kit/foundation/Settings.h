#pragma once
// The settings file: one JSON object with everything the system leaves to the
// installation (service hosts, API keys, the own server's address, the home
// folder, the photo library folder, the simulated device).
//
// Values are read by dotted path ("services.amap.key"). Secrets are read
// like any other value but must never be logged: use Log's redaction for
// anything that could carry one.
//
// The application loads the file named by --settings or $PLACETAG_SETTINGS,
// else $XDG_CONFIG_HOME/placetag/settings.json (when it exists); a missing
// file means every default. Tests build Settings from a Value directly.

#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"

namespace kit {

class Settings {
public:
    Settings() = default;
    explicit Settings(Value root);

    // nullopt with a message in *error ("PATH: reason") when the file exists
    // but cannot be read (no permission, a folder, not a regular file) or is
    // not a JSON object; a missing file gives empty settings.
    static std::optional<Settings> load(const std::string& path, std::string* error = nullptr);
    // Where the default settings file is looked for (see above), whether or
    // not it exists; "" without a home folder.
    static std::string defaultLocation();

    // The file these settings were loaded from (also a missing one, which
    // gave every default); "" for settings made in code.
    const std::string& filePath() const { return path_; }
    void setFilePath(std::string path) { path_ = std::move(path); }

    // The process-wide settings. Empty until set.
    static Settings& shared();
    static void setShared(Settings settings);

    const Value* find(const std::string& dottedPath) const;
    // A present value of another type (not null) is reported on standard
    // error once, with its key and the expected type, and the fallback used.
    std::string string(const std::string& dottedPath, const std::string& fallback = "") const;
    double number(const std::string& dottedPath, double fallback = 0) const;
    bool flag(const std::string& dottedPath, bool fallback = false) const;
    // Sets a value, creating intermediate dictionaries (tests and --set).
    void set(const std::string& dottedPath, Value value);
    const Value& root() const { return root_; }

private:
    Value root_ = Value(Dictionary{});
    std::string path_;
};

}  // namespace kit
