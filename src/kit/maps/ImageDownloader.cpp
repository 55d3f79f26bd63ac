/*
 * Serves pictures by address through three stages: the memory map, the disk cache, then an HTTP
 * fetch. downloadImage answers a memory hit through a deferred main-loop call. Otherwise it groups
 * callers by address in downloads_, so one read, fetch and store serves them all. read falls back
 * to fetch when the disk has nothing, fetch hands the reply to finished, which stores and decodes
 * it, and complete passes the result to every waiter. setImageWithURL layers a per-view token over
 * downloadImage, so only the latest request made for a view reaches it.
 */
#include "kit/maps/ImageDownloader.h"

#include "kit/foundation/AppHome.h"
#include "kit/foundation/DiskCache.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/SharedInstances.h"
#include "kit/net/HttpSession.h"
#include "kit/ui/ImageView.h"

namespace kit {

namespace {

// Runs on a disk cache worker: the picture with its pixels decoded.
std::shared_ptr<Image> decodePicture(const std::string& path) {
    // A file that cannot be read or decodes to no pixels gives nullptr; read and cachedImage treat
    // that as a miss.
    auto image = Image::fromFile(path, 1.0);
    if (!image || !image->pixels()) return nullptr;
    return image;
}

}  // namespace

ImageDownloader& ImageDownloader::shared() {
    static auto* downloader = new SharedInstance<ImageDownloader>();  // lives for the process
    return *downloader->get();
}

ImageDownloader::ImageDownloader() = default;

// The downloads and the answers from the cache go with their handles, so no
// completion runs after the downloader.
ImageDownloader::~ImageDownloader() = default;

std::string ImageDownloader::cacheFolder() const { return AppHome::shared().caches() + "/ImageCache"; }

DiskCache& ImageDownloader::disk() const {
    DiskCache::Options options;
    options.maxBytes = kDiskBytes;
    // The options are rebuilt on each call and handed to DiskCache::follow with the current
    // folder, so the cache in use tracks cacheFolder().
    return DiskCache::follow(disk_, cacheFolder(), options);  // the home may change (tests)
}

std::string ImageDownloader::cachePath(const std::string& url) const {
    return disk().pathFor(DiskCache::nameFor(url));
}

void ImageDownloader::remember(const std::string& url, std::shared_ptr<Image> image) {
    // Only a new address is queued: a replaced picture keeps its first place, so eviction goes by
    // first insertion. With kMemoryImages 100, the 101st distinct address drops the first.
    if (memory_.insert_or_assign(url, std::move(image)).second) order_.push_back(url);
    while (order_.size() > kMemoryImages) {
        memory_.erase(order_.front());
        order_.pop_front();
    }
}

std::shared_ptr<Image> ImageDownloader::cachedImage(const std::string& url) {
    if (auto it = memory_.find(url); it != memory_.end()) return it->second;
    const std::string name = DiskCache::nameFor(url);
    if (!disk().contains(name)) return nullptr;
    auto image = decodePicture(disk().pathFor(name));
    // A file that is on the disk but does not decode is removed, so the next lookup misses instead
    // of failing again.
    if (!image) {
        disk().remove(name);
        return nullptr;
    }
    remember(url, image);
    return image;
}

void ImageDownloader::clearMemory() {
    memory_.clear();
    order_.clear();
}

void ImageDownloader::clearDisk() { disk().clear(); }

void ImageDownloader::downloadImage(const std::string& url, Completion completion) {
    if (auto it = memory_.find(url); it != memory_.end()) {
        // Even a memory hit answers on a later main-loop turn, and the handle kept in answers_
        // ties that answer to the downloader's lifetime.
        answers_ += RunLoop::main().defer([image = it->second, completion] {
            if (completion) completion(image, std::nullopt, true);
        });
        return;
    }
    if (auto it = downloads_.find(url); it != downloads_.end()) {
        // A second caller for an address under way only joins the waiters; no second read or fetch
        // starts.
        it->second.waiters.push_back(std::move(completion));
        return;
    }
    downloads_[url].waiters.push_back(std::move(completion));
    read(url);
}

void ImageDownloader::read(const std::string& url) {
    downloads_[url].step = disk().load<Image>(DiskCache::nameFor(url), decodePicture, [this, url](std::shared_ptr<Image> image) {
        if (!image) {
            fetch(url);  // not on the disk: from the server
            return;
        }
        remember(url, image);
        complete(url, image, std::nullopt, true);
    });
}

void ImageDownloader::fetch(const std::string& url) {
    auto it = downloads_.find(url);
    // The download may already be gone, for example after complete, and then nothing is sent.
    if (it == downloads_.end()) return;
    HttpRequest request;
    request.url = url;
    request.timeout = 60;
    it->second.step = HttpSession::shared().send(std::move(request), [this, url](const HttpResponse& r) {
        finished(url, r.statusCode, r.error, r.body);
    });
}

void ImageDownloader::finished(const std::string& url, int status, const std::optional<HttpError>& transport,
                               std::string body) {
    auto it = downloads_.find(url);
    if (it == downloads_.end()) return;
    std::optional<HttpError> error = transport;
    // A transport error wins; otherwise any status outside 200 to 299, such as 304 or 404, becomes
    // a status error.
    if (!error && (status < 200 || status >= 300)) error = HttpError::status(status);
    if (error) {
        complete(url, nullptr, error, false);
        return;
    }
    // Kept and decoded off the main thread; a reply that is no picture is not kept.
    it->second.step = disk().store<Image>(DiskCache::nameFor(url), std::move(body), decodePicture,
                        [this, url](std::shared_ptr<Image> image) {
                            if (!image) {
                                auto error = HttpError::make(HttpError::Code::CannotDecodeContentData, "not a picture");
                                error.url = url;
                                complete(url, nullptr, error, false);
                                return;
                            }
                            remember(url, image);
                            complete(url, image, std::nullopt, false);
                        });
}

void ImageDownloader::complete(const std::string& url, std::shared_ptr<Image> image,
                               const std::optional<HttpError>& error, bool fromCache) {
    auto it = downloads_.find(url);
    if (it == downloads_.end()) return;
    // The waiters are moved out and the entry erased before any of them runs, so a waiter that
    // asks for the same address starts a new download.
    auto waiters = std::move(it->second.waiters);
    downloads_.erase(it);
    for (auto& w : waiters)
        if (w) w(image, error, fromCache);
}

void ImageDownloader::setImageWithURL(const std::shared_ptr<ImageView>& view, const std::optional<std::string>& url,
                                      std::shared_ptr<Image> placeholder, Completion completion) {
    if (!view) return;
    std::uint64_t token = nextToken_++;
    // Each call gives the view a fresh token; with address A (token 1) and then B (token 2), A's
    // answer finds 2 and is dropped.
    viewTokens_[view.get()] = token;
    view->setImage(std::move(placeholder));
    if (!url) {
        // With no address the token is removed too, so an earlier pending answer for this view is
        // dropped as well.
        viewTokens_.erase(view.get());
        return;
    }
    std::weak_ptr<ImageView> weakView = view;
    const ImageView* key = view.get();
    downloadImage(*url, [this, weakView, key, token, completion](std::shared_ptr<Image> image,
                                                                const std::optional<HttpError>& error,
                                                                bool fromCache) {
        auto it = viewTokens_.find(key);
        if (it == viewTokens_.end() || it->second != token) return;  // the view moved on
        viewTokens_.erase(it);
        auto v = weakView.lock();
        if (!v) return;
        if (image) v->setImage(image);
        if (completion) completion(image, error, fromCache);
    });
}

// The answer then finds no token and returns without touching the view.
void ImageDownloader::cancelImageLoad(const ImageView* view) { viewTokens_.erase(view); }

}  // namespace kit
