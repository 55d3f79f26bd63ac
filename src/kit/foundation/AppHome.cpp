/*
 * Keeps one process-wide AppHome behind a mutex and hands out its folders, creating each on
 * request. shared() builds the home on its first call from the "home" setting, with the default
 * root as fallback; setSharedRoot() replaces or forgets it. caches() runs the removal of old
 * in-home caches once per AppHome before returning the cache folder.
 */
#include "kit/foundation/AppHome.h"

#include "kit/foundation/Settings.h"
#include "kit/foundation/XdgFolders.h"

#include <algorithm>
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
    // The setting is read only while the slot is empty, so a later change to it counts only after
    // setSharedRoot("").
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
    // An empty XDG data folder falls back to a folder in the system's temporary folder.
    if (const std::string data = XdgFolders::data(); !data.empty()) return data + "/placetag";
    return (std::filesystem::temp_directory_path() / "placetag").string();
}

std::string AppHome::defaultCacheRoot() {
    if (const std::string cache = XdgFolders::cache(); !cache.empty()) return cache + "/placetag";
    return (std::filesystem::temp_directory_path() / "placetag-cache").string();
}

AppHome::AppHome(std::string root, std::string cacheRoot)
    : root_(std::move(root)), cacheRoot_(std::move(cacheRoot)) {}

namespace {
// Creation errors are ignored; the path is returned either way, so a caller learns of a failure
// only when using it.
std::string ensure(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return path;
}
}  // namespace

void AppHome::removeOldCaches() const {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path library = fs::path(root_) / "Library";
    const fs::path old = library / "Caches";
    if (!fs::is_directory(old, ec)) return;
    // Nothing goes when the caches are that very folder or lie inside it.
    std::error_code oldError, newError;
    const fs::path was = fs::weakly_canonical(old, oldError);
    const fs::path now = fs::weakly_canonical(fs::path(cacheRoot_) / "Caches", newError);
    // The mismatch reaching the end of was means every part of the old folder begins the new one:
    // old /h/Library/Caches with new /h/Library/Caches/Caches keeps everything. A failure to
    // resolve either path also keeps everything.
    if (oldError || newError || std::mismatch(was.begin(), was.end(), now.begin(), now.end()).first == was.end()) return;
    for (const auto& entry : fs::directory_iterator(library, ec)) {
        // Every entry of Library whose name begins with Caches goes, such as Caches itself or
        // Caches-old.
        if (entry.path().filename().string().rfind("Caches", 0) == 0) fs::remove_all(entry.path(), ec);
    }
}

std::string AppHome::documents() const { return ensure(root_ + "/Documents"); }
std::string AppHome::caches() const {
    // call_once runs the removal once per AppHome, even when several threads ask for the caches at
    // the same time.
    std::call_once(oldCachesRemoved_, [this] { removeOldCaches(); });
    return ensure(cacheRoot_ + "/Caches");
}
std::string AppHome::preferences() const { return ensure(root_ + "/Library/Preferences"); }
std::string AppHome::tmp() const { return ensure(root_ + "/tmp"); }
std::string AppHome::addressBook() const { return ensure(root_ + "/Library/AddressBook"); }

}  // namespace kit
