#pragma once
// Hands a driving route to an outside navigation app, chosen by the text of
// the action the user picked:
//   "使用百度地图导航"  the Baidu Maps app (baidumap://...)
//   "使用高德地图导航"  the AMap app (iosamap://...)
//   "使用苹果自带导航"  the system maps app (MapItem::openMapsWithItems,
//                       driving, with traffic)
// A missing Baidu or AMap app is reported by the error overlay ("你没有安装
// 百度地图" / "你没有安装高德地图"); the URL is still handed over. Any other
// text does nothing. The destination's name is the street, or "终点" when
// the street is empty or nil. Nothing in the application calls it.
//
// The URL: the platform's legacy percent escapes over the fixed parts of
// the address, but the destination name percent-encoded as one query value
// (kit::FormEncoding::escape), so a street such as "x&dlat=0" cannot add or
// override parameters. A start or destination that is not a finite
// coordinate is refused with a log line; nothing is handed over.

#include <optional>
#include <string>

#include "kit/location/GeoLocation.h"

class QVMapNavOperate {
public:
    static constexpr const char* kBaiduChoice = "使用百度地图导航";
    static constexpr const char* kAMapChoice = "使用高德地图导航";
    static constexpr const char* kAppleChoice = "使用苹果自带导航";
    static constexpr const char* kBaiduMissing = "你没有安装百度地图";
    static constexpr const char* kAMapMissing = "你没有安装高德地图";
    static constexpr const char* kMyPosition = "我的位置";
    static constexpr const char* kDestination = "终点";
    static constexpr const char* kSourceApplication = "定位";

    void jumpToMap(const std::string& choice, kit::LocationCoordinate2D from, kit::LocationCoordinate2D to,
                   const std::optional<std::string>& street);

    // The escaped URL of a URL choice (Baidu or AMap); nullopt for others.
    static std::optional<std::string> urlFor(const std::string& choice, kit::LocationCoordinate2D from,
                                             kit::LocationCoordinate2D to, const std::string& name);
    static std::string destinationName(const std::optional<std::string>& street);
};
