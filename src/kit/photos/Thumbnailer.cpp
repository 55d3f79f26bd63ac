#include "kit/photos/Thumbnailer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "kit/foundation/RunLoop.h"
#include "kit/photos/BoxResampler.h"

namespace kit {

std::shared_ptr<Thumbnailer> Thumbnailer::create(std::size_t threads, std::size_t cacheLimit,
                                                 std::shared_ptr<const DesktopThumbnailStore> store) {
    return std::make_shared<Thumbnailer>(threads, cacheLimit, std::move(store));
}

Thumbnailer::Thumbnailer(std::size_t threads, std::size_t cacheLimit,
                         std::shared_ptr<const DesktopThumbnailStore> store)
    : store_(std::move(store)), cacheLimit_(std::max<std::size_t>(1, cacheLimit)) {
    if (threads == 0)
        threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
    workers_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

Thumbnailer::~Thumbnailer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
        queued_.clear();
        saves_.clear();  // a cache: what was not written yet is made again next time
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker.join();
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
    live_.emplace(ticket, std::move(delivery));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto key = std::make_pair(priority, ticket);
        queue_.emplace(key, Job{ticket, std::move(asset)});
        queued_.emplace(ticket, key);
    }
    if (batching_ > 0) wakeHeld_ = true;
    else wake_.notify_one();
    return ticket;
}

Thumbnailer::Batch::Batch(Thumbnailer& thumbnailer) : thumbnailer_(thumbnailer) {
    ++thumbnailer_.batching_;
}

Thumbnailer::Batch::~Batch() {
    if (--thumbnailer_.batching_ > 0 || !thumbnailer_.wakeHeld_) return;
    thumbnailer_.wakeHeld_ = false;
    thumbnailer_.wake_.notify_all();
}

void Thumbnailer::cancel(Ticket ticket) {
    live_.erase(ticket);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = queued_.find(ticket);
    if (it == queued_.end()) return;
    queue_.erase(it->second);
    queued_.erase(it);
}

void Thumbnailer::cancelAll() {
    live_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    queued_.clear();
}

std::size_t Thumbnailer::decodeCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return decodes_;
}

std::size_t Thumbnailer::storeHitCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return storeHits_;
}

std::size_t Thumbnailer::storeWriteCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return storeWrites_;
}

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

std::shared_ptr<Image> Thumbnailer::make(const std::string& path, std::string& error,
                                         bool& stored, std::vector<std::uint8_t>& scratch,
                                         DesktopThumbnailStore::Buffers& kept) {
    stored = false;
    const int side = PhotoAsset::kThumbnailPixels;
    DesktopThumbnailStore::Photo photo;
    if (store_) {
        photo.path = absolutePath(path);
        // A stat, not an open: a warm tile never touches the photo's data.
        struct stat info;
        if (::stat(photo.path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            photo.modifiedSeconds = static_cast<long long>(info.st_mtim.tv_sec);
            photo.size = static_cast<long long>(info.st_size);
            // Any application's thumbnail serves when its short side covers
            // three quarters of the tile.
            StoredSquare square;
            if (store_->loadRows(photo, (side * 3 + 3) / 4, kept, square.sink)) {
                stored = true;
                return Image::fromPixels(square.box->finish(), 1.0);
            }
            if (store_->hasFailure(photo)) {
                error = "could not be decoded before and has not changed since";
                return nullptr;
            }
        }
    }
    PhotoDecoder::FileFacts facts;
    auto made = PhotoDecoder::thumbnails(path, side, store_ ? DesktopThumbnailStore::kLargePixels : 0,
                                         &error, &facts, nullptr, &scratch);
    if (!made) {
        if (store_ && facts.known) {
            photo.modifiedSeconds = facts.modifiedSeconds;
            photo.size = facts.size;
            store_->saveFailure(photo);
        }
        return nullptr;
    }
    auto image = Image::fromPixels(std::move(made->square), 1.0);
    if (store_ && facts.known && made->upright.width > 0) {
        // As read by the decode (the file may have changed since the stat).
        photo.modifiedSeconds = facts.modifiedSeconds;
        photo.size = facts.size;
        store(Save{photo, std::move(*made)});
    } else if (made->upright.data.capacity() > scratch.capacity()) {
        scratch = std::move(made->upright.data);
    }
    return image;
}

void Thumbnailer::store(Save save) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (saves_.size() < kMaxWaitingSaves) {
            saves_.push_back(std::move(save));
            return;
        }
    }
    write(save);
}

void Thumbnailer::write(Save& save) {
    const bool written =
        store_->save(save.photo, PhotoDecoder::fitted(save.decoded, DesktopThumbnailStore::kLargePixels));
    std::lock_guard<std::mutex> lock(mutex_);
    storeWrites_ += written;
    recycle(std::move(save.decoded.upright.data));
}

void Thumbnailer::recycle(std::vector<std::uint8_t> buffer) {
    // A spare for each worker and each write that may wait.
    if (buffer.capacity() > 0 && spare_.size() < workers_.size() + kMaxWaitingSaves)
        spare_.push_back(std::move(buffer));
}

void Thumbnailer::work() {
    std::weak_ptr<Thumbnailer> owner;
    DesktopThumbnailStore::Buffers kept;
    for (;;) {
        Job job;
        std::optional<Save> save;
        std::vector<std::uint8_t> scratch;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] {
                return stopping_ || !queue_.empty() || (!saves_.empty() && running_ == 0);
            });
            if (stopping_) return;
            if (queue_.empty()) {
                // Idle: keep a finished thumbnail in the store.
                save = std::move(saves_.front());
                saves_.pop_front();
            } else {
                auto first = queue_.begin();
                job = std::move(first->second);
                queued_.erase(job.ticket);
                queue_.erase(first);
                ++running_;
                if (!spare_.empty()) {
                    scratch = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
        }
        if (save) {
            write(*save);
            continue;
        }
        std::string error;
        bool stored = false;
        std::shared_ptr<Image> image = make(job.asset->path(), error, stored, scratch, kept);
        // A stray outsized thumbnail's buffers are not kept for the next.
        if (kept.file.capacity() > kMaxKeptBytes) std::string().swap(kept.file);
        if (kept.pixels.data.capacity() > kMaxKeptBytes) std::vector<std::uint8_t>().swap(kept.pixels.data);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++(stored ? storeHits_ : decodes_);
            recycle(std::move(scratch));
            // The last decode done: the waiting writes may go.
            if (--running_ == 0 && queue_.empty() && !saves_.empty()) wake_.notify_all();
            if (stopping_) return;
            // weak_from_this() is safe here: the destructor cannot have begun
            // (it sets stopping_ first, under this lock).
            owner = weak_from_this();
        }
        loop_.post([owner, ticket = job.ticket, key = job.asset->identifier(),
                              image = std::move(image), error = std::move(error)]() mutable {
            if (auto self = owner.lock()) self->deliver(ticket, key, std::move(image), error);
        });
    }
}

void Thumbnailer::deliver(Ticket ticket, const std::string& key, std::shared_ptr<Image> image,
                          const std::string& error) {
    if (image) remember(key, image);
    auto it = live_.find(ticket);
    if (it == live_.end()) return;
    Delivery delivery = std::move(it->second);
    live_.erase(it);
    if (delivery) delivery(std::move(image), error);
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
