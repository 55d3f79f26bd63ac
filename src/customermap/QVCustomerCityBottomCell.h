#pragma once
// The action row that opens under a customer row of the customer map: a
// 4-point strip on top, "查看主页" on the left half, "到这里去" (address row)
// or "添加地址" (mobile row) on the right, a white divider and a bottom line.
// The buttons report to the delegate, which the cell holds weakly.

#include <memory>
#include <optional>
#include <string>

#include "customermap/QVCustomerCityBottomCellDelegate.h"
#include "kit/foundation/Value.h"
#include "kit/ui/Button.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

class QVCustomerCityBottomCell : public kit::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "bottomCell";

    // Dequeues a "bottomCell" row or makes one (subtitle style); either way
    // its background becomes "bdccd4".
    static std::shared_ptr<QVCustomerCityBottomCell> cellWithTableView(kit::TableView& table, bool isAddressCell);

    QVCustomerCityBottomCell(kit::TableViewCellStyle style, std::optional<std::string> reuseIdentifier,
                             bool isAddressCell);
    ~QVCustomerCityBottomCell() override;

    // Makes the views that are missing.
    void initCellUI();
    // Takes the customer entry of the row above: customerID = its "cSid" as
    // an integer (0 when missing or unreadable); titles the right button.
    void initCellData(const kit::Value& customer, bool isAddressCell);
    void homeBtnClick();
    void rightBtnClick();
    void layoutSubviews() override;

    std::shared_ptr<QVCustomerCityBottomCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QVCustomerCityBottomCellDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<kit::View> topView() const { return topView_.lock(); }
    std::shared_ptr<kit::View> lineView() const { return lineView_.lock(); }
    std::shared_ptr<kit::View> upLineView() const { return upLineView_.lock(); }
    std::shared_ptr<kit::Button> homeButton() const { return homeButton_.lock(); }
    std::shared_ptr<kit::Button> rightButton() const { return rightButton_.lock(); }
    const kit::Value& dataList() const { return dataList_; }
    long customerID() const { return customerID_; }
    bool isAddressCell() const { return isAddressCell_; }

private:
    std::weak_ptr<QVCustomerCityBottomCellDelegate> delegate_;
    std::weak_ptr<kit::View> topView_;
    std::weak_ptr<kit::View> lineView_;
    std::weak_ptr<kit::View> upLineView_;
    std::weak_ptr<kit::Button> homeButton_;
    std::weak_ptr<kit::Button> rightButton_;
    kit::Value dataList_;
    long customerID_ = 0;
    bool isAddressCell_ = false;
};
