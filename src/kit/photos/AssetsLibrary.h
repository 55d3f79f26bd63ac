#pragma once
// The albums of the photo library folder, as the picker lists them.
//
// The library folder (setting "photoLibrary", else PhotoLibrary's default
// folder) is the camera-roll album: named "相机胶卷" when the device's first
// preferred language is Chinese, "Camera Roll" otherwise. Every visible
// sub-folder is an album of its own, named after the folder, after the
// camera roll in name order. Nothing is read until groups() is asked; the
// sub-folders are not read to look up the camera roll by name (a camera roll
// of ten thousand photos would be read through once more for nothing).
//
// Access follows the device's photo-library authorisation: while it is
// restricted or denied the library shows no albums at all.
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "kit/device/Device.h"
#include "kit/photos/AssetsGroup.h"

namespace kit {

class AssetsLibrary {
public:
    static constexpr const char* kCameraRollName = "Camera Roll";
    static constexpr const char* kCameraRollNameChinese = "相机胶卷";

    // The folder from the settings.
    AssetsLibrary();
    explicit AssetsLibrary(std::string folder);

    const std::string& folder() const { return folder_; }
    static std::string settingsFolder();
    // The camera roll's name for the device's language.
    static std::string cameraRollName();
    static AuthorizationStatus authorizationStatus();
    static bool isAccessDenied(AuthorizationStatus status) {
        return status == AuthorizationStatus::Restricted || status == AuthorizationStatus::Denied;
    }

    // The albums; empty while access is denied. Listed once, reloadGroups()
    // lists them again.
    const std::vector<std::shared_ptr<AssetsGroup>>& groups();
    void reloadGroups();
    // The first album with one of the names (in the order of the albums).
    std::shared_ptr<AssetsGroup> groupNamed(const std::vector<std::string>& names);

private:
    void list();
    std::string folder_;
    bool listed_ = false;
    std::shared_ptr<AssetsGroup> cameraRoll_;  // the first album, once made
    std::vector<std::shared_ptr<AssetsGroup>> groups_;
};

}  // namespace kit
