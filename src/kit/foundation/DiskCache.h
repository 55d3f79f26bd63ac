#pragma once
// The one disk cache behind the map tiles, downloaded pictures, rasterised
// resource pictures and photo thumbnails: a folder of entries, each a file
// named by the digest of its key (nameFor; or a name the caller lays out,
// such as the desktop thumbnail store's "large/<md5>.png"), written
// atomically (AtomicFile: a reader never sees half an entry, a failed write
// keeps the earlier entry), and kept under a size cap: when the entries
// outgrow it, the least recently used ones (by modification time; a read
// marks an entry as used) are removed until they take three quarters of it.
//
// load() and store() run the file work and the caller's decoding on the
// shared worker threads and hand the result back on the loop that asked
// (RunLoop::current() at the call; dropped if that loop has gone), never
// inside the call.
//
// Entry names are relative paths inside the folder; an empty or absolute
// name, or one with an empty, "." or ".." part, is refused. Files whose
// name starts with "." are temporary files, never entries. Folders are made
// with the folder mode, files with the file mode. Every method may be
// called from any thread.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "kit/foundation/Cancellable.h"
#include "kit/foundation/AtomicFile.h"

namespace kit {

class DiskCache : public std::enable_shared_from_this<DiskCache> {
public:
    struct Options {
        std::uint64_t maxBytes = 0;  // 0: no cap
        mode_t folderMode = 0700;
        mode_t fileMode = 0600;
        AtomicFile::Sync sync = AtomicFile::Sync::None;  // a lost entry is fetched again
        std::size_t maxEntryBytes = std::size_t(64) << 20;  // a larger file is not read
    };

    static std::shared_ptr<DiskCache> create(std::string folder, Options options);
    // The cache of that folder that is in use (its first maker's options),
    // else a new one: users of one folder share its size count.
    static std::shared_ptr<DiskCache> shared(const std::string& folder, Options options);
    // held, or the shared cache of folder when held is missing or of another
    // folder (a cache under the application home follows the home).
    static DiskCache& follow(std::shared_ptr<DiskCache>& held, const std::string& folder, Options options);
    DiskCache(std::string folder, Options options);
    DiskCache(const DiskCache&) = delete;
    DiskCache& operator=(const DiskCache&) = delete;

    // Returns once the reads, writes and decodes queued so far on the
    // caches' worker threads have finished, so that nothing writes into a
    // cache folder any more (the test environment waits here before it
    // removes a test's folders).
    static void waitForPendingWork();

    // The entry name of a key: its SHA-256 in lower-case hex.
    static std::string nameFor(std::string_view key);
    static bool validName(const std::string& name);

    const std::string& folder() const { return folder_; }
    const Options& options() const { return options_; }
    // "" for a refused name.
    std::string pathFor(const std::string& name) const;

    // The entry's bytes; nullopt when there is none, it is no regular file
    // or it is larger than maxEntryBytes. Opened without blocking or
    // following a link.
    std::optional<std::string> read(const std::string& name) const;
    // As read(), into bytes, whose memory a caller reading entry after entry
    // keeps (fresh memory costs a page fault every 4 KB); false as nullopt.
    bool readInto(const std::string& name, std::string& bytes) const;
    // Its first `bytes` bytes (fewer when it is shorter) and its size.
    std::optional<std::string> readHead(const std::string& name, std::size_t bytes,
                                        std::uint64_t* fileSize) const;
    bool contains(const std::string& name) const;
    // Replaces the entry atomically (making the folders on the way), then
    // keeps the cap.
    bool write(const std::string& name, std::string_view bytes);
    void remove(const std::string& name);
    // Every entry goes.
    void clear();
    // The bytes the entries take now (counted afresh).
    std::uint64_t diskBytes() const;
    // Removes the least recently used entries while the cap is exceeded.
    void trim();

    // Reads and decodes off the main thread: decode runs on a worker with
    // the entry's path, only when the entry exists; a nullptr from it
    // removes the entry (it was no longer good). done gets the result, or
    // nullptr, on the loop that asked, while the handle lasts.
    template <typename T>
    [[nodiscard]] Cancellable load(const std::string& name, std::function<std::shared_ptr<T>(const std::string& path)> decode,
              std::function<void(std::shared_ptr<T>)> done) {
        return loadErased(name, erase(std::move(decode)), unerase(std::move(done)));
    }
    // Writes bytes as the entry and decodes it off the main thread, as
    // load(); an entry that does not decode is removed and not kept.
    template <typename T>
    [[nodiscard]] Cancellable store(const std::string& name, std::string bytes,
               std::function<std::shared_ptr<T>(const std::string& path)> decode,
               std::function<void(std::shared_ptr<T>)> done) {
        return storeErased(name, std::move(bytes), erase(std::move(decode)), unerase(std::move(done)));
    }

private:
    using Decode = std::function<std::shared_ptr<void>(const std::string& path)>;
    using Done = std::function<void(std::shared_ptr<void>)>;
    template <typename T>
    static Decode erase(std::function<std::shared_ptr<T>(const std::string&)> decode) {
        return [decode = std::move(decode)](const std::string& path) -> std::shared_ptr<void> {
            return decode ? decode(path) : nullptr;
        };
    }
    template <typename T>
    static Done unerase(std::function<void(std::shared_ptr<T>)> done) {
        return [done = std::move(done)](std::shared_ptr<void> result) {
            if (done) done(std::static_pointer_cast<T>(std::move(result)));
        };
    }
    Cancellable loadErased(const std::string& name, Decode decode, Done done);
    Cancellable storeErased(const std::string& name, std::string bytes, Decode decode, Done done);
    std::shared_ptr<void> decodeEntry(const std::string& name, const Decode& decode);
    void touch(const std::string& path) const;
    void counted(std::int64_t delta);
    void trimLocked();

    std::string folder_;
    Options options_;
    mutable std::mutex mutex_;
    std::optional<std::uint64_t> bytes_;  // what the entries take, once counted
};

}  // namespace kit
