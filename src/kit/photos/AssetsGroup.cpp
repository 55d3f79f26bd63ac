#include "kit/photos/AssetsGroup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "kit/foundation/Log.h"

namespace kit {

namespace {

// Whether text ends in end, ignoring ASCII case.
bool endsWithNoCase(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    text.remove_prefix(text.size() - end.size());
    for (std::size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != end[i]) return false;
    return true;
}

bool photoName(std::string_view name) {
    if (name.empty() || name[0] == '.') return false;
    return endsWithNoCase(name, ".jpg") || endsWithNoCase(name, ".jpeg") || endsWithNoCase(name, ".png");
}

constexpr std::size_t kStatThreads = 8;
// Names handed to a stat thread at a time; an album of fewer is stat'ed by
// the thread that reads it, once read.
constexpr std::size_t kStatBatch = 256;
// Reserved ahead for names at most (a folder's size may be anything).
constexpr std::size_t kMaxReservedNames = std::size_t(16) << 20;

}  // namespace

AssetsGroup::AssetsGroup(std::string name, std::string folder)
    : name_(std::move(name)), folder_(std::move(folder)) {}

bool AssetsGroup::hasPhotoName(const std::string& fileName) { return photoName(fileName); }

AssetsGroup::~AssetsGroup() = default;  // a prefetch under way is waited for

const AssetsGroup::Listing& AssetsGroup::listing() {
    if (prefetching_.valid()) adopt(prefetching_.get());
    if (!listed_) list();
    return listing_;
}

std::size_t AssetsGroup::numberOfAssets() { return listing().entries.size(); }

std::string AssetsGroup::pathOf(const Entry& entry) const {
    return folder_ + "/" + (listing_.names.data() + entry.name);
}

std::shared_ptr<PhotoAsset> AssetsGroup::assetAt(std::size_t index) {
    const Listing& found = listing();
    if (index >= found.entries.size()) return nullptr;
    const Entry& entry = found.entries[index];
    std::shared_ptr<PhotoAsset>& asset = made_[entry.name];
    if (!asset)
        asset = std::make_shared<PhotoAsset>(
            pathOf(entry), Date{double(entry.seconds) + double(entry.nanoseconds) * 1e-9});
    return asset;
}

void AssetsGroup::reload() {
    if (prefetching_.valid()) prefetching_.get();
    listed_ = false;
    list();
}

std::shared_ptr<PhotoAsset> AssetsGroup::posterAsset() { return assetAt(0); }

std::shared_ptr<PhotoAsset> AssetsGroup::assetWithIdentifier(const std::string& identifier) {
    const Listing& found = listing();
    const std::string prefix = folder_ + "/";
    if (identifier.compare(0, prefix.size(), prefix) != 0) return nullptr;
    const char* name = identifier.c_str() + prefix.size();
    for (std::size_t i = 0; i < found.entries.size(); ++i)
        if (std::strcmp(found.names.data() + found.entries[i].name, name) == 0) return assetAt(i);
    return nullptr;
}

bool AssetsGroup::removeAsset(const PhotoAsset& asset) {
    listing();
    auto made = std::find_if(made_.begin(), made_.end(), [&](const auto& m) { return m.second.get() == &asset; });
    if (made == made_.end()) return false;
    const std::uint32_t name = made->first;
    made_.erase(made);
    auto& entries = listing_.entries;
    entries.erase(std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; }));
    return true;
}

namespace {

// The stats of the names read so far, shared by the thread reading the
// folder and helpers it starts once the album proves large, so that stats
// run while the folder is still being read (a stat of a cached inode is a
// few microseconds, reading ten thousand names a few milliseconds). The
// names and their slots sit in vectors reserved ahead; the reader grows one
// only while no stat is under way.
class StatSharing {
public:
    using Stat = std::function<void(std::size_t from, std::size_t to)>;
    StatSharing(Stat stat, std::size_t maxHelpers) : stat_(std::move(stat)), maxHelpers_(maxHelpers) {}
    ~StatSharing() { finish(); }

    // Names [from, to) are ready; a helper more joins in while there are
    // fewer than the most.
    void publish(std::size_t from, std::size_t to) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ready_.emplace_back(from, to);
        }
        wake_.notify_one();
        if (helpers_.size() >= maxHelpers_) return;
        try {
            helpers_.emplace_back([this] { help(); });
        } catch (const std::system_error&) {
            maxHelpers_ = helpers_.size();  // no more threads now: the others and the reader do the rest
        }
    }
    // Returns once no stat is under way and none waits: the reader may then
    // move the names (the caller publishes nothing meanwhile).
    void quiesce() {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return ready_.empty() && busy_ == 0; });
    }
    // Every published range stat'ed; the helpers gone.
    void finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        help();
        for (auto& helper : helpers_) helper.join();
        helpers_.clear();
    }

