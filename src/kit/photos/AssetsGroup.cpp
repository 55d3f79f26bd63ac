#include "kit/photos/AssetsGroup.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "kit/foundation/Log.h"

namespace fs = std::filesystem;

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
    std::shared_ptr<PhotoAsset> asset;
    std::string name;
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
    std::error_code ec;
    fs::directory_iterator it(folder_, ec);
    if (ec) {
        // A library that was never written to has no folder yet: an empty album.
        if (ec != std::errc::no_such_file_or_directory)
            Log::line("Photo album " + folder_ + " cannot be listed: " + ec.message());
        return;
    }
    std::vector<Listed> found;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            Log::line("Photo album " + folder_ + " stopped listing: " + ec.message());
            break;
        }
        const std::string name = it->path().filename().string();
        if (!hasPhotoName(name)) continue;
        const std::string path = it->path().string();
        struct stat info;
        if (::stat(path.c_str(), &info) != 0) {
            Log::line("Skipping photo " + path + ": " + std::strerror(errno));
            continue;
        }
        if (!S_ISREG(info.st_mode)) {
            Log::line("Skipping photo " + path + ": not a regular file");
            continue;
        }
        std::string why;
        if (PhotoDecoder::sniff(path, &why) == PhotoDecoder::Format::Unknown) {
            Log::line("Skipping photo " + path + ": " + why);
            continue;
        }
        const double date = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) * 1e-9;
        found.push_back(Listed{std::make_shared<PhotoAsset>(path, Date{date}), name,
                               static_cast<long long>(info.st_mtim.tv_sec),
                               static_cast<long long>(info.st_mtim.tv_nsec)});
    }
    std::sort(found.begin(), found.end(), [](const Listed& a, const Listed& b) {
        if (a.seconds != b.seconds) return a.seconds > b.seconds;
        if (a.nanoseconds != b.nanoseconds) return a.nanoseconds > b.nanoseconds;
        return a.name > b.name;
    });
    assets_.reserve(found.size());
    for (auto& f : found) assets_.push_back(std::move(f.asset));
}

}  // namespace kit
