#pragma once
// The photo library: a folder of photos, the stand-in for the device's
// saved-photos album.
//
// writeImage() stores a new photo with a metadata dictionary and never
// touches any other file:
// - An image backed by a JPEG or PNG file is copied losslessly: the file's
//   bytes with its own metadata kept, only the GPS block replaced by the
//   metadata's "{GPS}" dictionary (when it has one). The pixel data is not
//   decoded or re-encoded.
// - An image made from pixels is encoded as JPEG, its EXIF made from the
//   metadata (Orientation, "{TIFF}", "{Exif}", "{GPS}").
// The new file is written to a hidden temporary file in the library folder
// and renamed into place under a new name (IMG_0001.JPG, ...) only once it is
// complete, so a crash or a full disk never leaves a partial photo. The
// writer holds a lock (flock) on its temporary file until it has its name;
// temporary files nobody holds, left by a crashed run, are removed when a
// library first opens in a process.
//
// Writes run on a small shared pool of worker threads (at most two photos in
// memory at once); the completion runs later on the main run loop with the
// new photo's asset URL (a file:// URL) or an error text that says what
// failed and where.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/ui/Image.h"

namespace kit {

class PhotoLibrary {
public:
    using Completion =
        std::function<void(std::optional<std::string> assetURL, std::optional<std::string> error)>;
    struct Result {
        std::optional<std::string> assetURL;
        std::optional<std::string> error;
    };

    // The folder of the setting "photoLibrary", else defaultFolder(); with
    // the setting "photoLibrarySync" true, each photo is flushed to the disk
    // before it is given its name (safe against power loss, several times
    // slower; a crash of the process never leaves a partial photo either way).
    PhotoLibrary();
    explicit PhotoLibrary(std::string folder);
    // $XDG_PICTURES_DIR/placetag, else ~/Pictures/placetag.
    static std::string defaultFolder();

    const std::string& folder() const { return folder_; }
    bool syncWrites() const { return syncWrites_; }
    void setSyncWrites(bool sync) { syncWrites_ = sync; }

    // Returns at once; completion (may be empty) runs on the main run loop.
    // Call from the main thread.
    void writeImage(std::shared_ptr<Image> image, Dictionary metadata, Completion completion);
    // The same write on the calling thread.
    Result writeImageNow(const std::shared_ptr<Image>& image, const Dictionary& metadata) const;

    // The file behind an asset URL of this library; "" for any other URL.
    std::string pathForAssetURL(const std::string& assetURL) const;
    static std::string assetURLForPath(const std::string& path);

    // Writes of this process whose completion is not yet handed to the main
    // run loop.
    static std::size_t pendingWrites();

    // Name prefix and suffix of the library's temporary files.
    static constexpr const char* kTempPrefix = ".placetag-";
    static constexpr const char* kTempSuffix = ".tmp";
    // Removes every temporary file of the folder that no writer holds (of
    // any process); answers how many.
    std::size_t removeLeftoverTempFiles() const;

private:
    void removeStaleTempFiles() const;
    std::string folder_;
    bool syncWrites_ = false;
};

}  // namespace kit
