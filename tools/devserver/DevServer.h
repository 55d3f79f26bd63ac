#pragma once
// The development server: every service the system talks to, on one
// loopback port, answered from the sample places.
//
//   own server   POST /devicelog/create, /location/hotlist, /location/list,
//                     /customer/citylist (CustomerService)
//   AMap         GET  /v3/assistant/coordinate/convert, /v3/geocode/regeo,
//                     /v3/geocode/geo, /v3/place/text, /v3/place/around,
//                     /v3/config/district
//   Google       GET  /maps/api/geocode/json,
//                     /maps/api/place/nearbysearch/json,
//                     /maps/api/place/textsearch/json
//   Nominatim    GET  /reverse
//   map tiles    GET  /tiles/{z}/{x}/{y}.png, /tiles/gcj/{z}/{x}/{y}.png
//   deals        GET  /group/v1/deal/select/position/{lat},{lng}/cate/{n},
//                     /deals/picture/{w}.{h}/{name}.png
//
// It binds 127.0.0.1 only. Requests are logged (method, path and status;
// never the query, which carries keys) through the log callback.

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "devserver/CustomerService.h"
#include "devserver/SampleData.h"

namespace devserver {

class DevServer {
public:
    using LogLine = std::function<void(const std::string& line)>;

    DevServer(std::shared_ptr<const SampleData> data, std::string deviceLogPath, LogLine log = {});
    ~DevServer();  // stops the server
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Binds 127.0.0.1:port (0: an ephemeral port). false with *error when
    // the port cannot be had.
    bool bind(int port, std::string* error = nullptr);
    int port() const;
    // The customers of /customer/citylist; without them every city is
    // unknown. Call before start().
    void setCustomerData(std::shared_ptr<const CustomerData> customers);
    // "http://127.0.0.1:<port>"
    std::string baseURL() const;

    // Serves on a thread of its own until stop() (or destruction); needs a
    // successful bind() first and serves once. Returns once the server
    // accepts requests.
    void start();
    void stop();

    // Settings that point every service of the system at this server, with
    // placeholder keys (the server takes any key).
    static nlohmann::json sampleSettings(const std::string& baseURL);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
};

}  // namespace devserver
