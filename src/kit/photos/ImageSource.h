#pragma once
// The image properties of a photo file or of encoded image data (JPEG, PNG):
// PixelWidth, PixelHeight, Orientation (when the file has one) and the
// "{TIFF}", "{Exif}" and "{GPS}" blocks (each only when the file has tags of
// it), in the keys and types of ImageProperties.h.
//
// Of a file only the head is read (PhotoFile): a JPEG's segments up to its
// scan header, a PNG's chunks without its image data. A file whose head
// cannot be walked, or of another format, is read whole within
// PhotoFile::kMaxReadBytes and left to exiv2 to judge.

#include <optional>
#include <string>

#include "kit/foundation/Value.h"

namespace kit {

class ImageSource {
public:
    // nullopt with the reason in *error when the file cannot be read or is
    // not an image exiv2 understands. Only local files: the path is never
    // taken for a URL.
    static std::optional<Dictionary> properties(const std::string& path,
                                                std::string* error = nullptr);
    static std::optional<Dictionary> propertiesOfData(const Data& data,
                                                      std::string* error = nullptr);
};

}  // namespace kit
