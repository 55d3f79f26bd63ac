/*
 * Keeps one JPEG per photo, named by hashing the photo's path with its size, modification time to
 * the nanosecond, inode and device, so a changed file gets a new name. load() decodes that file
 * when it can be read, and save() encodes the thumbnail and writes it to a temporary name in the
 * same folder before renaming it into place. An empty folder_ makes every call answer "", nullptr
 * or false.
 */
#include "kit/photos/ThumbnailStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "kit/foundation/AppHome.h"
#include "kit/photos/JpegEncoder.h"
#include "kit/photos/PhotoDecoder.h"

namespace fs = std::filesystem;

namespace kit {

namespace {

constexpr double kQuality = 0.9;

// 64-bit FNV-1a with the running hash passed in, so the path and then the stat facts fold into one
// value.
std::uint64_t fnv1a(const void* data, std::size_t size, std::uint64_t hash) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

// Atomic so concurrent saves in one process get distinct temporary names; the pid keeps processes
// apart.
std::atomic<unsigned> tempCounter{0};

}  // namespace

ThumbnailStore::ThumbnailStore(std::string folder) : folder_(std::move(folder)) {
    if (!folder_.empty()) {
        std::error_code ec;
        fs::create_directories(folder_, ec);
        // A folder that cannot be made turns this into a store that keeps nothing.
        if (ec) folder_.clear();
    }
}

std::string ThumbnailStore::defaultFolder() { return AppHome::shared().caches() + "/PhotoThumbnails"; }

std::string ThumbnailStore::entryPath(const std::string& photoPath) const {
    if (folder_.empty()) return "";
    struct stat info;
    if (::stat(photoPath.c_str(), &info) != 0) return "";
    std::uint64_t hash = 14695981039346656037ull;
    hash = fnv1a(photoPath.data(), photoPath.size() + 1, hash);  // with the terminator
    const long long facts[] = {static_cast<long long>(info.st_size),
                               static_cast<long long>(info.st_mtim.tv_sec),
                               static_cast<long long>(info.st_mtim.tv_nsec),
                               static_cast<long long>(info.st_ino),
                               static_cast<long long>(info.st_dev)};
    hash = fnv1a(facts, sizeof facts, hash);
    char name[40];
    // Sixteen zero-padded hex digits, e.g. hash 0x1f gives "/000000000000001f.jpg": 21 characters
    // and the NUL, within 40.
    std::snprintf(name, sizeof name, "/%016llx.jpg", static_cast<unsigned long long>(hash));
    return folder_ + name;
}

std::shared_ptr<Image> ThumbnailStore::load(const std::string& photoPath) const {
    const std::string entry = entryPath(photoPath);
    if (entry.empty() || ::access(entry.c_str(), R_OK) != 0) return nullptr;
    // Stored at thumbnail size: decoded whole, a few hundred microseconds.
    auto pixels = PhotoDecoder::fitting(entry, 1 << 14, 1 << 14);
    if (!pixels) return nullptr;
    return Image::fromPixels(std::move(*pixels), 1.0);
}

bool ThumbnailStore::save(const std::string& photoPath, const Pixels& thumbnail) const {
    const std::string entry = entryPath(photoPath);
    if (entry.empty()) return false;
    auto jpeg = JpegEncoder::encode(thumbnail, kQuality);
    if (!jpeg) return false;
    const std::string temp = folder_ + "/.tmp-" + std::to_string(::getpid()) + "-" +
                             std::to_string(tempCounter++);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
        // A partial temporary file is removed so it cannot linger in the folder.
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    // Within one folder the rename replaces any existing entry in one step, so a concurrent load
    // sees the old file or the new one.
    fs::rename(temp, entry, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

}  // namespace kit
