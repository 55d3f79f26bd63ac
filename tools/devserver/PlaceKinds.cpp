/*
 * Maps each sample kind string to each service's vocabulary through one table built on first use,
 * with a generic entry for unknown kinds, and tests whether a search keyword names a kind.
 */
#include "devserver/PlaceKinds.h"

#include <map>

namespace devserver {

const PlaceKind& placeKind(const std::string& kind) {
    // The function-local static is built once, and initialization is thread-safe since C++11, so
    // returned references stay valid for the program's life. The columns are AMap type, type code,
    // Google types, OSM category, OSM type and own type.
    static const std::map<std::string, PlaceKind> kinds = {
        {"landmark", {"风景名胜;风景名胜;国家级景点", "110202", {"tourist_attraction"}, "tourism", "attraction", 1}},
        {"square", {"风景名胜;公园广场;城市广场", "110105", {"tourist_attraction", "park"}, "place", "square", 1}},
        {"park", {"风景名胜;公园广场;公园", "110101", {"park", "tourist_attraction"}, "leisure", "park", 2}},
        {"museum", {"科教文化服务;博物馆;博物馆", "140100", {"museum", "tourist_attraction"}, "tourism", "museum", 3}},
        {"gallery", {"科教文化服务;美术馆;美术馆", "140300", {"art_gallery", "museum"}, "tourism", "gallery", 3}},
        {"temple",
         {"风景名胜;风景名胜;寺庙道观", "110205", {"place_of_worship", "tourist_attraction"}, "amenity", "place_of_worship", 1}},
        {"theatre", {"体育休闲服务;影剧院;剧场", "080601", {"tourist_attraction"}, "amenity", "theatre", 4}},
        {"stadium", {"体育休闲服务;运动场馆;综合体育馆", "080101", {"stadium"}, "leisure", "stadium", 4}},
        {"building", {"商务住宅;楼宇;商务写字楼", "120201", {"tourist_attraction"}, "building", "commercial", 5}},
        {"tower", {"风景名胜;风景名胜;风景名胜", "110200", {"tourist_attraction"}, "man_made", "tower", 5}},
        {"shopping", {"购物服务;特色商业街;步行街", "061001", {"shopping_mall"}, "shop", "mall", 6}},
        {"station", {"交通设施服务;火车站;火车站", "150200", {"transit_station", "train_station"}, "railway", "station", 7}},
        {"bridge", {"地名地址信息;交通地名;桥", "190307", {"tourist_attraction"}, "man_made", "bridge", 1}},
        {"beach", {"风景名胜;风景名胜;海滩", "110200", {"natural_feature"}, "natural", "beach", 2}},
        {"zoo", {"风景名胜;公园广场;动物园", "110102", {"zoo", "tourist_attraction"}, "tourism", "zoo", 2}},
        {"restaurant", {"餐饮服务;中餐厅;中餐厅", "050100", {"restaurant", "food"}, "amenity", "restaurant", 8}},
    };
    // The fallback has no Google types and own type 0, so it can match a keyword only through its
    // AMap type.
    static const PlaceKind generic{"地名地址信息;地名地址信息;地名地址信息", "190000", {}, "place", "locality", 0};
    auto it = kinds.find(kind);
    return it == kinds.end() ? generic : it->second;
}

bool kindNamedBy(const std::string& kind, const std::string& keyword) {
    // Without this check, find("") would return 0 and every kind would match an empty keyword.
    if (keyword.empty()) return false;
    const PlaceKind& k = placeKind(kind);
    // AMap types match on any substring but Google types only exactly: "park" names both park and
    // square, while "par" names neither.
    if (k.amapType.find(keyword) != std::string::npos) return true;
    for (const auto& type : k.googleTypes)
        if (type == keyword) return true;
    return false;
}

}  // namespace devserver
