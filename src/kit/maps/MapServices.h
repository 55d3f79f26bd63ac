#pragma once
// The map kit's shared services object: one per process, made on first use
// (a SharedInstance). Maps do not need it to work; an application that
// opens and closes maps often takes it at launch and holds it, so what the
// maps share outlives each of them: the store of map tiles
// (TileLayer::store()). Without a holder that store goes with the last map,
// and the next map's first tile write lists the whole tile folder again to
// count its size. Main thread only.

#include <memory>

namespace kit {

class DiskCache;

class MapServices {
public:
    static std::shared_ptr<MapServices> sharedServices();

    // The tile store every map writes to (it follows the application home).
    DiskCache& tileStore();

private:
    std::shared_ptr<DiskCache> tileStore_;
};

}  // namespace kit
