#include "kit/photos/AssetsGroup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory_resource>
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

constexpr std::size_t kStatThreads = 8;
constexpr std::size_t kNamesPerStatThread = 500;

// The assets a listing thread makes come from one block of its own (an
// allocation each would grow the thread's heap piece by piece: fresh heap
// costs a page fault every 4 KB and, while several threads run, each growth
// flushes every processor's address cache). The block lives as long as any
// of its assets does. Only the thread that made it allocates from it.
template <class T>
struct BlockAllocator {
    using value_type = T;
    std::shared_ptr<std::pmr::monotonic_buffer_resource> block;
    explicit BlockAllocator(std::shared_ptr<std::pmr::monotonic_buffer_resource> b) : block(std::move(b)) {}
    template <class U>
    BlockAllocator(const BlockAllocator<U>& other) : block(other.block) {}
    T* allocate(std::size_t n) { return static_cast<T*>(block->allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T* p, std::size_t n) { block->deallocate(p, n * sizeof(T), alignof(T)); }
    template <class U>
    bool operator==(const BlockAllocator<U>& other) const { return block == other.block; }
};

}  // namespace

AssetsGroup::AssetsGroup(std::string name, std::string folder)
    : name_(std::move(name)), folder_(std::move(folder)) {}

bool AssetsGroup::hasPhotoName(const std::string& fileName) {
    if (fileName.empty() || fileName[0] == '.') return false;
    std::string lower = lowercase(fileName);
    return endsWith(lower, ".jpg") || endsWith(lower, ".jpeg") || endsWith(lower, ".png");
}

AssetsGroup::~AssetsGroup() = default;  // a prefetch under way is waited for

const std::vector<std::shared_ptr<PhotoAsset>>& AssetsGroup::assets() {
    if (prefetching_.valid()) adopt(prefetching_.get());
    if (!listed_) list();
    return assets_;
}

void AssetsGroup::reload() {
    if (prefetching_.valid()) prefetching_.get();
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

AssetsGroup::Listing AssetsGroup::gather(const std::string& folderPath) {
    Listing listing;
    // Names and modification times only: one stat of each photo name
    // relative to the open folder, no file opened. What a file holds is
    // found when its tile is decoded, which drops the unreadable ones.
    DIR* folder = ::opendir(folderPath.c_str());
    if (!folder) {
        // A library that was never written to has no folder yet: an empty album.
        if (errno != ENOENT)
            listing.logLines.push_back("Photo album " + folderPath + " cannot be listed: " + std::strerror(errno));
        return listing;
    }
    const int fd = ::dirfd(folder);
    // The names in one block (a string each would be ten thousand small
    // allocations, and fresh memory costs a page fault every 4 KB).
    std::vector<char> block;
    std::vector<std::size_t> starts;
    block.reserve(64 * 1024);
    starts.reserve(4096);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            if (errno != 0)
                listing.logLines.push_back("Photo album " + folderPath + " stopped listing: " +
                                           std::strerror(errno));
            break;
        }
        if (!hasPhotoName(entry->d_name)) continue;
        starts.push_back(block.size());
        block.insert(block.end(), entry->d_name, entry->d_name + std::strlen(entry->d_name) + 1);
    }
    const std::size_t count = starts.size();
    auto nameAt = [&](std::size_t i) { return block.data() + starts[i]; };
    // The stats of a large album are shared by a few threads (a stat of a
    // cached inode is a few microseconds; ten thousand of them add up), and
    // each thread makes the assets of the names it stat'ed.
    struct Found {
        int error = 0;
        bool regular = false;
        long long seconds = 0;
        long long nanoseconds = 0;
    };
    std::vector<Found> found(count);
    std::vector<std::shared_ptr<PhotoAsset>> made(count);
    auto statRange = [&](std::size_t from, std::size_t to) {
        // Room for each asset and its shared count.
        const BlockAllocator<PhotoAsset> allocator(std::make_shared<std::pmr::monotonic_buffer_resource>(
            (to - from) * (sizeof(PhotoAsset) + 4 * sizeof(void*)) + 64));
        std::string path = folderPath + "/";
        const std::size_t folderLength = path.size();
        for (std::size_t i = from; i < to; ++i) {
            struct stat info;
            if (::fstatat(fd, nameAt(i), &info, 0) != 0) {
                found[i].error = errno;
                continue;
            }
            found[i].regular = S_ISREG(info.st_mode);
            if (!found[i].regular) continue;
            found[i].seconds = static_cast<long long>(info.st_mtim.tv_sec);
            found[i].nanoseconds = static_cast<long long>(info.st_mtim.tv_nsec);
            path.resize(folderLength);
            path += nameAt(i);
            const double date = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) * 1e-9;
            made[i] = std::allocate_shared<PhotoAsset>(allocator, path, Date{date});
        }
    };
    const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t helpers =
        count >= kNamesPerStatThread * 2
            ? std::min({kStatThreads, processors, count / kNamesPerStatThread}) - 1
            : 0;
    const std::size_t slice = count / (helpers + 1);
    std::vector<std::thread> threads;
    for (std::size_t h = 0; h < helpers; ++h)
        threads.emplace_back(statRange, (h + 1) * slice, h + 1 == helpers ? count : (h + 2) * slice);
    statRange(0, helpers ? slice : count);
    for (auto& thread : threads) thread.join();

    std::vector<std::size_t> order;
    order.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (found[i].error) {
            listing.logLines.push_back("Skipping photo " + folderPath + "/" + nameAt(i) + ": " +
                                       std::strerror(found[i].error));
            continue;
        }
        if (!found[i].regular) {
            listing.logLines.push_back("Skipping photo " + folderPath + "/" + nameAt(i) + ": not a regular file");
            continue;
        }
        order.push_back(i);
    }
    ::closedir(folder);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (found[a].seconds != found[b].seconds) return found[a].seconds > found[b].seconds;
        if (found[a].nanoseconds != found[b].nanoseconds) return found[a].nanoseconds > found[b].nanoseconds;
        return std::strcmp(nameAt(a), nameAt(b)) > 0;
    });
    listing.assets.reserve(order.size());
    for (std::size_t i : order) listing.assets.push_back(std::move(made[i]));
    return listing;
}

void AssetsGroup::adopt(Listing listing) {
    listed_ = true;
    for (const auto& line : listing.logLines) Log::line(line);
    assets_ = std::move(listing.assets);
}

void AssetsGroup::list() { adopt(gather(folder_)); }

void AssetsGroup::prefetch() {
    if (listed_ || prefetching_.valid()) return;
    prefetching_ = std::async(std::launch::async, gather, folder_);
}

}  // namespace kit
