/*
 * Finds the resources folder by trying places in a fixed order: resourcesDir gathers the places
 * and findResourcesDir tests them. Also checks resource names before they are joined to that
 * folder.
 */
#include "kit/ui/Resources.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "kit/foundation/Settings.h"

namespace kit {

namespace {

bool isDirectory(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code form answers false, instead of throwing, for a missing or unreadable path.
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

std::string findResourcesDir(const ResourceSearch& search) {
    namespace fs = std::filesystem;
    // The setting is taken as given, without checking that the folder exists.
    if (!search.setting.empty()) return search.setting;
    if (!search.sourceOverride.empty()) {
        fs::path candidate = fs::path(search.sourceOverride) / "resources";
        if (isDirectory(candidate)) return candidate.string();
    }
    const fs::path dir = search.executable.empty() ? fs::path() : fs::path(search.executable).parent_path();
    if (!dir.empty() && !search.installedRelative.empty()) {
        fs::path candidate = (dir / search.installedRelative).lexically_normal();
        if (isDirectory(candidate)) return candidate.string();
    }
    if (!search.configuredSource.empty()) {
        fs::path candidate = fs::path(search.configuredSource) / "resources";
        if (isDirectory(candidate)) return candidate.string();
    }
    if (!dir.empty()) {
        // Climbs one to three levels from the executable's folder, nearest first.
        for (const char* up : {"..", "../..", "../../.."}) {
            fs::path candidate = (dir / up / "resources").lexically_normal();
            if (isDirectory(candidate)) return candidate.string();
        }
    }
    return "";
}

std::string resourcesDir() {
    ResourceSearch search;
    search.setting = Settings::shared().string("resources");
    if (const char* source = std::getenv("PLACETAG_SOURCE_DIR"); source && *source) search.sourceOverride = source;
    std::error_code ec;
    // Reads the running program's path from /proc/self/exe. When that fails, the executable stays
    // empty and the steps that depend on it are skipped.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) search.executable = exe.string();
#ifdef PLACETAG_INSTALLED_RESOURCES
    search.installedRelative = PLACETAG_INSTALLED_RESOURCES;
#endif
#ifdef PLACETAG_CONFIGURED_SOURCE_DIR
    search.configuredSource = PLACETAG_CONFIGURED_SOURCE_DIR;
#endif
    return findResourcesDir(search);
}

bool isPlainResourceName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0') return false;
    }
    // Any ".." inside the name is refused too, so "a..b" is not plain.
    return name.find("..") == std::string::npos;
}

}  // namespace kit
