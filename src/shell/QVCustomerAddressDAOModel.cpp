/*
 * Gives each new address record a UUID from kit::UUID::make() and returns the fixed names of its
 * table and key column.
 */
#include "shell/QVCustomerAddressDAOModel.h"

#include "kit/foundation/UUID.h"

QVCustomerAddressDAOModel::QVCustomerAddressDAOModel() : UUID_(kit::UUID::make()) {}

std::string QVCustomerAddressDAOModel::getPrimaryKey() { return "UUID"; }

std::string QVCustomerAddressDAOModel::getTableName() { return "qv_customer_ex_addr"; }
