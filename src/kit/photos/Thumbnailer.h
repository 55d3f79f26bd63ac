#pragma once
// Decodes thumbnails off the main thread for the picker's grid and keeps the
// most recently used ones.
//
// request() queues a decode; requests run by priority (lower first), equal
// priorities in the order asked, on a few worker threads. The result comes
// back on the main run loop: the thumbnail, or nullptr with the reason. A
// cancelled request never calls back (a decode already running finishes,
// and its result only fills the cache).
//
// With a store (the desktop's shared thumbnails), a current thumbnail kept
// there by this or any other program is read instead of decoding the photo;
// every new decode is kept there (written when no decode is waiting or under
// way, so the writes never hold up a screen of tiles), and a photo that cannot be
// decoded is marked failed there and not tried again until it changes. A
// worker stats a photo to look it up and opens it once to decode it.
//
// Memory stays bounded: at most cacheLimit thumbnails are kept (least
// recently used go first), and queued requests hold no pixels.
//
// The destructor drops queued requests and joins the workers; it must not
// run on a worker thread (results reach the owner only through the run loop,
// holding it weakly, so it never does).
//
// Everything but the workers runs on the main thread.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/photos/DesktopThumbnailStore.h"
#include "kit/photos/PhotoAsset.h"

namespace kit {

class Thumbnailer : public std::enable_shared_from_this<Thumbnailer> {
public:
    using Ticket = std::uint64_t;
    using Delivery = std::function<void(std::shared_ptr<Image> thumbnail, const std::string& error)>;

    static constexpr std::size_t kDefaultCacheLimit = 240;

    // threads 0: one per processor, at least 2 and at most 8. store may be
    // nullptr (nothing kept on disk).
    static std::shared_ptr<Thumbnailer> create(
        std::size_t threads = 0, std::size_t cacheLimit = kDefaultCacheLimit,
        std::shared_ptr<const DesktopThumbnailStore> store = nullptr);
    Thumbnailer(std::size_t threads, std::size_t cacheLimit,
                std::shared_ptr<const DesktopThumbnailStore> store);
    ~Thumbnailer();
    Thumbnailer(const Thumbnailer&) = delete;
    Thumbnailer& operator=(const Thumbnailer&) = delete;

    // The cached thumbnail of the asset (counts as a use), or nullptr.
    std::shared_ptr<Image> cached(const PhotoAsset& asset);
    Ticket request(std::shared_ptr<PhotoAsset> asset, int priority, Delivery delivery);
    // Requests made while a Batch lives wake the workers together when it
    // ends (a screen of tiles is queued before any worker takes the
    // processor from the main thread).
    class Batch {
    public:
        explicit Batch(Thumbnailer& thumbnailer);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        Thumbnailer& thumbnailer_;
    };
    void cancel(Ticket ticket);
    void cancelAll();

    // Requests asked and not yet delivered or cancelled.
    std::size_t outstanding() const { return live_.size(); }
    std::size_t cacheSize() const { return lru_.size(); }
    std::size_t threadCount() const { return workers_.size(); }
    // Photos decoded, and thumbnails read from the store, since creation
    // (delivered or not); thumbnails written to the store.
    std::size_t decodeCount() const;
    std::size_t storeHitCount() const;
    std::size_t storeWriteCount() const;

private:
    struct Job {
        Ticket ticket;
        std::shared_ptr<PhotoAsset> asset;
    };
    struct Save {
        DesktopThumbnailStore::Photo photo;
        PhotoDecoder::Thumbnails decoded;  // fitted to the store's size when written
    };
    // Writes waiting for an idle worker; past this many a worker writes at once.
    static constexpr std::size_t kMaxWaitingSaves = 32;
    void work();
    // kept: the worker's buffers for stored thumbnails, used job after job
    // (fresh memory costs a page fault every 4 KB), up to this size (a
    // large thumbnail's file and pixels take a few hundred KB).
    static constexpr std::size_t kMaxKeptBytes = std::size_t(1) << 20;
    std::shared_ptr<Image> make(const std::string& path, std::string& error, bool& stored,
                                std::vector<std::uint8_t>& scratch, DesktopThumbnailStore::Buffers& kept);
    void store(Save save);
    void write(Save& save);
    // Keeps a decode buffer for the next decode (caller holds mutex_).
    void recycle(std::vector<std::uint8_t> buffer);
    void deliver(Ticket ticket, const std::string& key, std::shared_ptr<Image> image,
                 const std::string& error);
    void remember(const std::string& key, std::shared_ptr<Image> image);

    // Shared with the workers.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::pair<int, Ticket>, Job> queue_;
    std::unordered_map<Ticket, std::pair<int, Ticket>> queued_;
    bool stopping_ = false;
    std::size_t decodes_ = 0;
    std::size_t storeHits_ = 0;
    std::size_t storeWrites_ = 0;
    std::deque<Save> saves_;
    std::size_t running_ = 0;  // decodes under way; writes wait for none
    // Decode buffers of finished decodes, whose pages the next decodes use
    // (fresh memory costs a page fault every 4 KB).
    std::vector<std::vector<std::uint8_t>> spare_;
    const std::shared_ptr<const DesktopThumbnailStore> store_;
    const RunLoop::Ref loop_ = RunLoop::current().ref();  // where decodes are delivered
    std::vector<std::thread> workers_;

    // Main thread only.
    int batching_ = 0;
    bool wakeHeld_ = false;
    Ticket nextTicket_ = 1;
    std::unordered_map<Ticket, Delivery> live_;
    std::size_t cacheLimit_;
    std::list<std::string> lru_;  // most recent first
    std::unordered_map<std::string, std::pair<std::shared_ptr<Image>, std::list<std::string>::iterator>>
        cache_;
};

}  // namespace kit
