/*
 * Holds the customer map's shared state in one instance and counts the customers near the user.
 * calculateCustomerAddressCount reads only the address list's distances and writes its result into
 * the system information's city customer count, not into this object.
 */
#include "customermap/QVLocationCustomerManager.h"

#include "kit/foundation/SharedInstances.h"
#include "shell/QVCommonFunction.h"
#include "shell/QVSystemInfo.h"

namespace {

kit::SharedInstance<QVLocationCustomerManager>& slot() {
    static kit::SharedInstance<QVLocationCustomerManager> shared;
    return shared;
}

// The entry's "distance" in kilometres as a 32-bit float; 0 when it is
// missing or not a number or text.
float distanceOf(const kit::Value& entry) {
    const kit::Value* distance = entry.get("distance");
    return distance ? distance->floatValue() : 0.0f;
}

}  // namespace

std::shared_ptr<QVLocationCustomerManager> QVLocationCustomerManager::shareInstance() { return slot().get(); }


void QVLocationCustomerManager::calculateCustomerAddressCount(
    const std::optional<kit::Array>& addressArray, const std::optional<kit::Array>& mobileArray) {
    if (!QVCommonFunction::isAuthorizeLocation()) {
        displayContent_ = "获取位置失败";
        return;
    }
    long near = 0;
    if (addressArray) {
        for (const kit::Value& entry : *addressArray) {
            if (distanceOf(entry) <= 5.0f) ++near;
        }
    }
    // Example: address distances 7 and 12 with 2 mobile entries leave near at 0, so the count
    // becomes 4. One distance of 3 returns here and nothing is written.
    if (near > 0) return;
    // A missing list counts as 0 entries.
    long total = long(addressArray ? addressArray->size() : 0) + long(mobileArray ? mobileArray->size() : 0);
    QVSystemInfo::getInstance()->setCurrentCityCustomerNum(total > 0 ? total : -1);
}

std::optional<kit::Array> QVLocationCustomerManager::checkCustomerIsExist(
    const std::optional<kit::Array>& customers) {
    if (customers && !customers->empty()) return kit::Array{};
    return std::nullopt;
}

void QVLocationCustomerManager::getLocationCustomerNum() {}
