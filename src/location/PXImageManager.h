#pragma once
// The photo writer: stores a copy of a photo in the photo library with a GPS
// dictionary in its metadata. The home screen asks it for a location made
// from the chosen place and hands it every photo with that location.
//
// The stored copy of a photo that has a file is that file, losslessly: full
// resolution, pixel data unchanged, its own metadata kept, only its GPS block
// replaced. An image without a file (made from pixels) is stored as JPEG.
//
// Saves return at once; the photo library finishes each write later on the
// main run loop and the outcome is logged. A caller that needs the outcome
// may pass a completion, called after the log line with the new photo's
// asset URL or the error.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "kit/location/GeoLocation.h"
#include "kit/ui/Image.h"

class PXImageManager {
public:
    using Completion =
        std::function<void(std::optional<std::string> assetURL, std::optional<std::string> error)>;

    // The shared writer, made on first use and kept for the process's life.
    static std::shared_ptr<PXImageManager> getInstance();

    // metadata = the info's media metadata entry, with the location's GPS
    // dictionary set into it when a location is given.
    void saveImageWithInfo(std::shared_ptr<kit::Image> image, const kit::Dictionary& info,
                           const std::optional<kit::GeoLocation>& location,
                           Completion completion = {});
    // The metadata is written as given; the location is not used.
    void saveImageWithMetadata(std::shared_ptr<kit::Image> image, const kit::Dictionary& metadata,
                               const std::optional<kit::GeoLocation>& location,
                               Completion completion = {});
    // The main write: the image's own properties, plus the location's GPS
    // dictionary when a location is given.
    void saveImage(std::shared_ptr<kit::Image> image,
                   const std::optional<kit::GeoLocation>& location, Completion completion = {});
    // saveImage for each image in order with the same location; the
    // completion is called once per image.
    void saveImageArray(const std::vector<std::shared_ptr<kit::Image>>& images,
                        const std::optional<kit::GeoLocation>& location,
                        Completion completion = {});

    kit::Dictionary gpsDictionaryForLocation(const kit::GeoLocation& location) const;
    // Altitude -1, accuracies 200, timestamp now.
    kit::GeoLocation createCLLocationLatitude(double latitude, double longitude) const;

private:
    void write(std::shared_ptr<kit::Image> image, kit::Dictionary metadata, Completion completion);
    void refuse(const kit::GeoLocation& location, Completion completion);
};
