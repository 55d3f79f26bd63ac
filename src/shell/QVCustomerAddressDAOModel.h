/*
 * Holds one postal address of a customer as flat fields. A UUID is set at construction, the
 * customer's id is a text, Status and IsDefault are 64-bit integers, and the address parts and two
 * timestamps are optional texts. Getters hand back the stored value and setters replace it, with
 * no checks and no links between fields.
 */
#pragma once
// A customer record: a postal address of a customer.
// A plain record: the accessors only read and store. Texts are nil until set.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// It derives from nothing, so it is a standalone type; the two statics alone give its table and
// key-column names.
class QVCustomerAddressDAOModel {
public:
    // A new record with every field nil or 0 and a fresh UUID text.
    QVCustomerAddressDAOModel();

    // The primary key column, "UUID".
    static std::string getPrimaryKey();
    // "qv_customer_ex_addr".
    static std::string getTableName();

    // Text getters return a const reference into the record. It stays valid only while the record
    // lives, and a later setter on the same field changes what it refers to.
    const std::optional<std::string>& UUID() const { return UUID_; }
    // Setters take the value by copy or move and move it in; passing std::nullopt clears the text
    // back to nil, including the key value UUID.
    void setUUID(std::optional<std::string> value) { UUID_ = std::move(value); }
    const std::optional<std::string>& CustomerID() const { return CustomerID_; }
    void setCustomerID(std::optional<std::string> value) { CustomerID_ = std::move(value); }
    std::int64_t Status() const { return Status_; }
    void setStatus(std::int64_t value) { Status_ = value; }
    // IsDefault is a 64-bit integer kept exactly as given; nothing here limits it to 0 or 1 or
    // keeps one default address per customer.
    std::int64_t IsDefault() const { return IsDefault_; }
    void setIsDefault(std::int64_t value) { IsDefault_ = value; }
    const std::optional<std::string>& Label() const { return Label_; }
    void setLabel(std::optional<std::string> value) { Label_ = std::move(value); }
    // Country through Postcode are independent texts; none is derived from or checked against
    // another.
    const std::optional<std::string>& Country() const { return Country_; }
    void setCountry(std::optional<std::string> value) { Country_ = std::move(value); }
    const std::optional<std::string>& State() const { return State_; }
    void setState(std::optional<std::string> value) { State_ = std::move(value); }
    const std::optional<std::string>& City() const { return City_; }
    void setCity(std::optional<std::string> value) { City_ = std::move(value); }
    const std::optional<std::string>& District() const { return District_; }
    void setDistrict(std::optional<std::string> value) { District_ = std::move(value); }
    const std::optional<std::string>& Street() const { return Street_; }
    void setStreet(std::optional<std::string> value) { Street_ = std::move(value); }
    const std::optional<std::string>& Postcode() const { return Postcode_; }
    void setPostcode(std::optional<std::string> value) { Postcode_ = std::move(value); }
    const std::optional<std::string>& CreateTime() const { return CreateTime_; }
    void setCreateTime(std::optional<std::string> value) { CreateTime_ = std::move(value); }
    const std::optional<std::string>& UpdateTime() const { return UpdateTime_; }
    void setUpdateTime(std::optional<std::string> value) { UpdateTime_ = std::move(value); }

private:
    // Fields follow the accessor order; only UUID_ is set by the constructor's init list, the rest
    // keep their default initializers.
    std::optional<std::string> UUID_;
    std::optional<std::string> CustomerID_;
    std::int64_t Status_ = 0;
    std::int64_t IsDefault_ = 0;
    std::optional<std::string> Label_;
    std::optional<std::string> Country_;
    std::optional<std::string> State_;
    std::optional<std::string> City_;
    std::optional<std::string> District_;
    std::optional<std::string> Street_;
    std::optional<std::string> Postcode_;
    std::optional<std::string> CreateTime_;
    std::optional<std::string> UpdateTime_;
};
