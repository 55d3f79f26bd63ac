#pragma once
// An album: the photos of one folder, newest first.
//
// Listing reads the folder's names and file dates only (one stat a name, no
// file opened): a file counts as a photo when its name ends in .jpg, .jpeg
// or .png (any case), it is not hidden (the library's temporary files start
// with a dot) and it is a regular file. A name that cannot be stat'ed or is
// no regular file is skipped with a log line; a file whose content is no
// readable photo is found out when its tile is decoded, and the picker drops
// it then. One bad file never fails the album. Newest first means by modification time,
// newest first; photos with the same time come by name, last name first.
//
// Main thread only (a prefetch lists on a helper thread and hands over its
// result when the main thread first asks for the assets).

#include <cstddef>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "kit/photos/PhotoAsset.h"

namespace kit {

class AssetsGroup {
public:
    AssetsGroup(std::string name, std::string folder);

    const std::string& name() const { return name_; }
    const std::string& folder() const { return folder_; }

    ~AssetsGroup();
    AssetsGroup(const AssetsGroup&) = delete;
    AssetsGroup& operator=(const AssetsGroup&) = delete;

    // Lists the folder on first use; reload() lists it again.
    const std::vector<std::shared_ptr<PhotoAsset>>& assets();
    // Starts listing the folder on a helper thread (unless it is listed or
    // being listed already), so that the listing overlaps the caller's other
    // work; the first assets() takes the result (and writes the log lines).
    void prefetch();
    std::size_t numberOfAssets() { return assets().size(); }
    void reload();
    // The newest photo (the album's poster), nullptr when empty.
    std::shared_ptr<PhotoAsset> posterAsset();
    std::shared_ptr<PhotoAsset> assetWithIdentifier(const std::string& identifier);
    // Drops a photo found unreadable after listing (its decode failed).
    // Answers whether it was in the album.
    bool removeAsset(const PhotoAsset& asset);

    // True when the name could be a photo of the album.
    static bool hasPhotoName(const std::string& fileName);

private:
    // What a listing found; made on any thread.
    struct Listing {
        std::vector<std::shared_ptr<PhotoAsset>> assets;
        std::vector<std::string> logLines;
    };
    static Listing gather(const std::string& folder);
    void adopt(Listing listing);
    void list();
    std::string name_;
    std::string folder_;
    bool listed_ = false;
    std::vector<std::shared_ptr<PhotoAsset>> assets_;
    std::future<Listing> prefetching_;
};

}  // namespace kit
