/*
 * Builds the metadata for each photo write and passes the image and that metadata to the photo
 * library. Every public save ends in write, which logs the outcome and then calls the caller's
 * completion. A location whose coordinate is invalid goes to refuse before any write, and its
 * error reaches the completion the same way, later on the main run loop. The GPS dictionary comes
 * from gpsDictionaryForLocation and replaces any GPS entry already in the metadata. No state is
 * kept between calls, so the shared instance is only a handle.
 */
#include "location/PXImageManager.h"

#include <cmath>

#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/photos/ImageProperties.h"
#include "kit/photos/ImageSource.h"
#include "kit/photos/PhotoLibrary.h"

namespace {

namespace Key = kit::ImageProperty;

// The properties the stored copy starts from: a photo file's own, or the
// pixel size of an image made in memory.
kit::Dictionary propertiesOf(const kit::Image& image) {
    // An image with a source path takes that file's properties. If they can't be read, the result
    // is empty; it does not fall back to the pixel size.
    if (!image.sourcePath().empty()) {
        if (auto properties = kit::ImageSource::properties(image.sourcePath())) return *properties;
        return {};
    }
    // Only an image made in memory reaches here, so its metadata starts from just its pixel width
    // and height.
    return kit::Dictionary{{Key::kPixelWidth, image.pixelWidth()},
                           {Key::kPixelHeight, image.pixelHeight()}};
}

}  // namespace

std::shared_ptr<PXImageManager> PXImageManager::getInstance() {
    // A function-local static is built once, and thread-safely since C++11. It lives until the
    // process exits, so every call returns the same pointer.
    static const std::shared_ptr<PXImageManager> instance = std::make_shared<PXImageManager>();
    return instance;
}

void PXImageManager::saveImageWithInfo(std::shared_ptr<kit::Image> image,
                                       const kit::Dictionary& info,
                                       const std::optional<kit::GeoLocation>& location,
                                       Completion completion) {
    // A result without media metadata still gets the location written.
    kit::Dictionary metadata;
    // Only a media metadata entry that holds a dictionary is copied. A missing entry, or one of
    // another type, leaves metadata empty.
    if (const kit::Value* media = info.find(Key::kPickerMediaMetadata);
        media && media->asDictionary())
        metadata = *media->asDictionary();
    if (location) {
        // An invalid coordinate stops the save. Nothing is written, and the completion later gets
        // the refusal error instead.
        if (!location->coordinate.isValid()) return refuse(*location, std::move(completion));
        // set replaces any GPS dictionary the picker's metadata already carried.
        metadata.set(Key::kGPSDictionary, gpsDictionaryForLocation(*location));
    }
    write(std::move(image), std::move(metadata), std::move(completion));
}

void PXImageManager::saveImageWithMetadata(std::shared_ptr<kit::Image> image,
                                           const kit::Dictionary& metadata,
                                           const std::optional<kit::GeoLocation>& /*location*/,
                                           Completion completion) {
    // The metadata is copied into write's by-value parameter, so the caller's dictionary is left
    // unchanged.
    write(std::move(image), metadata, std::move(completion));
}

void PXImageManager::saveImage(std::shared_ptr<kit::Image> image,
                               const std::optional<kit::GeoLocation>& location,
                               Completion completion) {
    // The coordinate is checked before the image's properties are read, so a refused save reads no
    // file.
    if (location && !location->coordinate.isValid())
        return refuse(*location, std::move(completion));
    // A null image gets empty metadata and is still passed on to write.
    kit::Dictionary metadata = image ? propertiesOf(*image) : kit::Dictionary{};
    if (location) metadata.set(Key::kGPSDictionary, gpsDictionaryForLocation(*location));
    write(std::move(image), std::move(metadata), std::move(completion));
}

void PXImageManager::saveImageArray(const std::vector<std::shared_ptr<kit::Image>>& images,
                                    const std::optional<kit::GeoLocation>& location,
                                    Completion completion) {
    // Each image is checked and saved on its own. An invalid location gives one refusal per image,
    // and an empty vector never calls the completion.
    for (const auto& image : images) saveImage(image, location, completion);
}

kit::Dictionary PXImageManager::gpsDictionaryForLocation(const kit::GeoLocation& location) const {
    const double latitude = location.coordinate.latitude;
    const double longitude = location.coordinate.longitude;
    kit::Dictionary gps;
    gps.set(Key::kGPSTimeStamp, location.timestamp);
    // Each coordinate is stored as an absolute value plus a hemisphere letter. Latitude -33.9
    // becomes ref "S" and 33.9, and exactly 0 counts as "N" (or "E" for longitude).
    gps.set(Key::kGPSLatitudeRef, latitude < 0 ? "S" : "N");
    gps.set(Key::kGPSLatitude, float(std::fabs(latitude)));
    gps.set(Key::kGPSLongitudeRef, longitude < 0 ? "W" : "E");
    gps.set(Key::kGPSLongitude, float(std::fabs(longitude)));
    // The horizontal accuracy is stored under the dilution-of-precision key, and the altitude is
    // stored as it is, including a negative value.
    gps.set(Key::kGPSDOP, float(location.horizontalAccuracy));
    gps.set(Key::kGPSAltitude, float(location.altitude));
    return gps;
}

kit::GeoLocation PXImageManager::createCLLocationLatitude(double latitude, double longitude) const {
    kit::GeoLocation location;
    // The coordinate is taken as given and not checked here. saveImage's isValid check is where an
    // out-of-range pair is turned away.
    location.coordinate = {latitude, longitude};
    location.altitude = -1;
    location.horizontalAccuracy = 200;
    location.verticalAccuracy = 200;
    location.timestamp = kit::RunLoop::main().date();
    return location;
}

void PXImageManager::write(std::shared_ptr<kit::Image> image, kit::Dictionary metadata,
                           Completion completion) {
    kit::PhotoLibrary library;
    // The metadata is copied before it is moved into the library call, so the success log can
    // still print what was written.
    kit::Value logged(metadata);
    library.writeImage(
        std::move(image), std::move(metadata),
        [logged = std::move(logged), completion = std::move(completion)](
            std::optional<std::string> assetURL, std::optional<std::string> error) {
            if (error) {
                kit::Log::line(
                    kit::fmt::format("Error writing image with metadata to Photo Library: %@",
                                     {kit::Value(*error).description()}));
            } else {
                // On success without an asset URL, the log shows an empty string in its place.
                kit::Log::line(kit::fmt::format("Wrote image %@ with metadata %@ to Photo Library",
                                                {assetURL.value_or(""), logged.description()}));
            }
            // The completion runs after the log line, whether the write failed or succeeded. An
            // empty completion is skipped.
            if (completion) completion(std::move(assetURL), std::move(error));
        });
}

void PXImageManager::refuse(const kit::GeoLocation& location, Completion completion) {
    // For example, latitude 91 and longitude 10 give "...invalid coordinate 91, 10", with each
    // number as kit::fmt::number renders it.
    std::string error = "Refused to write a photo at the invalid coordinate " +
                        kit::fmt::number(location.coordinate.latitude) + ", " +
                        kit::fmt::number(location.coordinate.longitude);
    // Reported like any failed write: later, on the main run loop.
    kit::RunLoop::main().post([error, completion = std::move(completion)] {
        kit::Log::line(kit::fmt::format("Error writing image with metadata to Photo Library: %@",
                                        {kit::Value(error).description()}));
        // No asset URL is passed, and the error is the same text that was just logged.
        if (completion) completion(std::nullopt, error);
    });
}
