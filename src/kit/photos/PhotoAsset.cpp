/*
 * Caches each photo's derived data behind one mutex: the header pixel size and the thumbnail are
 * kept for the asset's life, the screen-sized image only weakly, and each failure stores its
 * reason in error_. Decodes run outside the lock, which is taken again only to store the result,
 * so a slow file does not block readers of the cache. The static make helpers decode without
 * touching any asset, so workers can use them and hand a thumbnail back through adoptThumbnail().
 */
#include "kit/photos/PhotoAsset.h"

#include <algorithm>
#include <cmath>

#include "kit/photos/PhotoLibrary.h"
#include "kit/ui/Screen.h"

namespace kit {

PhotoAsset::PhotoAsset(std::string path, Date creationDate)
    : path_(std::move(path)), creationDate_(creationDate) {}

std::string PhotoAsset::url() const { return PhotoLibrary::assetURLForPath(path_); }

std::optional<Size> PhotoAsset::pixelSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The outer optional records that the header was read and the inner one holds the result, so a
    // failed read is cached too and never retried; this read, unlike the image decodes, runs under
    // the lock.
    if (!pixelSize_) {
        std::string error;
        pixelSize_ = PhotoDecoder::pixelSize(path_, &error);
        if (!*pixelSize_) error_ = error;
    }
    return *pixelSize_;
}

std::shared_ptr<Image> PhotoAsset::thumbnail() const {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (thumbnail_) return thumbnail_;
    }
    // Decoded outside the lock; two callers at once both decode, one keeps it.
    std::string error;
    auto image = makeThumbnail(path_, &error);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!image) {
        error_ = error;
        return nullptr;
    }
    // A thumbnail stored meanwhile, by another caller or adoptThumbnail(), wins, so every caller
    // gets the same image.
    if (!thumbnail_) thumbnail_ = image;
    return thumbnail_;
}

std::shared_ptr<Image> PhotoAsset::screenSizeImage() const {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto live = screenImage_.lock()) return live;
    }
    const Screen& screen = Screen::main();
    // A non-positive scale counts as 1. The larger screen side bounds the long side and the
    // smaller the short one: 375x667 points at scale 2 give 1334 and 750.
    const double scale = screen.scale() > 0 ? screen.scale() : 1.0;
    const Rect bounds = screen.bounds();
    const int w = int(std::lround(bounds.width() * scale));
    const int h = int(std::lround(bounds.height() * scale));
    std::string error;
    auto image = makeFittedImage(path_, std::max(w, h), std::min(w, h), scale, &error);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!image) {
        error_ = error;
        return nullptr;
    }
    screenImage_ = image;
    return image;
}

std::shared_ptr<Image> PhotoAsset::originalImage() const { return Image::fromFile(path_); }

std::shared_ptr<Image> PhotoAsset::cachedThumbnail() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return thumbnail_;
}

void PhotoAsset::adoptThumbnail(std::shared_ptr<Image> thumbnail) const {
    if (!thumbnail) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thumbnail_) thumbnail_ = std::move(thumbnail);
}

std::string PhotoAsset::lastError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

std::shared_ptr<Image> PhotoAsset::makeThumbnail(const std::string& path, std::string* error,
                                                 PhotoDecoder::DecodeInfo* info) {
    auto pixels = PhotoDecoder::thumbnail(path, kThumbnailPixels, error, info);
    if (!pixels) return nullptr;
    return Image::fromPixels(std::move(*pixels), 1.0);
}

std::shared_ptr<Image> PhotoAsset::makeFittedImage(const std::string& path, int maxLong,
                                                   int maxShort, double scale, std::string* error,
                                                   PhotoDecoder::DecodeInfo* info) {
    auto pixels = PhotoDecoder::fitting(path, maxLong, maxShort, error, info);
    if (!pixels) return nullptr;
    return Image::fromPixels(std::move(*pixels), scale);
}

}  // namespace kit
