#pragma once
// A photo of the photo library as the picker hands it out: a file of an album
// folder with its date, and images made from it on demand.
//
// - thumbnail(): a kThumbnailPixels square (aspect fill, upright), decoded
//   from a reduced decode of the file (see PhotoDecoder) on first use and
//   kept by the asset.
// - screenSizeImage(): the upright photo fitted to the main screen's pixel
//   size, decoded on each call that finds no live copy (the asset keeps it
//   only weakly, as it is large).
// - originalImage(): the file itself as a file-backed image; the photo
//   writer copies that file losslessly, so a saved copy keeps the full
//   picture and its own metadata.
//
// Listing an album makes assets without reading their files beyond the first
// bytes; the pixel size is read from the header on first ask. The creation
// date is the file's modification time (reading every photo's EXIF date
// would mean opening every file of the library to list it).
//
// thumbnail() and the decode helpers may run on worker threads;
// screenSizeImage() reads the screen's size and runs on the main thread.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/photos/PhotoDecoder.h"
#include "kit/ui/Image.h"

namespace kit {

class PhotoAsset : public std::enable_shared_from_this<PhotoAsset> {
public:
    // Side of the square thumbnail in pixels.
    static constexpr int kThumbnailPixels = 160;

    PhotoAsset(std::string path, Date creationDate);

    // The file's path: the asset's identity.
    const std::string& identifier() const { return path_; }
    const std::string& path() const { return path_; }
    // The asset URL of the file (file://...).
    std::string url() const;
    Date creationDate() const { return creationDate_; }

    // The stored pixel size; nullopt when the header cannot be read.
    std::optional<Size> pixelSize() const;

    // nullptr when the file cannot be decoded (the reason in lastError()).
    std::shared_ptr<Image> thumbnail() const;
    std::shared_ptr<Image> screenSizeImage() const;
    // nullptr when the file is no longer a readable photo.
    std::shared_ptr<Image> originalImage() const;

    // The thumbnail if it was made already (never decodes).
    std::shared_ptr<Image> cachedThumbnail() const;
    // Hands the asset a thumbnail decoded elsewhere (the picker's grid).
    void adoptThumbnail(std::shared_ptr<Image> thumbnail) const;
    std::string lastError() const;

    // The decodes themselves, without any caching.
    static std::shared_ptr<Image> makeThumbnail(const std::string& path, std::string* error,
                                                PhotoDecoder::DecodeInfo* info = nullptr);
    // Fitted within maxLong x maxShort pixels; the image's scale is scale.
    static std::shared_ptr<Image> makeFittedImage(const std::string& path, int maxLong,
                                                  int maxShort, double scale, std::string* error,
                                                  PhotoDecoder::DecodeInfo* info = nullptr);

private:
    std::string path_;
    Date creationDate_;
    mutable std::mutex mutex_;
    mutable std::optional<std::optional<Size>> pixelSize_;
    mutable std::shared_ptr<Image> thumbnail_;
    mutable std::weak_ptr<Image> screenImage_;
    mutable std::string error_;
};

}  // namespace kit
