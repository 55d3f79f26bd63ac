#pragma once
// The key texts of image metadata dictionaries, as the platform's image I/O
// names them. A metadata dictionary holds the top-level image properties
// (pixel size, orientation) and one sub-dictionary per block: "{Exif}",
// "{TIFF}" and "{GPS}".

namespace kit::ImageProperty {

// Top level.
inline constexpr const char* kPixelWidth = "PixelWidth";
inline constexpr const char* kPixelHeight = "PixelHeight";
inline constexpr const char* kOrientation = "Orientation";

// Blocks.
inline constexpr const char* kExifDictionary = "{Exif}";
inline constexpr const char* kTIFFDictionary = "{TIFF}";
inline constexpr const char* kGPSDictionary = "{GPS}";

// Keys of the GPS block.
inline constexpr const char* kGPSVersion = "GPSVersion";
inline constexpr const char* kGPSTimeStamp = "TimeStamp";
inline constexpr const char* kGPSDateStamp = "DateStamp";
inline constexpr const char* kGPSLatitudeRef = "LatitudeRef";
inline constexpr const char* kGPSLatitude = "Latitude";
inline constexpr const char* kGPSLongitudeRef = "LongitudeRef";
inline constexpr const char* kGPSLongitude = "Longitude";
inline constexpr const char* kGPSDOP = "DOP";
inline constexpr const char* kGPSAltitude = "Altitude";
inline constexpr const char* kGPSAltitudeRef = "AltitudeRef";

// The media metadata entry of an image-picker result dictionary.
inline constexpr const char* kPickerMediaMetadata = "UIImagePickerControllerMediaMetadata";

}  // namespace kit::ImageProperty
