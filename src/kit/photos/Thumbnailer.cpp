#include "kit/photos/Thumbnailer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "kit/foundation/DecodeCancel.h"
#include "kit/photos/BoxResampler.h"

namespace kit {

namespace {

// The store keys photos by absolute path.
std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}

// The middle square of a stored thumbnail, at the picker's size, made as
// its rows are read. The sink points back at it: it stays where it is made.
struct StoredSquare {
    StoredSquare() = default;
    StoredSquare(const StoredSquare&) = delete;
    StoredSquare& operator=(const StoredSquare&) = delete;
    std::optional<BoxResampler> box;
    DesktopThumbnailStore::RowSink sink{
        [this](int width, int height) {
            const int crop = std::min(width, height);
            const int side = std::min(PhotoAsset::kThumbnailPixels, crop);
            box.emplace(width, height, (width - crop) / 2, (height - crop) / 2, crop, crop, side, side);
        },
        [this](int y, const std::uint8_t* row) { box->addRow(y, row); }};
};

}  // namespace

struct Thumbnailer::Job {
    std::shared_ptr<PhotoAsset> asset;
    std::string key;  // the asset's identifier
    std::pair<int, Ticket> place;  // its place in the queue: priority, then the order asked
    bool taken = false;            // a worker has it: under way, or its result on the way
    DecodeCancel::Token token = DecodeCancel::makeToken();
};

struct Thumbnailer::Shared {
    struct Save {
        DesktopThumbnailStore::Photo photo;
        PhotoDecoder::Thumbnails decoded;  // fitted to the store's size when written
    };
    // What a worker made of a job.
    struct Made {
        std::shared_ptr<Image> image;
        std::string error;
        enum class From { Nothing, Store, Decode } from = From::Nothing;
    };
    // Writes waiting for an idle worker; past this many a worker writes at once.
    static constexpr std::size_t kMaxWaitingSaves = 32;
    // A worker's buffers for stored thumbnails are used job after job (fresh
    // memory costs a page fault every 4 KB), up to this size (a large
    // thumbnail's file and pixels take a few hundred KB).
    static constexpr std::size_t kMaxKeptBytes = std::size_t(1) << 20;

    Shared(std::shared_ptr<const DesktopThumbnailStore> store, std::size_t spares)
        : spareLimit(spares), store(std::move(store)) {}

    void work();
    Made make(const PhotoAsset& asset, const DecodeHook* hook, std::vector<std::uint8_t>& scratch,
              DesktopThumbnailStore::Buffers& kept);
    void keep(Save save);
    void write(Save& save);
    // Keeps a decode buffer for the next decode (caller holds mutex).
    void recycle(std::vector<std::uint8_t> buffer);

    std::mutex mutex;
    std::condition_variable wake;
    std::map<std::pair<int, Ticket>, std::shared_ptr<Job>> queue;
    // Each photo's one decode, by key, from its first request until its
    // result is delivered (or it is dropped or cancelled).
    std::unordered_map<std::string, std::shared_ptr<Job>> jobs;
    bool stopping = false;
    Thumbnailer* owner = nullptr;  // cleared, with stopping set, as it goes
    std::shared_ptr<const DecodeHook> hook;
    std::size_t decodes = 0;
    std::size_t storeHits = 0;
    std::size_t storeWrites = 0;
    std::deque<Save> saves;
    std::size_t running = 0;  // decodes under way; writes wait for none
    // Decode buffers of finished decodes, whose pages the next decodes use
    // (fresh memory costs a page fault every 4 KB): a spare for each worker
    // and each write that may wait.
    std::vector<std::vector<std::uint8_t>> spare;
    const std::size_t spareLimit;
    const std::shared_ptr<const DesktopThumbnailStore> store;
    const RunLoop::Ref loop = RunLoop::current().ref();  // where decodes are delivered
};

std::shared_ptr<Thumbnailer> Thumbnailer::create(std::size_t threads, std::size_t cacheLimit,
                                                 std::shared_ptr<const DesktopThumbnailStore> store) {
    return std::make_shared<Thumbnailer>(threads, cacheLimit, std::move(store));
}

