/*
 * Gives each new contact record a UUID from kit::UUID::make() and returns the fixed names of its
 * table and key column.
 */
#include "shell/QVCustomerAddressBookDAOModel.h"

#include "kit/foundation/UUID.h"

QVCustomerAddressBookDAOModel::QVCustomerAddressBookDAOModel() : UUID_(kit::UUID::make()) {}

std::string QVCustomerAddressBookDAOModel::getPrimaryKey() { return "UUID"; }

std::string QVCustomerAddressBookDAOModel::getTableName() { return "qv_contact"; }
