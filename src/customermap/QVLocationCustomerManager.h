#pragma once
// The customer map's state that outlives one screen (the customer and row to
// open, a banner text) and the count of the customers near the user.
//
// Customer entries are dictionaries (see QVCityCustomerListTableViewCell.h);
// a value of the wrong type reads as empty or 0. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/ui/IndexPath.h"

class QVLocationCustomerManager {
public:
    // The shared instance, made on first use (a kit::SharedInstance).
    static std::shared_ptr<QVLocationCustomerManager> shareInstance();

    // Counts the customers within 5 kilometres. Without location services
    // only displayContent becomes "获取位置失败". Otherwise, when no address
    // customer has a "distance" of at most 5 (a missing distance reads 0 and
    // counts), the system information's currentCityCustomerNum becomes the
    // number of all customers of both lists, or -1 when there are none.
    void calculateCustomerAddressCount(const std::optional<kit::Array>& addressArray,
                                       const std::optional<kit::Array>& mobileArray);
    // A new empty array when the argument holds entries, else nil.
    std::optional<kit::Array> checkCustomerIsExist(const std::optional<kit::Array>& customers);
    // Does nothing.
    void getLocationCustomerNum();

    const std::function<void()>& getLocationCustomer() const { return getLocationCustomer_; }
    void setGetLocationCustomer(std::function<void()> block) { getLocationCustomer_ = std::move(block); }
    bool isAlreadyRequest() const { return isAlreadyRequest_; }
    void setIsAlreadyRequest(bool value) { isAlreadyRequest_ = value; }
    const std::optional<std::string>& displayContent() const { return displayContent_; }
    void setDisplayContent(std::optional<std::string> text) { displayContent_ = std::move(text); }
    const std::optional<kit::Dictionary>& addressDict() const { return addressDict_; }
    void setAddressDict(std::optional<kit::Dictionary> dict) { addressDict_ = std::move(dict); }
    const std::optional<kit::Dictionary>& cityCustomerDict() const { return cityCustomerDict_; }
    void setCityCustomerDict(std::optional<kit::Dictionary> dict) { cityCustomerDict_ = std::move(dict); }
    long maxRequestInteger() const { return maxRequestInteger_; }
    void setMaxRequestInteger(long value) { maxRequestInteger_ = value; }
    const std::optional<kit::IndexPath>& lastIndexPath() const { return lastIndexPath_; }
    void setLastIndexPath(std::optional<kit::IndexPath> path) { lastIndexPath_ = path; }
    long customerID() const { return customerID_; }
    void setCustomerID(long id) { customerID_ = id; }

private:
    std::function<void()> getLocationCustomer_;
    bool isAlreadyRequest_ = false;
    std::optional<std::string> displayContent_;
    std::optional<kit::Dictionary> addressDict_;
    std::optional<kit::Dictionary> cityCustomerDict_;
    long maxRequestInteger_ = 0;
    std::optional<kit::IndexPath> lastIndexPath_;
    long customerID_ = 0;
};
