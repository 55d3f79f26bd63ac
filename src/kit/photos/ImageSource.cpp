/*
 * Turns a photo file or encoded bytes into the image properties dictionary. properties picks which
 * bytes to hand over: the JPEG head, the PNG without its image data, or the whole file as a
 * fallback. Both entry points end in read, which opens the bytes with exiv2 in memory and maps its
 * EXIF data into the top-level keys and the TIFF, Exif and GPS blocks through MetadataCodec. All
 * exiv2 work runs under MetadataCodec::lock(), and every failure comes back as nullopt with a
 * reason instead of an exception.
 */
#include "kit/photos/ImageSource.h"

#include <exiv2/exiv2.hpp>

#include "kit/photos/ImageProperties.h"
#include "kit/photos/MetadataCodec.h"
#include "kit/foundation/PhotoFile.h"

namespace kit {

namespace {

std::optional<Dictionary> read(Exiv2::BasicIo::AutoPtr io, const std::string& where,
                               std::string* error) {
    // Taken before the try, so every exiv2 call below runs under the codec's one mutex, including
    // calls that throw. The mutex is released only when read returns.
    auto lock = MetadataCodec::lock();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(std::move(io));
        // ImageFactory::open can return an empty pointer for bytes it does not recognise. Turning
        // that into an exiv2 error lets the catch below report it in the same form as any other
        // failure.
        if (!image.get()) throw Exiv2::Error(Exiv2::kerFileContainsUnknownImageType, where);
        image->readMetadata();
        using namespace ImageProperty;
        Dictionary properties;
        properties.set(kPixelWidth, static_cast<long long>(image->pixelWidth()));
        properties.set(kPixelHeight, static_cast<long long>(image->pixelHeight()));
        const Exiv2::ExifData& exif = image->exifData();
        auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        // An Orientation tag with no components is skipped, so toLong(0) cannot throw and fail the
        // whole read.
        if (orientation != exif.end() && orientation->count() > 0)
            properties.set(kOrientation, static_cast<long long>(orientation->toLong(0)));
        // Each block is set only when readBlock or readGps found at least one value. A file
        // without GPS tags therefore has no "{GPS}" key at all.
        Dictionary tiff = MetadataCodec::readBlock(exif, "Image");
        if (!tiff.empty()) properties.set(kTIFFDictionary, std::move(tiff));
        Dictionary photo = MetadataCodec::readBlock(exif, "Photo");
        if (!photo.empty()) properties.set(kExifDictionary, std::move(photo));
        Dictionary gps = MetadataCodec::readGps(exif);
        if (!gps.empty()) properties.set(kGPSDictionary, std::move(gps));
        return properties;
    } catch (const std::exception& e) {
        if (error) *error = "Cannot read the image properties of " + where + ": " + e.what();
        return std::nullopt;
    } catch (...) {
        if (error) *error = "Cannot read the image properties of " + where + ": unknown failure";
        return std::nullopt;
    }
}

}  // namespace

std::optional<Dictionary> ImageSource::properties(const std::string& path, std::string* error) {
    std::string why;
    auto file = PhotoFile::open(path, &why);
    std::optional<Data> bytes;
    if (file) {
        // The metadata lies in the head: the image data is never read. A
        // head that cannot be walked, and a format whose head is not known
        // here, are read whole (within the cap), so exiv2 judges them as
        // before.
        if (file->format() == PhotoFile::Format::Jpeg)
            bytes = file->jpegHead(nullptr);
        else if (file->format() == PhotoFile::Format::Png)
            bytes = file->pngWithoutImageData(nullptr);
        // Also reached when jpegHead or pngWithoutImageData returns nullopt. Those readers get no
        // error slot, so why only ever holds a reason from open or readAll.
        if (!bytes) bytes = file->readAll(&why);
    }
    if (!bytes) {
        if (error) *error = "Cannot read the image properties of " + path + ": " + why;
        return std::nullopt;
    }
    // path serves only as the name in error texts; exiv2 reads from memory.
    return read(Exiv2::BasicIo::AutoPtr(new Exiv2::MemIo(bytes->data(), long(bytes->size()))), path,
                error);
}

std::optional<Dictionary> ImageSource::propertiesOfData(const Data& data, std::string* error) {
    return read(Exiv2::BasicIo::AutoPtr(new Exiv2::MemIo(data.data(), long(data.size()))),
                "image data", error);
}

}  // namespace kit
