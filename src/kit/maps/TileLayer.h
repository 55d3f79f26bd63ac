#pragma once
// Raster tiles for the map views: XYZ tiles of 256 points from the tile
// server named by the setting "maps.tileURL", an address template such as
// "http://127.0.0.1:8080/tiles/{z}/{x}/{y}.png". An empty template means no
// tiles: the maps draw their neutral grid.
//
// tile() answers a tile at hand (memory, then the disk cache under
// Library/Caches/MapTiles/<template digest>/z/x/y) or starts loading it and
// answers nullptr; when a load ends (well or not), the listener runs on the
// main run loop so the map can redraw. A tile that failed is asked again
// only after kRetryAfter seconds on the run loop's clock. Only the tile
// numbers go into the address: the template is the installation's, and
// numbers out of range are refused. Main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "kit/foundation/ObserverList.h"
#include "kit/net/HttpTask.h"
#include "kit/ui/Image.h"

namespace kit {

class TileLayer : public std::enable_shared_from_this<TileLayer> {
public:
    static constexpr double kRetryAfter = 30;
    static constexpr std::size_t kMemoryTiles = 256;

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
    // Loads under way.
    std::size_t pendingCount() const { return inFlight_.size(); }
    // "" for tile numbers outside the world at that zoom.
    std::string urlFor(int z, int x, int y) const;
    std::string cacheFolder() const;
    std::string cachePath(int z, int x, int y) const;

    static bool validTile(int z, int x, int y);

private:
    using Key = std::uint64_t;
    static Key keyFor(int z, int x, int y);
    void remember(Key key, std::shared_ptr<Image> image);
    void load(Key key, int z, int x, int y);
    void finished(Key key, int z, int x, int y, bool ok, const std::string& body);

    std::string template_;
    ObserverList<> listeners_;
    std::unordered_map<Key, std::shared_ptr<Image>> memory_;
    std::deque<Key> order_;
    std::map<Key, HttpTask> inFlight_;  // their handles: dropped with the layer
    std::unordered_map<Key, double> failedAt_;
};

}  // namespace kit
