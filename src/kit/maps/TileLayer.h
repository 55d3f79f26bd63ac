#pragma once
// Raster tiles for the map views: XYZ tiles of 256 points from the tile
// server named by the setting "maps.tileURL", an address template such as
// "http://127.0.0.1:8080/tiles/{z}/{x}/{y}.png". An empty template means no
// tiles: the maps draw their neutral grid.
//
// tile() answers a tile in memory, or starts loading it and answers
// nullptr: first from the disk cache (Caches/MapTiles under ~/.cache/placetag, one entry per
// tile address, named by its digest, at most kDiskBytes together), else from
// the tile server, whose reply goes into the disk cache. Reading, writing
// and decoding run on the disk cache's worker threads, never during a
// redraw; when a load ends (well or not), the listener runs on the main run
// loop so the map can redraw and ask again. A tile that failed is asked
// again only after kRetryAfter seconds on the run loop's clock. Only the
// tile numbers go into the address: the template is the installation's, and
// numbers out of range are refused. Main thread only (the decode hook runs
// on the worker that decodes).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "kit/foundation/ObserverList.h"
#include "kit/net/HttpTask.h"
#include "kit/ui/Image.h"

namespace kit {

class DiskCache;

class TileLayer : public std::enable_shared_from_this<TileLayer> {
public:
    static constexpr double kRetryAfter = 30;
    static constexpr std::size_t kMemoryTiles = 256;
    static constexpr std::uint64_t kDiskBytes = std::uint64_t(128) << 20;

    // With the template of the shared settings.
    static std::shared_ptr<TileLayer> create();
    static std::shared_ptr<TileLayer> create(std::string urlTemplate);
    explicit TileLayer(std::string urlTemplate);
    ~TileLayer();
    TileLayer(const TileLayer&) = delete;
    TileLayer& operator=(const TileLayer&) = delete;

    const std::string& urlTemplate() const { return template_; }
    bool hasSource() const { return !template_.empty(); }
    // Runs listener whenever a tile arrived, while the handle lasts.
    [[nodiscard]] Cancellable addListener(std::function<void()> listener) { return listeners_.add(std::move(listener)); }

    std::shared_ptr<Image> tile(int z, int x, int y);
    // The tile when it is in memory, else nullptr; never starts a load (for
    // the frames of a moving map, which would otherwise ask for every tile
    // it passes).
    std::shared_ptr<Image> cachedTile(int z, int x, int y) const;
    // Loads under way (from the disk or the server).
    std::size_t pendingCount() const { return reading_.size() + inFlight_.size(); }
    // "" for tile numbers outside the world at that zoom.
    std::string urlFor(int z, int x, int y) const;
    std::string cacheFolder() const;
    // The store of map tiles that every layer writes to: the disk cache of
    // cacheFolder() (which follows the application home), at most
    // kDiskBytes.
    static std::shared_ptr<DiskCache> store();
    std::string cachePath(int z, int x, int y) const;
    // Runs on the worker before each tile is decoded (tests: which thread).
    void setDecodeHook(std::function<void()> hook) { decodeHook_ = std::move(hook); }

    static bool validTile(int z, int x, int y);

private:
    using Key = std::uint64_t;
    static Key keyFor(int z, int x, int y);
    void remember(Key key, std::shared_ptr<Image> image);
    DiskCache& disk() const;
    std::function<std::shared_ptr<Image>(const std::string& path)> decoder() const;
    void read(Key key, int z, int x, int y);
    void readDone(Key key, int z, int x, int y, std::shared_ptr<Image> image);
    void load(Key key, int z, int x, int y);
    void finished(Key key, int z, int x, int y, bool ok, std::string body);
    void loaded(Key key, int z, int x, int y, std::shared_ptr<Image> image);

    std::string template_;
    mutable std::shared_ptr<DiskCache> disk_;
    ObserverList<> listeners_;
    std::function<void()> decodeHook_;
    std::unordered_map<Key, std::shared_ptr<Image>> memory_;
    std::deque<Key> order_;
    std::set<Key> reading_;
    std::map<Key, HttpTask> inFlight_;  // their handles: dropped with the layer
    Cancellables diskWork_;             // reads and stores under way
    std::unordered_map<Key, double> failedAt_;
};

}  // namespace kit
