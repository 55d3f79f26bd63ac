#include "kit/photos/AssetsLibrary.h"

#include <algorithm>
#include <filesystem>

#include "kit/foundation/Log.h"
#include "kit/foundation/Settings.h"
#include "kit/photos/PhotoLibrary.h"

namespace fs = std::filesystem;

namespace kit {

AssetsLibrary::AssetsLibrary() : AssetsLibrary(settingsFolder()) {}

AssetsLibrary::AssetsLibrary(std::string folder) : folder_(std::move(folder)) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

std::string AssetsLibrary::settingsFolder() {
    return Settings::shared().string("photoLibrary", PhotoLibrary::defaultFolder());
}

std::string AssetsLibrary::cameraRollName() {
    auto languages = Device::current().preferredLanguages();
    if (!languages.empty() && languages.front().rfind("zh", 0) == 0) return kCameraRollNameChinese;
    return kCameraRollName;
}

AuthorizationStatus AssetsLibrary::authorizationStatus() {
    return Device::current().photoAuthorization();
}

const std::vector<std::shared_ptr<AssetsGroup>>& AssetsLibrary::groups() {
    if (!listed_) reloadGroups();
    return groups_;
}

void AssetsLibrary::reloadGroups() {
    listed_ = true;
    groups_.clear();
    if (isAccessDenied(authorizationStatus())) return;
    groups_.push_back(std::make_shared<AssetsGroup>(cameraRollName(), folder_));
    std::vector<std::string> folders;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code typeError;
        if (it->is_directory(typeError)) folders.push_back(name);
    }
    if (ec && ec != std::errc::no_such_file_or_directory)
        Log::line("Photo library " + folder_ + " cannot be listed: " + ec.message());
    std::sort(folders.begin(), folders.end());
    for (const auto& name : folders)
        groups_.push_back(std::make_shared<AssetsGroup>(name, folder_ + "/" + name));
}

std::shared_ptr<AssetsGroup> AssetsLibrary::groupNamed(const std::vector<std::string>& names) {
    for (const auto& group : groups())
        if (std::find(names.begin(), names.end(), group->name()) != names.end()) return group;
    return nullptr;
}

}  // namespace kit
