/*
 * Runs every emulated service on one cpp-httplib server that is bound only to the loopback
 * address. The constructor registers the routes through Impl, which holds the sample data, the
 * own-server service, the customer data and the server itself. Each route turns a request into
 * Params, calls a service function and copies the ServiceReply it returns into the response.
 * bind() takes the port, start() runs the accept loop on thread_ and waits until it listens, and
 * stop() or the destructor ends that loop and joins the thread. sampleSettings and
 * updateSettingsFile write settings that point the system at baseURL().
 */
#include "devserver/DevServer.h"

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <cctype>
#include <cstring>

#include "devserver/AMapService.h"
#include "kit/foundation/AtomicFile.h"
#include "devserver/DealsService.h"
#include "devserver/GoogleService.h"
#include "devserver/NominatimService.h"
#include "devserver/OwnServerService.h"
#include "devserver/TileService.h"

namespace devserver {

namespace {

// Cap on request bodies, applied through set_payload_max_length in routes().
constexpr std::size_t kMaxBody = 64 * 1024;
// Both bind() and baseURL() use only this address, so the server can be reached from this host
// alone.
const char* const kLoopback = "127.0.0.1";

// Copies httplib's decoded query parameters into Params, the only view of a request that the GET
// services get.
Params queryOf(const httplib::Request& request) {
    Params params;
    for (const auto& [name, value] : request.params) params.emplace(name, value);
    return params;
}

// Parameters after ';' are dropped, the type is lower-cased and trailing blanks are trimmed. So
// "Application/X-WWW-Form-Urlencoded ; charset=UTF-8" is accepted, but a type with leading blanks
// is not.
bool isForm(const httplib::Request& request) {
    std::string type = request.get_header_value("Content-Type");
    type = type.substr(0, type.find(';'));
    for (auto& c : type) c = char(std::tolower(static_cast<unsigned char>(c)));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    return type == "application/x-www-form-urlencoded";
}

// Status, body and content type all come from the service's reply.
void send(httplib::Response& response, const ServiceReply& reply) {
    response.status = reply.status;
    response.set_content(reply.body, reply.contentType.c_str());
}

}  // namespace

struct DevServer::Impl {
    // The shared_ptr keeps the sample data alive for Impl's whole lifetime, so routes can capture
    // plain references to *data.
    std::shared_ptr<const SampleData> data;
    OwnServerService own;
    // The /customer/citylist route reads this on the server thread without a lock, so it has to be
    // set before start().
    std::shared_ptr<const CustomerData> customers;
    LogLine log;
    httplib::Server server;
    // Stays -1 until bind() succeeds; a positive value means a socket is bound.
    int port = -1;
    // Makes start() run only once; after stop(), start() does not serve again.
    bool started = false;
    // The serving thread sets this when listen_after_bind returns, including when it fails at
    // once. It is atomic because start() reads it from another thread.
    std::atomic<bool> finished{false};

    Impl(std::shared_ptr<const SampleData> d, std::string logPath, LogLine l)
        : data(std::move(d)), own(std::move(logPath)), log(std::move(l)) {}

    using Service = std::function<ServiceReply(const Params&)>;

    // The service is copied into the route, and each request's query becomes its Params.
    void get(const char* path, Service service) {
        server.Get(path, [service](const httplib::Request& request, httplib::Response& response) {
            send(response, service(queryOf(request)));
        });
    }

    // The own server reads form bodies only.
    void post(const char* path, Service service) {
        server.Post(path, [service](const httplib::Request& request, httplib::Response& response) {
            // An empty body passes whatever its type, so a POST without fields reaches the service
            // with an empty form. A body of any other type gets a 415 in the own server's
            // {"result": ...} shape.
            if (!request.body.empty() && !isForm(request)) {
                send(response, jsonReply(nlohmann::json{{"result", {{"code", 415},
                                                                    {"message", "expected a form-encoded body"}}}},
                                         415));
                return;
            }
            // cpp-httplib's own form decoding ("+" a blank, malformed
            // escapes kept), of the body alone: the address's query is no
            // part of the form.
            Params form;
            httplib::detail::parse_query_text(request.body, form);
            send(response, service(form));
        });
    }

    // Tile numbers come from the path; anything but three path parts
    // (numbers or not) is no tile route at all.
    void tiles(const char* pattern, bool gcj) {
        const SampleData& d = *data;
        // matches[1] to matches[3] are z, x and y as text; gcj selects the GCJ-02 tile set.
        server.Get(pattern, [&d, gcj](const httplib::Request& request, httplib::Response& response) {
            send(response, TileService::tile(d, request.matches[1], request.matches[2], request.matches[3],
                                             queryOf(request), gcj));
        });
    }

