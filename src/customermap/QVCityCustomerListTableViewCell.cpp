/*
 * Builds the customer row's subviews once and fills them from one customer dictionary. The
 * constructor runs setUpContentView before any caller can reach setupCustomerData, so the labels
 * and image views that setupCustomerData uses without checks already exist. Every size comes from
 * sizes(), so the layout and rowHeight() always agree for the current screen. Text parts that are
 * missing come back as "(null)" and are then stripped, so an absent province or city simply drops
 * out of the location line.
 */
#include "customermap/QVCityCustomerListTableViewCell.h"

#include <cstdio>

#include "kit/ui/Image.h"
#include "kit/ui/Screen.h"
#include "shell/GWGlobalInfo.h"

namespace {

kit::Color colour(const char* hex) { return GWGlobalInfo::getColorAlpha(hex, 1); }

struct RowSizes {
    double height, avatar, gap;
};

// Large phones get a 66-point row, a 52-point avatar and a 6.6-point line gap; other screens get
// 60, 48 and 6.
RowSizes sizes() {
    if (kit::Screen::main().isLargePhone()) return {66, 52, 6.6};
    return {60, 48, 6};
}

// The next search starts at the erase point, not past it, so back-to-back repeats such as
// "(null)(null)" are both removed.
std::string removeAll(std::string text, const std::string& part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
    return text;
}

// "%@" of an entry's text value: the text, "(null)" when missing; a value of
// another type reads as empty.
std::string part(const kit::Value& entry, const char* key) {
    // A missing key gives the "(null)" marker, which setupCustomerData later strips out, while a
    // present non-text value gives "" at once.
    const kit::Value* value = entry.get(key);
    if (!value) return "(null)";
    const std::string* text = value->asString();
    return text ? *text : "";
}

}  // namespace

QVCityCustomerListTableViewCell::QVCityCustomerListTableViewCell(kit::TableViewCellStyle style,
                                                                 std::optional<std::string> reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier)) {
    setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    setAccessoryType(kit::TableViewCellAccessoryType::None);
    setUpContentView();
}

double QVCityCustomerListTableViewCell::rowHeight() { return sizes().height; }

void QVCityCustomerListTableViewCell::setUpContentView() {
    setBackgroundColor(kit::Color::whiteColor());
    const RowSizes s = sizes();
    const double h = s.height, a = s.avatar, g = s.gap;
    const double S = kit::Screen::main().bounds().width();

    // Each view is made only when absent, so a second call keeps the existing views instead of
    // stacking duplicates.
    if (!headerImageView_) {
        headerImageView_ = kit::ImageView::create(kit::Rect(11, (h - a) / 2, a, a));
        headerImageView_->setCornerRadius(a / 2);
        headerImageView_->setBorderWidth(0.5);
        headerImageView_->setBorderColor(colour("e8e8e8"));
        headerImageView_->setClipsToBounds(true);
        contentView()->addSubview(headerImageView_);
    }
    if (!starImageView_) {
        // The 16-point star sits on the avatar's bottom-right corner, 4 points inside it; for a
        // 52-point avatar x = 11 + 52 - 20 = 43.
        starImageView_ = kit::ImageView::create(kit::Rect(11 + a - 20, (h - a) / 2 + a - 20, 16, 16));
        contentView()->addSubview(starImageView_);
    }
    const double textX = 11 + a + 18;
    // This centres the 20-point name, the gap, the 15-point location line and the 0.5-point rule
    // as one block: (66 - 35 - 6.6 - 0.5) / 2 = 11.95 on a large phone.
    const double nameY = (h - 35 - g - 0.5) / 2;
    if (!titleLabel_) {
        titleLabel_ = kit::Label::create(kit::Rect(textX, nameY, 180, 20));
        titleLabel_->setFont(kit::Font::systemFont(16));
        contentView()->addSubview(titleLabel_);
    }
    if (!locationLabel_) {
        locationLabel_ = kit::Label::create(kit::Rect(textX, nameY + 20 + g, S - textX, 15));
        locationLabel_->setFont(kit::Font::systemFont(14));
        locationLabel_->setTextColor(colour("8e8e93"));
        contentView()->addSubview(locationLabel_);
    }
    if (!distanceLabel_) {
        // The distance label is right-aligned, ends 10 points from the screen edge and stays
        // hidden until setupCustomerData is told to show it.
        distanceLabel_ = kit::Label::create(kit::Rect(S - 100, nameY, 90, 14));
        distanceLabel_->setFont(kit::Font::systemFont(14));
        distanceLabel_->setTextColor(colour("556fb5"));
        distanceLabel_->setTextAlignment(kit::TextAlignment::Right);
        distanceLabel_->setHidden(true);
        contentView()->addSubview(distanceLabel_);
    }
    if (!lineView_) {
        lineView_ = kit::View::create(kit::Rect(20, h - 0.5, S - 40, 0.5));
        lineView_->setBackgroundColor(colour("dfdfdf"));
        contentView()->addSubview(lineView_);
    }
}

