#pragma once
// A customer row with a sliding cover. The row's content lies on a white
// cover over a layer of action buttons: a swipe to the left slides the cover
// two button widths to the left and, after the 0.5-second slide, shows
// "标为\n重要" and "删除" at the right-hand end; a swipe to the right on a
// closed row slides the cover out to uncover the phone button, back again,
// and then reports the phone click; a swipe to the right on an open row, or
// any touch on it, closes it. The swipe recognisers come with setupGesture().
//
// Layout types: 0 customer (icon, name, subtitle, star), 1 with a divider on
// the right, 3 summary row with an arrow, 2 and 8 company (name and a rounded
// company label). The summary rows (setNewCustomerWithType, ...) set their
// icon and texts; customer rows keep empty texts (setupCustomerData fills
// nothing). Icons are 52 points on the large phones
// (kit::Screen::isLargePhone), 48 otherwise.
//
// The delegate is held weakly. Main thread only; the slides finish on the
// run loop's clock.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/Label.h"
#include "kit/ui/SwipeGestureRecognizer.h"
#include "location/QVBaseCell.h"
#include "location/QVCustomerCellDelegate.h"
#include "location/QVSearchViewDelegate.h"
#include "shell/QVCustomerDAOModel.h"

class QVCustomerCell : public QVBaseCell {
public:
    // The slides' duration.
    static constexpr double kSlideDuration = 0.5;

    QVCustomerCell(kit::TableViewCellStyle style, std::optional<std::string> reuseIdentifier);
    ~QVCustomerCell() override;

    // Builds the button layer and the cover; the buttons start hidden.
    void setup();
    // Reads the device's system version and installs the two swipe
    // recognisers (right and left; both delay touches-began).
    void setupGesture();
    void setupButtonView();
    void setupCoverView();
    // The cover's content views (the argument is not used).
    void setupCoverViewDetails(int type);

    void phoneClick();
    void markClick();
    void deleteClick();
    // For a delegate that answers it: flips the button's selected state and
    // reports it.
    void starClick(kit::Button& button);
    // Logs "点击"; the company label takes no touches, so nothing sends it.
    void companyListClick();
    void handleSwipeFromRight(kit::GestureRecognizer& recognizer);
    void handleSwipeFromLeft(kit::GestureRecognizer& recognizer);

    void layoutSubviews() override;
    void setupCellContentInfoWithType(int type);
    void setupCellContentCompany();

    void setIsCellSelected(bool selected);
    bool isCellSelected() const { return isCellSelected_; }

    // The summary rows: new address-book contacts ("%zd人"), business cards
    // to handle ("%zd张") and tags ("%zd个"; no hair line).
    void setNewCustomerWithType(int type, long count);
    void setScanInfoWithType(int type, long count);
    void setTagCustomerInfo(long count, int type);

    void setCustomer(std::shared_ptr<QVCustomerDAOModel> customer, int type);
    // Also puts the count into the customer's Gender field.
    void setCustomerCount(std::shared_ptr<QVCustomerDAOModel> customer, long count, int type);
    // Stores the layout type; data and index path are not used.
    void setupCustomerData(const QVSearchDataModel& data, const kit::IndexPath& indexPath, int type);
    // Fill nothing.
    void setupCustomerData();
    void setCompanyDataInfo();

    // Closes the menu (hidden true): the cover slides back (or, before
    // setupGesture or on a system below 7, the old menu folds away), then the
    // button layer hides and the handler runs. hidden false only marks the
    // menu closed. animated is not used.
    void setMenuHidden(bool hidden, bool animated, std::function<void()> completionHandler);
    // The cover's x.
    void setupCellFrame(float x);
    void showIOS6Menu(bool show);
    void setUpLineHidden(bool hidden);

    // Any touch on the row closes an open menu.
    void touchesBegan(const kit::Touch& touch) override;

    const std::shared_ptr<QVCustomerDAOModel>& customer() const { return customer_; }
    void setCustomer(std::shared_ptr<QVCustomerDAOModel> customer) { customer_ = std::move(customer); }
    std::shared_ptr<QVCustomerCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QVCustomerCellDelegate> delegate) { delegate_ = std::move(delegate); }

    int cellType() const { return cellType_; }
    bool isLeftShowing() const { return isLeftShowing_; }
    double systemVer() const { return systemVer_; }
    const std::shared_ptr<kit::View>& coverView() const { return coverView_; }
    const std::shared_ptr<kit::View>& coverBgView() const { return coverBgView_; }
    const std::shared_ptr<kit::View>& buttonView() const { return buttonView_; }
    const std::shared_ptr<kit::Button>& phoneBtn() const { return phoneBtn_; }
    const std::shared_ptr<kit::Button>& importantBtn() const { return importantBtn_; }
    const std::shared_ptr<kit::Button>& deleteBtn() const { return deleteBtn_; }
    const std::shared_ptr<kit::ImageView>& iconImageView() const { return iconImageView_; }
    const std::shared_ptr<kit::ImageView>& starImageView() const { return starImageView_; }
    const std::shared_ptr<kit::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<kit::Label>& subTitleLabel() const { return subTitleLabel_; }
    // The arrow at the right-hand end (not the table cell's accessory).
    const std::shared_ptr<kit::ImageView>& arrowView() const { return arrowView_; }
    const std::shared_ptr<kit::View>& upLineView() const { return upLineView_; }
    const std::shared_ptr<kit::View>& rightLineView() const { return rightLineView_; }
    const std::shared_ptr<kit::Button>& companyBtn() const { return companyBtn_; }

private:
    void setSummary(int type, const char* icon, const char* title, const std::string& subtitle,
                    bool lineShown);
    void moveCover(double x);
    // The button layer shows when either group does: the phone button, or
    // the two marks ("标为\n重要" and "删除").
    void showButtons(bool phone, bool marks);
    // Slides the cover to x; then, if the cell is still there, runs `then`.
    void slideCover(double x, std::function<void(QVCustomerCell&)> then);
    std::weak_ptr<QVCustomerCell> weakSelf();

    std::shared_ptr<QVCustomerDAOModel> customer_;
    std::weak_ptr<QVCustomerCellDelegate> delegate_;
    bool isCellSelected_ = false;

    std::shared_ptr<kit::View> coverView_;
    std::shared_ptr<kit::View> coverBgView_;
    std::shared_ptr<kit::View> buttonView_;
    std::shared_ptr<kit::Button> phoneBtn_;
    std::shared_ptr<kit::Button> importantBtn_;
    std::shared_ptr<kit::Button> deleteBtn_;
    std::shared_ptr<kit::ImageView> iconImageView_;
    std::shared_ptr<kit::ImageView> starImageView_;
    std::shared_ptr<kit::Label> titleLabel_;
    std::shared_ptr<kit::Label> subTitleLabel_;
    std::shared_ptr<kit::ImageView> arrowView_;
    std::shared_ptr<kit::View> upLineView_;
    std::shared_ptr<kit::View> rightLineView_;
    std::shared_ptr<kit::Button> companyBtn_;
    int cellType_ = 0;
    bool isLeftShowing_ = false;
    double systemVer_ = 0;
};
