/*
 * Every deals request takes one path: a wrapper gets a fresh client from baseHtppRequest, then
 * send registers the address's signing and device values as log secrets, decodes the address,
 * issues the GET and stores the request's handle under the mutex. getShopRecommendResult first
 * sets its header list on the client and, without the host setting, fails early through the main
 * run loop. wrappers() gives all seventeen methods by name.
 */
#include "shell/NetworkSingleton.h"

#include <mutex>

#include "kit/foundation/SharedInstances.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/PercentEncoding.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"

namespace {

// Query parameters of the deals request that sign it or name the device.
const char* const kSecretParameters[] = {"__skck", "__skcy", "__skno", "__skua", "msid",
                                         "uuid", "utm_content", "utm_campaign", "userid"};

// The failure is posted to the main run loop even when no request was made, so the caller gets it
// asynchronously; a null block is not posted.
void fail(const NetworkSingleton::FailureBlock& failure, std::optional<std::string> text) {
    if (!failure) return;
    kit::RunLoop::main().post([failure, text = std::move(text)] { failure(text); });
}

}  // namespace

std::shared_ptr<NetworkSingleton> NetworkSingleton::sharedManager() {
    static kit::SharedInstance<NetworkSingleton> shared;
    return shared.get();
}

// Each call makes its own client, so headers set for one request never reach another.
std::shared_ptr<PXHTTPRequestManager> NetworkSingleton::baseHtppRequest() {
    auto client = std::make_shared<PXHTTPRequestManager>();
    client->setTimeout(kTimeout);
    client->setAcceptableContentTypes({"text/plain", "text/html", "application/json"});
    return client;
}

void NetworkSingleton::registerSecrets(const std::string& url) {
    // The query as written (a parsed one would have its escapes normalised,
    // and the log shows them as written): after the first "?", before "#".
    const auto mark = url.find('?');
    if (mark == std::string::npos) return;
    const std::string query = url.substr(mark + 1, url.find('#', mark) - mark - 1);
    std::size_t start = 0;
    // "<=" lets the item after the last '&' be read; an empty query or a trailing '&' only yields
    // an empty item with no '='. In the example, "uuid=x%2Cy" matches, so both "x%2Cy" and "x,y"
    // become secrets.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string item = query.substr(start, end - start);
        std::size_t eq = item.find('=');
        if (eq != std::string::npos) {
            std::string name = item.substr(0, eq), value = item.substr(eq + 1);
            for (const char* secret : kSecretParameters) {
                if (name != secret) continue;
                kit::Log::addSecret(value);
                // Both forms are registered because the log may show the address as written or,
                // after send decodes it, unescaped.
                kit::Log::addSecret(kit::PercentEncoding::decode(value));
            }
        }
        start = end + 1;
    }
}

void NetworkSingleton::send(const std::shared_ptr<PXHTTPRequestManager>& client, const kit::Dictionary& parameters,
                            const std::string& url, SuccessBlock success, FailureBlock failure) {
    registerSecrets(url);
    // Decoded only after registerSecrets, which needs the query as written.
    std::string address = kit::PercentEncoding::decode(url);
    auto task = client->GET(
        address, parameters,
        [client, success](const kit::Value& reply) {
            // The client lives until its request ends.
            if (success) success(reply);
        },
        [client, failure](const kit::HttpError& error) {
            if (failure) failure(error.description);
        });
    // The lock orders appends from callers on different threads; the stored handle keeps the
    // request alive in the shared instance.
    std::lock_guard<std::mutex> lock(mutex_);
    requests_ += std::move(task);
}

// Each expansion defines a wrapper that differs only in its name; getShopRecommendResult is
// written out below because it sets headers first.
#define PLACETAG_DEALS_WRAPPER(name)                                                                   \
    void NetworkSingleton::name(const kit::Dictionary& parameters, const std::string& url,            \
                                SuccessBlock success, FailureBlock failure) {                          \
        send(baseHtppRequest(), parameters, url, std::move(success), std::move(failure));              \
    }

