#pragma once
// The base of the customer code's table cells: a plain table cell.

#include <optional>
#include <string>

#include "kit/ui/TableViewCell.h"

class QVBaseCell : public kit::TableViewCell {
public:
    QVBaseCell(kit::TableViewCellStyle style, std::optional<std::string> reuseIdentifier)
        : kit::TableViewCell(style, std::move(reuseIdentifier)) {}
};
