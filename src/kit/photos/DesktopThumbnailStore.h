#pragma once
// The desktop's shared thumbnail store, laid out as the freedesktop.org
// thumbnail standard says and as every Linux file manager and photo
// application uses it: a photo another application has already shown opens
// warm in the picker, and the thumbnails the picker makes serve them too.
//
// - Folder: $XDG_CACHE_HOME/thumbnails ($HOME/.cache/thumbnails when unset),
//   with normal/ (at most 128 pixels a side) and large/ (at most 256).
// - Each thumbnail is a PNG named by the MD5 of the photo's file URI
//   (file:// and the absolute path, escaped as GLib escapes it), carrying the
//   text chunks Thumb::URI and Thumb::MTime (the photo's modification time in
//   whole seconds), and Thumb::Size (its size in bytes) when the writer knew
//   it. A thumbnail counts only when URI and MTime (and Size, when given)
//   match the photo as it is now.
// - A photo this program cannot decode gets an empty PNG with the same
//   chunks under fail/placetag-1/, so it is not tried again until it changes.
// - Folders are made 0700, files 0600, each written to a temporary name in
//   its folder and renamed into place, so readers never see half a file
//   (the store is a DiskCache over the root without a size cap: the
//   thumbnails are every application's).
//
// load(), save() and the fail marks are safe from any thread; files found in
// the store are untrusted input (a bad one is simply not used).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/Image.h"

namespace kit {

class DiskCache;

class DesktopThumbnailStore {
public:
    enum class Flavour { Normal, Large };
    static constexpr int kNormalPixels = 128;
    static constexpr int kLargePixels = 256;

    // The photo as the store keys and checks it.
    struct Photo {
        std::string path;  // absolute
        long long modifiedSeconds = 0;
        long long size = -1;  // -1: unknown
    };

    // root "": a store that keeps nothing.
    explicit DesktopThumbnailStore(std::string root);
    // $XDG_CACHE_HOME/thumbnails, or $HOME/.cache/thumbnails; "" when
    // neither is set.
    static std::string defaultRoot();

    const std::string& root() const { return root_; }
    // "file://" and the path, escaped as the freedesktop thumbnail
    // writers escape it.
    static std::string uriForPath(const std::string& absolutePath);
    // The lower-case hex MD5 of text.
    static std::string md5Hex(const std::string& text);
    // Where the photo's thumbnail of a flavour, or its fail mark, lives.
    std::string entryPath(const std::string& photoPath, Flavour flavour) const;
    std::string failPath(const std::string& photoPath) const;

    // The photo's current thumbnail whose shorter side is at least
    // minShortSide, large first, then normal; nullopt when there is none.
    std::optional<Pixels> load(const Photo& photo, int minShortSide) const;
    // What load() reads into. A caller loading thumbnail after thumbnail on
    // one thread keeps one and passes it to each loadInto(): fresh memory
    // costs a page fault every 4 KB, reused memory none.
    struct Buffers {
        std::string file;
        Pixels pixels;
    };
    // As load(), into buffers.pixels; false when there is none.
    bool loadInto(const Photo& photo, int minShortSide, Buffers& buffers) const;
    // Where loadRows() hands a thumbnail over: its size first, then each
    // row in order, as cairo's premultiplied words.
    struct RowSink {
        std::function<void(int width, int height)> size;
        std::function<void(int y, const std::uint8_t* row)> row;
    };
    // As loadInto(), a row at a time, never holding the whole picture (but
    // for an interlaced one). The sink may have been told of a thumbnail
    // that then turns out bad (or another photo's, by text after the
    // picture): only a true answer makes what it was told good.
    bool loadRows(const Photo& photo, int minShortSide, Buffers& buffers, const RowSink& sink) const;
    // Stores a thumbnail made by this program (at most 256 a side goes to
    // large/, at most 128 to normal/). Answers whether it was stored.
    bool save(const Photo& photo, const Pixels& thumbnail) const;
    // Marks the photo as one this program cannot decode, as it is now.
    bool saveFailure(const Photo& photo) const;
    bool hasFailure(const Photo& photo) const;

private:
    // The photo's current thumbnail, large first, whole into
    // buffers.pixels or, with a sink, row by row.
    bool read(const Photo& photo, int minShortSide, Buffers& buffers, const RowSink* sink) const;
    bool write(const std::string& entry, const Photo& photo, const Pixels& pixels) const;
    std::string root_;
    std::shared_ptr<DiskCache> cache_;  // nullptr: keeps nothing
};

}  // namespace kit
