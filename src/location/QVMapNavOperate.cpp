/*
 * Opens a driving route in an outside navigation app for the action the user picked. jumpToMap
 * first refuses non-finite coordinates, warns through the error overlay when the Baidu or AMap app
 * cannot be opened, and names the destination with destinationName. The system maps choice is
 * launched with two map items. The two URL choices go through urlFor, which escapes the fixed
 * parts of the address and the destination name separately before the application opens the
 * result.
 */
#include "location/QVMapNavOperate.h"

#include <cmath>

#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/maps/MapItem.h"
#include "kit/net/FormEncoding.h"
#include "kit/ui/Application.h"
#include "shell/MessageHUD.h"

namespace {

// Both parts must be finite, so a NaN or an infinite latitude or longitude on either end rejects
// the whole route.
bool finite(kit::LocationCoordinate2D c) { return std::isfinite(c.latitude) && std::isfinite(c.longitude); }

}  // namespace

std::string QVMapNavOperate::destinationName(const std::optional<std::string>& street) {
    // A nullopt street and an empty street both fall back to kDestination, so the apps never get
    // an empty name.
    return street && !street->empty() ? *street : std::string(kDestination);
}

std::optional<std::string> QVMapNavOperate::urlFor(const std::string& choice, kit::LocationCoordinate2D from,
                                                   kit::LocationCoordinate2D to, const std::string& name) {
    using kit::FormEncoding;
    using kit::fmt::f;
    // head is everything up to the name's value and tail everything after it, so the name can be
    // escaped on its own between them.
    std::string head, tail;
    if (choice == kBaiduChoice) {
        head = "baidumap://map/direction?origin=latlng:" + f(from.latitude) + "," + f(from.longitude) +
               "|name:" + kMyPosition + "&destination=latlng:" + f(to.latitude) + "," + f(to.longitude) + "|name:";
        tail = "&mode=driving";
    } else if (choice == kAMapChoice) {
        head = std::string("iosamap://path?sourceApplication=") + kSourceApplication + "&sid=BGVIS1&slat=" +
               f(from.latitude) + "&slon=" + f(from.longitude) + "&sname=" + kMyPosition +
               "&did=BGVIS2&dlat=" + f(to.latitude) + "&dlon=" + f(to.longitude) + "&dname=";
        tail = "&dev=0&m=0&t=0";
    } else {
        return std::nullopt;
    }
    // The name is one query value; the legacy conversion would keep its
    // "&" and "=" and let it add parameters.
    return FormEncoding::addingPercentEscapes(head) + FormEncoding::escape(name) +
           FormEncoding::addingPercentEscapes(tail);
}

void QVMapNavOperate::jumpToMap(const std::string& choice, kit::LocationCoordinate2D from,
                                kit::LocationCoordinate2D to, const std::optional<std::string>& street) {
    // This check runs before any overlay or launch, so a rejected route shows nothing to the user
    // and only writes the log line.
    if (!finite(from) || !finite(to)) {
        kit::Log::line("navigation: refused a route without finite coordinates");
        return;
    }
    auto& app = kit::Application::shared();
    // After the error is shown, control goes on, so the URL is still built and opened below.
    if (choice == kBaiduChoice && !app.canOpenURL("baidumap://")) MessageHUD::showError(kBaiduMissing);
    if (choice == kAMapChoice && !app.canOpenURL("iosamap://")) MessageHUD::showError(kAMapMissing);
    const std::string name = destinationName(street);
    // The system maps choice builds no URL; it returns here, so urlFor is only reached for the
    // other choices.
    if (choice == kAppleChoice) {
        auto start = kit::MapItem::create(from);
        start->setName(std::string(kMyPosition));
        auto destination = kit::MapItem::create(to);
        destination->setName(name);
        kit::MapLaunchOptions options;
        options.directionsMode = kit::MapLaunchOptions::kDirectionsModeDriving;
        options.showsTraffic = true;
        kit::MapItem::openMapsWithItems({start, destination}, options);
        return;
    }
    auto url = urlFor(choice, from, to, name);
    // Any unrecognised choice ends here with nothing opened.
    if (!url) return;
    app.openURL(*url);
}
