#include "shell/QVCustomerAddressDAOModel.h"

#include "shell/UUIDText.h"

QVCustomerAddressDAOModel::QVCustomerAddressDAOModel() : UUID_(UUIDText::make()) {}

std::string QVCustomerAddressDAOModel::getPrimaryKey() { return "UUID"; }

std::string QVCustomerAddressDAOModel::getTableName() { return "qv_customer_ex_addr"; }
