/*
 * Reads the settings file into a JSON object, or starts from an empty one, then walks each dotted
 * name through nested objects, creating the ones it lacks, and assigns the value at the last part.
 * The whole object is then written back indented by two spaces through kit::AtomicFile. Values are
 * applied in order, so a later entry with the same name overwrites an earlier one. Every failure
 * before the write returns without touching the file.
 */
#include "samplephotos/SettingsFile.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/foundation/AtomicFile.h"

namespace samplephotos {

namespace {

namespace fs = std::filesystem;

bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

std::vector<std::string> splitPath(const std::string& dotted) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(dotted);
    while (std::getline(in, part, '.')) parts.push_back(part);
    // getline drops a trailing empty field, so "a." would give just "a"; the extra "" makes the
    // caller reject it, as it does "a..b", which gives "a", "", "b".
    if (!dotted.empty() && dotted.back() == '.') parts.push_back("");
    return parts;
}

}  // namespace

bool updateSettingsFile(const std::string& path, const SettingValues& values, std::string* error) {
    nlohmann::json root = nlohmann::json::object();
    std::error_code ec;
    // With the error_code overload a failing check counts as a missing file, so the edit starts
    // from {}.
    if (fs::exists(path, ec)) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return fail(error, "cannot read " + path);
        // Parsing with exceptions off yields a discarded value on bad JSON, which is not an object
        // and so fails the next check.
        root = nlohmann::json::parse(in, nullptr, false);
        if (!root.is_object()) return fail(error, path + " is not a JSON object");
    }
    for (const auto& [dotted, value] : values) {
        auto parts = splitPath(dotted);
        if (parts.empty()) return fail(error, "empty setting name");
        nlohmann::json* node = &root;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].empty()) return fail(error, "setting name \"" + dotted + "\" has an empty part");
            if (i + 1 == parts.size()) {
                (*node)[parts[i]] = value;
                break;
            }
            nlohmann::json& next = (*node)[parts[i]];
            // operator[] inserts null for a missing key; that null becomes an object, while an
            // existing non-object such as "device": 3 is refused below.
            if (next.is_null()) next = nlohmann::json::object();
            if (!next.is_object())
                return fail(error, "setting \"" + dotted + "\": \"" + parts[i] + "\" is not an object");
            node = &next;
        }
    }
    // The file holds keys: a new one is private, a replaced one keeps its mode.
    kit::AtomicFile::Options options;
    options.keepMode = true;
    // Receives the errno value of a failed write for strerror.
    int why = 0;
    if (!kit::AtomicFile::write(path, root.dump(2) + "\n", options, &why))
        return fail(error, "cannot replace " + path + ": " + std::strerror(why));
    return true;
}

}  // namespace samplephotos
