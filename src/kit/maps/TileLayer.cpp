#include "kit/maps/TileLayer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "kit/foundation/AppHome.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/net/HttpSession.h"

namespace kit {

namespace fs = std::filesystem;

namespace {

std::string digest(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a, stable across runs
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

}  // namespace

std::shared_ptr<TileLayer> TileLayer::create() {
    return create(Settings::shared().string("maps.tileURL"));
}

std::shared_ptr<TileLayer> TileLayer::create(std::string urlTemplate) {
    return std::make_shared<TileLayer>(std::move(urlTemplate));
}

TileLayer::TileLayer(std::string urlTemplate) : template_(std::move(urlTemplate)) {}

TileLayer::~TileLayer() = default;

bool TileLayer::validTile(int z, int x, int y) {
    if (z < 0 || z > 22) return false;
    long n = 1L << z;
    return x >= 0 && y >= 0 && x < n && y < n;
}

TileLayer::Key TileLayer::keyFor(int z, int x, int y) {
    return (Key(z) << 56) | (Key(std::uint32_t(x)) << 28) | Key(std::uint32_t(y));
}

std::string TileLayer::urlFor(int z, int x, int y) const {
    if (!validTile(z, x, y) || template_.empty()) return "";
    std::string url = template_;
    replaceAll(url, "{z}", std::to_string(z));
    replaceAll(url, "{x}", std::to_string(x));
    replaceAll(url, "{y}", std::to_string(y));
    return url;
}

std::string TileLayer::cacheFolder() const {
    return AppHome::shared().caches() + "/MapTiles/" + digest(template_);
}

std::string TileLayer::cachePath(int z, int x, int y) const {
    return cacheFolder() + "/" + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y);
}

void TileLayer::remember(Key key, std::shared_ptr<Image> image) {
    if (memory_.emplace(key, std::move(image)).second) order_.push_back(key);
    while (order_.size() > kMemoryTiles) {
        memory_.erase(order_.front());
        order_.pop_front();
    }
}

std::shared_ptr<Image> TileLayer::tile(int z, int x, int y) {
    if (template_.empty() || !validTile(z, x, y)) return nullptr;
    Key key = keyFor(z, x, y);
    if (auto it = memory_.find(key); it != memory_.end()) return it->second;
    if (inFlight_.count(key)) return nullptr;

    std::string path = cachePath(z, x, y);
    std::error_code ec;
    if (fs::exists(path, ec)) {
        auto image = Image::fromFile(path, 1.0);
        if (image && image->pixels()) {
            remember(key, image);
            return image;
        }
        fs::remove(path, ec);  // unreadable: fetch it again
    }
    if (auto f = failedAt_.find(key); f != failedAt_.end()) {
        if (RunLoop::main().now() - f->second < kRetryAfter) return nullptr;
        failedAt_.erase(f);
    }
    load(key, z, x, y);
    return nullptr;
}

void TileLayer::load(Key key, int z, int x, int y) {
    HttpRequest request;
    request.url = urlFor(z, x, y);
    request.timeout = 30;
    std::weak_ptr<TileLayer> weak = weak_from_this();
    auto task = HttpSession::shared().send(std::move(request), [weak, key, z, x, y](const HttpResponse& r) {
        auto self = weak.lock();
        if (!self) return;
        bool ok = !r.error && r.statusCode >= 200 && r.statusCode < 300 && !r.body.empty();
        self->finished(key, z, x, y, ok, r.body);
    });
    inFlight_[key] = std::move(task);
}

void TileLayer::finished(Key key, int z, int x, int y, bool ok, const std::string& body) {
    inFlight_.erase(key);
    std::shared_ptr<Image> image;
    if (ok) {
        std::string path = cachePath(z, x, y);
        std::error_code ec;
        fs::create_directories(fs::path(path).parent_path(), ec);
        std::string temp = path + ".part";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(body.data(), std::streamsize(body.size()));
            ok = bool(out);
        }
        if (ok) fs::rename(temp, path, ec);
        if (!ok || ec) {
            fs::remove(temp, ec);
            ok = false;
        } else {
            image = Image::fromFile(path, 1.0);
            if (!image || !image->pixels()) {
                // Not a picture: do not keep it.
                fs::remove(path, ec);
                image = nullptr;
                ok = false;
            }
        }
    }
    if (image) {
        remember(key, image);
    } else {
        failedAt_[key] = RunLoop::main().now();
        Log::line("Map tile " + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y) +
                  " could not be loaded");
    }
    listeners_.notify();
}

}  // namespace kit
