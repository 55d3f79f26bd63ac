/*
 * Stores named entries as files under a folder and trims the oldest ones when a byte limit is
 * passed. Each use stamps an entry's modification time, and trimming deletes entries in order of
 * that time. The byte total is counted once by a scan and then kept up to date by counted(). Loads
 * and stores run a decode on two shared workers and hand the result to a LoopReply. The reply is
 * also the target of the returned Cancellable.
 */
#include "kit/foundation/DiskCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <map>
#include <tuple>
#include <vector>

#include "kit/foundation/Digest.h"
#include "kit/foundation/LoopReply.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/WorkQueue.h"

namespace kit {

namespace fs = std::filesystem;

namespace {

// The disk caches' reads, writes and decodes.
WorkQueue& workers() {
    // Two threads shared by every cache. The queue is allocated once and never freed.
    static WorkQueue* queue = new WorkQueue(2);  // lives for the process
    return *queue;
}

// Each missing level is made with the mode (mkdir, so the umask applies as
// it does for any folder).
bool makeFolders(const std::string& folder, mode_t mode) {
    std::size_t at = 0;
    while (at != std::string::npos) {
        // Each '/' ends a prefix to make: "/a/b" tries "/a" and then "/a/b". Levels that already
        // exist are accepted.
        at = folder.find('/', at + 1);
        const std::string partial = folder.substr(0, at);
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    struct stat info;
    // The final check catches a path that exists but is not a folder.
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Modification times that order every use in this process, also within one
// tick of the file system's coarse clock.
timespec nextStamp() {
    static std::mutex mutex;
    static timespec last{};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::lock_guard<std::mutex> lock(mutex);
    // A time no later than the last one given is bumped to 1 ns past it. Two uses in the same
    // clock tick therefore still sort in the order they happened.
    if (std::tie(now.tv_sec, now.tv_nsec) <= std::tie(last.tv_sec, last.tv_nsec)) {
        now = last;
        if (++now.tv_nsec >= 1000000000L) {
            now.tv_nsec = 0;
            ++now.tv_sec;
        }
    }
    last = now;
    return now;
}

int openEntry(const std::string& path, struct stat& info) {
    // O_NOFOLLOW refuses a symlink, and O_NONBLOCK keeps a FIFO from blocking the open. Anything
    // that is not a regular file is then rejected.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool readAt(int fd, char* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, into + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes before size is reached means the file shrank, and that counts as a failure.
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

struct Entry {
    timespec used;
    std::uint64_t size;
    fs::path path;
};

// Every entry under the folder; temporary files (dot names) are not entries.
std::vector<Entry> entriesIn(const std::string& folder) {
    std::vector<Entry> out;
    std::error_code ec;
    // An error ends the walk and keeps the entries found so far.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        struct stat info;
        // lstat means symlinks and special files are never counted or evicted.
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        out.push_back(Entry{info.st_mtim, std::uint64_t(info.st_size), it->path()});
    }
    return out;
}

}  // namespace

void DiskCache::waitForPendingWork() { workers().waitIdle(); }

std::shared_ptr<DiskCache> DiskCache::create(std::string folder, Options options) {
    return std::make_shared<DiskCache>(std::move(folder), options);
}

std::shared_ptr<DiskCache> DiskCache::shared(const std::string& folder, Options options) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<DiskCache>>* inUse =
        new std::map<std::string, std::weak_ptr<DiskCache>>();  // lives for the process
    std::lock_guard<std::mutex> lock(mutex);
    // Map entries whose caches have gone are dropped, so the map does not grow with folders that
    // are no longer used.
    for (auto it = inUse->begin(); it != inUse->end();) it = it->second.expired() ? inUse->erase(it) : std::next(it);
    if (auto found = inUse->find(folder); found != inUse->end())
        if (auto cache = found->second.lock()) return cache;
    auto cache = create(folder, options);
    (*inUse)[folder] = cache;
    return cache;
}

DiskCache& DiskCache::follow(std::shared_ptr<DiskCache>& held, const std::string& folder, Options options) {
    // The held cache is replaced only when the folder changes, so repeated calls with the same
    // folder keep one instance.
    if (!held || held->folder() != folder) held = shared(folder, options);
    return *held;
}

DiskCache::DiskCache(std::string folder, Options options) : folder_(std::move(folder)), options_(options) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

std::string DiskCache::nameFor(std::string_view key) { return sha256Hex(key); }

bool DiskCache::validName(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    std::size_t start = 0;
    // The "<=" lets a trailing '/' yield an empty last part, so "a/b/" is refused, as are "a//b",
    // "../x" and absolute names.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos) return false;
        start = end + 1;
    }
    return true;
}

std::string DiskCache::pathFor(const std::string& name) const {
    if (folder_.empty() || !validName(name)) return "";
    return folder_ + "/" + name;
}

void DiskCache::touch(const std::string& path) const {
    // Only trimming reads the times, so without a byte limit nothing is written.
    if (options_.maxBytes == 0) return;  // nothing is ever evicted: leave the times alone
    // The access time is left as it is, and only the modification time gets the ordered stamp.
    const timespec times[2] = {{0, UTIME_OMIT}, nextStamp()};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::optional<std::string> DiskCache::read(const std::string& name) const {
    std::string bytes;
    if (!readInto(name, bytes)) return std::nullopt;
    return bytes;
}

bool DiskCache::readInto(const std::string& name, std::string& bytes) const {
    const std::string path = pathFor(name);
    if (path.empty()) return false;
    struct stat info;
    const int fd = openEntry(path, info);
    if (fd < 0) return false;
    bool read = false;
    // An entry larger than maxEntryBytes is treated as missing and is not stamped as used.
    if (std::uint64_t(info.st_size) <= options_.maxEntryBytes) {
        bytes.resize(std::size_t(info.st_size));
        read = readAt(fd, bytes.data(), bytes.size());
    }
    ::close(fd);
    if (read) touch(path);
    return read;
}

std::optional<std::string> DiskCache::readHead(const std::string& name, std::size_t bytes,
                                               std::uint64_t* fileSize) const {
    const std::string path = pathFor(name);
    if (path.empty()) return std::nullopt;
    struct stat info;
    const int fd = openEntry(path, info);
    if (fd < 0) return std::nullopt;
    // The length is the smaller of the request and the file, so a short entry gives all of its
    // bytes. A head read does not count as a use.
    std::optional<std::string> head(std::in_place, std::min<std::size_t>(bytes, std::size_t(info.st_size)), '\0');
    if (!readAt(fd, head->data(), head->size())) head.reset();
    ::close(fd);
    if (head && fileSize) *fileSize = std::uint64_t(info.st_size);
    return head;
}

bool DiskCache::contains(const std::string& name) const {
    const std::string path = pathFor(name);
    struct stat info;
    return !path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DiskCache::write(const std::string& name, std::string_view bytes) {
    const std::string path = pathFor(name);
    if (path.empty()) return false;
    if (!makeFolders(fs::path(path).parent_path().string(), options_.folderMode)) return false;
    struct stat old;
    // The old size of a replaced entry is subtracted, so overwriting 10 bytes with 12 counts +2.
    const std::int64_t oldSize =
        ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? std::int64_t(old.st_size) : 0;
    AtomicFile::Options o;
    o.sync = options_.sync;
    o.mode = options_.fileMode;
    if (!AtomicFile::write(path, bytes, o)) return false;
    touch(path);
    counted(std::int64_t(bytes.size()) - oldSize);
    return true;
}

void DiskCache::remove(const std::string& name) {
    const std::string path = pathFor(name);
    if (path.empty()) return;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    // The size is subtracted only if this call actually unlinked the file.
    if (::unlink(path.c_str()) == 0) counted(-std::int64_t(info.st_size));
}

void DiskCache::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
    // The count is set to zero, not left unknown, because the folder is now empty.
    bytes_ = 0;
}

std::uint64_t DiskCache::diskBytes() const {
    std::uint64_t total = 0;
    for (const auto& e : entriesIn(folder_)) total += e.size;
    return total;
}

void DiskCache::counted(std::int64_t delta) {
    if (options_.maxBytes == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The first change after start-up scans the folder, since the running count is not known yet.
    if (!bytes_) {
        trimLocked();  // counts them
        return;
    }
    *bytes_ = std::uint64_t(std::max<std::int64_t>(0, std::int64_t(*bytes_) + delta));
    if (*bytes_ > options_.maxBytes) trimLocked();
}

void DiskCache::trim() {
    if (options_.maxBytes == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    trimLocked();
}

void DiskCache::trimLocked() {
    auto entries = entriesIn(folder_);
    std::uint64_t total = 0;
    for (const auto& e : entries) total += e.size;
    if (total > options_.maxBytes) {
        // Sorted by last use, so the least recently used entries go first.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return std::tie(a.used.tv_sec, a.used.tv_nsec) < std::tie(b.used.tv_sec, b.used.tv_nsec);
        });
        // Trimming goes down to three quarters of the limit, so the next few writes do not trigger
        // another scan. With a 100 MB limit, the oldest entries are deleted until 75 MB or less
        // remains.
        const std::uint64_t goal = options_.maxBytes / 4 * 3;
        for (const auto& e : entries) {
            if (total <= goal) break;
            std::error_code ec;
            if (fs::remove(e.path, ec)) total -= e.size;
        }
    }
    bytes_ = total;
}

std::shared_ptr<void> DiskCache::decodeEntry(const std::string& name, const Decode& decode) {
    const std::string path = pathFor(name);
    if (path.empty() || !contains(name)) return nullptr;
    // An entry that fails to decode, or that has no decoder, is deleted, so the next load does not
    // try it again. A decoded entry is stamped as used.
    std::shared_ptr<void> result = decode ? decode(path) : nullptr;
    if (result)
        touch(path);
    else
        remove(name);
    return result;
}

Cancellable DiskCache::loadErased(const std::string& name, Decode decode, Done done) {
    auto reply = std::make_shared<LoopReply<std::shared_ptr<void>>>(std::move(done));
    // shared_from_this keeps the cache alive until the worker has run, even if every caller lets
    // go.
    workers().enqueue([self = shared_from_this(), name, decode = std::move(decode), reply] {
        reply->deliver(self->decodeEntry(name, decode));
    });
    return Cancellable(reply);
}

Cancellable DiskCache::storeErased(const std::string& name, std::string bytes, Decode decode, Done done) {
    auto reply = std::make_shared<LoopReply<std::shared_ptr<void>>>(std::move(done));
    workers().enqueue([self = shared_from_this(), name, bytes = std::move(bytes), decode = std::move(decode),
                       reply]() mutable {
        std::shared_ptr<void> result;
        // The decode runs only after the write succeeded, so the result reflects the bytes on
        // disk.
        if (self->write(name, bytes)) result = self->decodeEntry(name, decode);
        // The copy of the bytes is freed before the reply is delivered.
        bytes.clear();
        reply->deliver(std::move(result));
    });
    return Cancellable(reply);
}

}  // namespace kit
