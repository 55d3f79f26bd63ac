/*
 * Supplies map tile images by z/x/y through three levels. The first is a memory cache of at most
 * kMemoryTiles images, the second a shared disk cache in the caches folder, and the last the
 * server, reached by filling {z}, {x} and {y} into the URL template. tile() answers only from
 * memory; otherwise it starts a disk read that falls back to a download, and returns null
 * meanwhile. When a tile arrives or fails, listeners_ are notified so callers can ask again.
 * reading_ and inFlight_ keep one request per tile, and failedAt_ holds off a failed tile for
 * kRetryAfter.
 */
#include "kit/maps/TileLayer.h"

#include "kit/foundation/AppHome.h"
#include "kit/foundation/DiskCache.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/net/HttpSession.h"

namespace kit {

namespace {

std::string tileFolder() { return AppHome::shared().caches() + "/MapTiles"; }

DiskCache::Options storeOptions() {
    DiskCache::Options options;
    options.maxBytes = TileLayer::kDiskBytes;
    return options;
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    // The search resumes past the inserted text, so a replacement that contains the pattern is not
    // replaced again.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

}  // namespace

std::shared_ptr<TileLayer> TileLayer::create() {
    return create(Settings::shared().string("maps.tileURL"));
}

std::shared_ptr<TileLayer> TileLayer::create(std::string urlTemplate) {
    return std::make_shared<TileLayer>(std::move(urlTemplate));
}

TileLayer::TileLayer(std::string urlTemplate) : template_(std::move(urlTemplate)) {}

TileLayer::~TileLayer() = default;

bool TileLayer::validTile(int z, int x, int y) {
    if (z < 0 || z > 22) return false;
    // Level z has 2^z tiles a side: at z = 3, x and y run from 0 to 7.
    long n = 1L << z;
    return x >= 0 && y >= 0 && x < n && y < n;
}

TileLayer::Key TileLayer::keyFor(int z, int x, int y) {
    // Packs z from bit 56, x from bit 28 and y in the low bits. Because validTile keeps x and y
    // below 2^22, the fields do not overlap.
    return (Key(z) << 56) | (Key(std::uint32_t(x)) << 28) | Key(std::uint32_t(y));
}

std::string TileLayer::urlFor(int z, int x, int y) const {
    if (!validTile(z, x, y) || template_.empty()) return "";
    std::string url = template_;
    replaceAll(url, "{z}", std::to_string(z));
    replaceAll(url, "{x}", std::to_string(x));
    replaceAll(url, "{y}", std::to_string(y));
    return url;
}

std::string TileLayer::cacheFolder() const { return tileFolder(); }

std::shared_ptr<DiskCache> TileLayer::store() { return DiskCache::shared(tileFolder(), storeOptions()); }

DiskCache& TileLayer::disk() const {
    return DiskCache::follow(disk_, tileFolder(), storeOptions());  // the home may change (tests)
}

std::string TileLayer::cachePath(int z, int x, int y) const {
    std::string url = urlFor(z, x, y);
    return url.empty() ? "" : disk().pathFor(DiskCache::nameFor(url));
}

void TileLayer::remember(Key key, std::shared_ptr<Image> image) {
    // A key is queued only when it is newly added, and eviction drops the oldest insertion. A
    // lookup hit does not move a tile, so eviction follows arrival order.
    if (memory_.emplace(key, std::move(image)).second) order_.push_back(key);
    while (order_.size() > kMemoryTiles) {
        memory_.erase(order_.front());
        order_.pop_front();
    }
}

std::shared_ptr<Image> TileLayer::tile(int z, int x, int y) {
    if (template_.empty() || !validTile(z, x, y)) return nullptr;
    Key key = keyFor(z, x, y);
    if (auto it = memory_.find(key); it != memory_.end()) return it->second;
    // A tile already being read or downloaded is not requested twice; the caller waits for the
    // notification.
    if (reading_.count(key) || inFlight_.count(key)) return nullptr;
    if (auto f = failedAt_.find(key); f != failedAt_.end()) {
        // A failure younger than kRetryAfter is not retried; an older one is forgotten, and the
        // tile is read again.
        if (RunLoop::main().now() - f->second < kRetryAfter) return nullptr;
        failedAt_.erase(f);
    }
    read(key, z, x, y);
    return nullptr;
}

std::shared_ptr<Image> TileLayer::cachedTile(int z, int x, int y) const {
    if (template_.empty() || !validTile(z, x, y)) return nullptr;
    auto it = memory_.find(keyFor(z, x, y));
    return it == memory_.end() ? nullptr : it->second;
}

std::function<std::shared_ptr<Image>(const std::string&)> TileLayer::decoder() const {
    // The hook is copied into the function, so decoding does not touch the layer itself.
    return [hook = decodeHook_](const std::string& path) -> std::shared_ptr<Image> {
        if (hook) hook();
        auto image = Image::fromFile(path, 1.0);
        // Decoded here, so that drawing finds the pixels at hand.
        if (!image || !image->pixels()) return nullptr;
        return image;
    };
}

void TileLayer::read(Key key, int z, int x, int y) {
    reading_.insert(key);
    std::weak_ptr<TileLayer> weak = weak_from_this();
    diskWork_ += disk().load<Image>(DiskCache::nameFor(urlFor(z, x, y)), decoder(),
                       [weak, key, z, x, y](std::shared_ptr<Image> image) {
                           // The weak pointer lets the layer be destroyed while the read runs; the
                           // result is then dropped.
                           if (auto self = weak.lock()) self->readDone(key, z, x, y, std::move(image));
                       });
}

void TileLayer::readDone(Key key, int z, int x, int y, std::shared_ptr<Image> image) {
    reading_.erase(key);
    if (!image) {
        load(key, z, x, y);  // not on the disk (or no longer good): from the server
        return;
    }
    remember(key, std::move(image));
    listeners_.notify();
}

void TileLayer::load(Key key, int z, int x, int y) {
    HttpRequest request;
    request.url = urlFor(z, x, y);
    request.timeout = 30;
    std::weak_ptr<TileLayer> weak = weak_from_this();
    auto task = HttpSession::shared().send(std::move(request), [weak, key, z, x, y](const HttpResponse& r) {
        auto self = weak.lock();
        if (!self) return;
        // A reply counts only when it has no transport error, a 2xx status and a non-empty body.
        bool ok = !r.error && r.statusCode >= 200 && r.statusCode < 300 && !r.body.empty();
        self->finished(key, z, x, y, ok, r.body);
    });
    // inFlight_ holds the task until loaded erases it, and while the key is there tile() skips it.
    inFlight_[key] = std::move(task);
}

void TileLayer::finished(Key key, int z, int x, int y, bool ok, std::string body) {
    if (!ok) {
        loaded(key, z, x, y, nullptr);
        return;
    }
    // Kept and decoded off the main thread; a reply that is no picture is not kept.
    std::weak_ptr<TileLayer> weak = weak_from_this();
    diskWork_ += disk().store<Image>(DiskCache::nameFor(urlFor(z, x, y)), std::move(body), decoder(),
                        [weak, key, z, x, y](std::shared_ptr<Image> image) {
                            if (auto self = weak.lock()) self->loaded(key, z, x, y, std::move(image));
                        });
}

void TileLayer::loaded(Key key, int z, int x, int y, std::shared_ptr<Image> image) {
    inFlight_.erase(key);
    if (image) {
        remember(key, std::move(image));
    } else {
        // The failure time starts the kRetryAfter wait that tile() checks.
        failedAt_[key] = RunLoop::main().now();
        Log::line("Map tile " + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y) +
                  " could not be loaded");
    }
    // Listeners are notified on failure as well as on success.
    listeners_.notify();
}

}  // namespace kit
