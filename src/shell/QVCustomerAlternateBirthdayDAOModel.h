#pragma once
// A customer record: an alternate (calendar) birthday of a customer; Month and Day count from 1.
// A plain record: the accessors only read and store. Texts are nil until set.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "shell/QVDAOModelBase.h"

class QVCustomerAlternateBirthdayDAOModel : public QVDAOModelBase {
public:
    // A new record with every field nil or 0 and a fresh UUID text.
    QVCustomerAlternateBirthdayDAOModel();

    // The primary key column, "UUID".
    static std::string getPrimaryKey();
    // "qv_customer_ex_birthday".
    static std::string getTableName();

    const std::optional<std::string>& UUID() const { return UUID_; }
    void setUUID(std::optional<std::string> value) { UUID_ = std::move(value); }
    const std::optional<std::string>& CustomerID() const { return CustomerID_; }
    void setCustomerID(std::optional<std::string> value) { CustomerID_ = std::move(value); }
    std::int64_t Status() const { return Status_; }
    void setStatus(std::int64_t value) { Status_ = value; }
    const std::optional<std::string>& Label() const { return Label_; }
    void setLabel(std::optional<std::string> value) { Label_ = std::move(value); }
    std::int64_t Era() const { return Era_; }
    void setEra(std::int64_t value) { Era_ = value; }
    std::int64_t Year() const { return Year_; }
    void setYear(std::int64_t value) { Year_ = value; }
    std::int64_t Month() const { return Month_; }
    void setMonth(std::int64_t value) { Month_ = value; }
    std::int64_t IsLeap() const { return IsLeap_; }
    void setIsLeap(std::int64_t value) { IsLeap_ = value; }
    std::int64_t Day() const { return Day_; }
    void setDay(std::int64_t value) { Day_ = value; }
    const std::optional<std::string>& CreateTime() const { return CreateTime_; }
    void setCreateTime(std::optional<std::string> value) { CreateTime_ = std::move(value); }
    const std::optional<std::string>& UpdateTime() const { return UpdateTime_; }
    void setUpdateTime(std::optional<std::string> value) { UpdateTime_ = std::move(value); }

private:
    std::optional<std::string> UUID_;
    std::optional<std::string> CustomerID_;
    std::int64_t Status_ = 0;
    std::optional<std::string> Label_;
    std::int64_t Era_ = 0;
    std::int64_t Year_ = 0;
    std::int64_t Month_ = 0;
    std::int64_t IsLeap_ = 0;
    std::int64_t Day_ = 0;
    std::optional<std::string> CreateTime_;
    std::optional<std::string> UpdateTime_;
};