PLACETAG_DEALS_WRAPPER(getAdvLoadingImage)
PLACETAG_DEALS_WRAPPER(getRushBuyResult)
PLACETAG_DEALS_WRAPPER(getHotQueueResult)
PLACETAG_DEALS_WRAPPER(getRecommendResult)
PLACETAG_DEALS_WRAPPER(getDiscountResult)
PLACETAG_DEALS_WRAPPER(getOCDiscountResult)
PLACETAG_DEALS_WRAPPER(getShopResult)
PLACETAG_DEALS_WRAPPER(getHomeServiceResult)
PLACETAG_DEALS_WRAPPER(getServiceAdvResult)
PLACETAG_DEALS_WRAPPER(getMerchantListResult)
PLACETAG_DEALS_WRAPPER(getPresentLocationResult)
PLACETAG_DEALS_WRAPPER(getCateListResult)
PLACETAG_DEALS_WRAPPER(getMerchantDetailResult)
PLACETAG_DEALS_WRAPPER(getMerchantImagesResult)
PLACETAG_DEALS_WRAPPER(getAroundGroupPurchaseResult)
PLACETAG_DEALS_WRAPPER(getAroundMerchantResult)

#undef PLACETAG_DEALS_WRAPPER

std::vector<std::pair<std::string, std::optional<std::string>>> NetworkSingleton::shopRecommendHeaders() {
    std::optional<std::string> host;
    // An empty setting counts as absent and leaves "Host" as nullopt.
    std::string configured = kit::Settings::shared().string(kHostSetting);
    if (!configured.empty()) host = configured;
    // "Proxy-Connection" goes without a blank at the end of its name: a
    // name with one makes a malformed header line that servers refuse.
    return {
        {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8"},
        {"Accept-Encoding", "gzip, deflate, sdch"},
        {"Accept-Language", "zh-CN,zh;q=0.8,en;q=0.6"},
        {"Cache-Control", "max-age=0"},
        {"Proxy-Connection", "keep-alive"},
        {"User-Agent",
         "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_0) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/43.0.2357.124 Safari/537.36"},
        {"Host", host},
    };
}

void NetworkSingleton::getShopRecommendResult(const kit::Dictionary& parameters, const std::string& url,
                                              SuccessBlock success, FailureBlock failure) {
    auto client = baseHtppRequest();
    // Only "Host" can be nullopt, and it comes last, so the check fires after the other headers
    // are set on a client that is then dropped unsent.
    for (const auto& [name, value] : shopRecommendHeaders()) {
        if (!value) {
            kit::Log::line("deals: services.deals.host is not set; the shop request is not sent");
            fail(failure, std::string("The deals service's host is not configured."));
            return;
        }
        client->setHeader(name, value);
    }
    send(client, parameters, url, std::move(success), std::move(failure));
}

// Built once, on the first call; the order follows the class, with getShopRecommendResult eighth.
const std::vector<std::pair<const char*, NetworkSingleton::Wrapper>>& NetworkSingleton::wrappers() {
    static const std::vector<std::pair<const char*, Wrapper>> list = {
        {"getAdvLoadingImage", &NetworkSingleton::getAdvLoadingImage},
        {"getRushBuyResult", &NetworkSingleton::getRushBuyResult},
        {"getHotQueueResult", &NetworkSingleton::getHotQueueResult},
        {"getRecommendResult", &NetworkSingleton::getRecommendResult},
        {"getDiscountResult", &NetworkSingleton::getDiscountResult},
        {"getOCDiscountResult", &NetworkSingleton::getOCDiscountResult},
        {"getShopResult", &NetworkSingleton::getShopResult},
        {"getShopRecommendResult", &NetworkSingleton::getShopRecommendResult},
        {"getHomeServiceResult", &NetworkSingleton::getHomeServiceResult},
        {"getServiceAdvResult", &NetworkSingleton::getServiceAdvResult},
        {"getMerchantListResult", &NetworkSingleton::getMerchantListResult},
        {"getPresentLocationResult", &NetworkSingleton::getPresentLocationResult},
        {"getCateListResult", &NetworkSingleton::getCateListResult},
        {"getMerchantDetailResult", &NetworkSingleton::getMerchantDetailResult},
        {"getMerchantImagesResult", &NetworkSingleton::getMerchantImagesResult},
        {"getAroundGroupPurchaseResult", &NetworkSingleton::getAroundGroupPurchaseResult},
        {"getAroundMerchantResult", &NetworkSingleton::getAroundMerchantResult},
    };
    return list;
}
