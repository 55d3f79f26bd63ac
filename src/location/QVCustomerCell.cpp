/*
 * Builds a swipeable customer row: a button layer sits under a white cover view that slides aside
 * to reveal it, with a phone button on the left and mark and delete buttons on the right. Swipes,
 * touches and the menu-hiding call move the cover's x through slideCover, and its completion sets
 * which buttons are visible. Button taps and swipe ends go to the weakly held delegate.
 * Construction builds the cover's subviews from the value cellType_ has at that moment, while
 * layoutSubviews places them by the current type. The summary and customer setters set the type
 * and text, then ask for a new layout.
 */
#include "location/QVCustomerCell.h"

#include "kit/device/Device.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/ui/Image.h"
#include "kit/ui/Screen.h"
#include "shell/GWGlobalInfo.h"
#include "shell/StringExtension.h"

namespace {

// Shorthands: colour takes an opaque hex colour, and rgb scales 0 to 255 channels to fractions, so
// 249 becomes about 0.976.
kit::Color colour(const char* hex) { return GWGlobalInfo::getColorAlpha(hex, 1); }
kit::Color rgb(int r, int g, int b) { return kit::Color::rgba(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }

// The width of the main screen, not of the cell. Lines and the arrow are measured against the
// screen edge.
double screenWidth() { return kit::Screen::main().bounds().width(); }

}  // namespace

QVCustomerCell::QVCustomerCell(kit::TableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : QVBaseCell(style, std::move(reuseIdentifier)) {
    setup();
}

QVCustomerCell::~QVCustomerCell() {
    // The buttons may outlive the cell; their actions must not reach it then.
    for (auto* b : {phoneBtn_.get(), importantBtn_.get(), deleteBtn_.get(), companyBtn_.get()}) {
        if (b) b->removeTarget(this);
    }
}

// Needs the cell to be owned by a shared pointer already. This is why setup, which runs from the
// constructor, does not use it, while setupGesture and the animations do.
std::weak_ptr<QVCustomerCell> QVCustomerCell::weakSelf() {
    return std::static_pointer_cast<QVCustomerCell>(shared_from_this());
}

void QVCustomerCell::setup() {
    setupButtonView();
    setupCoverView();
    // Starts with every button hidden, so nothing shows under the cover until a swipe.
    showButtons(false, false);
}

// Not called from setup, so until some caller runs it the cell has no swipe recognizers and
// systemVer_ keeps its default. The recognizers hold the cell weakly because they are attached to
// the cell itself.
void QVCustomerCell::setupGesture() {
    systemVer_ = kit::fmt::parseDouble(kit::Device::current().systemVersion());
    auto self = weakSelf();
    auto right = kit::SwipeGestureRecognizer::create([self](kit::GestureRecognizer& g) {
        if (auto cell = self.lock()) cell->handleSwipeFromRight(g);
    });
    right->setDirection(kit::SwipeDirection::Right);
    right->setDelaysTouchesBegan(true);
    addGestureRecognizer(right);
    auto left = kit::SwipeGestureRecognizer::create([self](kit::GestureRecognizer& g) {
        if (auto cell = self.lock()) cell->handleSwipeFromLeft(g);
    });
    left->setDirection(kit::SwipeDirection::Left);
    left->setDelaysTouchesBegan(true);
    addGestureRecognizer(left);
}

void QVCustomerCell::setupButtonView() {
    buttonView_ = kit::View::create();
    contentView()->addSubview(buttonView_);

    phoneBtn_ = kit::Button::create(kit::ButtonType::Custom);
    phoneBtn_->setImage(kit::Image::named("suoyoukehu_liebiao_dianhua"), kit::ControlState::Normal);
    phoneBtn_->setBackgroundColor(rgb(249, 7, 0));
    // The button actions capture a raw this. The destructor removes these targets so that a button
    // outliving the cell never calls into it.
    phoneBtn_->addTarget([this](kit::Control&) { phoneClick(); }, kit::ControlEvent::TouchUpInside, this);

    importantBtn_ = kit::Button::create(kit::ButtonType::Custom);
    importantBtn_->setBackgroundColor(kit::Color::orange());
    importantBtn_->setTitle(std::string("标为\n重要"), kit::ControlState::Normal);
    importantBtn_->addTarget([this](kit::Control&) { markClick(); }, kit::ControlEvent::TouchUpInside, this);

    deleteBtn_ = kit::Button::create(kit::ButtonType::Custom);
    deleteBtn_->setBackgroundColor(rgb(255, 128, 137));
    deleteBtn_->setTitle(std::string("删除"), kit::ControlState::Normal);
    deleteBtn_->addTarget([this](kit::Control&) { deleteClick(); }, kit::ControlEvent::TouchUpInside, this);

    buttonView_->addSubview(phoneBtn_);
    buttonView_->addSubview(importantBtn_);
    buttonView_->addSubview(deleteBtn_);
    for (auto& b : {importantBtn_, deleteBtn_, phoneBtn_}) b->titleLabel()->setFont(kit::Font::systemFont(14));
    importantBtn_->setTitleColor(kit::Color::whiteColor(), kit::ControlState::Normal);
    deleteBtn_->setTitleColor(kit::Color::whiteColor(), kit::ControlState::Normal);
}

void QVCustomerCell::setupCoverView() {
    coverView_ = kit::View::create();
    coverView_->setBackgroundColor(kit::Color::whiteColor());
    contentView()->addSubview(coverView_);
    coverBgView_ = kit::View::create();
    coverBgView_->setBackgroundColor(kit::Color::whiteColor());
    coverView_->addSubview(coverBgView_);
    upLineView_ = kit::View::create();
    upLineView_->setBackgroundColor(colour("dfdfdf"));
    coverView_->addSubview(upLineView_);

    // The cover's content depends on cellType_ as it is during construction. Types 0 and 1 get the
    // full set of icon, labels, arrow, star, divider and company button; type 2 gets only a title;
    // any other type gets nothing beyond the separator line.
    switch (cellType_) {
        case 0:
        case 1: setupCoverViewDetails(cellType_); break;
        case 2:
            titleLabel_ = kit::Label::create();
            titleLabel_->setTextColor(colour("323232"));
            titleLabel_->setFont(kit::Font::systemFont(16));
            coverView_->addSubview(titleLabel_);
            break;
        default: break;
    }
}

// The type argument is ignored: both types get the same views, and setupCellContentInfoWithType
// decides which of them are placed.
void QVCustomerCell::setupCoverViewDetails(int) {
    const bool large = kit::Screen::main().isLargePhone();
    iconImageView_ = kit::ImageView::create(kit::Rect());
    // The radius is half of the 52 or 48 point icon size used in layout, so the clipped icon is a
    // circle.
    iconImageView_->setCornerRadius(large ? 26 : 24);
    iconImageView_->setBorderWidth(0.5);
    iconImageView_->setBorderColor(colour("e8e8e8"));
    iconImageView_->setClipsToBounds(true);
    iconImageView_->setContentMode(kit::ContentMode::ScaleAspectFill);
    coverView_->addSubview(iconImageView_);

    arrowView_ = kit::ImageView::create(kit::Image::named("jiantou_right"));
    coverView_->addSubview(arrowView_);

    titleLabel_ = kit::Label::create();
    titleLabel_->setTextColor(colour("323232"));
    titleLabel_->setFont(kit::Font::systemFont(17));
    coverView_->addSubview(titleLabel_);

    subTitleLabel_ = kit::Label::create();
    subTitleLabel_->setTextColor(colour("8e8e93"));
    subTitleLabel_->setBackgroundColor(kit::Color::clear());
    subTitleLabel_->setFont(kit::Font::systemFont(14));
    coverView_->addSubview(subTitleLabel_);

    rightLineView_ = kit::View::create();
    // Starts hidden; type 1 layout still gives it a frame.
    rightLineView_->setHidden(true);
    rightLineView_->setBackgroundColor(colour("dfdfdf"));
    coverView_->addSubview(rightLineView_);

    starImageView_ = kit::ImageView::create(kit::Rect());
    coverView_->addSubview(starImageView_);

    companyBtn_ = kit::Button::create(kit::ButtonType::Custom);
    companyBtn_->setTitleColor(colour("8e8e93"), kit::ControlState::Normal);
    companyBtn_->titleLabel()->setFont(kit::Font::systemFont(14));
    companyBtn_->setCornerRadius(10);
    companyBtn_->setBackgroundColor(rgb(239, 239, 244));
    companyBtn_->setUserInteractionEnabled(false);
    companyBtn_->addTarget([this](kit::Control&) { companyListClick(); }, kit::ControlEvent::TouchUpInside, this);
    coverView_->addSubview(companyBtn_);
}

void QVCustomerCell::phoneClick() {
    if (auto d = delegate_.lock()) d->customerCellForButtonPhoneClick(*this);
}

void QVCustomerCell::markClick() {
    if (auto d = delegate_.lock()) d->customerCellForButtonMarkClick(*this);
}

void QVCustomerCell::deleteClick() {
    if (auto d = delegate_.lock()) d->customerCellForButtonDeleteClick(*this);
}

// Does nothing unless the delegate answers respondsToStarClick. The button's selected state is
// toggled before the delegate is told, so the delegate sees the new state.
void QVCustomerCell::starClick(kit::Button& button) {
    auto d = delegate_.lock();
    if (!d || !d->respondsToStarClick()) return;
    button.setSelected(!button.isSelected());
    d->customerCellForButtonStarClick(*this, button);
}

void QVCustomerCell::companyListClick() { kit::Log::line("点击"); }

// Moves only the cover's x and keeps its size; the buttons under it show through the gap this
// leaves.
void QVCustomerCell::moveCover(double x) {
    kit::Rect f = coverView_->frame();
    coverView_->setFrame(kit::Rect(x, f.y(), f.width(), f.height()));
}

void QVCustomerCell::showButtons(bool phone, bool marks) {
    // The button layer shows whenever either group is shown.
    buttonView_->setHidden(!phone && !marks);
    phoneBtn_->setHidden(!phone);
    importantBtn_->setHidden(!marks);
    deleteBtn_->setHidden(!marks);
}

// Both blocks hold the cell weakly: if the cell is gone when the animation ends, then is not
// called.
void QVCustomerCell::slideCover(double x, std::function<void(QVCustomerCell&)> then) {
    auto self = weakSelf();
    kit::View::animate(
        kSlideDuration, [self, x] {
            if (auto cell = self.lock()) cell->moveCover(x);
        },
        [self, then = std::move(then)](bool) {
            if (auto cell = self.lock()) then(*cell);
        });
}

// A left swipe slides the cover left by two button widths, revealing mark and delete. Each button
// is as wide as the row is high, so on a 60-point row the cover moves to x -120. The buttons are
// unhidden only after the slide ends, and the delegate hears of the menu before the slide starts.
void QVCustomerCell::handleSwipeFromLeft(kit::GestureRecognizer&) {
    buttonView_->setHidden(true);
    phoneBtn_->setHidden(true);
    if (auto d = delegate_.lock()) d->tableMenuShowInCell(*this);
    slideCover(-2 * importantBtn_->frame().width(), [](QVCustomerCell& cell) { cell.showButtons(false, true); });
    isLeftShowing_ = true;
}

void QVCustomerCell::handleSwipeFromRight(kit::GestureRecognizer&) {
    // With the right buttons out, a right swipe only closes them: the cover returns to 0, and the
    // mark and delete buttons are hidden once it arrives.
    if (isLeftShowing_) {
        slideCover(0, [](QVCustomerCell& cell) {
            cell.importantBtn_->setHidden(true);
            cell.deleteBtn_->setHidden(true);
            cell.isLeftShowing_ = false;
        });
        return;
    }
    if (auto d = delegate_.lock()) d->tableMenuShowInCell(*this);
    // Otherwise a right swipe is a quick call gesture. The cover slides right by the phone
    // button's width and the phone button shows; then the cover slides straight back, and only
    // after that second slide is the delegate asked to phone.
    slideCover(phoneBtn_->frame().width(), [](QVCustomerCell& cell) {
        cell.showButtons(true, false);
        cell.slideCover(0, [](QVCustomerCell& c) {
            c.buttonView_->setHidden(true);
            c.phoneBtn_->setHidden(true);
            if (auto d = c.delegate_.lock()) d->customerCellForButtonPhoneClick(c);
        });
    });
    isLeftShowing_ = false;
}

// Frames follow the content view. With a 320 x 60 content view, mark sits at x 200 and delete at x
// 260, each 60 x 60, and phone at x 0. The cover's background view is made 20 points narrower than
// the cover.
void QVCustomerCell::layoutSubviews() {
    QVBaseCell::layoutSubviews();
    const kit::Rect content = contentView()->frame();
    const double w = content.width(), h = content.height();
    buttonView_->setFrame(content);
    importantBtn_->setFrame(kit::Rect(w - 2 * h, 0, h, h));
    deleteBtn_->setFrame(kit::Rect(w - h, 0, h, h));
    phoneBtn_->setFrame(kit::Rect(0, 0, h, h));
    coverBgView_->setFrame(content);
    // Each layout puts the cover back on the content frame, so a layout pass undoes any slide.
    coverView_->setFrame(content);
    kit::Rect bg = coverBgView_->frame();
    coverBgView_->setFrame(kit::Rect(bg.x(), bg.y(), coverView_->frame().width() - 20, bg.height()));

    // Layout types differ from the setup types: 3 uses the info layout and 8 uses the company
    // layout. Both layout methods check for views this cell may not have.
    switch (cellType_) {
        case 0:
        case 1:
        case 3: setupCellContentInfoWithType(cellType_); break;
        case 2:
        case 8: setupCellContentCompany(); break;
        default: break;
    }
}

// Centres the info text vertically: title and subtitle are 18 points each, with gap g between
// them. On a 60-point row on a smaller phone, titleY is (60 - 18 - 18 - 10 - 0.5) / 2 = 6.75.
void QVCustomerCell::setupCellContentInfoWithType(int type) {
    if (!iconImageView_) return;  // the company cover has no icon
    const bool large = kit::Screen::main().isLargePhone();
    const double W = bounds().width(), H = bounds().height(), S = screenWidth();
    const double d = large ? 52 : 48;
    const double g = large ? 4 : 10;
    iconImageView_->setFrame(kit::Rect(11, (H - d) / 2, d, d));
    const kit::Rect icon = iconImageView_->frame();
    const double x = icon.maxX() + (large ? 18 : 20);
    const double titleY = (H - 18 - 18 - g - 0.5) / 2;
    switch (type) {
        case 0:
        case 3:
            titleLabel_->setFrame(kit::Rect(x, titleY, W - x - 20, 18));
            if (type == 0) {
                // Only type 0 places the star, 16 points square, at the icon's bottom-right
                // corner.
                starImageView_->setFrame(kit::Rect(icon.x() + icon.width() - 16, icon.y() + icon.height() - 16, 16, 16));
            }
            subTitleLabel_->setFrame(kit::Rect(x, titleLabel_->frame().maxY() + g, W - x - 20, 18));
            // Only type 3 places the arrow, centred vertically, with its right edge 21 points from
            // the screen's right edge.
            if (type == 3) arrowView_->setFrame(kit::Rect(S - 15 - 21, (H - 15) / 2, 15, 15));
            break;
        case 1: {
            // Type 1 reserves 53 points at the right (46 + 6 + 1) and puts a 0.5-point divider at
            // that boundary. On a 320-point cell, the text ends and the divider stands at x 267.
            const double m = W - 46 - 6 - 1;
            titleLabel_->setFrame(kit::Rect(x, titleY, m - x, 18));
            subTitleLabel_->setFrame(kit::Rect(x, titleLabel_->frame().maxY() + 6, m - x, 18));
            rightLineView_->setFrame(kit::Rect(m, (H - 50) / 2, 0.5, 50));
            break;
        }
        default: return;
    }
    const double titleX = titleLabel_->frame().x();
    // The separator starts 7 points left of the title and ends 17 points before the screen's right
    // edge.
    upLineView_->setFrame(kit::Rect(titleX - 7, H - 0.6, S - titleX - 10, 0.5));
}

void QVCustomerCell::setupCellContentCompany() {
    const double c = coverView_->frame().height(), W = bounds().width(), H = bounds().height();
    const double S = screenWidth();
    if (titleLabel_) {
        kit::TextAttributes title;
        title.font = kit::Font::systemFont(17);
        // The title is as wide as its text measured in a box of 0.8 times the cell width by 30.
        // The company badge follows 5 points after it and is 10 points wider than its own measured
        // title.
        double t1 = StringExtension::stringWithStr(titleLabel_->text().value_or(""), kit::Size{0.8 * W, 30}, title).width;
        titleLabel_->setFrame(kit::Rect(20, (c - 30) / 2, t1, 30));
    }
    if (companyBtn_) {
        kit::TextAttributes company;
        company.font = kit::Font::systemFont(14);
        double t2 =
            StringExtension::stringWithStr(companyBtn_->currentTitle().value_or(""), kit::Size{100, 20}, company).width;
        // Without a title label, the badge starts at x 5.
        double right = titleLabel_ ? titleLabel_->frame().maxX() : 0;
        companyBtn_->setFrame(kit::Rect(right + 5, (c - 20) / 2, t2 + 10, 20));
    }
    upLineView_->setFrame(kit::Rect(15, H - 0.6, S - 40, 0.5));
}

// Selection recolours the background view and the labels; labels this cell type lacks are skipped.
void QVCustomerCell::setIsCellSelected(bool selected) {
    isCellSelected_ = selected;
    if (selected) {
        coverBgView_->setBackgroundColor(rgb(249, 7, 0));
        if (titleLabel_) titleLabel_->setTextColor(kit::Color::whiteColor());
        if (subTitleLabel_) subTitleLabel_->setTextColor(kit::Color::whiteColor());
    } else {
        if (titleLabel_) titleLabel_->setTextColor(colour("323232"));
        if (subTitleLabel_) subTitleLabel_->setTextColor(colour("8e8e93"));
        coverBgView_->setBackgroundColor(kit::Color::clear());
    }
}

// The shared body of the three summary setters: it records the type and fills whichever views
// exist. Here the type only changes layout, since the cover's views were built at construction.
void QVCustomerCell::setSummary(int type, const char* icon, const char* title, const std::string& subtitle,
                                bool lineShown) {
    cellType_ = type;
    if (iconImageView_) iconImageView_->setImage(kit::Image::named(icon));
    if (titleLabel_) titleLabel_->setText(std::string(title));
    if (subTitleLabel_) subTitleLabel_->setText(subtitle);
    if (arrowView_) arrowView_->setHidden(false);
    if (starImageView_) starImageView_->setImage(nullptr);
    // The separator colour is reset only when the line is shown.
    if (lineShown) upLineView_->setBackgroundColor(colour("dfdfdf"));
    upLineView_->setHidden(!lineShown);
    setNeedsLayout();
}

void QVCustomerCell::setNewCustomerWithType(int type, long count) {
    setSummary(type, "importContact", "通讯录新增", kit::fmt::integer(count) + "人", true);
}

void QVCustomerCell::setScanInfoWithType(int type, long count) {
    setSummary(type, "customer_scan", "待处理的名片", kit::fmt::integer(count) + "张", true);
}

void QVCustomerCell::setTagCustomerInfo(long count, int type) {
    setSummary(type, "customer_tag", "标签", kit::fmt::integer(count) + "个", false);
}

void QVCustomerCell::setCustomer(std::shared_ptr<QVCustomerDAOModel> customer, int type) {
    customer_ = std::move(customer);
    cellType_ = type;
    setupCustomerData();
}

void QVCustomerCell::setCustomerCount(std::shared_ptr<QVCustomerDAOModel> customer, long count, int type) {
    customer_ = std::move(customer);
    if (customer_) customer_->setGender(count);
    cellType_ = type;
    setupCustomerData();
}

void QVCustomerCell::setupCustomerData(const QVSearchDataModel&, const kit::IndexPath&, int type) {
    cellType_ = type;
    setupCustomerData();
    setNeedsLayout();
}

void QVCustomerCell::setupCustomerData() {}

void QVCustomerCell::setCompanyDataInfo() {}

// Clears the left-showing flag at once, even when hidden is false, and then returns without
// animating. The second argument is ignored.
void QVCustomerCell::setMenuHidden(bool hidden, bool, std::function<void()> completionHandler) {
    isLeftShowing_ = false;
    if (!hidden) return;
    auto self = weakSelf();
    // Until setupGesture has read the system version it is unknown, and an
    // unknown system is taken for a current one: the old system's path
    // hides the cover, which holds the whole row.
    const bool modern = systemVer_ <= 0 || systemVer_ >= 7;
    kit::View::animate(
        kSlideDuration,
        [self, modern] {
            auto cell = self.lock();
            if (!cell) return;
            if (modern) {
                cell->setupCellFrame(0);
            } else {
                cell->showIOS6Menu(false);
            }
        },
        [self, completionHandler](bool) {
            // The completion handler runs even if the cell is gone; only hiding the button layer
            // needs the cell.
            if (auto cell = self.lock()) cell->buttonView_->setHidden(true);
            if (completionHandler) completionHandler();
        });
}

void QVCustomerCell::setupCellFrame(float x) { moveCover(x); }

// When showing, the cover, button layer and right buttons are unhidden before the animation
// starts. When hiding, they stay visible during the animation, and all four, the cover included,
// are hidden at its end.
void QVCustomerCell::showIOS6Menu(bool show) {
    const double F = frame().width();
    if (show) {
        for (auto* v : {coverView_.get(), buttonView_.get(), static_cast<kit::View*>(importantBtn_.get()),
                        static_cast<kit::View*>(deleteBtn_.get())})
            v->setHidden(false);
    }
    auto self = weakSelf();
    kit::View::animate(
        kSlideDuration,
        [self, F, show] {
            auto cell = self.lock();
            if (!cell) return;
            double height = cell->buttonView_->frame().height();
            cell->buttonView_->setFrame(kit::Rect(F - 110, 0, show ? 0 : 110, height));
        },
        [self, show](bool) {
            auto cell = self.lock();
            if (!cell) return;
            for (auto* v : {cell->coverView_.get(), cell->buttonView_.get(),
                            static_cast<kit::View*>(cell->importantBtn_.get()),
                            static_cast<kit::View*>(cell->deleteBtn_.get())})
                v->setHidden(!show);
        });
}

void QVCustomerCell::setUpLineHidden(bool hidden) { upLineView_->setHidden(hidden); }

// Any touch on the row runs the base handling first, then slides the cover home. Once the cover
// arrives, every button is hidden and the left-showing flag is cleared.
void QVCustomerCell::touchesBegan(const kit::Touch& touch) {
    QVBaseCell::touchesBegan(touch);
    slideCover(0, [](QVCustomerCell& cell) {
        cell.showButtons(false, false);
        cell.isLeftShowing_ = false;
    });
}