namespace {
std::size_t workerCount(std::size_t threads) {
    return threads ? threads : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
}
}  // namespace

Thumbnailer::Thumbnailer(std::size_t threads, std::size_t cacheLimit,
                         std::shared_ptr<const DesktopThumbnailStore> store)
    : shared_(std::make_shared<Shared>(std::move(store), workerCount(threads) + Shared::kMaxWaitingSaves)),
      cacheLimit_(std::max<std::size_t>(1, cacheLimit)) {
    threads = workerCount(threads);
    // The reaper is made before the workers start, so that its exit handler
    // joins them before the static state made until now goes.
    ThreadReaper::shared();
    shared_->owner = this;
    workers_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        auto finished = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([shared = shared_, finished]() mutable {
            shared->work();
            shared.reset();  // the last worker to end frees what they shared
            finished->store(true, std::memory_order_release);
        });
        workers_.push_back(Worker{std::move(thread), std::move(finished)});
    }
}

Thumbnailer::~Thumbnailer() {
    std::vector<DecodeCancel::Token> running;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stopping = true;
        shared_->owner = nullptr;
        shared_->queue.clear();
        for (const auto& [key, job] : shared_->jobs)
            if (job->taken) running.push_back(job->token);
        shared_->jobs.clear();
        shared_->saves.clear();  // a cache: what was not written yet is made again next time
    }
    for (const auto& token : running) DecodeCancel::cancel(token);
    shared_->wake.notify_all();
    // Never waits for a decode: the workers end on their own.
    for (auto& worker : workers_) ThreadReaper::shared().adopt(std::move(worker.thread), worker.finished);
}

std::shared_ptr<Image> Thumbnailer::cached(const PhotoAsset& asset) {
    auto it = cache_.find(asset.identifier());
    if (it == cache_.end()) return nullptr;
    lru_.splice(lru_.begin(), lru_, it->second.second);
    return it->second.first;
}

Thumbnailer::Ticket Thumbnailer::request(std::shared_ptr<PhotoAsset> asset, int priority,
                                         Delivery delivery) {
    const Ticket ticket = nextTicket_++;
    std::string key = asset->identifier();
    live_.emplace(ticket, Waiting{key, std::move(delivery)});
    waiters_[key].push_back(ticket);
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        auto& job = shared_->jobs[key];
        if (!job) {
            job = std::make_shared<Job>();
            job->asset = std::move(asset);
            job->key = std::move(key);
            job->place = {priority, ticket};
            shared_->queue.emplace(job->place, job);
            queued = true;
        } else if (!job->taken && priority < job->place.first) {
            // Asked for more urgently than before: it moves up.
            auto node = shared_->queue.extract(job->place);
            job->place = {priority, ticket};
            node.key() = job->place;
            shared_->queue.insert(std::move(node));
        }
    }
    if (!queued) return ticket;
    if (batching_ > 0) wakeHeld_ = true;
    else shared_->wake.notify_one();
    return ticket;
}

Thumbnailer::Batch::Batch(Thumbnailer& thumbnailer) : thumbnailer_(thumbnailer) {
    ++thumbnailer_.batching_;
}

Thumbnailer::Batch::~Batch() {
    if (--thumbnailer_.batching_ > 0 || !thumbnailer_.wakeHeld_) return;
    thumbnailer_.wakeHeld_ = false;
    thumbnailer_.shared_->wake.notify_all();
}

void Thumbnailer::cancel(Ticket ticket) {
    auto it = live_.find(ticket);
    if (it == live_.end()) return;
    const std::string key = std::move(it->second.key);
    live_.erase(it);
    if (auto waiting = waiters_.find(key); waiting != waiters_.end()) {
        auto& tickets = waiting->second;
        tickets.erase(std::remove(tickets.begin(), tickets.end(), ticket), tickets.end());
        // Another request still waits for this photo's decode.
        if (!tickets.empty()) return;
        waiters_.erase(waiting);
    }
    // None waits any more: a queued decode is dropped; one under way
    // finishes into the cache.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    auto job = shared_->jobs.find(key);
    if (job == shared_->jobs.end() || job->second->taken) return;
    shared_->queue.erase(job->second->place);
    shared_->jobs.erase(job);
}

