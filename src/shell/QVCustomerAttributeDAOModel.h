#pragma once
// A customer record: a free attribute of a customer: a labelled content in a category. It belongs to no table and its UUID starts nil.
// A plain record: the accessors only read and store. Texts are nil until set.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

class QVCustomerAttributeDAOModel {
public:
    const std::optional<std::string>& UUID() const { return UUID_; }
    void setUUID(std::optional<std::string> value) { UUID_ = std::move(value); }
    const std::optional<std::string>& CustomerID() const { return CustomerID_; }
    void setCustomerID(std::optional<std::string> value) { CustomerID_ = std::move(value); }
    std::int64_t Status() const { return Status_; }
    void setStatus(std::int64_t value) { Status_ = value; }
    const std::optional<std::string>& Category() const { return Category_; }
    void setCategory(std::optional<std::string> value) { Category_ = std::move(value); }
    const std::optional<std::string>& Label() const { return Label_; }
    void setLabel(std::optional<std::string> value) { Label_ = std::move(value); }
    const std::optional<std::string>& Content() const { return Content_; }
    void setContent(std::optional<std::string> value) { Content_ = std::move(value); }

private:
    std::optional<std::string> UUID_;
    std::optional<std::string> CustomerID_;
    std::int64_t Status_ = 0;
    std::optional<std::string> Category_;
    std::optional<std::string> Label_;
    std::optional<std::string> Content_;
};
