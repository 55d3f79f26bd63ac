#include "kit/maps/ImageDownloader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "kit/foundation/AppHome.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/SharedInstances.h"
#include "kit/net/HttpSession.h"
#include "kit/ui/ImageView.h"

namespace kit {

namespace fs = std::filesystem;

namespace {

std::string digest(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a, stable across runs
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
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

std::string ImageDownloader::cachePath(const std::string& url) const {
    // The length joins the digest so that two addresses rarely share a file.
    return cacheFolder() + "/" + digest(url) + "-" + std::to_string(url.size());
}

void ImageDownloader::remember(const std::string& url, std::shared_ptr<Image> image) {
    if (memory_.insert_or_assign(url, std::move(image)).second) order_.push_back(url);
    while (order_.size() > kMemoryImages) {
        memory_.erase(order_.front());
        order_.pop_front();
    }
}

std::shared_ptr<Image> ImageDownloader::cachedImage(const std::string& url) {
    if (auto it = memory_.find(url); it != memory_.end()) return it->second;
    std::string path = cachePath(url);
    std::error_code ec;
    if (!fs::exists(path, ec)) return nullptr;
    auto image = Image::fromFile(path, 1.0);
    if (!image || !image->pixels()) {
        fs::remove(path, ec);
        return nullptr;
    }
    remember(url, image);
    return image;
}

void ImageDownloader::clearMemory() {
    memory_.clear();
    order_.clear();
}

void ImageDownloader::clearDisk() {
    std::error_code ec;
    fs::remove_all(cacheFolder(), ec);
}

void ImageDownloader::downloadImage(const std::string& url, Completion completion) {
    if (auto image = cachedImage(url)) {
        answers_ += RunLoop::main().defer([image, completion] {
            if (completion) completion(image, std::nullopt, true);
        });
        return;
    }
    if (auto it = downloads_.find(url); it != downloads_.end()) {
        it->second.waiters.push_back(std::move(completion));
        return;
    }
    HttpRequest request;
    request.url = url;
    request.timeout = 60;
    Download d;
    d.task = HttpSession::shared().send(std::move(request), [this, url](const HttpResponse& r) {
        finished(url, r.statusCode, r.error, r.body);
    });
    d.waiters.push_back(std::move(completion));
    downloads_[url] = std::move(d);
}

void ImageDownloader::finished(const std::string& url, int status, const std::optional<HttpError>& transport,
                               const std::string& body) {
    auto it = downloads_.find(url);
    if (it == downloads_.end()) return;
    auto waiters = std::move(it->second.waiters);
    downloads_.erase(it);

    std::optional<HttpError> error = transport;
    std::shared_ptr<Image> image;
    if (!error && (status < 200 || status >= 300)) error = HttpError::status(status);
    if (!error) {
        std::string path = cachePath(url);
        std::error_code ec;
        fs::create_directories(cacheFolder(), ec);
        std::string temp = path + ".part";
        bool written = false;
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(body.data(), std::streamsize(body.size()));
            written = bool(out);
        }
        if (written) fs::rename(temp, path, ec);
        if (!written || ec) fs::remove(temp, ec);
        image = written && !ec ? Image::fromFile(path, 1.0) : nullptr;
        if (!image || !image->pixels()) {
            fs::remove(path, ec);
            image = nullptr;
            error = HttpError::make(HttpError::Code::CannotDecodeContentData, "not a picture");
            error->url = url;
        } else {
            remember(url, image);
        }
    }
    for (auto& w : waiters)
        if (w) w(image, error, false);
}

void ImageDownloader::setImageWithURL(const std::shared_ptr<ImageView>& view, const std::optional<std::string>& url,
                                      std::shared_ptr<Image> placeholder, Completion completion) {
    if (!view) return;
    std::uint64_t token = nextToken_++;
    viewTokens_[view.get()] = token;
    view->setImage(std::move(placeholder));
    if (!url) {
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

void ImageDownloader::cancelImageLoad(const ImageView* view) { viewTokens_.erase(view); }

}  // namespace kit
