/*
 * Builds and drives the action row under a customer row. cellWithTableView dequeues or makes the
 * cell, and the constructor's initCellUI adds the strip, both buttons and two lines to the content
 * view. initCellData then stores the customer entry, its ID and the row kind. Taps reach the
 * weakly held delegate through homeBtnClick or rightBtnClick. The cell holds its subviews only
 * weakly, so the content view's tree owns them, and layoutSubviews splits the row by the screen's
 * width rather than the cell's.
 */
#include "customermap/QVCustomerCityBottomCell.h"

#include "kit/ui/Screen.h"
#include "shell/GWGlobalInfo.h"

namespace {

kit::Color colour(const char* hex) { return GWGlobalInfo::getColorAlpha(hex, 1); }

std::shared_ptr<kit::Button> actionButton(const std::string& title) {
    auto button = kit::Button::create(kit::ButtonType::Custom);
    button->setTitle(title, kit::ControlState::Normal);
    button->setTitleColor(kit::Color::whiteColor(), kit::ControlState::Normal);
    button->titleLabel()->setFont(kit::Font::boldSystemFont(15));
    return button;
}

}  // namespace

std::shared_ptr<QVCustomerCityBottomCell> QVCustomerCityBottomCell::cellWithTableView(kit::TableView& table,
                                                                                     bool isAddressCell) {
    // A dequeued cell keeps the isAddressCell it was made with, and only a new cell takes the
    // argument, so initCellData must set the row kind afterwards.
    auto cell = std::dynamic_pointer_cast<QVCustomerCityBottomCell>(table.dequeueReusableCell(kReuseIdentifier));
    if (!cell) {
        cell = std::make_shared<QVCustomerCityBottomCell>(kit::TableViewCellStyle::Subtitle, kReuseIdentifier,
                                                          isAddressCell);
    }
    // This is set on every call, so a reused cell gets this background back whatever was set on it
    // since.
    cell->setBackgroundColor(colour("bdccd4"));
    return cell;
}

QVCustomerCityBottomCell::QVCustomerCityBottomCell(kit::TableViewCellStyle style,
                                                   std::optional<std::string> reuseIdentifier, bool isAddressCell)
    : kit::TableViewCell(style, std::move(reuseIdentifier)), isAddressCell_(isAddressCell) {
    initCellUI();
}

QVCustomerCityBottomCell::~QVCustomerCityBottomCell() {
    // The buttons may outlive the cell; their actions must not reach it then.
    if (auto b = homeButton_.lock()) b->removeTarget(this);
    if (auto b = rightButton_.lock()) b->removeTarget(this);
}

// Each view is made only when its weak reference is empty, so a second call adds nothing while the
// content view still holds the views.
void QVCustomerCityBottomCell::initCellUI() {
    if (!topView_.lock()) {
        auto top = kit::View::create();
        top->setBackgroundColor(colour("adb7c0"));
        contentView()->addSubview(top);
        topView_ = top;
    }
    if (!homeButton_.lock()) {
        auto home = actionButton("查看主页");
        // Passing this as the target lets the destructor remove exactly these actions with
        // removeTarget(this).
        home->addTarget([this](kit::Control&) { homeBtnClick(); }, kit::ControlEvent::TouchUpInside, this);
        contentView()->addSubview(home);
        homeButton_ = home;
    }
    if (!rightButton_.lock()) {
        auto right = actionButton("到这里去");
        right->addTarget([this](kit::Control&) { rightBtnClick(); }, kit::ControlEvent::TouchUpInside, this);
        contentView()->addSubview(right);
        rightButton_ = right;
    }
    if (!lineView_.lock()) {
        auto line = kit::View::create();
        line->setBackgroundColor(kit::Color::whiteColor());
        contentView()->addSubview(line);
        lineView_ = line;
    }
    if (!upLineView_.lock()) {
        auto line = kit::View::create();
        line->setBackgroundColor(colour("dfdfdf"));
        contentView()->addSubview(line);
        upLineView_ = line;
    }
}

void QVCustomerCityBottomCell::initCellData(const kit::Value& customer, bool isAddressCell) {
    // rightBtnClick branches on this flag, so it is stored here together with the title set below,
    // which keeps the button's label and its callback in step.
    isAddressCell_ = isAddressCell;
    dataList_ = customer;
    const kit::Value* sid = customer.get("cSid");
    customerID_ = sid ? long(sid->integerValue()) : 0;
    if (auto right = rightButton_.lock()) {
        right->setTitle(isAddressCell ? "到这里去" : "添加地址", kit::ControlState::Normal);
    }
}

void QVCustomerCityBottomCell::homeBtnClick() {
    if (auto d = delegate_.lock()) d->customerCityBottomCellHomeBtnClicked(*this, customerID_);
}

void QVCustomerCityBottomCell::rightBtnClick() {
    auto d = delegate_.lock();
    // Without a delegate the tap is dropped.
    if (!d) return;
    if (isAddressCell_) {
        d->customerCityBottomCellArriveBtnClicked(*this, customerID_, dataList_);
    } else {
        d->customerCityBottomCellAddressBtnClicked(*this, customerID_);
    }
}

void QVCustomerCityBottomCell::layoutSubviews() {
    kit::TableViewCell::layoutSubviews();
    const double c = bounds().width(), hc = bounds().height();
    const double S = kit::Screen::main().bounds().width();
    auto top = topView_.lock();
    auto home = homeButton_.lock();
    auto line = lineView_.lock();
    auto right = rightButton_.lock();
    auto bottom = upLineView_.lock();
    // If the content view has released any of the views, the whole layout is skipped and the
    // frames stay as they were.
    if (!top || !home || !line || !right || !bottom) return;
    // Example with screen width 375 and height 50: home spans 0 to 187. The divider sits at x 187
    // from y 14 (strip 4 + 10), 26 tall, ending 10 above the bottom. The right button spans 187.5
    // to 375.5, and the bottom line runs from x 20 to 375 at y 49.4.
    top->setFrame(kit::Rect(0, 0, c, 4));
    home->setFrame(kit::Rect(0, 0, S / 2 - 0.5, hc));
    line->setFrame(kit::Rect(home->frame().maxX(), top->frame().maxY() + 10, 0.5, hc - 4 - 20));
    right->setFrame(kit::Rect(line->frame().maxX(), 0, S / 2 + 0.5, hc));
    bottom->setFrame(kit::Rect(20, hc - 0.6, S - 20, 0.5));
}
