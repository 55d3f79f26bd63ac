#pragma once
// A customer record: an important date of a customer.
// A plain record: the accessors only read and store. Texts are nil until set.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "shell/QVDAOModelBase.h"

class QVCustomerImportantDAOModel : public QVDAOModelBase {
public:
    // A new record with every field nil or 0 and a fresh UUID text.
    QVCustomerImportantDAOModel();

    // The primary key column, "UUID".
    static std::string getPrimaryKey();
    // "qv_customer_ex_important".
    static std::string getTableName();

    const std::optional<std::string>& UUID() const { return UUID_; }
    void setUUID(std::optional<std::string> value) { UUID_ = std::move(value); }
    const std::optional<std::string>& CustomerID() const { return CustomerID_; }
    void setCustomerID(std::optional<std::string> value) { CustomerID_ = std::move(value); }
    std::int64_t Status() const { return Status_; }
    void setStatus(std::int64_t value) { Status_ = value; }
    const std::optional<std::string>& Label() const { return Label_; }
    void setLabel(std::optional<std::string> value) { Label_ = std::move(value); }
    const std::optional<std::string>& Title() const { return Title_; }
    void setTitle(std::optional<std::string> value) { Title_ = std::move(value); }
    const std::optional<std::string>& ImportantDate() const { return ImportantDate_; }
    void setImportantDate(std::optional<std::string> value) { ImportantDate_ = std::move(value); }
    const std::optional<std::string>& CreateTime() const { return CreateTime_; }
    void setCreateTime(std::optional<std::string> value) { CreateTime_ = std::move(value); }
    const std::optional<std::string>& UpdateTime() const { return UpdateTime_; }
    void setUpdateTime(std::optional<std::string> value) { UpdateTime_ = std::move(value); }

private:
    std::optional<std::string> UUID_;
    std::optional<std::string> CustomerID_;
    std::int64_t Status_ = 0;
    std::optional<std::string> Label_;
    std::optional<std::string> Title_;
    std::optional<std::string> ImportantDate_;
    std::optional<std::string> CreateTime_;
    std::optional<std::string> UpdateTime_;
};
