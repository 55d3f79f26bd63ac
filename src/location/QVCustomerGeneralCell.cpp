/*
 * Builds a table cell whose subviews and layout depend on a type fixed at construction. The
 * constructor builds the views once in setupCoverView. Type 8 gets the company label and the ask
 * button, every other type gets the right-hand arrow view, and type 6 alone keeps a square icon.
 * Each layoutSubviews pass frames the cover to the content view and then runs the frame routine
 * for the type. The setupData methods fill texts and images, and cellWithTableView hands back any
 * dequeued cell of this class, whatever type it was made with. The ask button's tap reaches the
 * weakly held delegate through askClick.
 */
#include "location/QVCustomerGeneralCell.h"

#include <algorithm>

#include "kit/ui/Screen.h"
#include "shell/GWGlobalInfo.h"
#include "shell/ViewExtension.h"

namespace {

// Every colour of the cell comes from a hex string through GWGlobalInfo at full alpha.
kit::Color colour(const char* hex) { return GWGlobalInfo::getColorAlpha(hex, 1); }
// Border and title colour of the ask button.
kit::Color systemRed() { return kit::Color::rgba(249.0f / 255.0f, 7.0f / 255.0f, 0.0f, 1.0f); }


// The hair lines of types 8 and 10 span the main screen's width less 30, not the cell's width.
double screenWidth() { return kit::Screen::main().bounds().width(); }

}  // namespace

std::shared_ptr<QVCustomerGeneralCell> QVCustomerGeneralCell::cellWithTableView(
    kit::TableView& table, kit::TableViewCellStyle style, int type) {
    // The cast gives nullptr both when the table has no cell and when the dequeued one is of
    // another class, so either case makes a new cell; a reused cell keeps its own type even when
    // `type` differs.
    auto cell = std::dynamic_pointer_cast<QVCustomerGeneralCell>(
        table.dequeueReusableCell(kReuseIdentifier));
    if (!cell) cell = std::make_shared<QVCustomerGeneralCell>(style, kReuseIdentifier, type);
    return cell;
}

QVCustomerGeneralCell::QVCustomerGeneralCell(kit::TableViewCellStyle style,
                                             std::optional<std::string> reuseIdentifier, int type)
    : kit::TableViewCell(style, std::move(reuseIdentifier)), cellType_(type) {
    // The views are built here rather than later because setupCoverView branches on cellType_,
    // which the initialiser list has already set.
    setupCoverView();
}

QVCustomerGeneralCell::~QVCustomerGeneralCell() {
    // The ask button may outlive the cell; its action must not reach it then.
    if (rightButton_) rightButton_->removeTarget(this);
}

void QVCustomerGeneralCell::setupCoverView() {
    // The cover is transparent; layoutSubviews resizes it to the content view's frame on every
    // pass.
    coverView_ = kit::View::create();
    coverView_->setBackgroundColor(kit::Color::clear());
    contentView()->addSubview(coverView_);

    titleLabel_ = kit::Label::create();
    titleLabel_->setTextColor(colour("323232"));
    titleLabel_->setFont(kit::Font::systemFont(16));
    titleLabel_->setTextAlignment(kit::TextAlignment::Left);
    coverView_->addSubview(titleLabel_);

    subTitleLabel_ = kit::Label::create();
    subTitleLabel_->setTextColor(colour("8e8e93"));
    subTitleLabel_->setFont(kit::Font::systemFont(14));
    subTitleLabel_->setTextAlignment(kit::TextAlignment::Left);
    coverView_->addSubview(subTitleLabel_);

    iconImageView_ = kit::ImageView::create(kit::Rect());
    // A radius of 30 turns the 60-point icon that setupCarCell gives type 4 into a circle.
    if (cellType_ != 6) {
        iconImageView_->setCornerRadius(30);
        iconImageView_->setClipsToBounds(true);
        iconImageView_->setBorderWidth(0.5);
        iconImageView_->setBorderColor(colour("e8e8e8"));
    }
    coverView_->addSubview(iconImageView_);

    // Only type 8 makes companyBtn_ and rightButton_, and only the other types make
    // iconImageArrowView_; that is why the fill methods and setRightButtonHidden test these
    // pointers for nullptr.
    if (cellType_ == 8) {
        titleLabel_->setFont(kit::Font::systemFont(17));
        titleLabel_->setNumberOfLines(2);

        companyBtn_ = kit::Button::create(kit::ButtonType::Custom);
        companyBtn_->setTitleColor(colour("8e8e93"), kit::ControlState::Normal);
        companyBtn_->titleLabel()->setFont(kit::Font::systemFont(14));
        companyBtn_->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Left);
        companyBtn_->setTitleEdgeInsets(kit::EdgeInsets{0, -10, 0, 0});
        // The company label takes no touches, so a tap on it falls through to the cell.
        companyBtn_->setUserInteractionEnabled(false);
        coverView_->addSubview(companyBtn_);

        rightButton_ = kit::Button::create(kit::ButtonType::Custom);
        rightButton_->setBorderWidth(0.5);
        rightButton_->setBorderColor(systemRed());
        rightButton_->setCornerRadius(10);
        rightButton_->titleLabel()->setFont(kit::Font::systemFont(14));
        rightButton_->setImageEdgeInsets(kit::EdgeInsets{0, 0, 0, 5});
        rightButton_->setImage(kit::Image::named("company_ask"), kit::ControlState::Normal);
        rightButton_->setTitle("打听", kit::ControlState::Normal);
        rightButton_->setTitleColor(systemRed(), kit::ControlState::Normal);
        rightButton_->setBackgroundColor(kit::Color::clear());
        // The trailing `this` is the key that the destructor's removeTarget(this) matches.
        rightButton_->addTarget(
            [this](kit::Control&) { askClick(); },
            kit::ControlEvent::TouchUpInside, this);
        coverView_->addSubview(rightButton_);
    } else {
        iconImageArrowView_ = kit::ImageView::create(kit::Rect());
        coverView_->addSubview(iconImageArrowView_);
    }

    // Every type gets the bottom hair line, but setupCarCell never frames it, so for type 4 it
    // keeps its initial frame.
    upLineView_ = kit::ImageView::create(kit::Rect());
    upLineView_->setBackgroundColor(colour("dfdfdf"));
    contentView()->addSubview(upLineView_);
}

