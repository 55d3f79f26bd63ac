#include "kit/foundation/AppHome.h"

#include "kit/foundation/Settings.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

namespace kit {

namespace {
std::unique_ptr<AppHome>& slot() {
    static std::unique_ptr<AppHome> home;
    return home;
}
std::mutex& slotMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

AppHome& AppHome::shared() {
    std::lock_guard<std::mutex> lock(slotMutex());
    if (!slot()) slot() = std::make_unique<AppHome>(Settings::shared().string("home", defaultRoot()));
    return *slot();
}

void AppHome::setSharedRoot(const std::string& root) {
    std::lock_guard<std::mutex> lock(slotMutex());
    if (root.empty()) {
        slot().reset();
    } else {
        slot() = std::make_unique<AppHome>(root);
    }
}

std::string AppHome::defaultRoot() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/placetag";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/placetag";
    return (std::filesystem::temp_directory_path() / "placetag").string();
}

AppHome::AppHome(std::string root) : root_(std::move(root)) {}

std::string AppHome::ensure(const std::string& sub) const {
    std::string path = root_ + "/" + sub;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return path;
}

std::string AppHome::documents() const { return ensure("Documents"); }
std::string AppHome::caches() const { return ensure("Library/Caches"); }
std::string AppHome::preferences() const { return ensure("Library/Preferences"); }
std::string AppHome::tmp() const { return ensure("tmp"); }
std::string AppHome::addressBook() const { return ensure("Library/AddressBook"); }

}  // namespace kit
