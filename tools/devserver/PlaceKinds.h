#pragma once
// What each kind of sample place is called by each service: AMap's type and
// type code, Google's place types, OpenStreetMap's category and type, and
// the own server's numeric type.

#include <string>
#include <vector>

namespace devserver {

struct PlaceKind {
    std::string amapType;      // "风景名胜;公园广场;公园"
    std::string amapTypecode;  // "110101"
    std::vector<std::string> googleTypes;
    std::string osmCategory;   // "leisure"
    std::string osmType;       // "park"
    int ownType = 0;           // the own server's "type"
};

// The kind's names; an unknown kind reads as a generic point of interest.
const PlaceKind& placeKind(const std::string& kind);
// Whether a search keyword names the kind: a part of its AMap type ("餐饮"
// in "餐饮服务;中餐厅;中餐厅") or one of its Google types ("restaurant").
bool kindNamedBy(const std::string& kind, const std::string& keyword);

}  // namespace devserver