    // The deals service and its pictures (DealsService.h).
    void deals() {
        const SampleData& d = *data;
        server.Get(R"(/group/v1/deal/select/position/([^/]+)/cate/([^/]+))",
                   [&d, this](const httplib::Request& request, httplib::Response& response) {
                       send(response, DealsService::around(d, request.matches[1], request.matches[2], queryOf(request),
                                                           std::string("http://") + kLoopback + ":" +
                                                               std::to_string(port)));
                   });
        // matches[1] is the "w.h" size and matches[2] is the name without ".png".
        server.Get(R"(/deals/picture/([^/]+)/([^/]+)\.png)", [](const httplib::Request& request, httplib::Response& response) {
            send(response, DealsService::picture(request.matches[1], request.matches[2]));
        });
    }

    void routes() {
        const SampleData& d = *data;
        tiles(R"(/tiles/([^/]+)/([^/]+)/([^/]+)\.png)", false);
        // [^/]+ cannot span a slash, so a GCJ path, with four parts after /tiles, matches only
        // this second route.
        tiles(R"(/tiles/gcj/([^/]+)/([^/]+)/([^/]+)\.png)", true);
        get("/v3/assistant/coordinate/convert", [&d](const Params& p) { return AMapService::convert(d, p); });
        get("/v3/geocode/regeo", [&d](const Params& p) { return AMapService::regeo(d, p); });
        get("/v3/geocode/geo", [&d](const Params& p) { return AMapService::geocode(d, p); });
        get("/v3/place/text", [&d](const Params& p) { return AMapService::placeText(d, p); });
        get("/v3/place/around", [&d](const Params& p) { return AMapService::placeAround(d, p); });
        get("/v3/config/district", [&d](const Params& p) { return AMapService::district(d, p); });
        get("/maps/api/geocode/json", [&d](const Params& p) { return GoogleService::reverseGeocode(d, p); });
        get("/maps/api/place/nearbysearch/json", [&d](const Params& p) { return GoogleService::nearbySearch(d, p); });
        get("/maps/api/place/textsearch/json", [&d](const Params& p) { return GoogleService::textSearch(d, p); });
        get("/reverse", [&d](const Params& p) { return NominatimService::reverse(d, p); });
        // Device logs are written through the own member, so this route captures Impl itself.
        post("/devicelog/create", [this](const Params& p) { return own.createDeviceLog(p); });
        post("/location/hotlist", [&d](const Params& p) { return OwnServerService::hotList(d, p); });
        post("/location/list", [&d](const Params& p) { return OwnServerService::list(d, p); });
        deals();
        // customers.get() is read on each request, and a null pointer makes every city unknown.
        post(CustomerService::kPath, [this](const Params& p) { return CustomerService::cityList(customers.get(), p); });

        server.set_payload_max_length(kMaxBody);
        // One request per connection: an idle kept-alive connection would
        // hold stop() back for the whole keep-alive time-out.
        server.set_keep_alive_max_count(1);
        // SO_REUSEADDR for quick restarts, but not httplib's default
        // SO_REUSEPORT: a second server must not share a port silently.
        server.set_socket_options([](socket_t sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        // A status a service set can also reach this handler, so a body the service already wrote
        // is kept. Only an empty body is filled: with "not found" for 404, and with "refused" for
        // anything else, such as an oversized body.
        server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
            if (response.body.empty())
                response.set_content(nlohmann::json{{"error", response.status == 404 ? "not found" : "refused"},
                                                    {"status", response.status}}
                                         .dump(),
                                     "application/json; charset=utf-8");
        });
        // Any exception thrown while handling a request ends as the same fixed 500 body.
        server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            response.status = 500;
            response.set_content(R"({"error":"internal error"})", "application/json; charset=utf-8");
        });
        if (log) {
            LogLine sink = log;
            server.set_logger([sink](const httplib::Request& request, const httplib::Response& response) {
                // The path only: queries and bodies carry keys and device data.
                sink(request.method + " " + request.path + " " + std::to_string(response.status));
            });
        }
    }
};

// Routes are registered before any bind(), so the server has all of them by the time it first
// accepts.
DevServer::DevServer(std::shared_ptr<const SampleData> data, std::string deviceLogPath, LogLine log)
    : impl_(std::make_unique<Impl>(std::move(data), std::move(deviceLogPath), std::move(log))) {
    impl_->routes();
}

