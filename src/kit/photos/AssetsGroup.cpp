#include "kit/photos/AssetsGroup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>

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

constexpr std::size_t kStatThreads = 4;
constexpr std::size_t kNamesPerStatThread = 1000;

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
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            if (errno != 0)
                Log::line("Photo album " + folder_ + " stopped listing: " + std::strerror(errno));
            break;
        }
        if (hasPhotoName(entry->d_name)) names.emplace_back(entry->d_name);
    }
    // The stats of a large album are shared by a few threads (a stat of a
    // cached inode is a few microseconds; ten thousand of them add up).
    struct Stat {
        int error = 0;
        struct stat info;
    };
    std::vector<Stat> stats(names.size());
    auto statRange = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (::fstatat(fd, names[i].c_str(), &stats[i].info, 0) != 0) stats[i].error = errno;
    };
    const std::size_t helpers = names.size() >= kNamesPerStatThread * 2
                                    ? std::min<std::size_t>(kStatThreads, names.size() / kNamesPerStatThread) - 1
                                    : 0;
    const std::size_t slice = names.size() / (helpers + 1);
    std::vector<std::thread> threads;
    for (std::size_t h = 0; h < helpers; ++h)
        threads.emplace_back(statRange, (h + 1) * slice, h + 1 == helpers ? names.size() : (h + 2) * slice);
    statRange(0, helpers ? slice : names.size());
    for (auto& thread : threads) thread.join();
    ::closedir(folder);

    std::vector<Listed> found;
    found.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (stats[i].error) {
            Log::line("Skipping photo " + folder_ + "/" + name + ": " + std::strerror(stats[i].error));
            continue;
        }
        const struct stat& info = stats[i].info;
        if (!S_ISREG(info.st_mode)) {
            Log::line("Skipping photo " + folder_ + "/" + name + ": not a regular file");
            continue;
        }
        const double date = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) * 1e-9;
        found.push_back(Listed{name, Date{date}, static_cast<long long>(info.st_mtim.tv_sec),
                               static_cast<long long>(info.st_mtim.tv_nsec)});
    }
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
