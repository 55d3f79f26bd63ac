#pragma once
// A customer record: an address-book contact linked to the customers.
// A plain record: the accessors only read and store. Texts are nil until set.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "shell/QVDAOModelBase.h"

class QVCustomerAddressBookDAOModel : public QVDAOModelBase {
public:
    // A new record with every field nil or 0 and a fresh UUID text.
    QVCustomerAddressBookDAOModel();

    // The primary key column, "UUID".
    static std::string getPrimaryKey();
    // "qv_contact".
    static std::string getTableName();

    const std::optional<std::string>& UUID() const { return UUID_; }
    void setUUID(std::optional<std::string> value) { UUID_ = std::move(value); }
    const std::optional<std::string>& LastName() const { return LastName_; }
    void setLastName(std::optional<std::string> value) { LastName_ = std::move(value); }
    const std::optional<std::string>& FirstName() const { return FirstName_; }
    void setFirstName(std::optional<std::string> value) { FirstName_ = std::move(value); }
    std::int64_t AbRecordID() const { return AbRecordID_; }
    void setAbRecordID(std::int64_t value) { AbRecordID_ = value; }
    std::int64_t Status() const { return Status_; }
    void setStatus(std::int64_t value) { Status_ = value; }
    const std::optional<std::string>& CreateTime() const { return CreateTime_; }
    void setCreateTime(std::optional<std::string> value) { CreateTime_ = std::move(value); }

private:
    std::optional<std::string> UUID_;
    std::optional<std::string> LastName_;
    std::optional<std::string> FirstName_;
    std::int64_t AbRecordID_ = 0;
    std::int64_t Status_ = 0;
    std::optional<std::string> CreateTime_;
};