void Thumbnailer::cancelAll() {
    live_.clear();
    waiters_.clear();
    std::vector<DecodeCancel::Token> running;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->queue.clear();
        for (const auto& [key, job] : shared_->jobs)
            if (job->taken) running.push_back(job->token);
        shared_->jobs.clear();
    }
    for (const auto& token : running) DecodeCancel::cancel(token);
}

std::size_t Thumbnailer::decodeCount() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->decodes;
}

std::size_t Thumbnailer::storeHitCount() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->storeHits;
}

std::size_t Thumbnailer::storeWriteCount() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->storeWrites;
}

void Thumbnailer::setDecodeHook(DecodeHook hook) {
    auto kept = hook ? std::make_shared<const DecodeHook>(std::move(hook)) : nullptr;
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->hook = std::move(kept);
}

Thumbnailer::Shared::Made Thumbnailer::Shared::make(const PhotoAsset& asset, const DecodeHook* hook,
                                                    std::vector<std::uint8_t>& scratch,
                                                    DesktopThumbnailStore::Buffers& kept) {
    Made made;
    const std::string& path = asset.path();
    const int side = PhotoAsset::kThumbnailPixels;
    DesktopThumbnailStore::Photo photo;
    if (store) {
        photo.path = absolutePath(path);
        // A stat, not an open: a warm tile never touches the photo's data.
        struct stat info;
        if (::stat(photo.path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            photo.modifiedSeconds = static_cast<long long>(info.st_mtim.tv_sec);
            photo.size = static_cast<long long>(info.st_size);
            // Any application's thumbnail serves when its short side covers
            // three quarters of the tile.
            StoredSquare square;
            if (store->loadRows(photo, (side * 3 + 3) / 4, kept, square.sink)) {
                made.from = Made::From::Store;
                made.image = Image::fromPixels(square.box->finish(), 1.0);
                return made;
            }
            if (store->hasFailure(photo)) {
                made.error = "could not be decoded before and has not changed since";
                return made;
            }
        }
    }
    if (hook && *hook) (*hook)(asset);
    // Cancelled before it began (while the hook held it): nothing to decode.
    if (DecodeCancel::requested()) {
        made.error = DecodeCancel::message();
        return made;
    }
    made.from = Made::From::Decode;
    PhotoDecoder::FileFacts facts;
    auto decoded = PhotoDecoder::thumbnails(path, side, store ? DesktopThumbnailStore::kLargePixels : 0,
                                            &made.error, &facts, nullptr, &scratch);
    if (!decoded) {
        // A cancelled decode says nothing about the photo.
        if (store && facts.known && !DecodeCancel::requested()) {
            photo.modifiedSeconds = facts.modifiedSeconds;
            photo.size = facts.size;
            store->saveFailure(photo);
        }
        return made;
    }
    made.image = Image::fromPixels(std::move(decoded->square), 1.0);
    if (store && facts.known && decoded->upright.width > 0) {
        // As read by the decode (the file may have changed since the stat).
        photo.modifiedSeconds = facts.modifiedSeconds;
        photo.size = facts.size;
        keep(Save{photo, std::move(*decoded)});
    } else if (decoded->upright.data.capacity() > scratch.capacity()) {
        scratch = std::move(decoded->upright.data);
    }
    return made;
}

void Thumbnailer::Shared::keep(Save save) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping) return;  // the picker has gone: nothing more is stored
        if (saves.size() < kMaxWaitingSaves) {
            saves.push_back(std::move(save));
            return;
        }
    }
    write(save);
}

