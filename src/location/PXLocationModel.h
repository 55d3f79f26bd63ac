#pragma once
// One place of the own server's place lists ("/location/hotlist",
// "/location/list"), as the reply's "result" -> "list" objects carry it.
// Texts are nil when the reply leaves them out or sends null; numbers in a
// text field become their text.

#include <optional>
#include <string>

#include "kit/ui/RecordMapper.h"

class PXLocationModel {
public:
    std::optional<long long> id;
    // The place's name in Chinese and in English.
    std::optional<std::string> nameCn;
    std::optional<std::string> nameEn;
    // Degrees (WGS-84) as the server sends them.
    std::optional<std::string> latitude;
    std::optional<std::string> longitude;
    std::optional<long long> type;

    // Fills a record from a reply object, each field from the key of its name.
    static const kit::RecordMapper<PXLocationModel>& mapper();
};
