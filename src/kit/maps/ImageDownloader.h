#pragma once
// Downloads pictures by address and keeps them: a memory cache (the last
// kMemoryImages pictures) over a disk cache (DiskCache) under
// Caches/ImageCache of the cache folder (~/.cache/placetag), one file per address (named by a digest of
// the address, never by the address itself), at most kDiskBytes together.
// downloadImage reads, writes and decodes the files off the main thread.
//
// Completions always run on the main run loop, also for pictures found in
// a cache, never inside the call. Requests for an address already under
// way wait for that one download. A reply that is not a picture is an
// error (CannotDecodeContentData) and is not cached.
//
// setImageWithURL shows a placeholder in an image view at once and the
// picture when it arrives, unless the view was given another address (or
// cancelled) in the meantime: a reused cell never shows a stale picture.
// A nil address leaves the placeholder. Main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/net/HttpError.h"
#include "kit/ui/Image.h"

#include "kit/foundation/Cancellable.h"
#include "kit/net/HttpTask.h"

namespace kit {

class DiskCache;
class ImageView;

class ImageDownloader {
public:
    static constexpr std::size_t kMemoryImages = 100;
    static constexpr std::uint64_t kDiskBytes = std::uint64_t(64) << 20;
    using Completion =
        std::function<void(std::shared_ptr<Image> image, const std::optional<HttpError>& error, bool fromCache)>;

    static ImageDownloader& shared();
    ImageDownloader();
    ~ImageDownloader();
    ImageDownloader(const ImageDownloader&) = delete;
    ImageDownloader& operator=(const ImageDownloader&) = delete;

    void downloadImage(const std::string& url, Completion completion);
    void setImageWithURL(const std::shared_ptr<ImageView>& view, const std::optional<std::string>& url,
                         std::shared_ptr<Image> placeholder, Completion completion = {});
    // The view forgets its pending address (the download itself goes on
    // for other waiters, and into the cache).
    void cancelImageLoad(const ImageView* view);

    // From memory, else from disk (then kept in memory; read and decoded in
    // the call); nullptr when neither has it.
    std::shared_ptr<Image> cachedImage(const std::string& url);
    std::string cachePath(const std::string& url) const;
    std::string cacheFolder() const;
    void clearMemory();
    void clearDisk();
    std::size_t downloadsUnderWay() const { return downloads_.size(); }

private:
    struct Download {
        Cancellable step;  // the work under way: disk read, transfer or store
        std::vector<Completion> waiters;
    };
    DiskCache& disk() const;
    void remember(const std::string& url, std::shared_ptr<Image> image);
    void read(const std::string& url);
    void fetch(const std::string& url);
    void finished(const std::string& url, int status, const std::optional<HttpError>& error, std::string body);
    void complete(const std::string& url, std::shared_ptr<Image> image, const std::optional<HttpError>& error,
                  bool fromCache);

    mutable std::shared_ptr<DiskCache> disk_;
    std::unordered_map<std::string, std::shared_ptr<Image>> memory_;
    std::deque<std::string> order_;
    std::map<std::string, Download> downloads_;
    std::map<const ImageView*, std::uint64_t> viewTokens_;
    std::uint64_t nextToken_ = 1;
    Cancellables answers_;  // answers from the cache, on their way
};

}  // namespace kit
