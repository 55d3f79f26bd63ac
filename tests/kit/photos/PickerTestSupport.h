#pragma once
// Photo folders for the picker's tests: JPEGs of chosen sizes, colours and
// tags, written under chosen names with chosen modification times.

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "PhotoTestSupport.h"
#include "kit/foundation/DecodeCancel.h"
#include "kit/photos/Thumbnailer.h"
#include "kit/ui/Image.h"

namespace pickertest {

// A width x height picture whose pixel (x, y) is the ARGB word wordAt(x, y).
template <typename WordAt>
kit::Pixels filled(int width, int height, WordAt wordAt) {
    kit::Pixels p;
    p.width = width;
    p.height = height;
    p.stride = width * 4;
    p.data.resize(std::size_t(p.stride) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t word = wordAt(x, y);
            std::memcpy(p.data.data() + std::size_t(y) * std::size_t(p.stride) + std::size_t(x) * 4, &word, 4);
        }
    return p;
}

// A picture whose left half is one colour and right half another (ARGB).
inline kit::Pixels halves(int width, int height, std::uint32_t left, std::uint32_t right) {
    return filled(width, height, [&](int x, int) { return x < width / 2 ? left : right; });
}

inline kit::Data encode(const kit::Pixels& pixels, const phototest::Tagger& tagger = {}) {
    auto jpeg = kit::JpegEncoder::encode(pixels, 0.9);
    EXPECT_TRUE(jpeg.has_value());
    if (!jpeg || !tagger) return jpeg.value_or(kit::Data{});
    auto lock = kit::MetadataCodec::lock();
    auto image = Exiv2::ImageFactory::open(jpeg->data(), long(jpeg->size()));
    image->readMetadata();
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    tagger(exif, xmp);
    image->setExifData(exif);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    const Exiv2::byte* bytes = io.mmap(false);
    return kit::Data(bytes, bytes + io.size());
}

// Sets a file's modification time (seconds since 1970).
inline void setModified(const std::string& path, long long seconds) {
    struct timespec times[2];
    times[0].tv_sec = time_t(seconds);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Writes data as folder/name modified at the given time; answers the path.
inline std::string writePhoto(const std::string& folder, const std::string& name,
                              const kit::Data& data, long long modified) {
    std::string path = folder + "/" + name;
    phototest::writeFile(path, data);
    setModified(path, modified);
    return path;
}

// Holds every decode of one photo at its start until the test releases it:
// a decode made slow, whatever the photo's size. A thumbnailer's decode hook
// (Thumbnailer::setDecodeHook); the workers may keep it past the latch.
class DecodeLatch {
public:
    explicit DecodeLatch(std::string path) : state_(std::make_shared<State>()) { state_->path = std::move(path); }
    ~DecodeLatch() { release(); }
    DecodeLatch(const DecodeLatch&) = delete;
    DecodeLatch& operator=(const DecodeLatch&) = delete;

    kit::Thumbnailer::DecodeHook hook() const {
        return [state = state_](const kit::PhotoAsset& asset) {
            if (asset.path() != state->path) return;
            std::unique_lock<std::mutex> lock(state->mutex);
            ++state->entered;
            state->changed.notify_all();
            // Bounded, so that a thumbnailer that waits for this decode fails
            // its test instead of hanging it.
            state->changed.wait_for(lock, kGuard, [&] { return state->released; });
            state->cancelled += kit::DecodeCancel::requested() ? 1 : 0;
            ++state->left;
            state->changed.notify_all();
        };
    }
    // Waits (in real time, bounded) until this many decodes of the photo began.
    bool waitEntered(int count = 1) { return waitFor([&] { return state_->entered >= count; }); }
    bool waitLeft(int count = 1) { return waitFor([&] { return state_->left >= count; }); }
    void release() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }
    // Decodes of the photo begun; past the latch; that found themselves
    // cancelled as they passed it.
    int entered() const { return read(&State::entered); }
    int left() const { return read(&State::left); }
    int cancelled() const { return read(&State::cancelled); }

private:
    static constexpr std::chrono::seconds kGuard{10};
    struct State {
        std::string path;
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        int entered = 0;
        int left = 0;
        int cancelled = 0;
    };
    template <typename Pred>
    bool waitFor(Pred pred) {
        std::unique_lock<std::mutex> lock(state_->mutex);
        return state_->changed.wait_for(lock, kGuard, pred);
    }
    int read(int State::*field) const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return (*state_).*field;
    }
    std::shared_ptr<State> state_;
};

}  // namespace pickertest
