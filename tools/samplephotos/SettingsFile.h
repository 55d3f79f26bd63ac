#pragma once
// Edits a settings file (one JSON object) in place: sets values by dotted path
// ("device.position"), creating the objects on the way, and keeps every
// other entry. The file is replaced atomically (written beside it, then
// renamed), so a failed edit leaves the old file as it was.

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace samplephotos {

using SettingValues = std::vector<std::pair<std::string, nlohmann::json>>;

// A missing file counts as {}. False with the reason in *error when the file
// is not a JSON object, a path is empty or has an empty part, a part of a
// path names a value that is not an object, or the file cannot be written.
bool updateSettingsFile(const std::string& path, const SettingValues& values, std::string* error);

}  // namespace samplephotos
