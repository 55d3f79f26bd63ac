#include "kit/photos/AssetsGroup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "kit/foundation/Log.h"

namespace kit {

namespace {

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct Listed {
    std::string name;
    Date date;
    long long seconds;
    long long nanoseconds;
};

}  // namespace

AssetsGroup::AssetsGroup(std::string name, std::string folder)
    : name_(std::move(name)), folder_(std::move(folder)) {}

bool AssetsGroup::hasPhotoName(const std::string& fileName) {
    if (fileName.empty() || fileName[0] == '.') return false;
    std::string lower = lowercase(fileName);
    return endsWith(lower, ".jpg") || endsWith(lower, ".jpeg") || endsWith(lower, ".png");
}

const std::vector<std::shared_ptr<PhotoAsset>>& AssetsGroup::assets() {
    if (!listed_) list();
    return assets_;
}

void AssetsGroup::reload() {
    listed_ = false;
    assets_.clear();
    list();
}

std::shared_ptr<PhotoAsset> AssetsGroup::posterAsset() {
    const auto& all = assets();
    return all.empty() ? nullptr : all.front();
}

std::shared_ptr<PhotoAsset> AssetsGroup::assetWithIdentifier(const std::string& identifier) {
    for (const auto& asset : assets())
        if (asset->identifier() == identifier) return asset;
    return nullptr;
}

bool AssetsGroup::removeAsset(const PhotoAsset& asset) {
    auto it = std::find_if(assets_.begin(), assets_.end(),
                           [&](const auto& a) { return a.get() == &asset; });
    if (it == assets_.end()) return false;
    assets_.erase(it);
    return true;
}

void AssetsGroup::list() {
    listed_ = true;
    assets_.clear();
    // Names and modification times only: one stat of each photo name
    // relative to the open folder, no file opened. What a file holds is
    // found when its tile is decoded, which drops the unreadable ones.
    DIR* folder = ::opendir(folder_.c_str());
    if (!folder) {
        // A library that was never written to has no folder yet: an empty album.
        if (errno != ENOENT)
            Log::line("Photo album " + folder_ + " cannot be listed: " + std::strerror(errno));
        return;
    }
    const int fd = ::dirfd(folder);
    std::vector<Listed> found;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            if (errno != 0)
                Log::line("Photo album " + folder_ + " stopped listing: " + std::strerror(errno));
            break;
        }
        const std::string name = entry->d_name;
        if (!hasPhotoName(name)) continue;
        struct stat info;
        if (::fstatat(fd, name.c_str(), &info, 0) != 0) {
            Log::line("Skipping photo " + folder_ + "/" + name + ": " + std::strerror(errno));
            continue;
        }
        if (!S_ISREG(info.st_mode)) {
            Log::line("Skipping photo " + folder_ + "/" + name + ": not a regular file");
            continue;
        }
        const double date = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) * 1e-9;
        found.push_back(Listed{name, Date{date},
                               static_cast<long long>(info.st_mtim.tv_sec),
                               static_cast<long long>(info.st_mtim.tv_nsec)});
    }
    ::closedir(folder);
    std::sort(found.begin(), found.end(), [](const Listed& a, const Listed& b) {
        if (a.seconds != b.seconds) return a.seconds > b.seconds;
        if (a.nanoseconds != b.nanoseconds) return a.nanoseconds > b.nanoseconds;
        return a.name > b.name;
    });
    assets_.reserve(found.size());
    for (auto& f : found)
        assets_.push_back(std::make_shared<PhotoAsset>(folder_ + "/" + f.name, f.date));
}

}  // namespace kit
