#pragma once
// The HTTP client of the system's own server.
//
// The shared client (getInstance) takes its base address from the setting
//   server.base   the own server's root address, e.g. "http://127.0.0.1:8080/"
//                 (plain HTTP as the server offers it; https works too)
// read once, when the shared client is made. Paths such as
// "/devicelog/create" land at the server's root. Without the setting (or
// with one that is not an http/https address) the base is empty and every
// relative request fails with an error on the main run loop; nothing is
// sent anywhere.
//
// Other instances (made with the plain constructor) have no base address
// and the client's default settings; their owners configure them.
//
// Security: certificates and host names are always verified (nothing is
// pinned); replies must be JSON ("application/json", "text/json",
// "text/javascript"), anything else fails.

#include <memory>
#include <string>

#include "kit/net/HttpClient.h"

class PXHTTPRequestManager : public kit::HttpClient {
public:
    // A new, unshared client without a base address.
    PXHTTPRequestManager();
    explicit PXHTTPRequestManager(std::string baseURL);

    // The shared own-server client, made on first use from the settings (a
    // kit::SharedInstance). Any thread.
    static std::shared_ptr<PXHTTPRequestManager> getInstance();

    // The own server's base address from the settings; "" when none is usable.
    static std::string configuredBaseURL();

    // A Google Places nearby search around an empty location whose results
    // are made into place records and dropped. Nothing of the system calls it.
    void getHotLocationList();
};
