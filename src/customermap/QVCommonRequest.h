#pragma once
// The customer-list request of the customer map.
//
// getCustomerList builds the parameters from a place dictionary (or a chosen
// city): city = its "City" when that is a non-empty text, else its "city",
// with every "市辖区" removed; lat and lng = its "latitude" and "longitude"
// read as 32-bit floats (0 when missing). Without a city the callback gets
// (false, nil) at once. Otherwise the parameters go to the own server
// (PXHTTPRequestManager, setting server.base) as a form POST to
// kCustomerListPath; the reply's "result" must be the city customer
// dictionary:
//   "address"   customer entries whose address lies in the city
//   "mobile"    customer entries whose mobile number belongs to the city
//   "location"  {"lat", "lng"}: the point the map centres on
// The callback runs exactly once, on the main run loop: (true, that
// dictionary), or (false, nil) on any failure (no server configured: at
// once; transport error, bad status, a reply without a "result"
// dictionary: when the reply arrives).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Cancellable.h"
#include "kit/foundation/Value.h"

using QVCustomerListCallback =
    std::function<void(bool success, const std::optional<kit::Dictionary>& result)>;

class QVCommonRequest {
public:
    static constexpr const char* kCustomerListPath = "/customer/citylist";

    // The shared instance, made on first use.
    static std::shared_ptr<QVCommonRequest> getInstance();

    // The request's parameters {"city", "lng", "lat"}; nil without a city.
    static std::optional<kit::Dictionary> customerListParameters(
        const std::optional<kit::Dictionary>& place);

    void getCustomerList(const std::optional<kit::Dictionary>& place, QVCustomerListCallback callback);

    const std::optional<std::string>& cardID() const { return cardID_; }
    void setCardID(std::optional<std::string> id) { cardID_ = std::move(id); }
    long shareType() const { return shareType_; }
    void setShareType(long type) { shareType_ = type; }

private:
    std::optional<std::string> cardID_;
    long shareType_ = 0;
    kit::Cancellables requests_;  // under way; the instance keeps them
};
