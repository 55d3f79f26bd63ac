/*
 * Every caller gets the same process-wide instance, so all of them read and write one flag.
 */
#include "location/LocationStatusManager.h"

#include "kit/foundation/SharedInstances.h"

std::shared_ptr<LocationStatusManager> LocationStatusManager::sharedManager() {
    static kit::SharedInstance<LocationStatusManager> instance;
    return instance.get();
}
