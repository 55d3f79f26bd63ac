#include "kit/ui/Resources.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "kit/foundation/Settings.h"

namespace kit {

namespace {

bool isDirectory(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

std::string resourcesDir() {
    std::string configured = Settings::shared().string("resources");
    if (!configured.empty()) return configured;

    if (const char* source = std::getenv("PLACETAG_SOURCE_DIR"); source && *source) {
        std::filesystem::path candidate = std::filesystem::path(source) / "resources";
        if (isDirectory(candidate)) return candidate.string();
    }

    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        std::filesystem::path dir = exe.parent_path();
        for (const char* up : {"..", "../..", "../../.."}) {
            std::filesystem::path candidate = (dir / up / "resources").lexically_normal();
            if (isDirectory(candidate)) return candidate.string();
        }
    }
    return "";
}

bool isPlainResourceName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0') return false;
    }
    return name.find("..") == std::string::npos;
}

}  // namespace kit
