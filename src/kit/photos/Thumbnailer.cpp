#include "kit/photos/Thumbnailer.h"

#include <algorithm>

#include "kit/foundation/RunLoop.h"

namespace kit {

std::shared_ptr<Thumbnailer> Thumbnailer::create(std::size_t threads, std::size_t cacheLimit,
                                                 std::shared_ptr<const ThumbnailStore> store) {
    return std::make_shared<Thumbnailer>(threads, cacheLimit, std::move(store));
}

Thumbnailer::Thumbnailer(std::size_t threads, std::size_t cacheLimit,
                         std::shared_ptr<const ThumbnailStore> store)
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
    wake_.notify_one();
    return ticket;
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

void Thumbnailer::work() {
    std::weak_ptr<Thumbnailer> owner;
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            auto first = queue_.begin();
            job = std::move(first->second);
            queued_.erase(job.ticket);
            queue_.erase(first);
        }
        std::string error;
        const std::string& path = job.asset->path();
        std::shared_ptr<Image> image = store_ ? store_->load(path) : nullptr;
        const bool stored = image != nullptr;
        if (!image) {
            auto pixels = PhotoDecoder::thumbnail(path, PhotoAsset::kThumbnailPixels, &error);
            if (pixels) {
                if (store_) store_->save(path, *pixels);
                image = Image::fromPixels(std::move(*pixels), 1.0);
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++(stored ? storeHits_ : decodes_);
            if (stopping_) return;
            // weak_from_this() is safe here: the destructor cannot have begun
            // (it sets stopping_ first, under this lock).
            owner = weak_from_this();
        }
        RunLoop::main().post([owner, ticket = job.ticket, key = job.asset->identifier(),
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
