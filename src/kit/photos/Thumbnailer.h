#pragma once
// Decodes thumbnails off the main thread for the picker's grid and keeps the
// most recently used ones.
//
// request() asks for a photo's thumbnail; requests run by priority (lower
// first), equal priorities in the order asked, on a few worker threads. A
// photo is decoded once for every request that asks while its decode is
// queued or under way: a later request joins it (moving it up when it asks
// with a lower priority), and its one result serves them all. The result
// comes back on the main run loop: the thumbnail, or nullptr with the
// reason. A cancelled request never calls back. A decode that other
// requests still wait for goes on; one that no request waits for any more is
// dropped while it is queued, and once under way it finishes into the cache
// (a tile that scrolled away and back finds it there, or joins it).
//
// With a store (the desktop's shared thumbnails), a current thumbnail kept
// there by this or any other program is read instead of decoding the photo;
// every new decode is kept there (written when no decode is waiting or under
// way, so the writes never hold up a screen of tiles), and a photo that cannot be
// decoded is marked failed there and not tried again until it changes (a
// cancelled decode marks nothing). A worker stats a photo to look it up and
// opens it once to decode it.
//
// Memory stays bounded: at most cacheLimit thumbnails are kept (least
// recently used go first), and queued requests hold no pixels.
//
// Lifetime: the workers co-own what they share with the thumbnailer, so it
// never waits for them. cancelAll() and the destructor drop the queue and
// cancel the decodes under way (DecodeCancel: they stop within a few
// milliseconds, or wait no longer for the decode budget); the destructor
// hands the workers to the ThreadReaper, where they end on their own, store
// nothing more and deliver nothing. Results reach the owner only through
// the run loop, holding it weakly.
//
// Everything but the workers runs on the main thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/ThreadReaper.h"
#include "kit/photos/DesktopThumbnailStore.h"
#include "kit/photos/PhotoAsset.h"

namespace kit {

class Thumbnailer : public std::enable_shared_from_this<Thumbnailer> {
public:
    using Ticket = std::uint64_t;
    using Delivery = std::function<void(std::shared_ptr<Image> thumbnail, const std::string& error)>;
    // Runs on the worker just before a photo is decoded (not for a thumbnail
    // read from the store), inside the decode's cancellation watch
    // (DecodeCancel::requested() tells whether it was cancelled).
    using DecodeHook = std::function<void(const PhotoAsset& asset)>;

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
    // Cancels every request and the decodes under way (the picker closes).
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

    // For tests: a decode made slow, or watched. Set before the first request.
    void setDecodeHook(DecodeHook hook);

private:
    // What the workers share with the thumbnailer, and co-own.
    struct Shared;
    // One photo's decode, queued, under way or being delivered.
    struct Job;
    struct Worker {
        std::thread thread;
        ThreadReaper::Finished finished;
    };
    struct Waiting {
        std::string key;
        Delivery delivery;
    };
    void deliver(const std::string& key, const std::shared_ptr<Job>& job, std::shared_ptr<Image> image,
                 const std::string& error);
    void remember(const std::string& key, std::shared_ptr<Image> image);

    const std::shared_ptr<Shared> shared_;
    std::vector<Worker> workers_;

    // Main thread only.
    int batching_ = 0;
    bool wakeHeld_ = false;
    Ticket nextTicket_ = 1;
    std::unordered_map<Ticket, Waiting> live_;
    // The requests waiting for each photo's decode, in the order asked.
    std::unordered_map<std::string, std::vector<Ticket>> waiters_;
    std::size_t cacheLimit_;
    std::list<std::string> lru_;  // most recent first
    std::unordered_map<std::string, std::pair<std::shared_ptr<Image>, std::list<std::string>::iterator>>
        cache_;
};

}  // namespace kit
