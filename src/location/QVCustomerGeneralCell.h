#pragma once
// A table cell with several layouts, chosen by a cell type fixed when the
// cell is made. Type 5 is the place row: the place's name, its address under
// it and a check mark when the place is the selected one. Types 4, 6, 7, 8
// and 10 lay out rows for items, circles and companies.
//
// Every type shares the reuse identifier "GeneralCell", so a table should
// use one type only: a dequeued cell keeps the layout it was made with.
//
// Type 5 frames, w and h being the cell's width and height:
//   check mark  (w - 37, (h - 14) / 2, 17, 14)
//   name        (15, (h - 40) / 2, w - 52, 15)
//   address     (15, bottom of the name + 10, w - 52, 15)
//   hair line   (0, h - 0.5, w, 0.5)

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "shell/QVCustomerSettingAreaItem.h"
#include "shell/QVItem.h"

class QVCustomerGeneralCell;

// Receives the ask button's tap (type 8); optional.
class QVCustomerGeneralCellDelegate {
public:
    virtual ~QVCustomerGeneralCellDelegate() = default;
    virtual void customerCellForButtonAskClick(QVCustomerGeneralCell& cell,
                                               const std::shared_ptr<void>& dataModel) {
        (void)cell;
        (void)dataModel;
    }
};

class QVCustomerGeneralCell : public kit::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "GeneralCell";

    // A cell dequeued from the table under "GeneralCell", or a new one of the
    // type when there is none.
    static std::shared_ptr<QVCustomerGeneralCell> cellWithTableView(kit::TableView& table,
                                                                    kit::TableViewCellStyle style,
                                                                    int type);

    QVCustomerGeneralCell(kit::TableViewCellStyle style,
                          std::optional<std::string> reuseIdentifier, int type);
    ~QVCustomerGeneralCell() override;

    void layoutSubviews() override;

    // Fills a place row: name, address and the check mark when the place is
    // selected (none otherwise). The index path is not read.
    void setupDataWithAreaItem(const std::shared_ptr<QVCustomerSettingAreaItem>& item,
                               const kit::IndexPath& indexPath);
    // Title, left image and the grey right arrow.
    void setupDataWithTitle(const std::optional<std::string>& title,
                            std::shared_ptr<kit::Image> image);
    // An item's title and image with the grey right arrow; keeps the item and
    // the index path for the layout.
    void setupDataWithCircleItem(const std::shared_ptr<QVItem>& item,
                                 const kit::IndexPath& indexPath);
    // Nothing to show for these.
    void setupDataWithDataModel(const std::shared_ptr<void>& dataModel, bool isEditing);
    void setupDataWithModel(const std::shared_ptr<void>& model);

    void setRightButtonHidden(bool hidden);
    void setUpLineHidden(bool hidden);

    // The ask button's action: tells the delegate with currDataModel.
    void askClick();

    int cellType() const { return cellType_; }

    std::shared_ptr<QVCustomerGeneralCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QVCustomerGeneralCellDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<void>& currDataModel() const { return currDataModel_; }
    void setCurrDataModel(std::shared_ptr<void> model) { currDataModel_ = std::move(model); }
    long user_count() const { return userCount_; }
    void setUser_count(long count) { userCount_ = count; }

    // The subviews (nullptr for those the type does not make).
    const std::shared_ptr<kit::View>& coverView() const { return coverView_; }
    const std::shared_ptr<kit::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<kit::Label>& subTitleLabel() const { return subTitleLabel_; }
    const std::shared_ptr<kit::ImageView>& iconImageView() const { return iconImageView_; }
    const std::shared_ptr<kit::ImageView>& iconImageArrowView() const { return iconImageArrowView_; }
    const std::shared_ptr<kit::Button>& rightButton() const { return rightButton_; }
    const std::shared_ptr<kit::Button>& companyBtn() const { return companyBtn_; }
    const std::shared_ptr<kit::ImageView>& upLineView() const { return upLineView_; }

private:
    void setupCoverView();
    void setupLocationCell();
    void setupCarCell();
    void setupQuvelCell();
    void setupScopeCell();
    void setupTagListCell();

    int cellType_;
    std::weak_ptr<QVCustomerGeneralCellDelegate> delegate_;
    std::shared_ptr<void> currDataModel_;
    long userCount_ = 0;
    std::shared_ptr<kit::View> coverView_;
    std::shared_ptr<kit::Label> titleLabel_;
    std::shared_ptr<kit::Label> subTitleLabel_;
    std::shared_ptr<kit::ImageView> iconImageView_;
    std::shared_ptr<kit::ImageView> iconImageArrowView_;
    std::shared_ptr<kit::Button> rightButton_;
    std::shared_ptr<kit::Button> companyBtn_;
    std::shared_ptr<kit::ImageView> upLineView_;
    std::shared_ptr<QVItem> currItem_;
    std::optional<kit::IndexPath> currIndexPath_;
};
