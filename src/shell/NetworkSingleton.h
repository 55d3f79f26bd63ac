#pragma once
// The request wrappers of the outside group-buying deals service: seventeen
// GETs named after the service's requests. Each takes the full address
// from its caller (scheme, host, path and query, with percent escapes),
// removes the escapes ("%2C" becomes ",", "%2B" "+"), and sends it with
// the given parameters (form-encoded into the query) on a client of its
// own: 30-second time-out, replies of type "text/plain", "text/html" or
// "application/json" decoded as JSON. Success hands the decoded reply to
// the success block, failure the error's description to the failure block
// (nullopt when it has none); exactly one of them runs, on the main run
// loop, whatever thread called. An empty block does nothing. An address
// that is not a well-formed http or https URL once decoded fails.
//
// getShopRecommendResult sends browser-like headers, among them "Host"
// with the deals service's host name from the setting
//   services.deals.host
// Without that setting it fails at once (nothing is sent). The other
// wrappers send the client's defaults.
//
// The deals request's signing and device values (__skck, __skcy, __skno,
// __skua, msid, uuid, utm_content, utm_campaign, userid) are hidden in the
// log wherever they appear: each wrapper registers them as log secrets
// (registerSecrets).

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/foundation/Cancellable.h"
#include "kit/foundation/Value.h"
#include "shell/PXHTTPRequestManager.h"

class NetworkSingleton {
public:
    using SuccessBlock = std::function<void(const kit::Value& reply)>;
    using FailureBlock = std::function<void(const std::optional<std::string>& error)>;
    using Wrapper = void (NetworkSingleton::*)(const kit::Dictionary&, const std::string&, SuccessBlock,
                                               FailureBlock);

    static constexpr double kTimeout = 30;
    static constexpr const char* kHostSetting = "services.deals.host";

    // The shared instance, made on first use and kept for the process.
    static std::shared_ptr<NetworkSingleton> sharedManager();

    // A new request client set up as above.
    std::shared_ptr<PXHTTPRequestManager> baseHtppRequest();

    void getAdvLoadingImage(const kit::Dictionary& parameters, const std::string& url, SuccessBlock success,
                            FailureBlock failure);
    void getRushBuyResult(const kit::Dictionary& parameters, const std::string& url, SuccessBlock success,
                          FailureBlock failure);
    void getHotQueueResult(const kit::Dictionary& parameters, const std::string& url, SuccessBlock success,
                           FailureBlock failure);
    void getRecommendResult(const kit::Dictionary& parameters, const std::string& url, SuccessBlock success,
                            FailureBlock failure);
    void getDiscountResult(const kit::Dictionary& parameters, const std::string& url, SuccessBlock success,
                           FailureBlock failure);
    void getOCDiscountResult(const kit::Dictionary& parameters, const std::string& url, SuccessBlock success,
                             FailureBlock failure);
    void getShopResult(const kit::Dictionary& parameters, const std::string& url, SuccessBlock success,
                       FailureBlock failure);
    void getShopRecommendResult(const kit::Dictionary& parameters, const std::string& url, SuccessBlock success,
                                FailureBlock failure);
    void getHomeServiceResult(const kit::Dictionary& parameters, const std::string& url, SuccessBlock success,
                              FailureBlock failure);
    void getServiceAdvResult(const kit::Dictionary& parameters, const std::string& url, SuccessBlock success,
                             FailureBlock failure);
    void getMerchantListResult(const kit::Dictionary& parameters, const std::string& url, SuccessBlock success,
                               FailureBlock failure);
    void getPresentLocationResult(const kit::Dictionary& parameters, const std::string& url,
                                  SuccessBlock success, FailureBlock failure);
    void getCateListResult(const kit::Dictionary& parameters, const std::string& url, SuccessBlock success,
                           FailureBlock failure);
    void getMerchantDetailResult(const kit::Dictionary& parameters, const std::string& url, SuccessBlock success,
                                 FailureBlock failure);
    void getMerchantImagesResult(const kit::Dictionary& parameters, const std::string& url, SuccessBlock success,
                                 FailureBlock failure);
    void getAroundGroupPurchaseResult(const kit::Dictionary& parameters, const std::string& url,
                                      SuccessBlock success, FailureBlock failure);
    // The one the nearby-merchants map calls.
    void getAroundMerchantResult(const kit::Dictionary& parameters, const std::string& url, SuccessBlock success,
                                 FailureBlock failure);

    // The seventeen wrappers by name, in the order the class lists them.
    static const std::vector<std::pair<const char*, Wrapper>>& wrappers();
    // The headers of the shop-recommendation request, "Host" last (its
    // value from the settings; nullopt without the setting).
    static std::vector<std::pair<std::string, std::optional<std::string>>> shopRecommendHeaders();
    // Registers the values of the signing and device parameters of an
    // address (escaped and unescaped) as log secrets.
    static void registerSecrets(const std::string& url);

private:
    // The common form of every wrapper.
    void send(const std::shared_ptr<PXHTTPRequestManager>& client, const kit::Dictionary& parameters,
              const std::string& url, SuccessBlock success, FailureBlock failure);

    // The requests under way; the shared instance keeps them for the process.
    std::mutex mutex_;
    kit::Cancellables requests_;
};
