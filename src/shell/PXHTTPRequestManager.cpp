/*
 * Provides the own-server client: a shared instance made on first use with the base address that
 * configuredBaseURL reads and checks from server.base, plus plain instances without a base.
 * getHotLocationList sends a nearby search through the shared Places client and keeps its handle
 * in a process-wide list, so the request outlives the manager that sent it.
 */
#include "shell/PXHTTPRequestManager.h"

#include <mutex>

#include "kit/foundation/SharedInstances.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Settings.h"
#include "kit/net/Url.h"
#include "shell/PlacesAPIClient.h"
#include "shell/QVCustomerSettingAreaItem.h"

namespace {


kit::SharedInstance<PXHTTPRequestManager>& instanceSlot() {
    // The factory runs on the first get, so the setting is read then, and later changes never
    // reach the shared client.
    static kit::SharedInstance<PXHTTPRequestManager> slot(
        [] { return std::make_shared<PXHTTPRequestManager>(PXHTTPRequestManager::configuredBaseURL()); });
    return slot;
}

// "%@" of a reply value; nil for a missing one.
std::optional<std::string> describe(const kit::Value* value) {
    // A missing coordinate leaves the record's field nullopt rather than an empty string.
    if (!value) return std::nullopt;
    return value->description();
}

}  // namespace

PXHTTPRequestManager::PXHTTPRequestManager() : kit::HttpClient("") {}

PXHTTPRequestManager::PXHTTPRequestManager(std::string baseURL)
    : kit::HttpClient(std::move(baseURL)) {}

std::string PXHTTPRequestManager::configuredBaseURL() {
    std::string base = kit::Settings::shared().string("server.base");
    // A missing setting is not logged; only one that is present but unusable is.
    if (base.empty()) return "";
    if (!kit::Url::isHttp(base) || !kit::Url::isWellFormed(base)) {
        kit::Log::line("own server: server.base is not an http or https address");
        return "";
    }
    return base;
}

std::shared_ptr<PXHTTPRequestManager> PXHTTPRequestManager::getInstance() { return instanceSlot().get(); }

namespace {
// Requests whose results no screen keeps: the process holds their handles
// (main thread), so a temporary manager's request still goes out.
kit::Cancellables& processRequests() {
    // Allocated and never deleted, so the list survives static destruction at exit and pending
    // handles are not torn down then.
    static auto* requests = new kit::Cancellables();
    return *requests;
}
}  // namespace

void PXHTTPRequestManager::getHotLocationList() {
    // The first "%@" gets an empty string and the second the escaped API key, giving
    // "nearbysearch/json?location=&radius=1000&key=" followed by the key.
    std::string path = PlacesAPIClient::requestPath("nearbysearch/json?location=%@&radius=1000&key=%@",
                                                    {"", PlacesAPIClient::apiKey()});
    processRequests() += PlacesAPIClient::sharedClient()->GET(
        path, kit::Dictionary(),
        [](const kit::Value& reply) {
            // Each step checks for null, so a reply without results, or an element without
            // geometry, location or name, only skips that part.
            const kit::Value* results = reply.get("results");
            const kit::Array* list = results ? results->asArray() : nullptr;
            if (!list) return;
            for (const kit::Value& element : *list) {
                QVCustomerSettingAreaItem record;
                const kit::Value* geometry = element.get("geometry");
                const kit::Value* location = geometry ? geometry->get("location") : nullptr;
                record.longitude = describe(location ? location->get("lng") : nullptr);
                record.latitude = describe(location ? location->get("lat") : nullptr);
                auto address = PlacesAPIClient::placeAddress(element);
                const std::string* name = element.getString("name");
                if (address) record.poiAddress = *address;
                if (name) record.poiName = *name;
                // The records are not kept.
            }
        },
        [](const kit::HttpError&) {});
}