void Thumbnailer::Shared::write(Save& save) {
    const bool written =
        store->save(save.photo, PhotoDecoder::fitted(save.decoded, DesktopThumbnailStore::kLargePixels));
    std::lock_guard<std::mutex> lock(mutex);
    storeWrites += written;
    recycle(std::move(save.decoded.upright.data));
}

void Thumbnailer::Shared::recycle(std::vector<std::uint8_t> buffer) {
    if (buffer.capacity() > 0 && spare.size() < spareLimit) spare.push_back(std::move(buffer));
}

void Thumbnailer::Shared::work() {
    DesktopThumbnailStore::Buffers kept;
    for (;;) {
        std::shared_ptr<Job> job;
        std::shared_ptr<const DecodeHook> hookNow;
        std::optional<Save> save;
        std::vector<std::uint8_t> scratch;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] {
                return stopping || !queue.empty() || (!saves.empty() && running == 0);
            });
            if (stopping) return;
            if (queue.empty()) {
                // Idle: keep a finished thumbnail in the store.
                save = std::move(saves.front());
                saves.pop_front();
            } else {
                auto first = queue.begin();
                job = std::move(first->second);
                queue.erase(first);
                job->taken = true;
                hookNow = hook;
                ++running;
                if (!spare.empty()) {
                    scratch = std::move(spare.back());
                    spare.pop_back();
                }
            }
        }
        if (save) {
            write(*save);
            continue;
        }
        Made made;
        {
            DecodeCancel::Watch watch(job->token);
            made = make(*job->asset, hookNow.get(), scratch, kept);
        }
        // A stray outsized thumbnail's buffers are not kept for the next.
        if (kept.file.capacity() > kMaxKeptBytes) std::string().swap(kept.file);
        if (kept.pixels.data.capacity() > kMaxKeptBytes) std::vector<std::uint8_t>().swap(kept.pixels.data);
        std::weak_ptr<Thumbnailer> to;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (made.from == Made::From::Store) ++storeHits;
            else if (made.from == Made::From::Decode) ++decodes;
            recycle(std::move(scratch));
            // The last decode done: the waiting writes may go.
            if (--running == 0 && queue.empty() && !saves.empty()) wake.notify_all();
            if (stopping) return;
            // The owner's destructor has not begun: it sets stopping first,
            // under this lock.
            to = owner->weak_from_this();
        }
        loop.post([to, job = std::move(job), image = std::move(made.image),
                   error = std::move(made.error)]() mutable {
            if (auto self = to.lock()) self->deliver(job->key, job, std::move(image), error);
        });
    }
}

void Thumbnailer::deliver(const std::string& key, const std::shared_ptr<Job>& job,
                          std::shared_ptr<Image> image, const std::string& error) {
    if (image) remember(key, image);
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        auto current = shared_->jobs.find(key);
        // A cancelled decode: no request waits for it (a request made since
        // waits for a decode of its own).
        if (current == shared_->jobs.end() || current->second != job) return;
        shared_->jobs.erase(current);
    }
    auto waiting = waiters_.find(key);
    if (waiting == waiters_.end()) return;
    const std::vector<Ticket> tickets = std::move(waiting->second);
    waiters_.erase(waiting);
    for (Ticket ticket : tickets) {
        // A delivery may cancel the requests after it.
        auto it = live_.find(ticket);
        if (it == live_.end()) continue;
        Delivery delivery = std::move(it->second.delivery);
        live_.erase(it);
        if (delivery) delivery(image, error);
    }
}

void Thumbnailer::remember(const std::string& key, std::shared_ptr<Image> image) {
    if (auto it = cache_.find(key); it != cache_.end()) {
        it->second.first = std::move(image);
        lru_.splice(lru_.begin(), lru_, it->second.second);
        return;
    }
    lru_.push_front(key);
    cache_.emplace(key, std::make_pair(std::move(image), lru_.begin()));
    while (lru_.size() > cacheLimit_) {
        cache_.erase(lru_.back());
        lru_.pop_back();
    }
}

}  // namespace kit
