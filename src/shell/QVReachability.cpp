/*
 * Wraps a kit::Reachability reference in a QVReachability monitor, keyed by host name, IPv4
 * address text or one of two fixed keys, and turns its flags into a network status. Each factory
 * builds the monitor through initWithReachabilityRef and then sets its key. The two special
 * factories go through reachabilityWithAddress, whose setKey clears the local Wi-Fi marker, so
 * their setFixedKey call has to come after it. startNotifier's callback holds only a weak pointer
 * and posts the change notification with the monitor as its object. The status queries read the
 * current flags and classify them with networkStatusForFlags.
 */
#include "shell/QVReachability.h"

#include <arpa/inet.h>

#include "kit/foundation/NotificationCenter.h"

const char* const kQVReachabilityChangedNotification = "QVNetworkReachabilityChangedNotification";

using Flag = kit::Reachability::Flag;

QVReachability::QVReachability(std::shared_ptr<kit::Reachability> ref) : ref_(std::move(ref)) {}

std::shared_ptr<QVReachability> QVReachability::initWithReachabilityRef(std::shared_ptr<kit::Reachability> ref) {
    // A plain new is needed because the constructor is private, so make_shared cannot reach it.
    // Ownership by a shared_ptr from the start is what lets weak_from_this in startNotifier give a
    // pointer that can be locked.
    return std::shared_ptr<QVReachability>(new QVReachability(std::move(ref)));
}

QVReachability::~QVReachability() {
    // Stops the registration before this monitor's share of the reference is dropped, in case
    // other holders keep the reference alive.
    stopNotifier();
    ref_.reset();
}

std::shared_ptr<QVReachability> QVReachability::reachabilityWithHostName(const std::string& hostName) {
    auto ref = kit::Reachability::forHostName(hostName);
    if (!ref) return nullptr;
    auto monitor = initWithReachabilityRef(std::move(ref));
    monitor->setKey(hostName);
    return monitor;
}

std::string QVReachability::makeAddressKey(std::uint32_t address) {
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

std::shared_ptr<QVReachability> QVReachability::reachabilityWithAddress(const sockaddr_in& address) {
    // Any family other than AF_INET gives nullptr before the system is asked for a reference.
    if (address.sin_family != AF_INET) return nullptr;
    auto ref = kit::Reachability::forAddress(address.sin_addr.s_addr);
    if (!ref) return nullptr;
    auto monitor = initWithReachabilityRef(std::move(ref));
    monitor->setKey(makeAddressKey(address.sin_addr.s_addr));
    return monitor;
}

std::shared_ptr<QVReachability> QVReachability::reachabilityForInternetConnection() {
    sockaddr_in zero{};
    zero.sin_family = AF_INET;
    zero.sin_addr.s_addr = htonl(INADDR_ANY);
    auto monitor = reachabilityWithAddress(zero);
    if (monitor) monitor->setFixedKey(kInternetConnectionKey);
    return monitor;
}

std::shared_ptr<QVReachability> QVReachability::reachabilityForLocalWiFi() {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0xA9FE0000u);  // 169.254.0.0
    auto monitor = reachabilityWithAddress(local);
    if (monitor) monitor->setFixedKey(kLocalWiFiConnectionKey);
    return monitor;
}

bool QVReachability::startNotifier() {
    if (!ref_) return false;
    // The callback must not keep the monitor alive. Once the monitor is gone, lock fails and
    // nothing is posted.
    std::weak_ptr<QVReachability> weak = weak_from_this();
    // The flags argument is ignored. Observers ask the posted monitor for its current state
    // instead.
    return ref_->start([weak](std::uint32_t) {
        auto self = weak.lock();
        if (!self) return;
        kit::NotificationCenter::defaultCenter().post(kQVReachabilityChangedNotification, self.get());
    });
}

void QVReachability::stopNotifier() {
    if (ref_) ref_->stop();
}

bool QVReachability::isEqual(const QVReachability& other) const { return key() == other.key(); }

QVNetworkStatus QVReachability::networkStatusForFlags(std::uint32_t flags) const {
    if (!(flags & Flag::Reachable)) return QVNotReachable;
    bool localWiFi;
    {
        std::lock_guard<std::mutex> lock(keyMutex_);
        localWiFi = localWiFiKey_;
    }
    if (localWiFi) return (flags & Flag::IsDirect) ? QVReachableViaWiFi : QVNotReachable;
    if (flags & Flag::IsWWAN) return QVReachableViaWWAN;
    // Drops the bits that do not change the decision, so the equality tests below compare only
    // what is left.
    std::uint32_t rest = flags & ~std::uint32_t(Flag::Reachable | Flag::IsDirect | Flag::IsLocalAddress);
    if (rest == (Flag::TransientConnection | Flag::ConnectionRequired)) return QVNotReachable;
    if (rest & Flag::TransientConnection) return QVReachableViaWiFi;
    if (rest == 0) return QVReachableViaWiFi;
    if (rest & Flag::ConnectionRequired) return QVReachableViaWiFi;
    return QVNotReachable;
}

std::optional<std::uint32_t> QVReachability::currentFlags() const {
    if (!ref_) return std::nullopt;
    return ref_->flags();
}

QVNetworkStatus QVReachability::currentReachabilityStatus() const {
    auto flags = currentFlags();
    // Flags that cannot be read count as not reachable.
    return flags ? networkStatusForFlags(*flags) : QVNotReachable;
}

bool QVReachability::isReachable() const { return currentReachabilityStatus() != QVNotReachable; }

bool QVReachability::isConnectionRequired() const {
    auto flags = currentFlags();
    return flags && (*flags & Flag::ConnectionRequired);
}

bool QVReachability::isConnectionOnDemand() const {
    auto flags = currentFlags();
    // On demand needs ConnectionRequired and at least one of the two automatic-connection bits.
    return flags && (*flags & Flag::ConnectionRequired) &&
           (*flags & (Flag::ConnectionOnTraffic | Flag::ConnectionOnDemand));
}

bool QVReachability::isInterventionRequired() const {
    auto flags = currentFlags();
    return flags && (*flags & Flag::ConnectionRequired) && (*flags & Flag::InterventionRequired);
}

bool QVReachability::isReachableViaWWAN() const { return currentReachabilityStatus() == QVReachableViaWWAN; }

bool QVReachability::isReachableViaWiFi() const { return currentReachabilityStatus() == QVReachableViaWiFi; }

// A monitor without a reference reads the same as one whose flags are all clear.
std::uint32_t QVReachability::reachabilityFlags() const { return currentFlags().value_or(0); }

std::string QVReachability::key() const {
    std::lock_guard<std::mutex> lock(keyMutex_);
    return key_;
}

void QVReachability::setKey(std::string key) {
    std::lock_guard<std::mutex> lock(keyMutex_);
    key_ = std::move(key);
    localWiFiKey_ = false;
}

void QVReachability::setFixedKey(const char* key) {
    std::lock_guard<std::mutex> lock(keyMutex_);
    key_ = key;
    // This compares pointers, not texts: only the constant itself sets the marker.
    localWiFiKey_ = (key == kLocalWiFiConnectionKey);
}