std::string QVCityCustomerListTableViewCell::distanceText(float d) {
    char buffer[64];
    // Worked values: 1.234 gives "1.23公里", 0.5 gives "500米" through the integer cast, which
    // truncates, and 0.05 gives "100米以内". Zero and negative values give "".
    if (d >= 1) {
        std::snprintf(buffer, sizeof buffer, "%.2f公里", double(d));
        return buffer;
    }
    if (d >= 0.1f) {
        std::snprintf(buffer, sizeof buffer, "%ld米", static_cast<long>(d * 1000));
        return buffer;
    }
    if (d > 0) return "100米以内";
    return "";
}

void QVCityCustomerListTableViewCell::setupCustomerData(const kit::Value& customer,
                                                        const std::optional<kit::Dictionary>&,
                                                        const kit::IndexPath&, bool showDistance,
                                                        bool showAddress,
                                                        const std::optional<std::string>& currentCityName) {
    const std::string* name = customer.getString("fullName");
    titleLabel_->setText(name && !name->empty() ? *name : "");

    std::string location;
    if (showAddress) {
        location = part(customer, "province") + part(customer, "city") + part(customer, "district") +
                   part(customer, "street");
    } else {
        // When there is no city name, the "(null)" placeholder is removed at the next step, so
        // only the prefix is left.
        location = "手机号归属地：" + currentCityName.value_or("(null)");
    }
    locationLabel_->setText(removeAll(location, "(null)"));

    setupImage(customer);

    const kit::Value* category = customer.get("category");
    // A missing category counts as 0, and any value of 0 or below clears the star, so a reused row
    // does not keep the previous customer's star.
    long n = category ? long(category->integerValue()) : 0;
    starImageView_->setImage(n > 0 ? kit::Image::named("home_classify_" + std::to_string(n)) : nullptr);

    const kit::Value* distance = customer.get("distance");
    // A missing distance reads as 0, which distanceText turns into empty text.
    distanceLabel_->setText(distanceText(distance ? distance->floatValue() : 0.0f));
    distanceLabel_->setHidden(!showDistance);

    // The location text was set just above, so it is present here. An attached row uses the
    // highlight colour unless its text begins with the mobile-number prefix.
    if (isAttached_) {
        const std::string& text = *locationLabel_->text();
        bool mobile = text.rfind("手机号", 0) == 0;
        locationLabel_->setTextColor(colour(mobile ? "8e8e93" : "f74b30"));
        setBackgroundColor(colour("fafafa"));
    } else {
        locationLabel_->setTextColor(colour("8e8e93"));
        setBackgroundColor(kit::Color::whiteColor());
    }
}

void QVCityCustomerListTableViewCell::setLocationLabelColor(bool highlight, bool isChangeBGColor) {
    locationLabel_->setTextColor(colour(highlight ? "f74b30" : "8e8e93"));
    setBackgroundColor(isChangeBGColor ? colour("fafafa") : kit::Color::whiteColor());
}

// The row keeps no avatar image, so the avatar view stays empty.
void QVCityCustomerListTableViewCell::setupImage(const kit::Value& customer) {
    // The avatar address is read; no picture is loaded for it.
    (void)customer.get("avatar");
}