DevServer::~DevServer() {
    // A bound socket is only closed by the accept loop's end: start it to stop it.
    if (impl_->port > 0 && !impl_->started) start();
    // stop() also joins thread_. A std::thread that is still joinable when destroyed ends the
    // program, so this join is required.
    stop();
}

bool DevServer::bind(int port, std::string* error) {
    // 0 is in range and asks for an ephemeral port.
    if (port < 0 || port > 65535) {
        if (error) *error = "port out of range: " + std::to_string(port);
        return false;
    }
    // A second bind() is refused, even to the same port.
    if (impl_->port > 0) {
        if (error) *error = "already bound to port " + std::to_string(impl_->port);
        return false;
    }
    int bound = -1;
    // bind_to_any_port returns the chosen port or a negative value. bind_to_port only reports
    // success, so the port that was asked for is the one recorded.
    if (port == 0) bound = impl_->server.bind_to_any_port(kLoopback);
    else if (impl_->server.bind_to_port(kLoopback, port)) bound = port;
    if (bound <= 0) {
        if (error) *error = "cannot bind 127.0.0.1:" + std::to_string(port);
        return false;
    }
    impl_->port = bound;
    return true;
}

int DevServer::port() const { return impl_->port; }

void DevServer::setCustomerData(std::shared_ptr<const CustomerData> customers) {
    impl_->customers = std::move(customers);
}

std::string DevServer::baseURL() const { return "http://" + std::string(kLoopback) + ":" + std::to_string(port()); }

void DevServer::start() {
    // start() does nothing before a successful bind() or after the first call.
    if (impl_->port <= 0 || impl_->started) return;
    impl_->started = true;
    thread_ = std::thread([this] {
        impl_->server.listen_after_bind();
        // This is set however the loop ends, so the wait below also ends when listening fails.
        impl_->finished = true;
    });
    // stop() is only heard once the accept loop runs, so wait for it.
    while (!impl_->server.is_running() && !impl_->finished) std::this_thread::yield();
}

void DevServer::stop() {
    // The join is skipped when start() never created the thread.
    impl_->server.stop();
    if (thread_.joinable()) thread_.join();
}

nlohmann::json DevServer::sampleSettings(const std::string& baseURL) {
    const std::string key = "devserver-any-key";
    return nlohmann::json{
        {"server", {{"base", baseURL + "/"}}},
        {"services",
         {{"amap", {{"convertBase", baseURL}, {"restBase", baseURL}, {"key", key}}},
          {"google", {{"placesBase", baseURL}, {"geocodeBase", baseURL}, {"key", key}}},
          {"nominatim", {{"base", baseURL}}},
          {"deals", {{"aroundURL", DealsService::aroundURL(baseURL)}, {"host", baseURL.substr(baseURL.find("://") + 3)}}}}},
        // The AMap map draws in GCJ-02 and has tiles of its own.
        {"maps",
         {{"tileURL", baseURL + "/tiles/{z}/{x}/{y}.png"},
          {"amapTileURL", baseURL + "/tiles/gcj/{z}/{x}/{y}.png"}}},
    };
}

bool DevServer::updateSettingsFile(const std::string& path, const std::string& baseURL, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // Starting from an empty object means a missing file is written with the sample settings
    // alone. An existing {"other": 1, "services": {"amap": {"key": "k"}}} keeps "other", while the
    // merge below replaces its amap key with the placeholder.
    nlohmann::json settings = nlohmann::json::object();
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        std::ifstream in(path);
        if (!in) return fail("cannot read " + path);
        // Parsing without exceptions turns a syntax error into a discarded value, so a broken file
        // is reported instead of thrown over.
        settings = nlohmann::json::parse(in, nullptr, false);
        if (settings.is_discarded() || !settings.is_object())
            return fail(path + " is not a JSON object; it is left as it is");
    }
    // A merge patch replaces only the keys it names, at every depth.
    settings.merge_patch(sampleSettings(baseURL));
    // The file holds keys: a new one is private, a replaced one keeps its mode.
    kit::AtomicFile::Options options;
    options.keepMode = true;
    // AtomicFile sets this error number on failure, and strerror turns it into the message.
    int why = 0;
    if (!kit::AtomicFile::write(path, settings.dump(2) + "\n", options, &why))
        return fail("cannot replace " + path + ": " + std::strerror(why));
    return true;
}

}  // namespace devserver