void QVCustomerGeneralCell::layoutSubviews() {
    kit::TableViewCell::layoutSubviews();
    // Types without a case in the switch below get only this cover frame.
    coverView_->setFrame(contentView()->frame());
    switch (cellType_) {
        case 4: setupCarCell(); break;
        case 5: setupLocationCell(); break;
        case 6:
        case 7: setupQuvelCell(); break;
        case 8: setupScopeCell(); break;
        case 10: setupTagListCell(); break;
        default: break;
    }
}

void QVCustomerGeneralCell::setupLocationCell() {
    const double w = bounds().width();
    const double h = bounds().height();
    // With w 375 and h 60, the check mark lands at (338, 23); the name sits at y 10 and the
    // address at y 35, which centres their 40-point block.
    iconImageArrowView_->setFrame(kit::Rect(w - 37, (h - 14) / 2, 17, 14));
    titleLabel_->setFrame(kit::Rect(15, (h - 40) / 2, w - 52, 15));
    subTitleLabel_->setFrame(
        kit::Rect(15, ViewExtension::maxY(*titleLabel_) + 10, w - 52, 15));
    upLineView_->setFrame(kit::Rect(0, h - 0.5, w, 0.5));
}

void QVCustomerGeneralCell::setupCarCell() {
    const double h = bounds().height();
    iconImageView_->setFrame(kit::Rect(11, (h - 60) / 2, 60, 60));
    titleLabel_->setFrame(kit::Rect(76, 0, 200, h));
}

void QVCustomerGeneralCell::setupQuvelCell() {
    const double w = bounds().width();
    const double h = bounds().height();
    // With an image, the icon spans x 11 to 34.5 and the title moves to 42.5; without one, the
    // title starts at 15.
    double x = 15;
    if (iconImageView_->image()) {
        iconImageView_->setFrame(kit::Rect(11, (h - 23.5) / 2, 23.5, 23.5));
        x = 42.5;
    }
    titleLabel_->setFrame(kit::Rect(x, 0, 100, h));
    // The arrow sits 25.5 points from the right edge on large phones and 27.5 otherwise.
    const double arrowX = kit::Screen::main().isLargePhone() ? w - 25.5 : w - 27.5;
    iconImageArrowView_->setFrame(kit::Rect(arrowX, (h - 12.5) / 2, 7.5, 12.5));
    // Only setupDataWithCircleItem sets currIndexPath_. For section 2, row 0 the line starts under
    // the title; every other row gets a full-width line.
    if (currIndexPath_ && currIndexPath_->section == 2 && currIndexPath_->row == 0) {
        upLineView_->setFrame(kit::Rect(x, h - 0.5, w - x, 0.5));
    } else {
        upLineView_->setFrame(kit::Rect(0, h - 0.5, w, 0.5));
    }
}

