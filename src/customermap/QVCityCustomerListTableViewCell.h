#pragma once
// The customer row of the customer map's list: avatar (left empty), category
// star, name, location text, distance and a bottom line.
//
// A customer entry is a dictionary; the row reads "fullName", "province",
// "city", "district", "street", "category" (above 0: the star image
// "home_classify_<n>"), "distance" (kilometres, number or text) and
// "avatar" (read, not shown). A value of the wrong type reads as empty or 0.
//
// Sizes: rows are 66 points high with a 52-point avatar on the large phones
// (kit::Screen::isLargePhone), 60 and 48 otherwise.

#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/TableViewCell.h"

class QVCityCustomerListTableViewCell : public kit::TableViewCell {
public:
    QVCityCustomerListTableViewCell(kit::TableViewCellStyle style,
                                    std::optional<std::string> reuseIdentifier);

    // The row height for the current screen.
    static double rowHeight();
    // The distance text: "%.2f公里" from 1 km, "<n>米" from 0.1 km, "100米以内"
    // above 0, "" otherwise.
    static std::string distanceText(float kilometres);

    // Fills the row. showAddress: the location line is the address; otherwise
    // "手机号归属地：<currentCityName>". The location dictionary is not read.
    void setupCustomerData(const kit::Value& customer, const std::optional<kit::Dictionary>& locationDict,
                           const kit::IndexPath& indexPath, bool showDistance, bool showAddress,
                           const std::optional<std::string>& currentCityName);
    // Location text "f74b30" when highlight, else "8e8e93"; background
    // "fafafa" when change, else white.
    void setLocationLabelColor(bool highlight, bool isChangeBGColor);
    // Reads "avatar"; the avatar stays empty.
    void setupImage(const kit::Value& customer);

    bool isAttached() const { return isAttached_; }
    void setIsAttached(bool attached) { isAttached_ = attached; }

    const std::shared_ptr<kit::ImageView>& headerImageView() const { return headerImageView_; }
    const std::shared_ptr<kit::ImageView>& starImageView() const { return starImageView_; }
    const std::shared_ptr<kit::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<kit::Label>& locationLabel() const { return locationLabel_; }
    const std::shared_ptr<kit::Label>& distanceLabel() const { return distanceLabel_; }
    const std::shared_ptr<kit::View>& lineView() const { return lineView_; }

private:
    void setUpContentView();

    std::shared_ptr<kit::ImageView> headerImageView_;
    std::shared_ptr<kit::ImageView> starImageView_;
    std::shared_ptr<kit::Label> titleLabel_;
    std::shared_ptr<kit::Label> locationLabel_;
    std::shared_ptr<kit::Label> distanceLabel_;
    std::shared_ptr<kit::View> lineView_;
    bool isAttached_ = false;
};
