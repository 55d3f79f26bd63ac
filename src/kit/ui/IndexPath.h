#pragma once
// A row's place in a table: section and row.

#include <compare>

namespace kit {

struct IndexPath {
    long section = 0;
    long row = 0;
    static IndexPath forRow(long row, long section) { return IndexPath{section, row}; }
    auto operator<=>(const IndexPath&) const = default;
};

}  // namespace kit
