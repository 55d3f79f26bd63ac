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
// The listing keeps names and dates only; an asset is made when it is first
// asked for (an album of ten thousand photos shows a screenful of them).
// Main thread only (a prefetch lists on a helper thread and hands over its
// result when the main thread first asks for the album).

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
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

    // The folder is listed on first use; reload() lists it again.
    std::size_t numberOfAssets();
    // The photo at index, newest first (nullptr past the end); the same
    // object each time until a reload.
    std::shared_ptr<PhotoAsset> assetAt(std::size_t index);
    // Starts listing the folder on a helper thread (unless it is listed or
    // being listed already), so that the listing overlaps the caller's other
    // work; the first use takes the result (and writes the log lines).
    void prefetch();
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
    struct Entry {
        std::uint32_t name;  // offset of the name in Listing::names
        std::uint32_t nanoseconds;
        long long seconds;
    };
    struct Listing {
        std::vector<char> names;  // the names, each ending in a NUL
        std::vector<Entry> entries;  // newest first
        std::vector<std::string> logLines;
    };
    static Listing gather(const std::string& folder);
    void adopt(Listing listing);
    void list();
    const Listing& listing();
    std::string pathOf(const Entry& entry) const;
    std::string name_;
    std::string folder_;
    bool listed_ = false;
    Listing listing_;
    std::unordered_map<std::uint32_t, std::shared_ptr<PhotoAsset>> made_;  // by name offset
    std::future<Listing> prefetching_;
};

}  // namespace kit
