#pragma once
// A customer record: an action taken for a customer.
// A plain record: the accessors only read and store. Texts are nil until set.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "shell/QVDAOModelBase.h"

class QVCustomerActionModel : public QVDAOModelBase {
public:
    // A new record with every field nil or 0 and a fresh UUID text.
    QVCustomerActionModel();

    // The primary key column, "UUID".
    static std::string getPrimaryKey();
    // "qv_action".
    static std::string getTableName();

    const std::optional<std::string>& UUID() const { return UUID_; }
    void setUUID(std::optional<std::string> value) { UUID_ = std::move(value); }
    const std::optional<std::string>& CustomerID() const { return CustomerID_; }
    void setCustomerID(std::optional<std::string> value) { CustomerID_ = std::move(value); }
    std::int64_t ActionID() const { return ActionID_; }
    void setActionID(std::int64_t value) { ActionID_ = value; }
    std::int64_t Status() const { return Status_; }
    void setStatus(std::int64_t value) { Status_ = value; }
    const std::optional<std::string>& CreateTime() const { return CreateTime_; }
    void setCreateTime(std::optional<std::string> value) { CreateTime_ = std::move(value); }
    const std::optional<std::string>& UpdateTime() const { return UpdateTime_; }
    void setUpdateTime(std::optional<std::string> value) { UpdateTime_ = std::move(value); }
    const std::optional<std::string>& Extend() const { return Extend_; }
    void setExtend(std::optional<std::string> value) { Extend_ = std::move(value); }

private:
    std::optional<std::string> UUID_;
    std::optional<std::string> CustomerID_;
    std::int64_t ActionID_ = 0;
    std::int64_t Status_ = 0;
    std::optional<std::string> CreateTime_;
    std::optional<std::string> UpdateTime_;
    std::optional<std::string> Extend_;
};
