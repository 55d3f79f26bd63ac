#pragma once
// Watches whether a host name or an IPv4 address can be reached through the
// device's network, answers the status (not reachable, mobile data network,
// Wi-Fi) and the reachability flags, and posts
// "QVNetworkReachabilityChangedNotification" (object: the monitor) on the
// main run loop whenever the flags change while its notifier runs.
//
// The owner must hold the monitor for as long as it wants notifications:
// when it goes away it stops its notifier. Main thread only, except key()
// and setKey(), which any thread may call.

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kit/net/Reachability.h"

extern const char* const kQVReachabilityChangedNotification;  // "QVNetworkReachabilityChangedNotification"

enum QVNetworkStatus : long {
    QVNotReachable = 0,
    QVReachableViaWWAN = 1,
    QVReachableViaWiFi = 2,
};

class QVReachability : public std::enable_shared_from_this<QVReachability> {
public:
    // The fixed keys of the two special monitors.
    static constexpr const char* kInternetConnectionKey = "QVInternetConnection";
    static constexpr const char* kLocalWiFiConnectionKey = "QVLocalWiFiConnection";

    // Takes ownership of the reference; nullptr gives a monitor whose flags
    // can never be read.
    static std::shared_ptr<QVReachability> initWithReachabilityRef(std::shared_ptr<kit::Reachability> ref);
    ~QVReachability();
    QVReachability(const QVReachability&) = delete;
    QVReachability& operator=(const QVReachability&) = delete;

    // nullptr when the system gives no reference (an empty host name).
    static std::shared_ptr<QVReachability> reachabilityWithHostName(const std::string& hostName);
    // address: IPv4 in network byte order. "a.b.c.d", lowest-addressed byte first.
    static std::string makeAddressKey(std::uint32_t address);
    static std::shared_ptr<QVReachability> reachabilityWithAddress(const sockaddr_in& address);
    static std::shared_ptr<QVReachability> reachabilityForInternetConnection();
    static std::shared_ptr<QVReachability> reachabilityForLocalWiFi();

    // Registers the change callback; false when there is no reference or
    // it is already running.
    bool startNotifier();
    void stopNotifier();

    // The keys are equal texts.
    bool isEqual(const QVReachability& other) const;

    QVNetworkStatus networkStatusForFlags(std::uint32_t flags) const;
    QVNetworkStatus currentReachabilityStatus() const;
    bool isReachable() const;
    bool isConnectionRequired() const;
    bool connectionRequired() const { return isConnectionRequired(); }
    bool isConnectionOnDemand() const;
    bool isInterventionRequired() const;
    bool isReachableViaWWAN() const;
    bool isReachableViaWiFi() const;
    // 0 when the flags cannot be read.
    std::uint32_t reachabilityFlags() const;

    std::string key() const;
    void setKey(std::string key);

    const std::shared_ptr<kit::Reachability>& reachabilityRef() const { return ref_; }

private:
    explicit QVReachability(std::shared_ptr<kit::Reachability> ref);
    // Flags, or nothing when they cannot be read.
    std::optional<std::uint32_t> currentFlags() const;
    void setFixedKey(const char* key);

    std::shared_ptr<kit::Reachability> ref_;
    mutable std::mutex keyMutex_;
    std::string key_;
    // True while the key is the local Wi-Fi key the class itself set (a key
    // set from outside never makes the monitor a local Wi-Fi monitor).
    bool localWiFiKey_ = false;
};
