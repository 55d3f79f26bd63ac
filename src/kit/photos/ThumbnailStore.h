#pragma once
// Thumbnails kept on disk between runs, as a phone's photo library keeps
// them: opening an album a second time reads small files instead of
// decoding every photo again.
//
// Each thumbnail is a small JPEG named after the photo's path, size,
// modification time and inode, so a photo that changes (or a new file
// under an old name) never shows an old thumbnail. Files are written to a
// temporary name and renamed into place, so readers never see half a file.
// Entries of photos that changed stay until the folder is cleared (it lives
// in the application's Caches folder, which the system may empty).
//
// load() and save() are safe from any thread.

#include <memory>
#include <string>

#include "kit/ui/Image.h"

namespace kit {

class ThumbnailStore {
public:
    // folder "": a store that keeps nothing.
    explicit ThumbnailStore(std::string folder);
    // Library/Caches/PhotoThumbnails of the application home (main thread).
    static std::string defaultFolder();

    const std::string& folder() const { return folder_; }
    // The stored thumbnail of the photo as it is now; nullptr when none.
    std::shared_ptr<Image> load(const std::string& photoPath) const;
    // Answers whether it was stored.
    bool save(const std::string& photoPath, const Pixels& thumbnail) const;
    // The file a photo's thumbnail is kept in now; "" when the photo cannot
    // be read or the store keeps nothing.
    std::string entryPath(const std::string& photoPath) const;

private:
    std::string folder_;
};

}  // namespace kit
