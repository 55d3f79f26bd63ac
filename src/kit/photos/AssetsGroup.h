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
// Main thread only.

#include <cstddef>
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

    // Lists the folder on first use; reload() lists it again.
    const std::vector<std::shared_ptr<PhotoAsset>>& assets();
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
    void list();
    std::string name_;
    std::string folder_;
    bool listed_ = false;
    std::vector<std::shared_ptr<PhotoAsset>> assets_;
};

}  // namespace kit
