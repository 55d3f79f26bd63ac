/*
 * Builds the album list from the library folder. The folder itself is the camera roll, followed by
 * each sub-folder as an album of its own, sorted by name. groups() makes the list lazily, and it
 * is kept until reloadGroups(). The camera-roll group object survives relisting while its name
 * still matches the device language, so a group handed out earlier stays the one in the list.
 * groupNamed() can hand out the camera roll without listing the folder, and a later listing reuses
 * that same object.
 */
#include "kit/photos/AssetsLibrary.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kit/foundation/Log.h"
#include "kit/foundation/Settings.h"
#include "kit/photos/PhotoLibrary.h"

namespace kit {

AssetsLibrary::AssetsLibrary() : AssetsLibrary(settingsFolder()) {}

// Trailing slashes are dropped so that sub-folder paths join with a single slash: "/photos//"
// becomes "/photos", while a lone "/" is kept.
AssetsLibrary::AssetsLibrary(std::string folder) : folder_(std::move(folder)) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

std::string AssetsLibrary::settingsFolder() {
    return Settings::shared().string("photoLibrary", PhotoLibrary::defaultFolder());
}

std::string AssetsLibrary::cameraRollName() {
    auto languages = Device::current().preferredLanguages();
    // rfind at position 0 matches only a prefix, so "zh" and "zh-Hans" count, but a tag holding
    // "zh" further in does not.
    if (!languages.empty() && languages.front().rfind("zh", 0) == 0) return kCameraRollNameChinese;
    return kCameraRollName;
}

AuthorizationStatus AssetsLibrary::authorizationStatus() {
    return Device::current().photoAuthorization();
}

const std::vector<std::shared_ptr<AssetsGroup>>& AssetsLibrary::groups() {
    if (!listed_) list();
    return groups_;
}

void AssetsLibrary::reloadGroups() {
    cameraRoll_.reset();
    list();
}

void AssetsLibrary::list() {
    // listed_ is set first, so even a denied listing counts, and groups() does not retry until
    // reloadGroups().
    listed_ = true;
    groups_.clear();
    if (isAccessDenied(authorizationStatus())) return;
    // The camera roll already handed out by groupNamed() stays the same album.
    if (!cameraRoll_ || cameraRoll_->name() != cameraRollName())
        cameraRoll_ = std::make_shared<AssetsGroup>(cameraRollName(), folder_);
    groups_.push_back(cameraRoll_);
    // The sub-folders by the entries' types (a camera roll of ten thousand
    // photos is read through once, with no allocation a photo).
    std::vector<std::string> folders;
    if (DIR* dir = ::opendir(folder_.c_str())) {
        const int fd = ::dirfd(dir);
        for (;;) {
            // readdir returns null both at the end and on error, so errno is cleared first and
            // only a changed errno means failure.
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0)
                    Log::line("Photo library " + folder_ + " cannot be listed: " + std::strerror(errno));
                break;
            }
            // Skips ".", ".." and every hidden entry.
            if (entry->d_name[0] == '.') continue;
            bool isFolder = entry->d_type == DT_DIR;
            // When the file system gives no type, or the entry is a link, fstatat relative to the
            // open directory follows it to decide. A link to a folder becomes an album.
            if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
                struct stat info;
                isFolder = ::fstatat(fd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
            }
            if (isFolder) folders.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    } else if (errno != ENOENT) {
        // A missing folder is an empty library and is not logged. In every case the camera roll
        // stays first in the list.
        Log::line("Photo library " + folder_ + " cannot be listed: " + std::strerror(errno));
    }
    std::sort(folders.begin(), folders.end());
    for (const auto& name : folders)
        groups_.push_back(std::make_shared<AssetsGroup>(name, folder_ + "/" + name));
}

std::shared_ptr<AssetsGroup> AssetsLibrary::groupNamed(const std::vector<std::string>& names) {
    // The camera roll comes first: when it is named, no sub-folder is read.
    if (!listed_ && std::find(names.begin(), names.end(), cameraRollName()) != names.end()) {
        // Authorisation is checked here because no listing has run yet to do it.
        if (isAccessDenied(authorizationStatus())) return nullptr;
        if (!cameraRoll_ || cameraRoll_->name() != cameraRollName())
            cameraRoll_ = std::make_shared<AssetsGroup>(cameraRollName(), folder_);
        return cameraRoll_;
    }
    // Otherwise the full list decides, and groups() lists the folder if that has not happened yet.
    for (const auto& group : groups())
        if (std::find(names.begin(), names.end(), group->name()) != names.end()) return group;
    return nullptr;
}

}  // namespace kit
