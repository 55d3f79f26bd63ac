#include "kit/maps/MapServices.h"

#include "kit/foundation/DiskCache.h"
#include "kit/foundation/SharedInstances.h"
#include "kit/maps/TileLayer.h"

namespace kit {

std::shared_ptr<MapServices> MapServices::sharedServices() {
    static SharedInstance<MapServices> slot([] {
        auto services = std::make_shared<MapServices>();
        services->tileStore_ = TileLayer::store();
        return services;
    });
    return slot.get();
}

DiskCache& MapServices::tileStore() {
    tileStore_ = TileLayer::store();  // the one held, or the one of a new home
    return *tileStore_;
}

}  // namespace kit
