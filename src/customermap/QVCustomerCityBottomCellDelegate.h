#pragma once
// What the customer map's action row reports. Every method is optional: the
// defaults do nothing.

#include "kit/foundation/Value.h"

class QVCustomerCityBottomCell;

class QVCustomerCityBottomCellDelegate {
public:
    virtual ~QVCustomerCityBottomCellDelegate() = default;
    // "查看主页" with the customer's identifier ("cSid", 0 when missing).
    virtual void customerCityBottomCellHomeBtnClicked(QVCustomerCityBottomCell& /*cell*/, long /*customerID*/) {}
    // "到这里去" on an address row, with the customer entry.
    virtual void customerCityBottomCellArriveBtnClicked(QVCustomerCityBottomCell& /*cell*/, long /*customerID*/,
                                                        const kit::Value& /*dataDict*/) {}
    // "添加地址" on a mobile row.
    virtual void customerCityBottomCellAddressBtnClicked(QVCustomerCityBottomCell& /*cell*/, long /*customerID*/) {}
};
