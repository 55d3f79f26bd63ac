#pragma once
// What a swipeable customer row (QVCustomerCell) tells the owner of its
// list. Every method is optional: the default bodies do nothing, as an
// unanswered message does.

namespace kit {
class Button;
}
class QVCustomerCell;

class QVCustomerCellDelegate {
public:
    virtual ~QVCustomerCellDelegate() = default;
    // A swipe to the left opened the menu, or a swipe to the right on a
    // closed row started the phone gesture.
    virtual void tableMenuShowInCell(QVCustomerCell& /*cell*/) {}
    // The phone button was tapped, or the phone gesture ended.
    virtual void customerCellForButtonPhoneClick(QVCustomerCell& /*cell*/) {}
    // "标为\n重要" was tapped.
    virtual void customerCellForButtonMarkClick(QVCustomerCell& /*cell*/) {}
    // "删除" was tapped.
    virtual void customerCellForButtonDeleteClick(QVCustomerCell& /*cell*/) {}
    // The star button: sent, after the button's selected state flipped, only
    // to a delegate that answers it (respondsToStarClick).
    virtual bool respondsToStarClick() const { return false; }
    virtual void customerCellForButtonStarClick(QVCustomerCell& /*cell*/, kit::Button& /*button*/) {}
};
