// placetag-devserver: the loopback stand-in for every web service the
// system talks to, for demonstrations and end-to-end tests.
//
//   placetag-devserver [--port N] [--data FILE] [--customers FILE] [--log FILE] [--write-settings FILE]
//
// Binds 127.0.0.1 only (port 0, the default, takes a free port) and prints
// "devserver listening on http://127.0.0.1:PORT" as its first line on
// standard output; serves until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include "devserver/DevServer.h"
#include "devserver/SampleData.h"
#include "devserver/ServiceReply.h"

namespace {

void usage(std::ostream& out) {
    out << "usage: placetag-devserver [--port N] [--data FILE] [--customers FILE] [--log FILE] [--write-settings FILE]\n"
           "  --port N               port on 127.0.0.1 (0, the default: any free port)\n"
           "  --data FILE            sample places (default: resources/sample/places.json of the source tree)\n"
           "  --customers FILE       sample customers (default: customers.json beside the places file)\n"
           "  --log FILE             device-log file, appended to (default: devicelog.jsonl)\n"
           "  --write-settings FILE  write a settings file that points the system at this server\n";
}

std::string defaultDataPath() {
    // A non-empty PLACETAG_SOURCE_DIR overrides the compiled-in default; an empty value counts as
    // unset.
    if (const char* root = std::getenv("PLACETAG_SOURCE_DIR"); root && *root)
        return std::string(root) + "/resources/sample/places.json";
    return PLACETAG_DEVSERVER_DATA_DEFAULT;
}

}  // namespace

int main(int argc, char** argv) {
    // Signals are taken by sigwait below; block them before any thread starts.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    int port = 0;
    std::string dataPath = defaultDataPath();
    std::string logPath = "devicelog.jsonl";
    std::string settingsPath;
    std::string customersPath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Returns the option's value and moves i past it; an option given last with no value ends
        // the process with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "placetag-devserver: " << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--port") {
            auto n = devserver::parseInteger(value());
            // Port 0 is accepted and lets the system choose any free port.
            if (!n || *n < 0 || *n > 65535) {
                std::cerr << "placetag-devserver: --port takes 0 ... 65535\n";
                return 2;
            }
            port = int(*n);
        } else if (arg == "--data") {
            dataPath = value();
        } else if (arg == "--customers") {
            customersPath = value();
        } else if (arg == "--log") {
            logPath = value();
        } else if (arg == "--write-settings") {
            settingsPath = value();
        } else if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return 0;
        } else {
            std::cerr << "placetag-devserver: unknown option " << arg << "\n";
            usage(std::cerr);
            return 2;
        }
    }

    std::string error;
    auto data = devserver::SampleData::load(dataPath, &error);
    if (!data) {
        std::cerr << "placetag-devserver: " << error << "\n";
        return 1;
    }
    // Customers: an explicit file must load; the default one beside the
    // places may be missing (every city is then unknown).
    bool explicitCustomers = !customersPath.empty();
    // The default customers file sits in the places file's folder: "data/places.json" gives
    // "data/customers.json", and a bare "places.json" gives "customers.json".
    if (!explicitCustomers) {
        auto slash = dataPath.rfind('/');
        customersPath = (slash == std::string::npos ? std::string() : dataPath.substr(0, slash + 1)) + "customers.json";
    }
    auto customers = devserver::CustomerData::load(customersPath, &error);
    if (!customers && explicitCustomers) {
        std::cerr << "placetag-devserver: " << error << "\n";
        return 1;
    }
    // A missing default file only prints a warning, and the empty customers value is still handed
    // to the server.
    if (!customers) std::cerr << "placetag-devserver: no sample customers (" << error << ")" << std::endl;
    std::mutex logMutex;
    // The mutex serializes calls of this callback, so lines written to standard error do not
    // interleave.
    devserver::DevServer server(data, logPath, [&logMutex](const std::string& line) {
        std::lock_guard<std::mutex> lock(logMutex);
        std::cerr << line << std::endl;
    });
    server.setCustomerData(customers);
    if (!server.bind(port, &error)) {
        std::cerr << "placetag-devserver: " << error << "\n";
        return 1;
    }
    // The settings are written only after a successful bind, so they never point at a server that
    // could not bind.
    if (!settingsPath.empty()) {
        std::ofstream out(settingsPath, std::ios::trunc);
        out << devserver::DevServer::sampleSettings(server.baseURL()).dump(2) << "\n";
        // A file that failed to open leaves the stream failed, so that case is also reported here
        // as "cannot write".
        if (!out.flush()) {
            std::cerr << "placetag-devserver: cannot write " << settingsPath << "\n";
            return 1;
        }
    }
    server.start();
    // The line goes to standard output only after start, so a caller waiting for it can connect at
    // once.
    std::cout << "devserver listening on " << server.baseURL() << std::endl;
    std::cerr << "placetag-devserver: " << data->places().size() << " sample places from " << dataPath
              << "; device log " << logPath << std::endl;

    int received = 0;
    // Blocks the main thread until either blocked signal arrives; which one arrived is not
    // examined.
    sigwait(&signals, &received);
    std::cerr << "placetag-devserver: stopping" << std::endl;
    server.stop();
    return 0;
}
