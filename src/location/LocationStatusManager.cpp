#include "location/LocationStatusManager.h"

std::shared_ptr<LocationStatusManager> LocationStatusManager::sharedManager() {
    static std::shared_ptr<LocationStatusManager> instance;
    if (!instance) instance = std::make_shared<LocationStatusManager>();
    return instance;
}
