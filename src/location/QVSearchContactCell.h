#pragma once
// The row of the overlay's contact search: a name, a small bordered badge
// (tag 109) beside it, a mark image (tag 108, hidden until the overlay shows
// it) and a hair line along the bottom whose height is lineConstraintH
// (half a point once the cell is made).
//
// The overlay registers it for the identifier "filterContactCell".

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/View.h"

class QVSearchContactCell : public kit::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "filterContactCell";
    static constexpr int kBadgeTag = 109;
    static constexpr int kMarkTag = 108;

    static std::shared_ptr<QVSearchContactCell> create();
    QVSearchContactCell();

    // The height of the bottom hair line.
    double lineConstraintH() const { return lineConstraintH_; }
    void setLineConstraintH(double height);

    const std::shared_ptr<kit::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<kit::Label>& badgeLabel() const { return badgeLabel_; }
    const std::shared_ptr<kit::ImageView>& markView() const { return markView_; }
    const std::shared_ptr<kit::View>& lineView() const { return lineView_; }

    void layoutSubviews() override;

private:
    // Sets the line's height to half a point, as the cell's design asks.
    void awakeFromNib();

    std::shared_ptr<kit::Label> nameLabel_;
    std::shared_ptr<kit::Label> badgeLabel_;
    std::shared_ptr<kit::ImageView> markView_;
    std::shared_ptr<kit::View> lineView_;
    double lineConstraintH_ = 1;
};
