#pragma once
// The outside group-buying deals service, as far as the nearby-merchants
// map uses it, and its picture host:
//
//   GET /group/v1/deal/select/position/{lat},{lng}/cate/{n}?...
//       {"data":[offer, ...]}: the sample offers (resources/sample/deals.json)
//       with a place within "distance" metres (default 2051) of the path's
//       position, nearest first, then the offers without places; "offset"
//       and "limit" (default 30) page them, "fields" (comma-separated)
//       picks the keys of each offer (all without it). "rdplocs" are in
//       GCJ-02, as the service answers; "{base}" in a picture address
//       becomes the server's own address. Answered as "text/html", as the
//       real service does. The signing parameters are not checked.
//   GET /deals/picture/{w}.{h}/{name}.png
//       a w x h PNG (1 ... 1024 each), so an address whose "w.h" was filled
//       with "104.63" gets a 104 x 63 picture.

#include <string>

#include "devserver/SampleData.h"
#include "devserver/ServiceReply.h"

namespace devserver {

class DealsService {
public:
    static constexpr double kDefaultDistance = 2051;
    static constexpr int kDefaultLimit = 30;
    static constexpr int kMaxPicture = 1024;

    // position: the path's "{lat},{lng}" part; base: "http://127.0.0.1:PORT".
    static ServiceReply around(const SampleData& data, const std::string& position, const std::string& cate,
                               const Params& query, const std::string& base);
    // size: "{w}.{h}", name: the file name without ".png".
    static ServiceReply picture(const std::string& size, const std::string& name);
    // The fixed request the system's settings point at (its query in the
    // service's own order, with made-up signing values).
    static std::string aroundURL(const std::string& base);
};

}  // namespace devserver