private:
    void help() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return done_ || !ready_.empty(); });
            if (ready_.empty()) return;  // done, nothing left
            const auto [from, to] = ready_.front();
            ready_.pop_front();
            ++busy_;
            lock.unlock();
            stat_(from, to);
            lock.lock();
            if (--busy_ == 0 && ready_.empty()) idle_.notify_all();
        }
    }

    Stat stat_;
    std::size_t maxHelpers_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::pair<std::size_t, std::size_t>> ready_;
    std::size_t busy_ = 0;
    bool done_ = false;
    std::vector<std::thread> helpers_;
};

}  // namespace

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
    // allocations, and fresh memory costs a page fault every 4 KB). A
    // folder's size bounds its names on the usual file systems: reserved
    // ahead, the block rarely moves while stats read it.
    std::vector<char>& names = listing.names;
    std::vector<Entry> found;
    // errors[i]: 0, the stat's errno, or -1 for no regular file.
    std::vector<int> errors;
    struct stat self;
    const std::size_t room = ::fstat(fd, &self) == 0 && self.st_size > 0
                                 ? std::min<std::size_t>(std::size_t(self.st_size), kMaxReservedNames)
                                 : 0;
    names.reserve(std::max<std::size_t>(room, 64 * 1024));
    found.reserve(std::max<std::size_t>(room / 12, 4096));
    errors.reserve(found.capacity());
    auto statRange = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            struct stat info;
            if (::fstatat(fd, names.data() + found[i].name, &info, 0) != 0) {
                errors[i] = errno;
            } else if (!S_ISREG(info.st_mode)) {
                errors[i] = -1;
            } else {
                found[i].seconds = static_cast<long long>(info.st_mtim.tv_sec);
                found[i].nanoseconds = static_cast<std::uint32_t>(info.st_mtim.tv_nsec);
            }
        }
    };
    const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    StatSharing sharing(statRange, std::min(kStatThreads, processors) - 1);
    std::size_t published = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            if (errno != 0)
                listing.logLines.push_back("Photo album " + folderPath + " stopped listing: " +
                                           std::strerror(errno));
            break;
        }
        const std::size_t length = std::strlen(entry->d_name);
        if (!photoName(std::string_view(entry->d_name, length))) continue;
        if (names.size() + length + 1 > UINT32_MAX) {
            listing.logLines.push_back("Photo album " + folderPath + " has too many names; the rest is not listed");
            break;
        }
        if (names.size() + length + 1 > names.capacity() || found.size() == found.capacity()) {
            sharing.quiesce();  // the vectors may move now
            names.reserve(std::max(names.capacity() * 2, names.size() + length + 1));
            found.reserve(found.capacity() * 2);
            errors.reserve(found.capacity());
        }
        found.push_back(Entry{std::uint32_t(names.size()), 0, 0});
        errors.push_back(0);
        names.insert(names.end(), entry->d_name, entry->d_name + length + 1);
        if (found.size() - published == kStatBatch) {
            sharing.publish(published, found.size());
            published = found.size();
        }
    }
    if (published == 0) statRange(0, found.size());  // a small album: this thread alone
    else if (found.size() > published) sharing.publish(published, found.size());
    sharing.finish();
    ::closedir(folder);

    const std::size_t count = found.size();
    listing.entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (errors[i] == 0) {
            listing.entries.push_back(found[i]);
            continue;
        }
        listing.logLines.push_back("Skipping photo " + folderPath + "/" + (names.data() + found[i].name) + ": " +
                                   (errors[i] > 0 ? std::strerror(errors[i]) : "not a regular file"));
    }
    std::sort(listing.entries.begin(), listing.entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.seconds != b.seconds) return a.seconds > b.seconds;
        if (a.nanoseconds != b.nanoseconds) return a.nanoseconds > b.nanoseconds;
        return std::strcmp(names.data() + a.name, names.data() + b.name) > 0;
    });
    return listing;
}

void AssetsGroup::adopt(Listing listing) {
    listed_ = true;
    for (const auto& line : listing.logLines) Log::line(line);
    listing.logLines.clear();
    listing_ = std::move(listing);
    made_.clear();  // the names moved: the assets made go with the old listing
}

void AssetsGroup::list() { adopt(gather(folder_)); }

void AssetsGroup::prefetch() {
    if (listed_ || prefetching_.valid()) return;
    prefetching_ = std::async(std::launch::async, gather, folder_);
}

}  // namespace kit