void QVCustomerGeneralCell::setupScopeCell() {
    const double w = bounds().width();
    const double h = bounds().height();
    // The first frame caps the width at w − 125 so that sizeToFit wraps within it. The title is
    // then centred together with a 5-point gap and the 20-point company label: for h 80 and a
    // 40-point title, y is 7.5 and the label starts at 52.5.
    titleLabel_->setFrame(kit::Rect(20, (h - 45) / 2, w - 125, 40));
    titleLabel_->sizeToFit();
    ViewExtension::setY(*titleLabel_, (h - 20 - ViewExtension::height(*titleLabel_) - 5) / 2);
    companyBtn_->sizeToFit();
    companyBtn_->setFrame(kit::Rect(20, ViewExtension::maxY(*titleLabel_) + 5,
                                    ViewExtension::width(*companyBtn_) + 10, 20));
    // The ask button is 70 by 35 and sits 20 points from the right edge.
    rightButton_->setFrame(kit::Rect(w - 90, (h - 35) / 2, 70, 35));
    upLineView_->setFrame(kit::Rect(15, h - 0.5, screenWidth() - 30, 0.5));
}

void QVCustomerGeneralCell::setupTagListCell() {
    const double w = bounds().width();
    const double h = bounds().height();
    // sizeToFit may widen the title past 0.8 w, so it is cut back. With w 375 the cap is 300; a
    // title ending at x 315 puts the subtitle at x 320.
    titleLabel_->setFrame(kit::Rect(15, (h - 20) / 2, 0.8 * w, 20));
    titleLabel_->sizeToFit();
    if (ViewExtension::width(*titleLabel_) > 0.8 * w) ViewExtension::setWidth(*titleLabel_, 0.8 * w);
    subTitleLabel_->setFrame(
        kit::Rect(ViewExtension::maxX(*titleLabel_) + 5, (h - 20) / 2, 50, 20));
    upLineView_->setFrame(kit::Rect(15, h - 0.5, screenWidth() - 30, 0.5));
}

void QVCustomerGeneralCell::setupDataWithAreaItem(
    const std::shared_ptr<QVCustomerSettingAreaItem>& item, const kit::IndexPath& /*indexPath*/) {
    // A null item clears both texts and the check mark.
    titleLabel_->setText(item ? item->poiName : std::nullopt);
    subTitleLabel_->setText(item ? item->poiAddress : std::nullopt);
    if (iconImageArrowView_) {
        iconImageArrowView_->setImage(item && item->selected ? kit::Image::named("checkMark")
                                                             : nullptr);
    }
}

void QVCustomerGeneralCell::setupDataWithTitle(const std::optional<std::string>& title,
                                               std::shared_ptr<kit::Image> image) {
    titleLabel_->setText(title);
    iconImageView_->setImage(std::move(image));
    if (iconImageArrowView_) iconImageArrowView_->setImage(kit::Image::named("right_arrow_gray"));
}

void QVCustomerGeneralCell::setupDataWithCircleItem(const std::shared_ptr<QVItem>& item,
                                                    const kit::IndexPath& indexPath) {
    // The layout reads the icon's image and the index path, so a new layout is requested.
    currItem_ = item;
    titleLabel_->setText(item ? item->title() : std::nullopt);
    iconImageView_->setImage(item ? item->image() : nullptr);
    if (iconImageArrowView_) iconImageArrowView_->setImage(kit::Image::named("right_arrow_gray"));
    currIndexPath_ = indexPath;
    setNeedsLayout();
}

// Both of these fill methods leave the cell unchanged.
void QVCustomerGeneralCell::setupDataWithDataModel(const std::shared_ptr<void>& /*dataModel*/,
                                                   bool /*isEditing*/) {}

void QVCustomerGeneralCell::setupDataWithModel(const std::shared_ptr<void>& /*model*/) {}

void QVCustomerGeneralCell::setRightButtonHidden(bool hidden) {
    if (rightButton_) rightButton_->setHidden(hidden);
}

void QVCustomerGeneralCell::setUpLineHidden(bool hidden) { upLineView_->setHidden(hidden); }

void QVCustomerGeneralCell::askClick() {
    // Does nothing once the delegate is gone. currDataModel_ is whatever setCurrDataModel last
    // stored, and nullptr before that.
    if (auto d = delegate()) d->customerCellForButtonAskClick(*this, currDataModel_);
}
